// The program's audio hardware over PortAudio. PortAudio fixes its device list
// when it is initialised, so a change of the sound devices (nodes appearing in
// or leaving /dev/snd, seen through inotify) re-initialises it: the streams
// still open are closed first and report themselves lost, so that their
// owners open them again on the new list.

#include "platform/audio/AudioHardware.h"

#include "platform/runloop/Thread.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <portaudio.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>

namespace platform {

namespace {

constexpr const char* kSoundDeviceFolder = "/dev/snd";
// Plugging a card makes several nodes in a row; the list is read once they settle.
constexpr int kSettleMillis = 250;

// ALSA reports every unusable configuration entry it meets while PortAudio
// probes; none of that concerns the operator.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// The JACK back end tries to reach a JACK server while PortAudio probes;
// without one (the usual case) the JACK library reports the failed
// connection on the standard error stream. That says nothing to an operator
// who does not use JACK, so those lines are dropped; every other JACK
// message still goes to the standard error stream as the library would
// write it. The JACK library is only reached when PortAudio brought it in.
bool IsJackNoServerText(const char* text) {
    static const char* const kNoServer[] = {"Cannot connect to server", "jack server is not running",
                                            "JackShmReadWritePtr::~JackShmReadWritePtr - Init not done"};
    for (const char* t : kNoServer)
        if (std::strstr(text, t)) return true;
    return false;
}

void JackMessage(const char* text) {
    if (!text || IsJackNoServerText(text)) return;
    std::fprintf(stderr, "%s\n", text);
}

void QuietJackNoServerMessages() {
    using SetFunction = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
        if (void* symbol = dlsym(RTLD_DEFAULT, name)) reinterpret_cast<SetFunction>(symbol)(&JackMessage);
}

int PaStatus(PaError error) {
    return error == paNoError ? kAudioHardwareNoError : static_cast<int>(error);
}

struct StreamCore {
    std::mutex mu;
    PaStream* stream = nullptr;
    std::atomic<bool> lost{false};
    AudioInputCallback callback;
    double sampleRate = 48000;
    int channels = 0;
};

int StreamCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* userData) {
    auto* core = static_cast<StreamCore*>(userData);
    if (!input || frames == 0) return paContinue;
    // The first sample was taken one buffer ago.
    const AbsoluteTime now = CurrentClock().UpTimeNanos();
    const auto span = static_cast<AbsoluteTime>(static_cast<double>(frames) * 1e9 / core->sampleRate);
    core->callback(static_cast<const float* const*>(input), core->channels, static_cast<int>(frames),
                   now > span ? now - span : 0);
    return paContinue;
}

class PortAudioStream final : public AudioInputStream {
public:
    explicit PortAudioStream(std::shared_ptr<StreamCore> core) : core_(std::move(core)) {}
    ~PortAudioStream() override {
        std::lock_guard lock(core_->mu);
        if (core_->stream) Pa_CloseStream(core_->stream);
        core_->stream = nullptr;
    }
    int start() override {
        std::lock_guard lock(core_->mu);
        if (!core_->stream) return kAudioHardwareBadDeviceError;
        if (Pa_IsStreamActive(core_->stream) == 1) return kAudioHardwareNoError;
        return PaStatus(Pa_StartStream(core_->stream));
    }
    int stop() override {
        std::lock_guard lock(core_->mu);
        if (!core_->stream) return kAudioHardwareNoError;
        if (Pa_IsStreamStopped(core_->stream) == 1) return kAudioHardwareNoError;
        return PaStatus(Pa_StopStream(core_->stream));
    }
    bool lost() const override { return core_->lost.load(); }

private:
    std::shared_ptr<StreamCore> core_;
};

class PortAudioHardware final : public AudioHardware {
public:
    PortAudioHardware() {
        snd_lib_error_set_handler(&QuietAlsaErrors);
        QuietJackNoServerMessages();
        initialised_ = Pa_Initialize() == paNoError;
    }

    int deviceIDs(std::vector<AudioDeviceID>* ids) override {
        std::lock_guard lock(mu_);
        ids->clear();
        if (!initialised_) return kAudioHardwareUnspecifiedError;
        const PaDeviceIndex count = Pa_GetDeviceCount();
        if (count < 0) return static_cast<int>(count);
        for (PaDeviceIndex i = 0; i < count; ++i) ids->push_back(static_cast<AudioDeviceID>(i + 1));
        return kAudioHardwareNoError;
    }

