#pragma once

// Neighbours of the timecode input that record what they are asked, a reader
// of the play-thread queue, and a fixture with a clock the test drives.

#include "app/PxOController.h"
#include "app/PxOServices.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "platform/runloop/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tctest {

class TestDelegate final : public TimeCodeDelegate {
public:
    platform::PlObject getTimeCodePrefForKey(platform::PlTextRef key) override {
        std::lock_guard lk(mu_);
        auto it = values.find(std::string(key.view()));
        return it == values.end() ? platform::PlObject() : it->second;
    }
    void setTimeCodePref(const platform::PlObject& value, platform::PlTextRef key) override {
        std::lock_guard lk(mu_);
        values[std::string(key.view())] = value;
        writes.push_back(std::string(key.view()));
    }
    void removeTimeCodePref(platform::PlTextRef key) override {
        std::lock_guard lk(mu_);
        values.erase(std::string(key.view()));
        removals.push_back(std::string(key.view()));
    }
    bool Has(const std::string& key) { return values.count(key) != 0; }
    std::string Text(const std::string& key) {
        auto it = values.find(key);
        return it == values.end() ? std::string("<absent>") : std::string(it->second.stringValue().str());
    }

    std::map<std::string, platform::PlObject> values;
    std::vector<std::string> writes;
    std::vector<std::string> removals;

private:
    std::mutex mu_;
};

class TestReader final : public PexaTimecodeReaderService {
public:
    void setClient(PexaTimecodeClient* c) override { client = c; }
    void setChannel(int channel) override { channels.push_back(channel); }
    void selectAudioInput(const platform::PlString& uid) override { inputs.push_back(uid.str()); }
    void start() override { ++starts; }
    bool getCurrentTC(TCRecord* record) override {
        ++completions;
        if (complete) complete(*record);
        return true;
    }

    PexaTimecodeClient* client = nullptr;
    std::vector<int> channels;
    std::vector<std::string> inputs;
    int starts = 0;
    int completions = 0;
    std::function<void(TCRecord&)> complete;
};

class TestAudioDevices final : public PexaAudioDevicesService {
public:
    bool hasAudioInputWithUID(const platform::PlString& uid) override { return names.count(uid.str()) != 0; }
    platform::PlString deviceNameForUID(const platform::PlString& uid) override {
        auto it = names.find(uid.str());
        return it == names.end() ? platform::PlString() : platform::PlString(it->second);
    }
    std::map<std::string, std::string> names;
};

class TestMidi final : public MidiTimecodeInputService {
public:
    bool isMidiEnabled() override { return enabled; }
    bool hasMidiInput() override { return hasInput; }
    void setUpMIDIInput() override {
        ++setUps;
        hasInput = true;
    }
    void safeStartWaitUntilDone(bool wait) override { startWaits.push_back(wait); }
    void stop() override { ++stops; }

    bool enabled = true;
    bool hasInput = false;
    int setUps = 0;
    std::vector<bool> startWaits;
    int stops = 0;
};

class TestAlerts final : public PxAlertService {
public:
    void runCriticalAlert(const platform::PlString& title, const platform::PlString& text,
                          const platform::PlString& button) override {
        shown.push_back(title.str() + " | " + text.str() + " | " + button.str());
    }
    std::vector<std::string> shown;
};

class TestScenes final : public DScenesPlayStateService {
public:
    void setIsPlaying(bool p) override { told.push_back(p); }
    std::vector<bool> told;
};

class TestCitp final : public CitpEthernetConfigService {
public:
    void EthernetConfigChanged() override { ++changes; }
    int changes = 0;
};

// One entry of the play-thread queue, with its time when it carries one.
struct Notice {
    int code = 0;
    double time = 0;
    std::uintptr_t data2 = 0, data3 = 0;
};

inline bool CarriesTime(int code) {
    return code == kPlayThreadTimeCodeTime || code == kPlayThreadTimeCodeStarted ||
           code == kPlayThreadGoToTimeDragging || code == kPlayThreadGoToTime;
}

inline std::vector<Notice> Drain(platform::TaskQueue& queue) {
    std::vector<Notice> out;
    platform::TaskQueue::Entry e;
    while (queue.TryTake(&e)) {
        Notice n{static_cast<int>(e.word1), 0, e.word2, e.word3};
        if (CarriesTime(n.code)) n.time = PlaythreadTimeFromWords(e.word2, e.word3);
        out.push_back(n);
    }
    return out;
}

inline std::vector<int> Codes(const std::vector<Notice>& notices) {
    std::vector<int> out;
    for (const Notice& n : notices) out.push_back(n.code);
    return out;
}

// An input with every neighbour installed, its queue set, the datagrams it
// sends recorded, and a manual clock: 2021-01-01 00:00:00 UTC on the wall,
// 1000 s of up-time.
class TimecodeFixture : public ::testing::Test {
protected:
    TimecodeFixture() : clock_(1'000'000'000'000ULL), clockScope_(clock_) {
        gFPS = gFPS_Types[0];
        input = PexaTimeCodeInput::create();
        PexaTimeCodeInputServices s;
        s.reader = &reader;
        s.audioDevices = &devices;
        s.midi = &midi;
        s.alerts = &alerts;
        s.sceneEditor = &scenes;
        s.citp = &citp;
        input->installServices(s);
        input->setTimeCodeDelegate(&delegate);
        input->setPlaythreadQueue(&queue);
        input->setSyncPacketObserver([this](const TimecodeSyncPacket::Bytes& b) {
            std::lock_guard lk(sentMu_);
            sent.push_back(b);
        });
    }
    ~TimecodeFixture() override { input->stopGeneratorThread(); }

    // Selects a source (the first selection also chooses the sync
    // destination: "Local", so the datagrams are recorded) and starts it.
    void StartSource(int source) {
        delegate.values["tc_interface"] = platform::PlObject("Local");
        input->setTimeCodeSource(source, true);
        input->start();
    }
    std::vector<Notice> Notices() { return Drain(queue); }
    std::vector<TimecodeSyncPacket::Bytes> TakeSent() {
        std::lock_guard lk(sentMu_);
        return std::exchange(sent, {});
    }
    void Advance(std::chrono::nanoseconds by) { clock_.Advance(by); }

    platform::ManualClock clock_;
    platform::ScopedClock clockScope_;
    platform::TaskQueue queue;
    TestDelegate delegate;
    TestReader reader;
    TestAudioDevices devices;
    TestMidi midi;
    TestAlerts alerts;
    TestScenes scenes;
    TestCitp citp;
    std::mutex sentMu_;
    std::vector<TimecodeSyncPacket::Bytes> sent;
    // Last, so that it goes first: it still tells its reader goodbye.
    platform::PlRef<PexaTimeCodeInput> input;
};

inline TCVal At(int h, int m, int s, double fraction = 0) {
    return TCValWithDouble(h * 3600.0 + m * 60.0 + s + fraction);
}

} // namespace tctest
