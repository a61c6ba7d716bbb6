#include "control/ltc/PexaAudioDevices.h"

#include "foundation/OvLog.h"
#include "platform/audio/AudioHardware.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

namespace {

std::mutex sListsMu;
PlArray sInputDevices;
PlArray sOutputDevices;

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool AllHex(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return false;
    return true;
}

// A display port's number: decimal digits that an int holds, nothing else;
// the system names the device, and a piece that is no such number gets no
// suffix rather than the int it would wrap to.
std::optional<int> PortNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int port = 0;
    for (unsigned char c : text) {
        if (!std::isdigit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
    }
    return port;
}

// Two identical interfaces must differ in the pop-up: USB devices get their
// location, display-port outputs their port number.
std::string DecoratedName(const std::string& name, const std::string& uid) {
    const std::vector<std::string> parts = Split(uid, ':');
    char suffix[48] = "";
    if (parts.size() > 4 && parts[0] == "AppleUSBAudioEngine" && AllHex(parts[parts.size() - 2]) &&
        parts[parts.size() - 2].size() <= 16) {
        const unsigned long long v = std::strtoull(parts[parts.size() - 2].c_str(), nullptr, 16);
        std::snprintf(suffix, sizeof suffix, " (%d,%d)", static_cast<int>((v >> 20) & 15),
                      static_cast<int>((v >> 16) & 15));
    } else if (parts.size() > 3 && parts[0] == "AppleHDAEngineOutputDP") {
        if (const std::optional<int> port = PortNumber(Split(parts[1], ',').back()))
            std::snprintf(suffix, sizeof suffix, " (%d)", *port);
    }
    return name + suffix;
}

void Publish(const PlArray& inputs, const PlArray& outputs) {
    std::lock_guard lock(sListsMu);
    sInputDevices = inputs;
    sOutputDevices = outputs;
}

} // namespace

PlArray ScanAudioDevices(bool output) {
    platform::AudioHardware& hw = platform::SharedAudioHardware();
    std::vector<platform::AudioDeviceID> ids;
    if (const int status = hw.deviceIDs(&ids)) {
        std::fprintf(stderr, "AudioObjectGetPropertyData (kAudioHardwarePropertyDevices) failed: %i\n", status);
        return PlArray();
    }
    PlArray devices = PlArray::mutableArrayWithCapacity(ids.size());
    for (platform::AudioDeviceID id : ids) {
        std::string uid, name, manufacturer;
        int channels = 0;
        if (const int status = hw.deviceUID(id, &uid)) {
            std::fprintf(stderr, "AudioObjectGetPropertyData (kAudioDevicePropertyDeviceUID) failed: %i\n", status);
            continue;
        }
        if (const int status = hw.deviceName(id, &name)) {
            std::fprintf(stderr, "AudioObjectGetPropertyData (kAudioDevicePropertyDeviceNameCFString) failed: %i\n",
                         status);
            continue;
        }
        if (const int status = hw.deviceManufacturer(id, &manufacturer)) {
            std::fprintf(stderr,
                         "AudioObjectGetPropertyData (kAudioDevicePropertyDeviceManufacturerCFString) failed: %i\n",
                         status);
            continue;
        }
        if (const int status = hw.streamChannels(id, !output, &channels)) {
            std::fprintf(stderr, "AudioObjectGetPropertyData (kAudioDevicePropertyStreamConfiguration) failed: %i\n",
                         status);
            continue;
        }
        if (channels <= 0) continue;
        devices.addObject(PlDictionary::dictionaryWith({{"deviceUID", PlString(uid)},
                                                        {"deviceName", PlString(DecoratedName(name, uid))},
                                                        {"deviceManufacturer", PlString(manufacturer)}}));
    }
    return PlArray::arrayWithArray(devices);
}

PlArray AudioDevices(bool output) {
    std::lock_guard lock(sListsMu);
    const PlArray& list = output ? sOutputDevices : sInputDevices;
    return list.isNil() ? PlArray::array() : list;
}

int audioDevListChangedProc() {
    const PlArray inputs = ScanAudioDevices(false);
    const PlArray outputs = ScanAudioDevices(true);
    Publish(inputs, outputs);
    if (inputs.count() == 0)
        OvLogNoFlood(kOvLogInfo, "No audio input device: LTC timecode from audio is off until one is connected");
    else
        OvLogNoFlood(kOvLogInfo, "%zu audio input device(s) found", inputs.count());
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kPexaAudioDeviceListChangedNotification);
    return 0;
}

void startAudioDeviceMonitoring() {
    platform::SharedAudioHardware().setDeviceListListener([] { audioDevListChangedProc(); });
    audioDevListChangedProc();
}

PlString deviceNameForUID(const PlString& uid, bool output) {
    if (uid.isEqualToString(PlString("None"))) return PlString("None");
    const PlArray devices = AudioDevices(output);
    for (std::size_t i = 0; i < devices.count(); ++i) {
        const PlDictionary device = PlDictionary::cast(devices[i]);
        if (device.objectForKey("deviceUID").stringValue().isEqualToString(uid))
            return device.objectForKey("deviceName").stringValue();
    }
    return PlString();
}

PlString AudioDevicePopUp::selectedObject() const {
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= items.size()) return PlString();
    return items[static_cast<std::size_t>(selectedIndex)].representedObject;
}

void loadPopUpFromAudioDeviceList(AudioDevicePopUp& popUp, const PlString& uid, bool output, bool rescan) {
    if (rescan) {
        const PlArray scanned = ScanAudioDevices(output);
        std::lock_guard lock(sListsMu);
        (output ? sOutputDevices : sInputDevices) = scanned;
    }
    const PlArray devices = AudioDevices(output);
    popUp.items.clear();
    popUp.items.push_back({PlString("None"), PlString("None")});
    popUp.selectedIndex = 0;
    for (std::size_t i = 0; i < devices.count(); ++i) {
        const PlDictionary device = PlDictionary::cast(devices[i]);
        const PlString deviceUID = device.objectForKey("deviceUID").stringValue();
        popUp.items.push_back({device.objectForKey("deviceName").stringValue(), deviceUID});
        if (!uid.isNil() && deviceUID.isEqualToString(uid)) popUp.selectedIndex = static_cast<int>(i + 1);
    }
}

void loadPopUpWithAudioDevices(AudioDevicePopUp& popUp, const PlString& uid, bool output) {
    loadPopUpFromAudioDeviceList(popUp, uid, output, true);
}

PexaAudioDeviceList& PexaAudioDeviceList::instance() {
    static PexaAudioDeviceList list;
    return list;
}

bool PexaAudioDeviceList::hasAudioInputWithUID(const PlString& uid) {
    return !uid.isNil() && !uid.isEqualToString(PlString("None")) && !::deviceNameForUID(uid, false).isNil();
}

PlString PexaAudioDeviceList::deviceNameForUID(const PlString& uid) {
    return ::deviceNameForUID(uid, false);
}

void ResetAudioDeviceListsForTesting() {
    Publish(PlArray(), PlArray());
}