    int deviceUID(AudioDeviceID device, std::string* uid) override {
        std::lock_guard lock(mu_);
        const PaDeviceInfo* info = Info(device);
        if (!info) return kAudioHardwareBadDeviceError;
        // PortAudio knows no identifier of its own; the host interface and the
        // device's name stay the same across re-initialisations.
        *uid = HostName(info) + ":" + (info->name ? info->name : "");
        return kAudioHardwareNoError;
    }

    int deviceName(AudioDeviceID device, std::string* name) override {
        std::lock_guard lock(mu_);
        const PaDeviceInfo* info = Info(device);
        if (!info || !info->name) return kAudioHardwareBadDeviceError;
        *name = info->name;
        return kAudioHardwareNoError;
    }

    int deviceManufacturer(AudioDeviceID device, std::string* manufacturer) override {
        std::lock_guard lock(mu_);
        const PaDeviceInfo* info = Info(device);
        if (!info) return kAudioHardwareBadDeviceError;
        *manufacturer = HostName(info);
        return kAudioHardwareNoError;
    }

    int streamChannels(AudioDeviceID device, bool input, int* channels) override {
        std::lock_guard lock(mu_);
        const PaDeviceInfo* info = Info(device);
        if (!info) return kAudioHardwareBadDeviceError;
        *channels = std::max(0, input ? info->maxInputChannels : info->maxOutputChannels);
        return kAudioHardwareNoError;
    }

    int translateUIDToDevice(const std::string& uid, AudioDeviceID* device) override {
        *device = kAudioDeviceUnknown;
        std::vector<AudioDeviceID> ids;
        if (const int status = deviceIDs(&ids)) return status;
        for (AudioDeviceID id : ids) {
            std::string candidate;
            if (deviceUID(id, &candidate) == kAudioHardwareNoError && candidate == uid) {
                *device = id;
                break;
            }
        }
        return kAudioHardwareNoError;
    }

    int defaultInputDevice(AudioDeviceID* device) override {
        std::lock_guard lock(mu_);
        *device = kAudioDeviceUnknown;
        if (!initialised_) return kAudioHardwareUnspecifiedError;
        const PaDeviceIndex index = Pa_GetDefaultInputDevice();
        if (index == paNoDevice) return kAudioHardwareBadDeviceError;
        *device = static_cast<AudioDeviceID>(index + 1);
        return kAudioHardwareNoError;
    }

    int nominalSampleRate(AudioDeviceID device, double* rate) override {
        std::lock_guard lock(mu_);
        const PaDeviceInfo* info = Info(device);
        if (!info) return kAudioHardwareBadDeviceError;
        *rate = info->defaultSampleRate;
        return kAudioHardwareNoError;
    }

    std::unique_ptr<AudioInputStream> openInput(AudioDeviceID device, int channels, double sampleRate,
                                                int framesPerBuffer, AudioInputCallback callback,
                                                int* status) override {
        std::lock_guard lock(mu_);
        const PaDeviceInfo* info = Info(device);
        if (!info || channels < 1 || channels > info->maxInputChannels || !callback) {
            *status = kAudioHardwareBadDeviceError;
            return nullptr;
        }
        auto core = std::make_shared<StreamCore>();
        core->callback = std::move(callback);
        core->sampleRate = sampleRate > 0 ? sampleRate : 48000;
        core->channels = channels;
        PaStreamParameters params{};
        params.device = static_cast<PaDeviceIndex>(device - 1);
        params.channelCount = channels;
        params.sampleFormat = paFloat32 | paNonInterleaved;
        params.suggestedLatency = info->defaultLowInputLatency;
        const PaError error = Pa_OpenStream(&core->stream, &params, nullptr, core->sampleRate,
                                            static_cast<unsigned long>(framesPerBuffer), paNoFlag,
                                            &StreamCallback, core.get());
        if (error != paNoError) {
            *status = PaStatus(error);
            return nullptr;
        }
        streams_.erase(std::remove_if(streams_.begin(), streams_.end(),
                                      [](const std::weak_ptr<StreamCore>& w) { return w.expired(); }),
                       streams_.end());
        streams_.push_back(core);
        *status = kAudioHardwareNoError;
        return std::make_unique<PortAudioStream>(std::move(core));
    }

