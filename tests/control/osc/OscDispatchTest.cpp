// The OSC manager's input half on the authored media server (server 1 with a
// global master, one output master and two layers): the replies of the
// address space, where messages go, the thread and client rules, the
// resend limit, the menu switches and the wait for main-thread tasks.

#include "OscTestSupport.h"

#include "foundation/CapturedLog.h"
#include "foundation/OvLog.h"

#include "platform/runloop/Clock.h"

#include <thread>

using namespace osctest;

namespace {

class OscDispatchTest : public ::testing::Test {
protected:
    OscRig r;
    OscPlaythreadMgr& mgr = OscPlaythreadMgr::instance();

    std::string Reply(const PlDictionary& message) {
        const PlString reply = mgr.coreProcessOscMessage(message);
        return reply.isNil() ? "<nil>" : reply.str();
    }
};

TEST_F(OscDispatchTest, RepliesOfTheAddressSpace) {
    struct Case {
        const char* path;
        std::vector<double> values;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"/WY/menu/x", {}, "'/wy' expected, got WY"},
        {"wy/menu", {}, "'/wy' expected, got menu"},
        {"/wy/Menu/x", {}, "all OSC paths must be lowercase!\n/wy/Menu/x\n/wy/menu/x"},
        {"/wy/pexa", {},
         "'/wy/?' unrecognized command 'pexa', expecting '/wy/selected', '/wy/server1', '/wy/menu', '/wy/scene' or "
         "'/wy/palette'"},
        {"/wy/serverx/layer1/opacity", {0.5},
         "unrecognized server number '/wy/server?'.  Expecting a number like 'server1', got 'serverx'"},
        {"/wy/xserver/1", {}, ""},
        {"/wy/server9/layer1/opacity", {0.5}, "fixture not found '/wy/server?'."},
        {"/wy/server1/layer3/opacity", {0.5}, "layer not found '/wy/server1/layer3/opacity'"},
        {"/wy/server1/outputmaster2/outputintensity", {0.5},
         "output master not found '/wy/server1/outputmaster2/outputintensity'"},
        {"/wy/server1/lamp/opacity", {0.5}, "fixture not found '/wy/server1/lamp/opacity'"},
        {"/wy/selected/opacity", {0.5}, "invalid server selection."},
        {"/wy/palette/1", {}, "'/wy/palette' commands are not available in this program"},
    };
    for (const Case& c : cases) EXPECT_EQ(Reply(OscRecord(c.path, c.values)), c.reply) << c.path;
}

// Numbers past what an int holds would wrap onto a real fixture
// (4294967297 is 1 once cut to 32 bits): they are refused with a log line
// and change nothing.
TEST_F(OscDispatchTest, IndexesThatDoNotFitAreRefusedNotWrapped) {
    struct Case {
        const char* path;
        std::string reply;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"/wy/server1/layer4294967297/opacity", "layer not found '/wy/server1/layer4294967297/opacity'", "layer"},
        {"/wy/server1/layer99999999999999999999/opacity",
         "layer not found '/wy/server1/layer99999999999999999999/opacity'", "layer"},
        {"/wy/server1/layer-4294967295/opacity", "layer not found '/wy/server1/layer-4294967295/opacity'", "layer"},
        {"/wy/server4294967297/layer1/opacity", "fixture not found '/wy/server?'.", "server"},
        {"/wy/server1/outputmaster4294967297/red",
         "output master not found '/wy/server1/outputmaster4294967297/red'", "output master"},
    };
    const float layerBefore = r.layer(1)->getController(1)->goalVal;
    // Each refusal is logged once: the log's flood guard starts afresh, so
    // that what earlier tests logged within its window holds none back.
    OvLogResetFloodState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reply;
        const std::vector<std::string> lines =
            CapturedLogLines([&] { reply = Reply(OscRecord(c.path, {0.6})); });
        EXPECT_EQ(reply, c.reply);
        const std::string line = std::string("OSC: ") + c.logged + " number in '" + c.path +
                                 "' is out of range; message ignored";
        EXPECT_EQ(CountContaining(lines, line), 1) << testing::PrintToString(lines);
    }
    EXPECT_EQ(r.layer(1)->getController(1)->goalVal, layerBefore) << "layer 1 was not reached";
    // The largest index that fits is an index like any other.
    EXPECT_EQ(Reply(OscRecord("/wy/server1/layer2147483647/opacity", {0.6})),
              "layer not found '/wy/server1/layer2147483647/opacity'");
}

