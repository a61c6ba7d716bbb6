#include "platform/audio/FakeAudioHardware.h"

#include <algorithm>

namespace platform {

struct FakeAudioHardware::Stream {
    std::string uid;
    int channels = 0;
    double sampleRate = 48000;
    AudioInputCallback callback;
    bool started = false;
    bool lost = false;
};

namespace {

class FakeStream final : public AudioInputStream {
public:
    FakeStream(std::shared_ptr<FakeAudioHardware::Stream> stream, std::mutex* mu, int* starts, int* stops)
        : stream_(std::move(stream)), mu_(mu), starts_(starts), stops_(stops) {}
    int start() override {
        std::lock_guard lock(*mu_);
        if (stream_->lost) return kAudioHardwareBadDeviceError;
        if (!stream_->started) ++*starts_;
        stream_->started = true;
        return kAudioHardwareNoError;
    }
    int stop() override {
        std::lock_guard lock(*mu_);
        if (stream_->started) ++*stops_;
        stream_->started = false;
        return kAudioHardwareNoError;
    }
    bool lost() const override {
        std::lock_guard lock(*mu_);
        return stream_->lost;
    }

private:
    std::shared_ptr<FakeAudioHardware::Stream> stream_;
    std::mutex* mu_;
    int* starts_;
    int* stops_;
};

} // namespace

FakeAudioHardware::FakeAudioHardware() = default;
FakeAudioHardware::~FakeAudioHardware() = default;

AudioDeviceID FakeAudioHardware::addDevice(const FakeAudioDevice& device) {
    std::lock_guard lock(mu_);
    const AudioDeviceID id = nextID_++;
    devices_[id] = device;
    return id;
}

void FakeAudioHardware::removeDevice(const std::string& uid) {
    std::lock_guard lock(mu_);
    for (auto it = devices_.begin(); it != devices_.end();)
        it = it->second.uid == uid ? devices_.erase(it) : std::next(it);
    for (const auto& weak : streams_)
        if (auto s = weak.lock(); s && s->uid == uid) {
            s->lost = true;
            s->started = false;
        }
}

void FakeAudioHardware::deviceListChanged() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mu_);
        listener = listener_;
    }
    if (listener) listener();
}

std::size_t FakeAudioHardware::play(const std::string& uid, const std::vector<std::vector<float>>& channels,
                                    int chunkFrames, AbsoluteTime hostTime) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(mu_);
        for (const auto& weak : streams_)
            if (auto s = weak.lock(); s && s->uid == uid && s->started && !s->lost) stream = s;
    }
    if (!stream || channels.empty() || chunkFrames < 1) return 0;
    const std::size_t total = channels[0].size();
    std::vector<const float*> pointers(static_cast<std::size_t>(stream->channels));
    std::vector<float> silence(static_cast<std::size_t>(chunkFrames), 0.0f);
    std::size_t done = 0;
    while (done < total) {
        const int frames = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(chunkFrames), total - done));
        for (std::size_t c = 0; c < pointers.size(); ++c)
            pointers[c] = c < channels.size() ? channels[c].data() + done : silence.data();
        const auto at = hostTime + static_cast<AbsoluteTime>(static_cast<double>(done) * 1e9 / stream->sampleRate);
        stream->callback(pointers.data(), stream->channels, frames, at);
        done += static_cast<std::size_t>(frames);
    }
    return done;
}

bool FakeAudioHardware::running(const std::string& uid) const {
    std::lock_guard lock(mu_);
    for (const auto& weak : streams_)
        if (auto s = weak.lock(); s && s->uid == uid && s->started && !s->lost) return true;
    return false;
}

const FakeAudioDevice* FakeAudioHardware::Find(AudioDeviceID device) const {
    auto it = devices_.find(device);
    return it == devices_.end() ? nullptr : &it->second;
}

