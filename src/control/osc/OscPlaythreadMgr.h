#pragma once

// The OSC manager: it decodes the packets the OSC device receives, dispatches
// the messages of the program's address space under "/wy" to the fixtures,
// the scene engine, the palette store and the menu commands, records the
// last address and its reply for the OSC preferences, and produces the
// feedback that tells the OSC clients the fixtures' current values.
//
// Threads: packets are decoded on the play thread (the device's socket is
// served by its run loop between frames), and messages are dispatched there
// while triggers may run on it, else on the main thread. Feedback passes run
// on the main thread; every packet they make travels to the play thread
// through its queue (code 11), where the device lives and is flushed once a
// frame.
//
// Locks: the manager's own lock guards the feedback caches and is held for
// each fixture handler call and for a whole feedback pass; it always comes
// before the play-thread lock. The counters and flags that other threads
// read (the main-thread wait counter, the feedback flags, the output
// configuration counter) are atomics, so the main thread never needs the
// manager's lock while it may hold the play-thread lock.

#include "app/PxOServices.h"
#include "control/osc/OscDevice.h"
#include "control/osc/OscServices.h"
#include "fixtures/FixtureEditServices.h"
#include "platform/foundation/Foundation.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

class FixtureCell;

// Settings keys the manager reads beyond the device's.
inline constexpr const char* kOscFeedbackAllKey = "kOscFeedbackAllKey";
inline constexpr const char* kOscFeedbackLoopKey = "kOscFeedbackLoopKey";
// Menu commands over OSC (default on) and opening shows over OSC (default
// off); neither limits the keyboard macros, which are the operator's own.
inline constexpr const char* kOscAllowMenuKey = "kOscAllowMenuKey";
inline constexpr const char* kOscAllowOpenShowKey = "kOscAllowOpenShowKey";

// When the browser last sent selection feedback (up-time milliseconds);
// written by the browser, read by the fixtures' feedback-loop test.
extern std::atomic<std::uint64_t> gOscLastSelectionChangeTime;

class OscPlaythreadMgr final : public OscDeviceOwner, public FixtureOscInterface, public OscPlaythreadMgrService {
public:
    // The manager, made on first use.
    static OscPlaythreadMgr& instance();
    // Start-up (and tests) install the neighbours; main thread, before OSC
    // runs.
    void installServices(const OscPlaythreadMgrServices& services);
    const OscPlaythreadMgrServices& services() const { return services_; }

    // ---- Main-thread tasks that later messages wait for ----
    static void waitOnMainThreadIncrement();
    static void waitOnMainThreadDecrement();
    static int waitOnMainThreadCount();
    // Off the main thread: waits (a millisecond a read, 500 reads at most)
    // until no such task is pending.
    void delayUntilMainThreadDone();

    // ---- What the preferences show ----
    static platform::PlString currentPath(platform::PlString* status);
    static std::int32_t currentPathIncrement();
    static std::uint64_t totalOscPacketsSent();
    // Sets the reply of the last message unless it has one.
    static void setCurrentPathStatusIfNeeded(const platform::PlString& text);

    // ---- Input ----
    // Decodes a packet and processes each message; false when rejected.
    bool parseOscPacket(std::span<const std::uint8_t> packet, const platform::PlString& client) override;
    void processOscMessage(const platform::PlDictionary& message);
    platform::PlString coreProcessOscMessage(const platform::PlDictionary& message);
    platform::PlString fixtureOscMessage(const platform::PlDictionary& message, const platform::PlString& command,
                                         const platform::PlArray& subParts);
    // Removes and answers the first component; nil when none is left.
    static platform::PlString nextPart(const platform::PlArray& parts);
    static platform::PlData messageForPath(const platform::PlString& path, const platform::PlNumber& number);
    // Injects the message as a received one without a client; a call made
    // while another is still in progress does nothing.
    void keyboardMacro(const platform::PlString& path, const platform::PlNumber& number);