TEST_F(OscDispatchTest, FixtureAddressesReachTheirChildAndSetTheValue) {
    struct Case {
        const char* path;
        std::vector<double> values;
        bool floats;
        const char* fixture;
        int ident;
        float value;
    };
    const std::vector<Case> cases = {
        {"/wy/server1/layer2/opacity", {0.5}, true, "Halvor Layer 2", 1, 128},
        {"/wy/server1/layer1/opacity/dmx", {0.5}, true, "Halvor Layer 1", 1, 0},
        {"/wy/server1/layer1/opacity", {77}, false, "Halvor Layer 1", 1, 77},
        {"/wy/server1/master/globalintensity", {1.0}, true, "Halvor Master", 1, 255},
        {"/wy/server1/0/globalintensity", {0.2}, true, "Halvor Master", 1, 51},
        {"/wy/server1/masterx/audiovolume", {0.4}, true, "Halvor Master", 2, 102},
        {"/wy/server1/outputmaster1/red", {1.0}, true, "Halvor Output 1", 2, 255},
        {"/wy/server1/layer1/opacity/0.25", {}, true, "Halvor Layer 1", 1, 64},
    };
    for (const Case& c : cases) {
        const std::string reply = Reply(OscRecord(c.path, c.values, nullptr, c.floats));
        EXPECT_NE(reply.find(" set "), std::string::npos) << c.path << ": " << reply;
        EXPECT_EQ(r.edit->rig[c.fixture]->getController(c.ident)->goalVal, c.value) << c.path;
    }
    // Each addressed fixture now has a feedback cache of its own.
    EXPECT_EQ(mgr.fixtureCacheCount(), 4u);
}

TEST_F(OscDispatchTest, MenuSceneAndPaletteAddressesGoToTheirHandlersWithTheControlName) {
    EXPECT_EQ(Reply(OscRecord("/wy/menu/nextscene")), "done");
    EXPECT_EQ(Reply(OscRecord("/wy/scene/2.1")), "done");
    EXPECT_EQ(Reply(OscRecord("/wy/cue", {2.1})), "done");
    EXPECT_EQ(Reply(OscRecord("/wy/go/7")), "done");
    EXPECT_EQ(r.handler.asked, (std::vector<std::string>{"/wy/menu/nextscene|nextscene", "/wy/scene/2.1|2.1",
                                                          "/wy/cue|", "/wy/go/7|7"}));
}

// The menu switch refuses every menu command from the network; whether a
// command may open a show is the menu handler's gate, which reads the
// running setting (off by default).
TEST_F(OscDispatchTest, MenuAndOpenShowOverTheNetworkFollowTheirSwitches) {
    EXPECT_FALSE(mgr.allowsOpenShow());
    EXPECT_EQ(Reply(OscRecord("/wy/menu/layer1", {1.0}, "10.0.0.9")), "done");

    PlDictionary config = OscConfig(true);
    config.setObject(PlNumber::numberWithBool(false), kOscAllowMenuKey);
    config.setObject(PlNumber::numberWithBool(true), kOscAllowOpenShowKey);
    mgr.postToPlaythread(config, nullptr);
    r.host.runPlaythreadFrame();
    EXPECT_EQ(Reply(OscRecord("/wy/menu/layer1", {1.0}, "10.0.0.9")),
              "OSC menu commands are turned off in the OSC settings");
    EXPECT_EQ(Reply(OscRecord("/wy/menu/layer1", {1.0})), "done");

    EXPECT_TRUE(mgr.allowsOpenShow());
    config.setObject(PlNumber::numberWithBool(true), kOscAllowMenuKey);
    config.setObject(PlNumber::numberWithBool(false), kOscAllowOpenShowKey);
    mgr.postToPlaythread(config, nullptr);
    r.host.runPlaythreadFrame();
    EXPECT_FALSE(mgr.allowsOpenShow());
    EXPECT_EQ(Reply(OscRecord("/wy/menu/openshowbynumber/1", {}, "10.0.0.9")), "done")
        << "handed to the menu handler, whose gate refuses it";
}

