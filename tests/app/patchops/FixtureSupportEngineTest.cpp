// The show controller's and the media server's support engines, driven the
// way fixtures and cue values call them.

#include "PxToolCheck.h"
#include "app/netdmx/DmxLocation.h"
#include "app/patchops/PxO_support.h"
#include "app/patchops/ShowController.h"
#include "fixtures/CueRecord.h"
#include "foundation/CapturedLog.h"
#include "app/NetDmxTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using platform::PlDictionary;
using platform::PlString;

namespace {

// ---- Show controller ----------------------------------------------------

struct ShowControllerFixture : testing::Test {
    ShowController engine;
    fixtureSupportRec rec;
    // This is a reference into rec, so what a test sets through half is seen by the engine through
    // both arguments of performAction.
    perThreadSupportRec& half = rec.mainthread;
};

// An answer of 0 means nothing to check (null or empty text), 1 means accepted and -1 refused.
// Support value 1 must be a time of day, so "25:00:00:00" fails on its hour, while "Act One"
// passes under support value 3.
TEST_F(ShowControllerFixture, TextsAreCheckedBeforeTheControlTakesThem) {
    struct Case {
        int supportValue;
        const char* text; // null: no text object
        int result;
    };
    const Case cases[] = {
        {1, nullptr, 0},       {1, "", 0},           {1, "01:00:00:00", 1}, {1, "23:59:59:00", 1},
        {1, "25:00:00:00", -1}, {1, "not a time", -1}, {3, "Act One", 1},     {3, "", 0},
        {3, nullptr, 0},
    };
    for (const Case& c : cases) {
        half.supportVal = c.supportValue;
        // A null case becomes a default-made string and an empty case a string of no characters.
        // The engine has to answer 0 for both.
        half.customString = c.text ? PlString(c.text) : PlString();
        EXPECT_EQ(engine.performAction(kFixtureSupportValidateValue, &rec, &half), c.result)
            << c.supportValue << " '" << (c.text ? c.text : "nil") << "'";
    }
}

TEST_F(ShowControllerFixture, OtherSupportValuesAreRefusedAndReported) {
    half.supportVal = 2;
    half.customString = PlString("x");
    int result = 0;
    // The refusal is printed to standard output, so the call runs inside the capture and its
    // result is handed out through the lambda's reference.
    const std::string out = CapturedStdout([&] { result = engine.performAction(kFixtureSupportValidateValue, &rec, &half); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(out.find("kFixtureSupportValidateValue 2, x"), std::string::npos) << out;
}

// The stored length is 10 plus the text's character count rounded up to an even number: "" gives
// 10, "abc" and "abcd" both give 14, and "01000000" gives 18. A text that is refused, does not fit
// or has another support value answers 0.
TEST_F(ShowControllerFixture, TextsArePackedIntoTheCueRecord) {
    struct Case {
        int supportValue;
        const char* text;
        uint16_t room;
        int length;         // 0: nothing stored
        const char* stored; // the record's text when stored
    };
    // Time texts lose their colons before they are measured, so "01:00:00:00" needs 18 bytes and
    // is refused with room for 17. "abcd" needs 14: room for exactly 14 is enough, 13 is not.
    const Case cases[] = {
        {1, "", 64, 10, ""},
        {1, "01:00:00:00", 64, 18, "01000000"},
        {1, "01:00:00:00", 17, 0, nullptr},
        {1, "25:00:00:00", 64, 0, nullptr},
        {3, "abc", 64, 14, "abc"},
        {3, "abcd", 64, 14, "abcd"},
        {3, "abcd", 14, 14, "abcd"},
        {3, "abcd", 13, 0, nullptr},
        {4, "abc", 64, 0, nullptr},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 64> record{};
        // The filler is not zero, so the text's terminator checked below can only come from the
        // engine.
        record.fill(0xEE);
        // The length word works both ways: going in it holds the room the record offers, coming
        // out it holds the length used. It has to be set again for each case.
        CueSetWord(record.data(), kCueLengthOffset, c.room);
        // A non-zero fade time shows that storing a text clears this word.
        CueSetWord(record.data(), kCueFadeTimeOffset, 0x1234);
        half.supportVal = c.supportValue;
        half.customString = PlString(c.text);
        half.qdata = record.data();
        const int length = engine.performAction(kFixtureSupportStoreValue, &rec, &half);
        EXPECT_EQ(length, c.length) << c.supportValue << " '" << c.text << "' room " << c.room;
        // After a refusal the answer alone is checked, as there is no stored text to compare.
        if (c.length == 0) continue;
        EXPECT_EQ(CueGetWord(record.data(), kCueLengthOffset), c.length);
        EXPECT_EQ(CueGetWord(record.data(), kCueFadeTimeOffset), 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + kCueTextOffset), c.stored);
    }
}

// A notification is posted only by controls 1 and 3, and only when the text is valid UTF-8 and
// ends with a zero inside the record's length. The engine answers 0 whether it posts or not.
TEST_F(ShowControllerFixture, CuesOfTheTimeAndSequenceControlsAskTheController) {
    struct Case {
        int ident;
        std::vector<uint8_t> text;
        bool posts;
    };
    const Case cases[] = {
        {3, {'A', 'c', 't', ' ', '2', 0}, true},
        {1, {'0', '1', '0', '0', '0', '0', '0', '0', 0}, true},
        {2, {'x', 0}, false},
        {3, {0xC3, 0x28, 0}, false}, // not UTF-8
        {3, {'n', 'o', 'z', 'e', 'r', 'o'}, false},
    };
    for (const Case& c : cases) {
        std::vector<PlDictionary> posted;
        // The observer runs during performAction, so the posts can be counted as soon as the call
        // returns.
        auto token = platform::PlNotificationCenter::defaultCenter().addObserverForName(
            kFixtureControllerNotification, nullptr,
            [&](const platform::PlNotification& n) { posted.push_back(n.userInfo()); });
        std::array<uint8_t, 32> record{};
        // The length ends right after the given bytes. For the text without a terminator, the
        // zeros that follow in the array lie outside the record and must not be taken as its end.
        CueSetWord(record.data(), kCueLengthOffset, static_cast<uint16_t>(kCueTextOffset + c.text.size()));
        // The control's number sits above the low five bits of this word, so control 3 is written
        // as 96.
        CueSetWord(record.data(), kCueIdentTypeOffset, static_cast<uint16_t>(c.ident << 5));
        std::memcpy(record.data() + kCueTextOffset, c.text.data(), c.text.size());
        half.qdata = record.data();
        EXPECT_EQ(engine.performAction(kFixtureSupportValueChanged, &rec, &half), 0);
        // The observer goes before the assertions, because a failed ASSERT leaves the function and
        // the callback would then refer to a vector that no longer exists.
        platform::PlNotificationCenter::defaultCenter().removeObserver(token);
        ASSERT_EQ(posted.size(), c.posts ? 1u : 0u) << "control " << c.ident;
        if (!c.posts) continue;
        EXPECT_EQ(posted[0].intForKey("ControlIdent"), c.ident);
        EXPECT_EQ(posted[0].intForKey("NotificationType"), 4);
        EXPECT_EQ(posted[0].stringForKey("ControlValue").str(),
                  std::string(reinterpret_cast<const char*>(c.text.data())));
    }
}

// The match takes in case and the leading underscore: "pxo_support" and "ShowController" find no
// engine, though each is close to a name that does.
TEST(FixtureSupportChoiceTest, SupportNamesSelectTheirEnginesExactly) {
    InstallFixtureSupportEngines(nullptr);
    struct Case {
        const char* name;
        const char* kind; // null: no engine
    };
    const Case cases[] = {
        {"PxO_support", "PxO_support"},
        {"_ShowController", "ShowController"},
        {"ShowController", nullptr},
        {"pxo_support", nullptr},
    };
    for (const Case& c : cases) {
        // The caller owns the engine that makeSupport returns, so each one is deleted at the end
        // of its round.
        std::unique_ptr<FixtureSupport> engine(FixtureSupport::makeSupport(PlString(c.name)));
        if (!c.kind) {
            EXPECT_EQ(engine, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(engine, nullptr) << c.name;
        const bool isServer = dynamic_cast<PxO_support*>(engine.get()) != nullptr;
        EXPECT_EQ(isServer, std::string(c.kind) == "PxO_support") << c.name;
    }
    // The makers are shared by the whole program, so they are taken out again to keep them from
    // later tests.
    FixtureSupport::RemoveAllMakers();
}

// ---- Media server -------------------------------------------------------

class FakeEnvironment : public PxOSupportEnvironment {
public:
    bool isInSceneMode() override { return sceneMode; }
    bool pausedWhileMouseDragging() override { return paused; }
    bool globalTimeLock() override { return timeLock; }
    int globalTimeLockIncrement() override { return increment; }
    // The increment moves with every switch of the lock, so a change can be noticed from the
    // number as well as from the flag. Tests should switch the lock through this method rather
    // than set the flag alone.
    void setTimeLock(bool on) {
        timeLock = on;
        ++increment;
    }

    bool sceneMode = false;
    bool paused = false;
    bool timeLock = false;
    int increment = 0;
};

// Passed as pbmode after frames that used 0, this makes a change of play state. The tests that
// expect a datagram unlock and pass it in the same frame.
constexpr int kNotPlaying = 0x10;

struct ServerFixture : testing::Test {
    ServerFixture() {
        NetLocInfo info;
        info.protocol = kHelmarProtocolArtNet;
        // The universe has a bit set above the low 16. The datagram expected further down carries
        // only 00 07, the low 16 bits.
        info.universe = 0x10007;
        info.ip_address = 0x7F000001;
        location = std::make_unique<DmxLocation>(info);
        master.isGlobalMaster = 1;
        master.location = location.get();
        master.buffer = location->buffer();
        for (int i = 0; i < kPxOSupportLayers; ++i) {
            layers[i].layerNumOneBased = i + 1;
            layers[i].location = location.get();
            // The layers lie 20 bytes apart from byte 100 on, so layer 1 starts at 100 and layer
            // 16 at 400. An offset such as 12 stays inside its own layer's stretch.
            layers[i].buffer = location->buffer() + 100 + 20 * i;
        }
    }

    // A cue value of the layer's control with that support value.
    int value(int layerIndex, int supportValue, uint16_t word, double time = 3600) {
        std::array<uint8_t, 12> record{};
        CueSetWord(record.data(), kCueLengthOffset, 10);
        CueSetWord(record.data(), kCueValueOffset, word);
        perThreadSupportRec& half = layers[layerIndex].playthread;
        half.supportVal = supportValue;
        half.tcVal_double = time;
        half.qdata = record.data();
        const int result = engine.performAction(kFixtureSupportValueChanged, &layers[layerIndex], &half);
        // The record lives on this function's stack, so the pointer is cleared before it goes out
        // of scope.
        half.qdata = nullptr;
        return result;
    }

    // The engine's step is run with the global master's record, never with a layer's. The time
    // given here is the one the streams follow.
    void frame(double time, int pbmode = 0) {
        perThreadSupportRec& half = master.playthread;
        half.tcVal_double = time;
        half.pbmode = pbmode;
        engine.performAction(kFixtureSupportRunFrame, &master, &half);
    }

    // Reading uses the main-thread half, while values arrive through the play-thread half, so
    // these answers also show that the state is kept in the engine and not in the half.
    int read(int layerIndex, int supportValue) {
        perThreadSupportRec& half = layers[layerIndex].mainthread;
        half.supportVal = supportValue;
        return engine.performAction(kFixtureSupportReadValue, &layers[layerIndex], &half);
    }

    FakeEnvironment environment;
    // The engine is given a pointer to the environment, so the environment must be declared first:
    // it is then built before the engine and destroyed after it.
    PxO_support engine{&environment};
    std::unique_ptr<DmxLocation> location;
    fixtureSupportRec master;
    std::array<fixtureSupportRec, kPxOSupportLayers> layers;
};

// A layer with zero-based index n owns slots 2n and 2n + 1 and starts with the odd one. Index 2
// therefore goes 5, 4, 5, and a stream's id is 0xC0 plus its slot, so slot 5 has id 0xC5.
TEST_F(ServerFixture, EachLibraryValueStartsTheLayersOtherStream) {
    struct Step {
        int layer;
        uint16_t library;
        int slot;
    };
    // Layer 1 alternates between slots 1 and 0, layer 3 between 5 and 4.
    const Step steps[] = {{0, 5, 1}, {0, 6, 0}, {0, 7, 1}, {2, 1, 5}, {2, 2, 4}, {2, 3, 5}};
    double time = 3600;
    for (const Step& s : steps) {
        EXPECT_EQ(value(s.layer, 1, s.library, time), 1);
        frame(time);
        EXPECT_EQ(engine.layer(s.layer).streamSlot, s.slot) << "layer " << s.layer + 1 << " library " << s.library;
        EXPECT_EQ(engine.layer(s.layer).streamId, 0xC0 + s.slot);
        EXPECT_EQ(engine.stream(s.slot).id, 0xC0 + s.slot);
        time += 1;
    }
}

// Releasing a stream gives it an end time, also when that stream sits in
// slot 0 (layer 1's first slot is no "none").
TEST_F(ServerFixture, AStartedStreamEndsThePreviousOneInAnySlot) {
    value(0, 1, 5);
    frame(3600);
    // An end of 0 seconds stands for no end. Slot 1 gets one when slot 0 takes over, and loses it
    // again when the third library value restarts slot 1.
    EXPECT_EQ(engine.stream(1).end.seconds, 0);
    value(0, 1, 6);
    frame(3601);
    EXPECT_EQ(engine.stream(1).end.seconds, 1);
    EXPECT_EQ(engine.stream(0).end.seconds, 0);
    value(0, 1, 7);
    frame(3602);
    EXPECT_EQ(engine.stream(0).end.seconds, 1);
    EXPECT_EQ(engine.stream(1).end.seconds, 0) << "the restarted stream has no end";
}

TEST_F(ServerFixture, ALockedLayerOwnsItsSyncStreamChannel) {
    // The layer starts at byte 100, so its sync stream channel is byte 112 of the frame. The
    // marker 0x55 shows when the engine first writes there.
    uint8_t* slot = layers[0].buffer + 12;
    *slot = 0x55;
    // The layer is counted from 1 here, while value(), read() and engine.layer() count from 0.
    engine.setLayerDmxOffset(0, 1, kPxOSyncStreamSupportValue, 12);
    environment.setTimeLock(true);
    // The lock is already on in this frame, but no library has been chosen, so there is no stream
    // to announce and the channel keeps its marker.
    frame(3599);
    value(0, 1, 4);
    EXPECT_EQ(*slot, 0x55) << "nothing before the frame";
    frame(3600);
    EXPECT_EQ(read(0, 2), 1);
    // The channel carries the id of the layer's stream: slot 1 gives 0xC1.
    EXPECT_EQ(*slot, 0xC1);
    EXPECT_TRUE(engine.stream(1).active);

    // Unlocked while the play state stays: the channel goes to 0, no release.
    environment.setTimeLock(false);
    frame(3601);
    EXPECT_EQ(read(0, 2), 0);
    EXPECT_EQ(*slot, 0);
    EXPECT_FALSE(engine.stream(1).active);
}

// A frame stands only while no stream is active: each active stream follows
// the time. Streams start and end in any slot, and the frame goes over the
// active ones alone.
TEST_F(ServerFixture, TheFrameStandsOnceNoStreamIsActive) {
    environment.setTimeLock(true);
    value(0, 1, 4);
    value(2, 1, 4);
    frame(3600);
    EXPECT_TRUE(engine.stream(1).active);
    EXPECT_TRUE(engine.stream(5).active);
    EXPECT_FALSE(engine.frameStands());

    // Layer 1's next library starts its other stream and ends the first.
    value(0, 1, 5);
    // Layer 1 moves from slot 1 to slot 0 while layer 3 keeps slot 5, so the set of active streams
    // changes at one end and must stay whole at the other.
    frame(3601);
    EXPECT_TRUE(engine.stream(0).active);
    EXPECT_FALSE(engine.stream(1).active);
    EXPECT_TRUE(engine.stream(5).active);
    frame(3602);
    EXPECT_FALSE(engine.frameStands());

    environment.setTimeLock(false);
    frame(3603);
    frame(3604);
    for (int s = 0; s < kPxOSupportStreams; ++s) EXPECT_FALSE(engine.stream(s).active) << "stream " << s;
    EXPECT_TRUE(engine.frameStands());

    // And again from the start.
    environment.setTimeLock(true);
    // The alternation outlives the unlocking: layer 3 last used slot 5, so this library starts in
    // slot 4.
    value(2, 1, 5);
    frame(3605);
    EXPECT_TRUE(engine.stream(4).active);
    EXPECT_FALSE(engine.frameStands());
}

// A layer moved to another universe writes its sync stream there, not into
// the frame it left (which the network controller may have freed).
TEST_F(ServerFixture, AMovedLayerWritesIntoItsNewFrame) {
    engine.setLayerDmxOffset(0, 1, kPxOSyncStreamSupportValue, 12);
    value(0, 1, 4);
    frame(3600);
    NetLocInfo info;
    info.protocol = kHelmarProtocolArtNet;
    info.universe = 9;
    info.ip_address = 0x7F000001;
    DmxLocation moved(info);
    uint8_t* oldSlot = layers[0].buffer + 12;
    layers[0].location = &moved;
    layers[0].buffer = moved.buffer() + 40;
    *oldSlot = 0x33;
    // The record already holds the new location and buffer when the engine is told. The channel
    // then lies at 40 + 12 = 52 in the new frame.
    engine.performAction(kFixtureSupportSyncChanged, &layers[0], &layers[0].playthread);
    environment.setTimeLock(true);
    frame(3601);
    EXPECT_EQ(moved.buffer()[52], 0xC1);
    EXPECT_EQ(*oldSlot, 0x33);
}

TEST_F(ServerFixture, OffsetsOutsideTheFrameAreNotWritten) {
    // The packet holds more than the frame, so a stray write would land in it.
    uint8_t* past = location->buffer() + 540;
    // This makes sure that the byte checked belongs to the packet, so reading and writing it is
    // valid even though it lies beyond the 512 DMX slots.
    ASSERT_LT(past, location->packet + sizeof location->packet);
    *past = 0x77;
    layers[15].buffer = location->buffer() + 500;
    // Layer 16 starts at 500, so offset 40 leads to byte 540. The stream in slot 31 (2 * 15 + 1)
    // must still start; only the write is left out.
    engine.setLayerDmxOffset(0, 16, kPxOSyncStreamSupportValue, 40);
    environment.setTimeLock(true);
    value(15, 1, 1);
    frame(3600);
    EXPECT_TRUE(engine.stream(31).active);
    EXPECT_EQ(*past, 0x77);
}

// Before any value arrives, the library reads as -1 and support value 3 as 1. A later 0 for
// support value 3 is therefore a real value and must not read as unset.
TEST_F(ServerFixture, LayerAnswersFollowTheValues) {
    EXPECT_EQ(read(0, 1), -1) << "no library yet";
    EXPECT_EQ(read(0, 3), 1);
    value(0, 1, 9);
    value(0, 3, 0);
    EXPECT_EQ(read(0, 1), 9);
    EXPECT_EQ(read(0, 3), 0);
    EXPECT_EQ(read(0, 4), 0);
    EXPECT_EQ(value(0, 11, 1), 0) << "support values above 10 are ignored";
    fixtureSupportRec outside;
    // Layers run from 1 to 16, so 17 is the first number outside and is answered with 0.
    outside.layerNumOneBased = 17;
    EXPECT_EQ(engine.performAction(kFixtureSupportSyncChanged, &outside, &outside.playthread), 0);
    // The first report of the layer's place answers 1; the same report with nothing changed
    // answers 0.
    EXPECT_EQ(engine.performAction(kFixtureSupportSyncChanged, &layers[0], &layers[0].playthread), 1);
    EXPECT_EQ(engine.performAction(kFixtureSupportSyncChanged, &layers[0], &layers[0].playthread), 0);
}

TEST_F(ServerFixture, OnlyTheGlobalMastersRecordResetsTheEngine) {
    value(0, 1, 9);
    engine.performAction(kFixtureSupportReset, &layers[0], &layers[0].mainthread);
    EXPECT_EQ(read(0, 1), 9);
    engine.performAction(kFixtureSupportReset, &master, &master.mainthread);
    EXPECT_EQ(read(0, 1), -1);
}

TEST_F(ServerFixture, UnknownActionsAreLoggedAndAnswerZero) {
    // Storing and validating are actions that the show controller answers, but this engine does
    // not. The result starts at 1 so that the 0 must come from the call.
    for (int action : {int{kFixtureSupportStoreValue}, int{kFixtureSupportValidateValue}, 42}) {
        int result = 1;
        const std::string out = CapturedStdout([&] { result = engine.performAction(action, &master, &master.mainthread); });
        EXPECT_EQ(result, 0);
        EXPECT_NE(out.find("PxO_support: unknown act " + std::to_string(action)), std::string::npos) << out;
    }
}

TEST(NetTCTest, AddingWithWrapGoesRoundTheDay) {
    struct Case {
        double start;
        double add;
        double result;
    };
    // 86398.5 + 1 gives 86399.5 and comes back as 0.5, so the wrap takes off 86399. Adding 86401
    // leaves 100 as it was, a missing or negative start stays unchanged, and 10 - 20 stops at 0.
    const Case cases[] = {
        {86398.5, 1.0, 0.5}, {0, 1.0, 1.0}, {100, 86401, 100}, {NetTC::kMissing, 1, NetTC::kMissing},
        {-5, 1, -5},         {10, -20, 0},
    };
    for (const Case& c : cases) {
        NetTC t;
        t.set(c.start);
        t.SafeAddWithWrap(c.add);
        EXPECT_EQ(t.seconds, c.result) << c.start << " + " << c.add;
        if (t.seconds != NetTC::kMissing) {
            // The fixed value is the seconds times 65536, so 0.5 becomes 32768. It must be kept in
            // step with the seconds by every change.
            EXPECT_EQ(t.fixed, static_cast<int64_t>(c.result * 65536));
        }
    }
    NetTC t;
    t.set(86398.5);
    // Without the wrap the sum is held at the top: 86403.5 becomes 86399.
    t.SafeAdd(5);
    EXPECT_EQ(t.seconds, 86399);
    const NetTC missing{NetTC::kMissing, 0};
    EXPECT_FALSE(missing.IsValid());
}

// Two time-locked layers released when the lock ends as playback stops: one
// datagram with both streams goes to the server's address, port 6438.
struct TLCSCapture : ServerFixture {
    void SetUp() override {
        std::string why;
        // A private network keeps the fixed port free of other programs. Where none can be made,
        // the test is skipped before a socket is opened.
        if (!netdmxtest::EnterPrivateNetwork(&why)) GTEST_SKIP() << "needs a network namespace of its own: " << why;
        receiver = std::make_unique<netdmxtest::UdpReceiver>(0x7F000001, kTLCSPort);
        ASSERT_TRUE(receiver->ok());
        sender = std::make_unique<netdmxtest::UdpSender>();
        location->txSocket = sender->fd();
    }
    void TearDown() override {
        // The location only borrows the sender's descriptor. As a member of the base class it
        // outlives the sender, so the descriptor is taken back here first.
        if (location) location->txSocket = 0;
    }
    std::unique_ptr<netdmxtest::UdpReceiver> receiver;
    std::unique_ptr<netdmxtest::UdpSender> sender;
};

// Layers 1 and 2 start in slots 1 and 3, which gives the ids 0xC1 and 0xC3. The datagram has 8
// bytes of header and 40 for each stream: 8 + 2 * 40 = 88, with the ids at bytes 8 and 48.
TEST_F(TLCSCapture, ReleasedStreamsReachTheServer) {
    environment.setTimeLock(true);
    value(0, 1, 3);
    value(1, 1, 8);
    frame(3600);
    frame(3600.1);
    EXPECT_TRUE(receiver->Drain().empty()) << "nothing while locked";

    environment.setTimeLock(false);
    // The unlocking and the change of play state meet in this one frame, and that sends the
    // release.
    frame(3600.2, kNotPlaying);
    const auto datagram = receiver->Receive();
    ASSERT_TRUE(datagram.has_value());
    std::vector<uint8_t> expected(88, 0);
    std::memcpy(expected.data(), "TLCS", 4);
    expected[5] = 2;
    expected[6] = 0x00;
    expected[7] = 0x07;
    expected[8] = 0xC1;
    expected[48] = 0xC3;
    EXPECT_EQ(*datagram, expected);
    frame(3600.3, kNotPlaying);
    EXPECT_TRUE(receiver->Drain().empty()) << "a stream is released once";
}

// The same release as an independent capture of the loopback sees it.
TEST_F(TLCSCapture, ACaptureOfLoopbackSeesTheDatagram) {
    if (!netdmxtest::HaveProgram("tshark") || !netdmxtest::HaveProgram("dumpcap"))
        PX_MISSING_INSTALL("needs tshark and dumpcap");
    // The filter also lets port 9 through, so that the probes show up. Each packet is printed as
    // port, UDP length and payload in hex, with @ between them.
    netdmxtest::ChildProcess tshark({"tshark", "-i", "lo", "-n", "-l", "-f", "udp port 6438 or udp port 9", "-T",
                                     "fields", "-E", "separator=@", "-e", "udp.dstport", "-e", "udp.length", "-e",
                                     "udp.payload"});
    ASSERT_TRUE(tshark.Started());
    {
        // Probes to the discard port until the capture shows one.
        netdmxtest::UdpSender probe;
        bool running = false;
        for (int i = 0; i < 200 && !running; ++i) {
            probe.Send({'p', 'r', 'o', 'b', 'e'}, netdmxtest::Address(0x7F000001, 9));
            // The text waited for is "probe" in hex. The release is sent only once, so it must not
            // go out before the capture is known to be running.
            running = tshark.WaitForTextMs("70726f6265", 50);
        }
        ASSERT_TRUE(running) << tshark.Output();
    }
    environment.setTimeLock(true);
    value(0, 1, 3);
    value(1, 1, 8);
    frame(3600);
    environment.setTimeLock(false);
    frame(3600.2, kNotPlaying);
    ASSERT_TRUE(receiver->Receive().has_value());
    // The UDP length counts its own 8-byte header: 88 + 8 = 96. The 78 zeros are 39 bytes in hex,
    // which with the id byte fill the 40 bytes of a stream.
    std::string expected = "6438@96@544c4353000200" "07" "c1" + std::string(78, '0') + "c3" + std::string(78, '0');
    ASSERT_TRUE(tshark.WaitForText(expected, 10)) << tshark.Output();
    tshark.Stop(SIGINT);
}

// Scene mode outweighs the time lock: the layer reads as unlocked and its stream never becomes
// active. The play state then changes both ways, and neither change may send a release.
TEST_F(TLCSCapture, SceneModeLocksNothingAndSendsNothing) {
    environment.sceneMode = true;
    environment.setTimeLock(true);
    value(0, 1, 3);
    frame(3600);
    EXPECT_EQ(read(0, 2), 0);
    EXPECT_FALSE(engine.stream(1).active);
    environment.setTimeLock(false);
    frame(3600.2, kNotPlaying);
    frame(3600.4, 0);
    EXPECT_FALSE(receiver->Receive(100).has_value());
}

} // namespace
