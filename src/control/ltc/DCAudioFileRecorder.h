#pragma once

// Captures one audio input device for the LTC decoder: opens the device's
// input stream, gathers what each callback brings into blocks of the size
// the decoder expects (its trigger band is the mean of 512 samples), one
// buffer per channel, at least four channels (missing ones stay silent), and
// runs the decoder on every full block with the host time of its first sample.

#include "platform/audio/AudioHardware.h"
#include "platform/foundation/Foundation.h"

#include <memory>
#include <string>

struct PexaTimecodeState;

class DCAudioFileRecorder {
public:
    static constexpr int kFramesPerBuffer = 512;
    static constexpr int kMinChannels = 4;

    DCAudioFileRecorder();
    ~DCAudioFileRecorder();
    DCAudioFileRecorder(const DCAudioFileRecorder&) = delete;
    DCAudioFileRecorder& operator=(const DCAudioFileRecorder&) = delete;

    // Nil selects the default input device.
    void setDeviceUID(const platform::PlString& uid) { deviceUID_ = uid; }
    void setTCrec(PexaTimecodeState* state) { state_ = state; }

    // 0 on success, else the failing call's status (-1: the device is absent).
    int ConfigureAU();
    int start();
    int stop();
    // The stream was closed under us (the device went, or the list was rebuilt).
    bool lost() const;

    // The render callback (audio thread).
    void AudioInputProc(const float* const* channels, int channelCount, int frames, platform::AbsoluteTime hostTime);

    int channelCount() const { return channelCount_; }
    double sampleRate() const { return sampleRate_; }

private:
    void Close();

    PexaTimecodeState* state_ = nullptr;
    platform::AudioBufferList* bufferList_ = nullptr;
    std::unique_ptr<platform::AudioInputStream> stream_;
    platform::AudioDeviceID deviceID_ = platform::kAudioDeviceUnknown;
    int channelCount_ = 0;
    int streamChannels_ = 0;
    double sampleRate_ = 0;
    platform::PlString deviceUID_;

    // The block being gathered (audio thread).
    int filled_ = 0;
    platform::AbsoluteTime blockStart_ = 0;
};