int FakeAudioHardware::deviceIDs(std::vector<AudioDeviceID>* ids) {
    std::lock_guard lock(mu_);
    ids->clear();
    if (idsStatus_) return idsStatus_;
    for (const auto& [id, device] : devices_) ids->push_back(id);
    return kAudioHardwareNoError;
}

int FakeAudioHardware::deviceUID(AudioDeviceID device, std::string* uid) {
    std::lock_guard lock(mu_);
    const FakeAudioDevice* d = Find(device);
    if (!d) return kAudioHardwareBadDeviceError;
    if (d->uidStatus) return d->uidStatus;
    *uid = d->uid;
    return kAudioHardwareNoError;
}

int FakeAudioHardware::deviceName(AudioDeviceID device, std::string* name) {
    std::lock_guard lock(mu_);
    const FakeAudioDevice* d = Find(device);
    if (!d) return kAudioHardwareBadDeviceError;
    if (d->nameStatus) return d->nameStatus;
    *name = d->name;
    return kAudioHardwareNoError;
}

int FakeAudioHardware::deviceManufacturer(AudioDeviceID device, std::string* manufacturer) {
    std::lock_guard lock(mu_);
    const FakeAudioDevice* d = Find(device);
    if (!d) return kAudioHardwareBadDeviceError;
    if (d->manufacturerStatus) return d->manufacturerStatus;
    *manufacturer = d->manufacturer;
    return kAudioHardwareNoError;
}

int FakeAudioHardware::streamChannels(AudioDeviceID device, bool input, int* channels) {
    std::lock_guard lock(mu_);
    const FakeAudioDevice* d = Find(device);
    if (!d) return kAudioHardwareBadDeviceError;
    if (d->streamStatus) return d->streamStatus;
    *channels = input ? d->inputChannels : d->outputChannels;
    return kAudioHardwareNoError;
}

int FakeAudioHardware::translateUIDToDevice(const std::string& uid, AudioDeviceID* device) {
    std::lock_guard lock(mu_);
    *device = kAudioDeviceUnknown;
    for (const auto& [id, d] : devices_)
        if (d.uid == uid) *device = id;
    return kAudioHardwareNoError;
}

int FakeAudioHardware::defaultInputDevice(AudioDeviceID* device) {
    std::lock_guard lock(mu_);
    *device = kAudioDeviceUnknown;
    for (const auto& [id, d] : devices_)
        if (d.uid == defaultUID_) *device = id;
    return *device ? kAudioHardwareNoError : kAudioHardwareBadDeviceError;
}

int FakeAudioHardware::nominalSampleRate(AudioDeviceID device, double* rate) {
    std::lock_guard lock(mu_);
    const FakeAudioDevice* d = Find(device);
    if (!d) return kAudioHardwareBadDeviceError;
    *rate = d->sampleRate;
    return kAudioHardwareNoError;
}

std::unique_ptr<AudioInputStream> FakeAudioHardware::openInput(AudioDeviceID device, int channels,
                                                               double sampleRate, int framesPerBuffer,
                                                               AudioInputCallback callback, int* status) {
    std::lock_guard lock(mu_);
    const FakeAudioDevice* d = Find(device);
    if (openStatus_ || !d || channels < 1 || channels > d->inputChannels || !callback) {
        *status = openStatus_ ? openStatus_ : kAudioHardwareBadDeviceError;
        return nullptr;
    }
    auto stream = std::make_shared<Stream>();
    stream->uid = d->uid;
    stream->channels = channels;
    stream->sampleRate = sampleRate;
    stream->callback = std::move(callback);
    streams_.push_back(stream);
    ++opens_;
    lastChannels_ = channels;
    lastFrames_ = framesPerBuffer;
    *status = kAudioHardwareNoError;
    return std::make_unique<FakeStream>(std::move(stream), &mu_, &starts_, &stops_);
}

void FakeAudioHardware::setDeviceListListener(std::function<void()> listener) {
    std::lock_guard lock(mu_);
    listener_ = std::move(listener);
}

} // namespace platform