    // ---- Output ----
    static bool isOutputtingFeedback();
    // Whether the running OSC settings let a client open, close or switch
    // shows (the menu handler's gate, for OSC and MIDI alike).
    bool allowsOpenShow() const { return allowOpenShow_.load(); }
    static std::int32_t outputConfigIncrement();
    // Sends a packet: from the play thread to the device at once, from any
    // other thread through the play-thread queue (the device is the play
    // thread's).
    void sendCommand(const platform::PlData& packet);
    // Queue code 11, on the play thread under the play-thread lock: an
    // optional configuration and an optional packet, one reference each.
    void handleMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) override;
    void dropMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) override;
    // Posts the configuration and the packet (either may be nil) as code 11.
    void postToPlaythread(const platform::PlDictionary& config, const platform::PlData& packet);
    std::shared_ptr<OscDevice> deviceForInfo(const platform::PlDictionary& config);
    void periodicUpdatePlaythread() override;
    bool refreshFeedback() const { return refreshFeedback_.load(); }
    // One feedback pass; main thread, only while outputting feedback.
    void periodicFeedbackCache();
    OscFeedbackCache* selectedCache(FixtureCell* fixture);
    OscFeedbackCache* fixtureCache(FixtureCell* fixture);
    void initCache(FixtureCell* fixture, OscFeedbackCache& cache, bool isSelected);

    // ---- What the fixtures call (FixtureOscInterface) ----
    void sendParamFeedback(OscFeedbackRecord& record, float floatVal, int dmxVal) override;
    void setupPrefixForPath(const char* path, OscFeedbackRecord& record) override;
    void initControlIdent(int ident, FixtureCell* fixture, OscFeedbackCache& cache, bool isSelected) override;
    void queueMessage(const std::uint8_t* message, std::size_t length) override;
    bool feedbackLoopDetection() override { return feedbackLoopDetection_.load(); }
    double nowMs() override;
    double lastSelectionChangeMs() override;

    // ---- For the preferences and the tests ----
    std::shared_ptr<OscDevice> device();
    void setFeedbackLoopDetection(bool on) { feedbackLoopDetection_.store(on); }
    bool feedbackAll() const { return feedbackAll_.load(); }
    std::size_t fixtureCacheCount();
    // Back to a fresh manager: no device, no caches, counters cleared.
    void resetForTests();

    // A full resend from one client is honoured at most this often.
    static constexpr std::uint64_t kResendIntervalMillis = 1000;

private:
    OscPlaythreadMgr() = default;
    static std::string cacheKey(FixtureCell* fixture);
    // The fixture of a fixture-cache key ("%d.%d.%d"), or null.
    FixtureCell* fixtureForKey(const std::string& key);
    bool resendAllowed(const platform::PlString& client);
    platform::PlString dispatch(const platform::PlString& command, const platform::PlDictionary& message,
                                const platform::PlString& controlName);

    OscPlaythreadMgrServices services_;

    // The manager's own lock (recursive: fixture handlers set up records
    // through it).
    std::recursive_mutex lock_;
    std::map<int, OscFeedbackCache> selectedCache_;
    std::map<std::string, OscFeedbackCache> fixtureCache_;
    std::int32_t oscFeedbackIncrement_ = 0;
    std::int32_t sPrevFixId_ = 0;

    // The device, replaced on the play thread; other threads take a copy.
    std::mutex deviceLock_;
    std::shared_ptr<OscDevice> oscDevice_;
    // A configuration whose queue entry was dropped while the play thread
    // could not run; the next frame applies it.
    platform::PlDictionary droppedConfig_;

    std::atomic<bool> feedbackAll_{false};
    std::atomic<bool> feedbackAllChanged_{false};
    std::atomic<bool> refreshFeedback_{false};
    std::atomic<bool> feedbackLoopDetection_{true};
    std::atomic<bool> allowMenu_{true};
    std::atomic<bool> allowOpenShow_{false};

    std::mutex resendLock_;
    std::map<std::string, std::uint64_t> lastResend_;
};
