#pragma once

// The audio input the LTC reader owns: follows the operator's choice of
// device and the arrival and removal of devices, and keeps the capture
// running on the chosen one. Selection and start come from the main thread,
// device-list changes from the notification thread; one lock keeps the two
// from reconfiguring the capture at once.

#include "platform/foundation/Foundation.h"

#include <memory>
#include <mutex>

class DCAudioFileRecorder;
struct PexaTimecodeState;

class PexaAudioInput {
public:
    PexaAudioInput();
    ~PexaAudioInput();
    PexaAudioInput(const PexaAudioInput&) = delete;
    PexaAudioInput& operator=(const PexaAudioInput&) = delete;

    void start();
    void stop();
    // A device's unique identifier, or "None" for no capture.
    void selectAudioInput(const platform::PlString& uid);
    void setTCrec(PexaTimecodeState* state);
    void setClient(const void* client) { client_ = client; }
    // Re-selects the device when it came or went, or when its capture was
    // lost to the change.
    void deviceListChanged();

    platform::PlString UID() const;
    bool deviceValid() const;
    int audioError() const;
    int err() const;
    bool capturing() const;

private:
    void StartLocked();
    void StopLocked();

    mutable std::mutex mu_;
    std::unique_ptr<DCAudioFileRecorder> audioInput_;
    PexaTimecodeState* trec_ = nullptr;
    const void* client_ = nullptr;
    platform::PlString UID_;
    bool inputChanged_ = false;
    bool deviceValid_ = false;
    int audioError_ = 0;
    int err_ = 0;
    bool started_ = false;
};
