#pragma once

// The lists of the computer's audio devices, kept up to date for the whole
// run: every change of the device list rescans both directions and posts
// "PexaAudioDeviceListChangedNotification". A list is an immutable snapshot
// (an array of {"deviceUID", "deviceName", "deviceManufacturer"}), replaced
// whole under a lock, so a reader on any thread keeps the array it took even
// while the notification thread publishes the next one.

#include "control/timecode/PexaTimeCodeServices.h"
#include "platform/foundation/Foundation.h"

#include <string>
#include <vector>

inline constexpr const char* kPexaAudioDeviceListChangedNotification = "PexaAudioDeviceListChangedNotification";

// Registers the listener for device-list changes and runs it once.
void startAudioDeviceMonitoring();
// The listener: rescans inputs and outputs, publishes both, posts the
// notification; answers 0.
int audioDevListChangedProc();
// One scan of one direction; nil when the system's device list cannot be read.
platform::PlArray ScanAudioDevices(bool output);
// The current list (empty before the first scan).
platform::PlArray AudioDevices(bool output);
// "None" for "None", the device's "deviceName", or nil when no device has
// the identifier.
platform::PlString deviceNameForUID(const platform::PlString& uid, bool output);

// What a device pop-up shows: its titles with their represented objects and
// the selected entry.
struct AudioDevicePopUp {
    struct Item {
        platform::PlString title;
        platform::PlString representedObject;
    };
    std::vector<Item> items;
    int selectedIndex = -1;
    platform::PlString selectedObject() const;
};

// "None" first, then one entry per device carrying its identifier; the
// device with the given identifier is selected, else "None".
void loadPopUpFromAudioDeviceList(AudioDevicePopUp& popUp, const platform::PlString& uid, bool output,
                                  bool rescan);
void loadPopUpWithAudioDevices(AudioDevicePopUp& popUp, const platform::PlString& uid, bool output);

// The input list as the timecode input asks about it.
class PexaAudioDeviceList final : public PexaAudioDevicesService {
public:
    static PexaAudioDeviceList& instance();
    bool hasAudioInputWithUID(const platform::PlString& uid) override;
    platform::PlString deviceNameForUID(const platform::PlString& uid) override;
};

// Tests: forgets both lists.
void ResetAudioDeviceListsForTesting();
