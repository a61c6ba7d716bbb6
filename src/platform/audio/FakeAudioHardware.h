#pragma once

// A stand-in for the audio hardware that tests install: devices they list,
// queries they make fail, a device list they change, and input streams that
// play the samples they are given, in chunks of the size they choose, on the
// test's own thread.

#include "platform/audio/AudioHardware.h"

#include <map>
#include <mutex>

namespace platform {

struct FakeAudioDevice {
    std::string uid;
    std::string name;
    std::string manufacturer = "Test";
    int inputChannels = 2;
    int outputChannels = 0;
    double sampleRate = 48000;
    // Statuses the device's queries answer (0 succeeds).
    int uidStatus = 0;
    int nameStatus = 0;
    int manufacturerStatus = 0;
    int streamStatus = 0;
};

class FakeAudioHardware final : public AudioHardware {
public:
    FakeAudioHardware();
    ~FakeAudioHardware() override;

    AudioDeviceID addDevice(const FakeAudioDevice& device);
    // Its open streams are lost, as a device unplugged.
    void removeDevice(const std::string& uid);
    // Plays the notification thread: calls the device-list listener.
    void deviceListChanged();
    void setDeviceIDsStatus(int status) { idsStatus_ = status; }
    void setDefaultInput(const std::string& uid) { defaultUID_ = uid; }
    void setOpenStatus(int status) { openStatus_ = status; }

    // Feeds the running stream of the device: per channel the same number of
    // samples, in chunks of `chunkFrames`, the first taken at `hostTime`.
    // Answers how many frames reached a callback.
    std::size_t play(const std::string& uid, const std::vector<std::vector<float>>& channels, int chunkFrames,
                     AbsoluteTime hostTime);

    int opens() const { return opens_; }
    int starts() const { return starts_; }
    int stops() const { return stops_; }
    // Channels and frames per buffer of the last stream opened.
    int lastOpenChannels() const { return lastChannels_; }
    int lastOpenFrames() const { return lastFrames_; }
    bool running(const std::string& uid) const;

    int deviceIDs(std::vector<AudioDeviceID>* ids) override;
    int deviceUID(AudioDeviceID device, std::string* uid) override;
    int deviceName(AudioDeviceID device, std::string* name) override;
    int deviceManufacturer(AudioDeviceID device, std::string* manufacturer) override;
    int streamChannels(AudioDeviceID device, bool input, int* channels) override;
    int translateUIDToDevice(const std::string& uid, AudioDeviceID* device) override;
    int defaultInputDevice(AudioDeviceID* device) override;
    int nominalSampleRate(AudioDeviceID device, double* rate) override;
    std::unique_ptr<AudioInputStream> openInput(AudioDeviceID device, int channels, double sampleRate,
                                                int framesPerBuffer, AudioInputCallback callback,
                                                int* status) override;
    void setDeviceListListener(std::function<void()> listener) override;

    struct Stream;

private:
    const FakeAudioDevice* Find(AudioDeviceID device) const;

    mutable std::mutex mu_;
    std::map<AudioDeviceID, FakeAudioDevice> devices_;
    AudioDeviceID nextID_ = 1;
    std::vector<std::weak_ptr<Stream>> streams_;
    std::function<void()> listener_;
    std::string defaultUID_;
    int idsStatus_ = 0;
    int openStatus_ = 0;
    int opens_ = 0, starts_ = 0, stops_ = 0;
    int lastChannels_ = 0, lastFrames_ = 0;
};

} // namespace platform
