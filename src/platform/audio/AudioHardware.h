#pragma once

// The computer's audio devices and the capture of one input device, in the
// shape the timecode reader asks of it: devices named by a small number and
// queried property by property (each query may fail on its own, as a device
// that is going away does), a listener told when the device list changed,
// and input streams that hand every buffer of non-interleaved 32-bit float
// samples, with the host time of its first sample, to a callback on the
// audio thread.
//
// The program's back end is PortAudio (PortAudioHardware.cpp); tests install
// a stand-in (FakeAudioHardware.h) that plays the samples they give it.

#include "platform/runloop/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using AudioDeviceID = std::uint32_t;
inline constexpr AudioDeviceID kAudioDeviceUnknown = 0;

// Results: 0 success, anything else the failing call's status.
inline constexpr int kAudioHardwareNoError = 0;
inline constexpr int kAudioHardwareBadDeviceError = -50;
inline constexpr int kAudioHardwareUnspecifiedError = -1500;

// One buffer per channel, as the input unit renders into it.
struct AudioBuffer {
    std::uint32_t mNumberChannels = 1;
    std::uint32_t mDataByteSize = 0;
    void* mData = nullptr;
};

struct AudioBufferList {
    std::uint32_t mNumberBuffers = 0;
    AudioBuffer* mBuffers = nullptr;
};

// Audio thread: `channels` holds `channelCount` arrays of `frames` samples.
using AudioInputCallback =
    std::function<void(const float* const* channels, int channelCount, int frames, AbsoluteTime hostTime)>;

class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;
    virtual int start() = 0;
    // Returns once the callback has finished its last buffer.
    virtual int stop() = 0;
    // The back end closed the stream under it (its device went away, or the
    // device list was rebuilt); it delivers nothing any more.
    virtual bool lost() const = 0;
};

class AudioHardware {
public:
    virtual ~AudioHardware() = default;

    virtual int deviceIDs(std::vector<AudioDeviceID>* ids) = 0;
    virtual int deviceUID(AudioDeviceID device, std::string* uid) = 0;
    virtual int deviceName(AudioDeviceID device, std::string* name) = 0;
    virtual int deviceManufacturer(AudioDeviceID device, std::string* manufacturer) = 0;
    // Channels of the device's streams in one direction (0: none).
    virtual int streamChannels(AudioDeviceID device, bool input, int* channels) = 0;
    // kAudioDeviceUnknown with no error when no device has the identifier.
    virtual int translateUIDToDevice(const std::string& uid, AudioDeviceID* device) = 0;
    virtual int defaultInputDevice(AudioDeviceID* device) = 0;
    virtual int nominalSampleRate(AudioDeviceID device, double* rate) = 0;

    // Opens (not starts) an input stream of `channels` channels; null with the
    // status on failure.
    virtual std::unique_ptr<AudioInputStream> openInput(AudioDeviceID device, int channels, double sampleRate,
                                                        int framesPerBuffer, AudioInputCallback callback,
                                                        int* status) = 0;

    // Called on the back end's notification thread after the device list
    // changed; one listener, replaced by the next call (empty removes it).
    virtual void setDeviceListListener(std::function<void()> listener) = 0;
};

// The program's hardware: the installed one, else PortAudio, made on first use.
AudioHardware& SharedAudioHardware();
// Tests only: the program always runs on PortAudio. A test installs a
// stand-in and keeps it alive while installed; null returns to PortAudio.
void InstallAudioHardware(AudioHardware* hardware);

// Buffer lists of one mono buffer each, zero-filled; null (nothing left
// allocated) when any block cannot be had.
AudioBufferList* AllocateAudioBufferList(std::uint32_t numberOfBuffers, std::uint32_t bytesPerBuffer);
void DestroyAudioBufferList(AudioBufferList* list);

} // namespace platform