TEST_F(OscDispatchTest, ProcessingRecordsTheReplyAndMakesSendersFeedbackClients) {
    mgr.postToPlaythread(OscConfig(true), nullptr);
    r.host.runPlaythreadFrame();
    ASSERT_NE(mgr.device(), nullptr);

    const std::int32_t before = OscPlaythreadMgr::currentPathIncrement();
    mgr.processOscMessage(OscRecord("/wy/server1/layer1/opacity", {0.5}, "127.0.0.1"));
    PlString status;
    EXPECT_EQ(OscPlaythreadMgr::currentPath(&status).str(), "/wy/server1/layer1/opacity");
    EXPECT_NE(status.str().find("set"), std::string::npos);
    EXPECT_EQ(OscPlaythreadMgr::currentPathIncrement(), before + 1);
    EXPECT_TRUE(mgr.refreshFeedback()) << "a new client gets everything";
    EXPECT_EQ(mgr.device()->clientAddresses(), std::vector<std::string>{"127.0.0.1"});

    // Feedback pass clears the flag; the same client again does not set it.
    mgr.periodicFeedbackCache();
    EXPECT_FALSE(mgr.refreshFeedback());
    mgr.processOscMessage(OscRecord("/wy/server1/layer1/opacity", {0.6}, "127.0.0.1"));
    EXPECT_FALSE(mgr.refreshFeedback());

    // While the play thread does not run nothing is dispatched, but the
    // sender still becomes a client.
    r.host.runs = false;
    mgr.processOscMessage(OscRecord("/wy/server1/layer1/opacity", {0.1}, "127.0.0.2"));
    OscPlaythreadMgr::currentPath(&status);
    EXPECT_EQ(status.str(), "temporarily ignoring");
    EXPECT_EQ(r.layer(1)->getController(1)->goalVal, 153);
    EXPECT_TRUE(mgr.refreshFeedback());
    EXPECT_EQ(mgr.device()->clientAddresses().size(), 2u);

    // A message outside the root registers nobody.
    r.host.runs = true;
    mgr.processOscMessage(OscRecord("/other/thing", {}, "127.0.0.3"));
    EXPECT_EQ(mgr.device()->clientAddresses().size(), 2u);
}

TEST_F(OscDispatchTest, AFullResendIsHonouredOncePerSecondPerClient) {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    EXPECT_EQ(Reply(OscRecord("/wy", {}, "10.0.0.1")), "<nil>");
    EXPECT_TRUE(mgr.refreshFeedback());
    EXPECT_EQ(Reply(OscRecord("/wy", {}, "10.0.0.1")), "full feedback resend ignored: asked again within 1000 ms");
    EXPECT_EQ(Reply(OscRecord("/wy", {}, "10.0.0.2")), "<nil>") << "another client is not held back";
    clock.Advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(Reply(OscRecord("/wy", {}, "10.0.0.1")), "<nil>");
    // The internal resend (no client) is never held back.
    EXPECT_EQ(Reply(OscRecord("/wy")), "<nil>");
    EXPECT_EQ(Reply(OscRecord("/wy")), "<nil>");
}