    void setDeviceListListener(std::function<void()> listener) override {
        {
            std::lock_guard lock(listenerMu_);
            listener_ = std::move(listener);
        }
        std::call_once(monitorStarted_, [this] {
            if (!Thread::DetachNew(ThreadOptions{"audio devices"}, [this] { Monitor(); }))
                std::fprintf(stderr, "audio device monitoring could not start a thread\n");
        });
    }

private:
    const PaDeviceInfo* Info(AudioDeviceID device) const {
        if (!initialised_ || device == kAudioDeviceUnknown) return nullptr;
        const PaDeviceIndex count = Pa_GetDeviceCount();
        if (count < 0 || device > static_cast<AudioDeviceID>(count)) return nullptr;
        return Pa_GetDeviceInfo(static_cast<PaDeviceIndex>(device - 1));
    }

    static std::string HostName(const PaDeviceInfo* info) {
        const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
        return host && host->name ? host->name : "Audio";
    }

    void Refresh() {
        std::lock_guard lock(mu_);
        for (const std::weak_ptr<StreamCore>& weak : streams_) {
            if (std::shared_ptr<StreamCore> core = weak.lock()) {
                std::lock_guard streamLock(core->mu);
                if (core->stream) Pa_CloseStream(core->stream);
                core->stream = nullptr;
                core->lost.store(true);
            }
        }
        streams_.clear();
        if (initialised_) Pa_Terminate();
        initialised_ = Pa_Initialize() == paNoError;
    }

    void Notify() {
        std::function<void()> listener;
        {
            std::lock_guard lock(listenerMu_);
            listener = listener_;
        }
        if (listener) listener();
    }

    // The notification thread: watches the sound device nodes for the whole run.
    void Monitor() {
        const int fd = inotify_init1(IN_CLOEXEC);
        if (fd < 0) return;
        int soundWatch = inotify_add_watch(fd, kSoundDeviceFolder, IN_CREATE | IN_DELETE | IN_ATTRIB);
        // Without sound devices the folder itself may appear later.
        const int devWatch = inotify_add_watch(fd, "/dev", IN_CREATE | IN_DELETE);
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0) continue;
            bool changed = false;
            // Drain until the nodes have been quiet for a while.
            for (int timeout = 0;; timeout = kSettleMillis) {
                if (timeout && ::poll(&p, 1, timeout) <= 0) break;
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
                    const bool aboutSnd = event->wd == devWatch && event->len && std::strcmp(event->name, "snd") == 0;
                    if (event->wd == soundWatch || aboutSnd) changed = true;
                    if (aboutSnd && (event->mask & IN_CREATE))
                        soundWatch = inotify_add_watch(fd, kSoundDeviceFolder, IN_CREATE | IN_DELETE | IN_ATTRIB);
                    off += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            if (!changed) continue;
            Refresh();
            Notify();
        }
    }

    std::mutex mu_;
    bool initialised_ = false;
    std::vector<std::weak_ptr<StreamCore>> streams_;
    std::mutex listenerMu_;
    std::function<void()> listener_;
    std::once_flag monitorStarted_;
};

std::atomic<AudioHardware*> sInstalled{nullptr};

} // namespace

AudioHardware& SharedAudioHardware() {
    if (AudioHardware* installed = sInstalled.load()) return *installed;
    // Lives for the run: the notification thread and streams refer to it.
    static PortAudioHardware* const portAudio = new PortAudioHardware();
    return *portAudio;
}

void InstallAudioHardware(AudioHardware* hardware) {
    sInstalled.store(hardware);
}

AudioBufferList* AllocateAudioBufferList(std::uint32_t numberOfBuffers, std::uint32_t bytesPerBuffer) {
    auto* list = new (std::nothrow) AudioBufferList();
    if (!list) return nullptr;
    list->mNumberBuffers = numberOfBuffers;
    list->mBuffers = new (std::nothrow) AudioBuffer[numberOfBuffers]();
    if (!list->mBuffers) {
        delete list;
        return nullptr;
    }
    for (std::uint32_t i = 0; i < numberOfBuffers; ++i) {
        void* data = std::calloc(1, bytesPerBuffer ? bytesPerBuffer : 1);
        if (!data) {
            DestroyAudioBufferList(list);
            return nullptr;
        }
        list->mBuffers[i] = AudioBuffer{1, bytesPerBuffer, data};
    }
    return list;
}

void DestroyAudioBufferList(AudioBufferList* list) {
    if (!list) return;
    for (std::uint32_t i = 0; i < list->mNumberBuffers && list->mBuffers; ++i) std::free(list->mBuffers[i].mData);
    delete[] list->mBuffers;
    delete list;
}

} // namespace platform
