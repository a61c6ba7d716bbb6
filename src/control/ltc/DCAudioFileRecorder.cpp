#include "control/ltc/DCAudioFileRecorder.h"

#include "control/ltc/PexaTimecodeReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

DCAudioFileRecorder::DCAudioFileRecorder() = default;

DCAudioFileRecorder::~DCAudioFileRecorder() {
    Close();
}

void DCAudioFileRecorder::Close() {
    // The stream goes before the buffers it renders into.
    if (stream_) stream_->stop();
    stream_.reset();
    platform::DestroyAudioBufferList(bufferList_);
    bufferList_ = nullptr;
}

int DCAudioFileRecorder::ConfigureAU() {
    Close();
    platform::AudioHardware& hw = platform::SharedAudioHardware();
    deviceID_ = platform::kAudioDeviceUnknown;
    if (deviceUID_.isNil()) {
        if (const int status = hw.defaultInputDevice(&deviceID_)) {
            std::fprintf(stderr, "failed to get default input device\n");
            return status;
        }
    } else if (const int status = hw.translateUIDToDevice(deviceUID_.str(), &deviceID_)) {
        std::fprintf(stderr, "failed to set AU input device\n");
        return status;
    }
    if (deviceID_ == platform::kAudioDeviceUnknown) {
        std::printf("-d [SMPTEInput] AudioUnit Error: AudioInput '%s' not found\n",
                    deviceUID_.isNil() ? "(default)" : deviceUID_.UTF8String());
        return -1;
    }
    int deviceChannels = 0;
    if (const int status = hw.nominalSampleRate(deviceID_, &sampleRate_)) {
        std::fprintf(stderr, "failed to get input device ASBD\n");
        return status;
    }
    if (const int status = hw.streamChannels(deviceID_, true, &deviceChannels)) {
        std::fprintf(stderr, "failed to get input device ASBD\n");
        return status;
    }
    if (deviceChannels < 1 || !(sampleRate_ > 0)) {
        std::fprintf(stderr, "failed to set input device ASBD\n");
        return platform::kAudioHardwareBadDeviceError;
    }
    // Only channels 0 to 3 can be chosen for LTC, so no more are captured.
    streamChannels_ = std::min(deviceChannels, kMinChannels);
    channelCount_ = std::max(streamChannels_, kMinChannels);
    bufferList_ = platform::AllocateAudioBufferList(static_cast<std::uint32_t>(channelCount_),
                                                    static_cast<std::uint32_t>(sizeof(float) * kFramesPerBuffer));
    if (!bufferList_) {
        std::fprintf(stderr, "failed to allocate buffers\n");
        return platform::kAudioHardwareUnspecifiedError;
    }
    filled_ = 0;
    int status = 0;
    stream_ = hw.openInput(
        deviceID_, streamChannels_, sampleRate_, kFramesPerBuffer,
        [this](const float* const* channels, int count, int frames, platform::AbsoluteTime hostTime) {
            AudioInputProc(channels, count, frames, hostTime);
        },
        &status);
    if (!stream_) {
        std::fprintf(stderr, "failed to initialize AU\n");
        platform::DestroyAudioBufferList(bufferList_);
        bufferList_ = nullptr;
        return status ? status : platform::kAudioHardwareUnspecifiedError;
    }
    return 0;
}

int DCAudioFileRecorder::start() {
    return stream_ ? stream_->start() : platform::kAudioHardwareBadDeviceError;
}

int DCAudioFileRecorder::stop() {
    return stream_ ? stream_->stop() : 0;
}

bool DCAudioFileRecorder::lost() const {
    return stream_ && stream_->lost();
}

void DCAudioFileRecorder::AudioInputProc(const float* const* channels, int channelCount, int frames,
                                         platform::AbsoluteTime hostTime) {
    if (!bufferList_ || !channels || frames <= 0) return;
    const int copied = std::min<int>(channelCount, static_cast<int>(bufferList_->mNumberBuffers));
    int done = 0;
    while (done < frames) {
        if (filled_ == 0)
            blockStart_ = hostTime + static_cast<platform::AbsoluteTime>(static_cast<double>(done) * 1e9 / sampleRate_);
        const int take = std::min(frames - done, kFramesPerBuffer - filled_);
        for (int c = 0; c < copied; ++c) {
            auto* block = static_cast<float*>(bufferList_->mBuffers[c].mData);
            if (channels[c])
                std::memcpy(block + filled_, channels[c] + done, sizeof(float) * static_cast<std::size_t>(take));
            else
                std::fill(block + filled_, block + filled_ + take, 0.0f);
        }
        filled_ += take;
        done += take;
        if (filled_ == kFramesPerBuffer) {
            filled_ = 0;
            smpteRead(kFramesPerBuffer, bufferList_, state_, blockStart_);
        }
    }
}