TEST_F(OscDispatchTest, BundledAndInternalMessagesAreProcessedInOrder) {
    std::vector<std::uint8_t> bundle = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const char* path : {"/wy/menu/a", "/wy/scene/3", "/wy/menu/b"}) {
        const PlData m = OscPlaythreadMgr::messageForPath(PlString(path), nullptr);
        bundle.insert(bundle.end(), {0, 0, 0, static_cast<std::uint8_t>(m.length())});
        bundle.insert(bundle.end(), m.bytes(), m.bytes() + m.length());
    }
    const std::int32_t before = OscPlaythreadMgr::currentPathIncrement();
    EXPECT_TRUE(mgr.parseOscPacket(bundle, PlString("127.0.0.1")));
    EXPECT_EQ(r.handler.asked, (std::vector<std::string>{"/wy/menu/a|a", "/wy/scene/3|3", "/wy/menu/b|b"}));
    EXPECT_EQ(OscPlaythreadMgr::currentPathIncrement(), before + 3);

    // A macro that fires a macro: the inner one does nothing.
    r.handler.onMessage = [this] { mgr.keyboardMacro(PlString("/wy/menu/inner"), nullptr); };
    mgr.keyboardMacro(PlString("/wy/menu/outer"), nullptr);
    EXPECT_EQ(r.handler.asked.back(), "/wy/menu/outer|outer");
    EXPECT_EQ(r.handler.asked.size(), 4u);
}

TEST_F(OscDispatchTest, FixtureAndSceneMessagesWaitForMainThreadTasksAtMostHalfASecond) {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    OscPlaythreadMgr::waitOnMainThreadIncrement();
    OscPlaythreadMgr::waitOnMainThreadIncrement();
    const platform::AbsoluteTime start = clock.UpTimeNanos();
    std::thread([&] { EXPECT_EQ(Reply(OscRecord("/wy/scene/4")), "done"); }).join();
    EXPECT_EQ(OscPlaythreadMgr::waitOnMainThreadCount(), 0);
    EXPECT_EQ((clock.UpTimeNanos() - start) / 1'000'000, 500u);
    EXPECT_EQ(r.host.status, std::vector<std::string>{
                                 "Long delay.  OSC/MIDI macro no longer waiting on main thread to finish"});

    // A task that ends in time lets the message go at once; the counter
    // never goes below zero.
    OscPlaythreadMgr::waitOnMainThreadIncrement();
    OscPlaythreadMgr::waitOnMainThreadDecrement();
    OscPlaythreadMgr::waitOnMainThreadDecrement();
    EXPECT_EQ(OscPlaythreadMgr::waitOnMainThreadCount(), 0);
    const platform::AbsoluteTime again = clock.UpTimeNanos();
    std::thread([&] { Reply(OscRecord("/wy/scene/5")); }).join();
    EXPECT_EQ(clock.UpTimeNanos(), again);
}

} // namespace

// The flood filter holds back a repeated address but lets each new one
// through: a sender cycling through addresses out of range is said a few
// times a second, and the count of the rest goes out with the next line.
TEST_F(OscDispatchTest, AStreamOfNumbersOutOfRangeIsSaidAFewTimesASecond) {
    platform::ManualClock clock(1'000'000'000, platform::ManualClock::kDefaultWallNanos, false);
    platform::ScopedClock scoped(clock);
    auto refused = [&](int i) {
        const std::string path = i % 2 ? "/wy/server1/layer" + std::to_string(4294967297LL + i) + "/opacity"
                                       : "/wy/server" + std::to_string(4294967297LL + i) + "/layer1/opacity";
        return OscRecord(path.c_str(), {0.6});
    };
    // Whatever earlier tests left said ends with this window.
    Reply(refused(0));
    clock.Advance(std::chrono::seconds(2));
    OvLogResetFloodState();
    const std::vector<std::string> lines = CapturedLogLines([&] {
        for (int i = 1; i <= 200; ++i) Reply(refused(i));
    });
    EXPECT_EQ(CountContaining(lines, "is out of range; message ignored"), 10) << testing::PrintToString(lines);
    clock.Advance(std::chrono::seconds(2));
    const std::vector<std::string> later = CapturedLogLines([&] { Reply(refused(201)); });
    EXPECT_EQ(CountContaining(later, "OSC: 190 more messages with a number out of range were ignored"), 1)
        << testing::PrintToString(later);
    EXPECT_EQ(CountContaining(later, "is out of range; message ignored"), 1);
}
