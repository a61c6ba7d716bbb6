#pragma once

// The OSC manager's neighbours as the tests stand them up: a main controller
// whose play-thread state the test sets and whose play-thread queue the test
// drains itself (as the play thread would), handlers that record what they
// were asked, and the authored media server of the fixture tests.

#include "fixtures/FixtureEditTestSupport.h"

#include "control/osc/OscCodec.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "platform/undo/UndoManager.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace osctest {

using namespace fixturetest;

class TestHost : public OscHost {
public:
    bool allowTriggerOnPlayThread(bool* r) override {
        if (r) *r = runs;
        return runs && mayRunOnPlaythread;
    }
    FixtureCell* fixtureWithIndexOneBased(int index) override {
        for (FixtureCell* f : roots)
            if (f->fixIndex() == index) return f;
        return nullptr;
    }
    std::vector<FixtureCell*> rootFixtures() override { return roots; }
    void showStatusText(const PlString& text, FixtureStatusColor) override {
        std::lock_guard guard(lock);
        status.push_back(text.str());
    }
    bool postToPlaythread(int code, std::uintptr_t a, std::uintptr_t b) override {
        std::lock_guard guard(lock);
        queue.push_back({code, a, b});
        return true;
    }
    bool isPlaythread() override { return onPlaythread; }
    platform::RecursiveLock* playthreadLock() override { return lockToUse; }
    PlDictionary showDataDictForKey(const PlString& key, bool) override {
        PlDictionary d = showData.dictionaryForKey(key);
        if (d.isNil()) {
            d = PlDictionary::mutableDictionary();
            showData.setObject(d, key);
        }
        return d;
    }
    void setShowDataDict(const PlDictionary& dict, const PlString& key, bool) override {
        if (!showData.objectForKey(key).isEqual(dict)) ++changes;
        showData.setObject(dict.deepMutableCopy(), key);
        ++stores;
    }
    void documentChanged() override { ++changes; }
    platform::UndoManager* undoManager() override { return undo.get(); }
    void runCriticalAlert(const PlString& title, const PlString& text, const PlString& button) override {
        alerts.push_back(title.str() + "|" + text.str() + "|" + button.str());
    }
    platform::PlRef<platform::UndoManager> undo = platform::PlMake<platform::UndoManager>();
    std::vector<std::string> alerts;

    // Runs the queued code-11 entries as the play thread does, then its
    // per-frame flush.
    void runPlaythreadFrame() {
        std::deque<Entry> now;
        {
            std::lock_guard guard(lock);
            now.swap(queue);
        }
        onPlaythread = true;
        for (const Entry& e : now) OscPlaythreadMgr::instance().handleMsgInPlaythread(e.code, e.a, e.b);
        OscPlaythreadMgr::instance().periodicUpdatePlaythread();
        onPlaythread = false;
    }
    // The packets waiting in the queue, decoded as "path value" lines.
    std::vector<std::string> QueuedMessages() {
        std::vector<std::string> lines;
        std::lock_guard guard(lock);
        for (const Entry& e : queue) {
            if (!e.b) continue;
            const auto* data = reinterpret_cast<platform::PlBase*>(e.b);
            const PlData packet = PlData::cast(PlObject(const_cast<platform::PlBase*>(data)));
            OscDecodePacket(packet.span(), PlString(), [&](const PlDictionary& m) {
                std::string line = m.stringForKey("path").str();
                const platform::PlArray v = m.arrayForKey("values");
                char num[32];
                for (std::size_t i = 0; i < v.count(); ++i) {
                    std::snprintf(num, sizeof num, " %g", v.objectAtIndex(i).doubleValue());
                    line += num;
                }
                lines.push_back(line);
            });
        }
        return lines;
    }
    void DropQueue() {
        std::lock_guard guard(lock);
        for (const Entry& e : queue) OscPlaythreadMgr::instance().dropMsgInPlaythread(e.code, e.a, e.b);
        queue.clear();
    }

    struct Entry {
        int code;
        std::uintptr_t a, b;
    };
    bool runs = true;
    bool mayRunOnPlaythread = true;
    bool onPlaythread = false;
    std::vector<FixtureCell*> roots;
    platform::RecursiveLock* lockToUse = nullptr;
    PlDictionary showData = PlDictionary::mutableDictionary();
    int changes = 0, stores = 0;
    std::mutex lock;
    std::vector<std::string> status;
    std::deque<Entry> queue;
};

class RecordingHandler : public OscMenuHandler, public OscSceneHandler {
public:
    PlString oscMessage(const PlDictionary& message, const PlString& controlName) override {
        asked.push_back(message.stringForKey("path").str() + "|" + controlName.str());
        last = message;
        if (onMessage) onMessage();
        return PlString(reply);
    }
    PlString oscMenuSummary() override { return PlString("/wy/menu/nextscene\n/wy/menu/layer1\n"); }
    void sendOscFeedback() override { ++feedbackSent; }
    std::vector<std::string> asked;
    PlDictionary last;
    std::string reply = "done";
    std::function<void()> onMessage;
    int feedbackSent = 0;
};

inline PlDictionary OscConfig(bool enabled, int input = 9000, int output = 8000) {
    PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(PlNumber::numberWithBool(enabled), kOscEnabledKey);
    d.setObject(PlNumber::numberWithInt(input), kOscInputPortKey);
    d.setObject(PlNumber::numberWithInt(output), kOscOutputPortKey);
    d.setObject(PlString("Local"), kOscInterfaceKey);
    return d;
}

// A decoded-looking message record.
inline PlDictionary OscRecord(const char* path, std::vector<double> values = {}, const char* client = nullptr,
                              bool floats = true) {
    PlDictionary m = PlDictionary::mutableDictionary();
    m.setObject(PlString(path), "path");
    if (!values.empty()) {
        platform::PlArray a = platform::PlArray::mutableArray();
        for (double v : values) a.addObject(PlNumber::numberWithDouble(v));
        m.setObject(a, "values");
        if (floats) m.setObject(PlString("1"), "hasFloatVal");
    }
    if (client) m.setObject(PlString(client), "client");
    return m;
}

// The media server of the fixture tests, with the manager installed as its
// OSC neighbour and as the fixtures'.
class OscRig {
public:
    explicit OscRig(bool build = true) {
        ResetFixtureStatics();
        OscPlaythreadMgr::instance().resetForTests();
        if (build) Build();
    }
    void Build() {
        edit = std::make_unique<EditRig>();
        host.roots = edit->rig.roots;
        host.lockToUse = &edit->rig.lock;
        FixtureEditServices services = InstalledFixtureEditServices();
        services.osc = &OscPlaythreadMgr::instance();
        InstallFixtureEditServices(services);
        OscPlaythreadMgrServices s;
        s.host = &host;
        s.menu = &handler;
        s.scenes = &handler;
        OscPlaythreadMgr::instance().installServices(s);
    }
    ~OscRig() {
        host.DropQueue();
        OscPlaythreadMgr::instance().resetForTests();
        edit.reset();
        ResetFixtureStatics();
    }
    FixtureCell* server() { return edit->rig["Halvor"]; }
    FixtureCell* layer(int n) { return edit->rig["Halvor Layer " + std::to_string(n)]; }

    TestHost host;
    RecordingHandler handler;
    std::unique_ptr<EditRig> edit;
};

} // namespace osctest
