#include "control/ltc/PexaAudioInput.h"

#include "control/ltc/DCAudioFileRecorder.h"
#include "control/ltc/PexaAudioDevices.h"

#include <cstdio>

using platform::PlString;

namespace {

bool IsNone(const PlString& uid) {
    return uid.isEqualToString(PlString("None"));
}

} // namespace

PexaAudioInput::PexaAudioInput() {
    platform::PlNotificationCenter::defaultCenter().addObserver(this, kPexaAudioDeviceListChangedNotification,
                                                                platform::PlObject(),
                                                                [this](const platform::PlNotification&) {
                                                                    deviceListChanged();
                                                                });
}

PexaAudioInput::~PexaAudioInput() {
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    std::lock_guard lock(mu_);
    audioInput_.reset();
}

void PexaAudioInput::setTCrec(PexaTimecodeState* state) {
    std::lock_guard lock(mu_);
    trec_ = state;
    if (audioInput_) audioInput_->setTCrec(state);
}

void PexaAudioInput::start() {
    std::lock_guard lock(mu_);
    StartLocked();
}

void PexaAudioInput::StartLocked() {
    if (UID_.isNil()) {
        UID_ = PlString("None");
        std::printf("-d [SMPTEInput] warning: unitialized UID PexaAudioInput\n");
    }
    if (IsNone(UID_)) return;
    bool configure = false;
    if (!audioInput_) {
        audioInput_ = std::make_unique<DCAudioFileRecorder>();
        configure = true;
    } else if (audioError_ != 0 || inputChanged_ || audioInput_->lost()) {
        configure = true;
    }
    if (configure) {
        if (audioInput_) audioInput_->stop();
        audioInput_->setDeviceUID(UID_);
        audioInput_->setTCrec(trec_);
        audioError_ = audioInput_->ConfigureAU();
    }
    if (audioError_ == 0) {
        err_ = audioInput_->start();
        started_ = err_ == 0;
    }
}

void PexaAudioInput::stop() {
    std::lock_guard lock(mu_);
    StopLocked();
}

void PexaAudioInput::StopLocked() {
    if (audioInput_ && audioError_ == 0) err_ = audioInput_->stop();
    started_ = false;
}

void PexaAudioInput::selectAudioInput(const PlString& uid) {
    std::lock_guard lock(mu_);
    UID_ = uid;
    // Once set it stays set: every later start configures the capture again.
    inputChanged_ = true;
    StopLocked();
    StartLocked();
}

void PexaAudioInput::deviceListChanged() {
    std::lock_guard lock(mu_);
    if (UID_.isNil()) return;
    const bool present = PexaAudioDeviceList::instance().hasAudioInputWithUID(UID_);
    const bool captureLost = present && audioInput_ && audioInput_->lost();
    if (present == deviceValid_ && !captureLost) return;
    deviceValid_ = present;
    inputChanged_ = true;
    StopLocked();
    StartLocked();
}

PlString PexaAudioInput::UID() const {
    std::lock_guard lock(mu_);
    return UID_;
}

bool PexaAudioInput::deviceValid() const {
    std::lock_guard lock(mu_);
    return deviceValid_;
}

int PexaAudioInput::audioError() const {
    std::lock_guard lock(mu_);
    return audioError_;
}

int PexaAudioInput::err() const {
    std::lock_guard lock(mu_);
    return err_;
}

bool PexaAudioInput::capturing() const {
    std::lock_guard lock(mu_);
    return started_ && audioInput_ && !audioInput_->lost();
}
