// The server model: taking a general status (the layer blocks, the major
// changes, the preference counter), what it derives (edition, output count,
// backup, layer progress), the profile tables, the polled preferences and
// their pacing, the interfaces a server is heard on, and the content
// database's paths and guards.

#include "CitpTestSupport.h"
#include "StatusTestSupport.h"

#include "platform/runloop/Clock.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxOStatusSockets.h"
#include "servers/status/PxO_Control_Status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace statustest;
using platform::PlDictionary;
using platform::PlString;

namespace {

class PexaObjectTest : public ::testing::Test {
protected:
    PexaObjectTest() : scoped_(clock_) {}
    void Advance(double seconds) { clock_.Advance(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9))); }
    platform::ManualClock clock_;
    platform::ScopedClock scoped_;
    FakeStatusHost host_;
    PxO_Control_Status status_{host_, false};
    // Counted, as the status controller makes them: a server posts
    // notifications about itself that keep it alive past the test's frame.
    PexaObject& MakeServer() {
        servers_.push_back(platform::PlMake<PexaObject>(&status_));
        return *servers_.back();
    }
    std::vector<platform::PlRef<PexaObject>> servers_;
};

} // namespace

TEST_F(PexaObjectTest, ABlockOfLayerStatisticsFillsItsLayersUpToTheLayerCount) {
    PexaObject& pexa = MakeServer();
    pxostat::GeneralStatus s = Status(4, 2, 20);
    s.bytes[39] = 1; // the block of layers 14 and up
    for (int i = 0; i < 14; ++i) SetFlexEntry(s, i, static_cast<uint8_t>(100 + i), static_cast<uint8_t>(i + 1));
    pexa.setGeneralStatus(s);
    for (int layer = 14; layer < 20; ++layer) EXPECT_EQ(pexa.layerStats(layer).level(), 100 + layer - 14) << layer;
    EXPECT_EQ(pexa.layerStats(20).level(), 0) << "beyond the layer count";
    EXPECT_EQ(pexa.layerStats(13).level(), 0) << "before the block";

    // Twenty layers filled, then ten, then four: on the drop to four the
    // statistics from 10 on are zeroed; 4 to 9 keep theirs.
    pxostat::GeneralStatus block0 = Status(4, 2, 20), block1 = Status(4, 2, 20);
    block1.bytes[39] = 1;
    for (int i = 0; i < 14; ++i) {
        SetFlexEntry(block0, i, 50, 1);
        SetFlexEntry(block1, i, 60, 1);
    }
    pexa.setGeneralStatus(block0);
    pexa.setGeneralStatus(block1);
    pxostat::GeneralStatus ten = Status(4, 2, 10), four = Status(4, 2, 4);
    ten.bytes[39] = four.bytes[39] = 7; // no block
    pexa.setGeneralStatus(ten);
    EXPECT_EQ(pexa.layerStats(14).level(), 60);
    pexa.setGeneralStatus(four);
    EXPECT_EQ(pexa.layerStats(14).level(), 0);
    EXPECT_EQ(pexa.layerStats(10).level(), 0);
    EXPECT_EQ(pexa.layerStats(6).level(), 50) << "kept until a block overwrites it";
}

TEST_F(PexaObjectTest, MajorChangesAdvanceTheCounterAndSetTheStatusBit) {
    PexaObject& pexa = MakeServer();
    const int start = pexa.generalStatusMajorChangeIncrement();
    pexa.setGeneralStatus(Status(4, 2, 3));
    EXPECT_EQ(pexa.generalStatusMajorChangeIncrement(), start + 1);
    EXPECT_TRUE(pexa.changes() & kPexaChangedStatus);
    pexa.clearAllChanges();
    pexa.setGeneralStatus(Status(4, 2, 3));
    EXPECT_EQ(pexa.generalStatusMajorChangeIncrement(), start + 1) << "the same status changes nothing";
    EXPECT_EQ(pexa.changes(), 0);

    pxostat::GeneralStatus named = Status(4, 2, 3);
    std::memcpy(&named.bytes[396], "Left", 4);
    pexa.setGeneralStatus(named);
    EXPECT_TRUE(pexa.changes() & kPexaChangedNames);
    pexa.setGeneralStatusArrived(1);
    EXPECT_EQ(pexa.userDefinedName().str(), "Left");
    const int before = pexa.generalStatusMajorChangeIncrement();
    pexa.setGeneralStatusArrived(0);
    EXPECT_EQ(pexa.generalStatusMajorChangeIncrement(), before + 1) << "a lost status is a major change";
}

TEST_F(PexaObjectTest, APreferenceCounterChangeRefetchesTheListUnlessWeCausedIt) {
    PexaObject& pexa = MakeServer();
    pxostat::GeneralStatus s = Status(4, 2, 3);
    s.bytes[35] = 0x05;
    pexa.setGeneralStatus(s);
    EXPECT_TRUE(pexa.needsPrefUpdate());
    pexa.setNeedsPrefUpdate(false);

    pexa.anticipatePrefUpdates();
    s.bytes[35] = 0x46; // changed by a remote set (bit 6), within 5 s of ours
    pexa.setGeneralStatus(s);
    EXPECT_FALSE(pexa.needsPrefUpdate());
    EXPECT_EQ(pexa.prefUpdates(), 0x46);

    Advance(6);
    s.bytes[35] = 0x47;
    pexa.setGeneralStatus(s);
    EXPECT_TRUE(pexa.needsPrefUpdate()) << "our own set is five seconds old";
}

TEST_F(PexaObjectTest, ThePreferenceTrackerQueuesItsNotification) {
    PexaObject& pexa = MakeServer();
    pxostat::GeneralStatus s = Status(4, 2, 3);
    s.bytes[36] = 3;
    s.bytes[38] = 1;
    pexa.setGeneralStatus(s);
    EXPECT_EQ(pexa.pref_IncrForType(3), 1);
    pexa.setGeneralStatus(s);
    EXPECT_EQ(pexa.pref_IncrForType(3), 1);
    s.bytes[38] = 2;
    pexa.setGeneralStatus(s);
    EXPECT_EQ(pexa.pref_IncrForType(3), 2);
    EXPECT_EQ(pexa.pref_IncrForType(10), 0);
}

TEST_F(PexaObjectTest, TheEditionAndTheDerivedCountsFollowTheVersion) {
    PexaObject& pexa = MakeServer();
    EXPECT_EQ(pexa.pexaVariant(), "Pexa Halvor") << "before any status";
    struct Case {
        uint8_t expanded;
        const char* edition;
    } editions[] = {{0x2A, "Pexa Quenta"}, {0x22, "Pexa Quenta"}, {0xB2, "Pexa Bexi"}, {0xA2, "Pexa Halvor"},
                    {0x00, "Pexa Halvor"}};
    for (const Case& c : editions) {
        pxostat::GeneralStatus s = Status(4, 0, 1);
        s.bytes[24] = c.expanded;
        pexa.setGeneralStatus(s);
        pexa.setGeneralStatusArrived(1);
        EXPECT_EQ(pexa.pexaVariant(), c.edition) << std::hex << int(c.expanded);
    }
    pexa.setProductName("Pexa Grellan X");
    EXPECT_EQ(pexa.pexaVariant(), "Pexa Grellan X");

    struct Counts {
        int major, minor, flags, masters, profile;
        int outputs;
        bool backup;
    } counts[] = {
        {4, 0, 0x80, 6, 16, 6, true}, {4, 0, 0x08, 6, 16, 6, false}, {3, 6, 0x0B, 0, 5, 3, true},
        {3, 6, 0x00, 0, 5, 2, false}, {3, 5, 0x0B, 0, 8, 1, false},
    };
    for (const Counts& c : counts) {
        pxostat::GeneralStatus s = Status(c.major, c.minor, 1, c.profile);
        s.bytes[0] = static_cast<uint8_t>(c.flags);
        s.bytes[37] = static_cast<uint8_t>(c.masters);
        pexa.setGeneralStatus(s);
        EXPECT_EQ(pexa.DMX_MasterCount(), c.outputs) << c.major << "." << c.minor;
        EXPECT_EQ(pexa.isBackup(), c.backup) << c.major << "." << c.minor;
    }
}

TEST(PexaObjectTables, ProfilesMapToOutputsClassesAndLimits) {
    const int outputs[] = {1, 1, 1, 1, 1, 2, 2, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 1, 1, 1};
    for (int p = 0; p < 20; ++p) EXPECT_EQ(PexaObject::numberOfOutputsForProfile_V3(p), outputs[p]) << p;
    const int classes[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 7, 0};
    for (int p = 0; p < 20; ++p) EXPECT_EQ(PexaObject::profileCompatibility(p), classes[p]) << p;
    EXPECT_EQ(PexaObject::profileIsCompatible(10, 11), 2);
    EXPECT_EQ(PexaObject::profileIsCompatible(1, 2), 0) << "class 0 is nobody's";
    EXPECT_EQ(PexaObject::profileIsCompatible(16, 19), 0);
    struct Limit {
        int profile;
        const char* edition;
        int layers;
    } limits[] = {{16, "Pexa Quenta", 24}, {16, "Pexa Halvor", 24}, {17, "Pexa Halvor", 12}, {17, "Pexa Quenta", 24},
                  {17, "Pexa Grellan 2", 24}, {18, "Pexa Bexi", 6},   {7, "Pexa Quenta", 6},   {9, "x", 6},
                  {10, "x", 8},            {14, "x", 4},              {3, "x", 12}};
    for (const Limit& l : limits)
        EXPECT_EQ(PexaObject::profileLayerLimitHelmar(l.profile, l.edition), l.layers) << l.profile << l.edition;
    const int outputLimits[][2] = {{10, 0}, {14, 0}, {16, 32}, {17, 16}, {18, 4}, {5, 32}, {2, 32}};
    for (const auto& o : outputLimits) EXPECT_EQ(PexaObject::profileOutputLimitHelmar(o[0]), o[1]) << o[0];
}

TEST_F(PexaObjectTest, LayerProgressConvertsTimesToFramesAtTheFilesRate) {
    PexaObject& pexa = MakeServer();
    pxostat::GeneralStatus s = Status(4, 2, 2);
    SetFlexEntry(s, 0, 255, 4);
    s.bytes[40 + 2] = 3; // media folder 3
    pexa.setGeneralStatus(s);
    pexa.setGeneralStatusArrived(1);
    pxostat::LayerDetail d;
    d.bytes[0] = 255;
    d.bytes[1] = 3;
    d.bytes[2] = 4;
    const uint8_t times[16] = {0, 0, 0x0A, 0x00, 0, 0, 0x05, 0x80, 0, 0, 0, 0, 0, 0, 0x0A, 0x00}; // 10 s, 5.5 s, 0, 10 s
    std::memcpy(&d.bytes[24], times, 16);
    d.bytes[44] = 0x1D, d.bytes[45] = 0xF8; // 29.97
    std::memcpy(&d.bytes[64], "clip.mov", 8);
    pexa.setLayerDetailStatus(d, 0);
    PexaLayerProgress p;
    ASSERT_EQ(pexa.layerProgressInfo(&p, 0), 0);
    EXPECT_EQ(p.flags, 256);
    EXPECT_EQ(p.media, (3 << 8) | 4);
    EXPECT_TRUE(p.trustFileFPS);
    EXPECT_TRUE(p.validProgTimes);
    EXPECT_FLOAT_EQ(p.fileFPS_float, 29.97f);
    EXPECT_EQ(p.fileFrameCount, 299u);
    EXPECT_EQ(p.filePlayHead, i24_8toFrameCount(0x0580, 29.97f));
    EXPECT_STREQ(p.texname, "clip.mov");
    EXPECT_EQ(pexa.layerProgressInfo(&p, 2), -1) << "beyond the layer count";
    EXPECT_EQ(p.media, 0);

    struct Frames {
        uint32_t time;
        float fps;
        uint32_t frames;
    } frames[] = {{0, 30, 0}, {255, 30, 30}, {10 * 256, 25, 250}, {511, 24, 48}, {100, 0, 0}};
    for (const Frames& f : frames) EXPECT_EQ(i24_8toFrameCount(f.time, f.fps), f.frames) << f.time << "@" << f.fps;
}

TEST_F(PexaObjectTest, APolledPreferenceIsAskedAtMostOncePerSecondAndDroppedWhenNobodyWantsIt) {
    PexaObject* pexa = status_.addPexaForName("PexaPolled");
    pexa->setAddress(0x0A000005);
    PlDictionary prefs = PlDictionary::mutableDictionary();
    prefs.setObject(PlDictionary::mutableDictionaryWith({{"_value", PlString("1")}}), "DMX_Protocol");
    prefs.setObject(PlDictionary::mutableDictionaryWith({{"_value", PlString("x")}}), "alias");
    pexa->setPrefsDict(prefs);
    PlString error;
    for (int tick = 0; tick < 120; ++tick) { // two seconds of 60 draws a second
        pexa->addPolledPref("DMX_Protocol", &error, 0);
        Advance(1.0 / 60);
    }
    EXPECT_LE(host_.count(pxostat::kGetPref), 2);
    EXPECT_GE(host_.count(pxostat::kGetPref), 2);

    EXPECT_TRUE(pexa->addPolledPref("Missing", &error, 1).isNil());
    EXPECT_EQ(error.str(), "Missing unavailable.\nAre you running old Pexa software version?");
    pexa->setNeedsPrefUpdate(true);
    EXPECT_TRUE(pexa->addPolledPref("alias", &error, 1).isNil());
    EXPECT_EQ(error.str(), "waiting for Pexa status");
    pexa->setNeedsPrefUpdate(false);

    // Nobody asks for 10 s: poll type 0 goes, type 1 stays while not current.
    pexa->prefsDict().dictionaryForKey("alias").setObject(platform::PlNumber::numberWithInt(9), "_prefUpdates");
    pexa->addPolledPref("alias", &error, 1);
    Advance(11);
    host_.sent.clear();
    pexa->updatePolledPrefsWithGracePeriod(0);
    EXPECT_FALSE(pexa->polledPrefs().containsKey("DMX_Protocol"));
    EXPECT_TRUE(pexa->polledPrefs().containsKey("alias"));
    std::vector<std::string> asked;
    for (const auto& sent : host_.sent)
        if (sent.operation() == pxostat::kGetPref) asked.emplace_back(reinterpret_cast<const char*>(sent.bytes.data() + 16));
    EXPECT_EQ(asked, (std::vector<std::string>{"Missing", "alias"})) << "the ones not current are asked again";
}

// A model that a view or a background fetch still holds once its controller
// went (the program ended) asks nobody for preferences any more.
TEST_F(PexaObjectTest, AModelThatOutlivesItsControllerAsksItNothing) {
    FakeStatusHost host;
    auto controller = std::make_unique<PxO_Control_Status>(host, false);
    const platform::PlRef<PexaObject> kept(controller->addPexaForName("PexaKept"));
    kept->setAddress(0x0A000005);
    kept->setPrefsDict(PlDictionary::mutableDictionaryWith(
        {{"DMX_Protocol", PlDictionary::mutableDictionaryWith({{"_value", PlString("1")}})},
         {"alias", PlDictionary::mutableDictionaryWith({{"_value", PlString("x")}})}}));
    PlString error;
    kept->addPolledPref("DMX_Protocol", &error, 1);
    ASSERT_EQ(host.count(pxostat::kGetPref), 1) << "asked while its controller runs";

    controller.reset();
    Advance(2);
    kept->addPolledPref("DMX_Protocol", &error, 1);
    kept->updatePolledPrefsWithGracePeriod(0);
    EXPECT_EQ(host.count(pxostat::kGetPref), 1);
}

// The connection a server's listener takes next; -1 when none comes (the
// wait is only a bound for a test gone wrong).
int NextConnection(int listener) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// A server that takes the connection for its product name and never
// answers: ending the exchanges (the program's shutdown) ends the read that
// waits and joins its thread, which lets go of the model; an exchange
// started afterwards connects as before.
TEST_F(PexaObjectTest, EndingTheExchangesEndsAWaitingReadAndJoinsItsThread) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length), 0);

    PexaObject& pexa = MakeServer();
    pexa.setAddress(0x7F000001);
    pexa.setTcpPort(ntohs(at.sin_port));
    const int held = pexa.retainCount();
    pexa.setNeedsProductUpdate(true);
    pexa.doProductUpdate();
    const int first = NextConnection(listener);
    ASSERT_GE(first, 0) << "the exchange connected";
    EndServerExchanges();
    EXPECT_EQ(pexa.retainCount(), held) << "its thread was joined";

    pexa.setNeedsProductUpdate(true);
    pexa.doProductUpdate();
    const int second = NextConnection(listener);
    EXPECT_GE(second, 0) << "a later exchange connects";
    EndServerExchanges();
    EXPECT_EQ(pexa.retainCount(), held);
    for (int fd : {first, second, listener})
        if (fd >= 0) ::close(fd);
}

TEST_F(PexaObjectTest, InterfaceNamesAreCountedAndStaleOnesForgotten) {
    PexaObject& pexa = MakeServer();
    EXPECT_EQ(pexa.updateEthIfNames("eth0"), 0x21);
    EXPECT_EQ(pexa.updateEthIfNames("eth0"), 0);
    EXPECT_EQ(pexa.multipleInterfaces(), 0);
    Advance(1);
    EXPECT_EQ(pexa.updateEthIfNames("eth1"), 0x21);
    EXPECT_NE(pexa.multipleInterfaces(), 0) << "heard on two interfaces";
    Advance(4);
    EXPECT_EQ(pexa.updateEthIfNames("eth1"), 0x21) << "eth0 was last heard 5 s ago and goes";
    EXPECT_EQ(pexa.multipleInterfaces(), 0);
    EXPECT_EQ(pexa.ethIfNameString().str(), "eth1");
    pexa.updateEthIfNames(nullptr);
    EXPECT_TRUE(pexa.ethIfNameString().isNil());
}

TEST(PexaObjectContent, PathsResolveAgainstTheMediaFolderAndExtraVolumes) {
    const PlDictionary db = PlDictionary::dictionaryWith({
        {".PexaFolderPath", PlString("/Media")},
        {".ExtraVolumes", PlDictionary::dictionaryWith({{"Vol1", PlString("/Volumes/V1")},
                                                        {"Vol2", PlDictionary::dictionaryWith(
                                                                     {{"path", PlString("/Volumes/Two/")}})}})},
    });
    struct Case {
        const char* path;
        const char* full;
    } cases[] = {
        {"clip.mov", "/Media/clip.mov"},
        {"/.Vol1./x/clip.mov", "/Volumes/V1/x/clip.mov"},
        {"/.Vol2./y.mov", "/Volumes/Two/y.mov"},
        {"/.Nope./y.mov", "/.Nope./y.mov"},
        {"/.Vol1", "/.Vol1"},
        {"/abs/clip.mov", "/abs/clip.mov"},
    };
    for (const Case& c : cases) EXPECT_EQ(PexaObject::fullPathToFile(c.path, db), c.full) << c.path;
    EXPECT_EQ(PexaObject::fullPathToFile("clip.mov", PlDictionary()), "clip.mov");
}

TEST_F(PexaObjectTest, TheContentDatabaseIsFetchedOnlyWhenItsStampDiffers) {
    PexaObject& pexa = MakeServer();
    pexa.setAddress(0x0A000005);
    pexa.setBftpTcpPort(8080);
    pexa.updateContentDatabase();
    EXPECT_FALSE(pexa.isUpdating()) << "no stamp yet";
    pexa.setContentDatabase(PlDictionary::dictionaryWith({{".DatabaseTimestamp", PlString("T1")}}));
    pexa.setContentTimeStamp("T1");
    EXPECT_TRUE(pexa.contentDatabaseValid());
    EXPECT_FALSE(pexa.needsContentUpdate());
    pexa.updateContentDatabase();
    EXPECT_FALSE(pexa.isUpdating()) << "the stamps agree";
    pexa.setContentTimeStamp("T2");
    EXPECT_TRUE(pexa.needsContentUpdate());
}

// A presence that names another port with every message asks for the
// product name each time: one exchange runs at a time, and the next presence
// after it ends asks again, so that a sender alternating ports starts no
// thread or connection per message.
TEST_F(PexaObjectTest, OneProductExchangeRunsAtATimeHoweverOftenThePortChanges) {
    // Two servers that take the connection and never answer.
    std::uint16_t ports[2] = {0, 0};
    const int listeners[2] = {citptest::QuietListener(ports[0]), citptest::QuietListener(ports[1])};
    ASSERT_GE(listeners[0], 0);
    ASSERT_GE(listeners[1], 0);

    PexaObject& pexa = MakeServer();
    pexa.setAddress(0x7F000001);
    for (int i = 0; i < 50; ++i) {
        pexa.setTcpPort(ports[i % 2]);
        pexa.setNeedsProductUpdate(true);
        pexa.doProductUpdate();
        EXPECT_LE(RunningServerExchanges(), 1u);
    }
    const int first = NextConnection(listeners[0]);
    EXPECT_GE(first, 0) << "the first exchange connected";
    EXPECT_TRUE(pexa.needsProductUpdate()) << "the update waits for the exchange running";
    EndServerExchanges();
    EXPECT_EQ(RunningServerExchanges(), 0u);
    // Once it is over, the next presence asks again, at the port it names.
    pexa.doProductUpdate();
    const int next = NextConnection(listeners[1]);
    EXPECT_GE(next, 0);
    EndServerExchanges();
    for (int fd : {first, next, listeners[0], listeners[1]})
        if (fd >= 0) ::close(fd);
}

// Presences from anyone start the exchanges: past the bound one more is
// refused, and its caller asks again later.
TEST(ServerExchanges, NoMoreThanTheBoundRunAtOnce) {
    std::mutex lock;
    std::condition_variable released;
    bool go = false;
    std::size_t started = 0, refused = 0;
    for (std::size_t i = 0; i < kMaxServerExchanges + 8; ++i) {
        const bool ok = StartServerExchange([&] {
            std::unique_lock hold(lock);
            released.wait(hold, [&] { return go; });
        });
        (ok ? started : refused) += 1;
    }
    EXPECT_EQ(started, kMaxServerExchanges);
    EXPECT_EQ(refused, 8u);
    EXPECT_EQ(RunningServerExchanges(), kMaxServerExchanges);
    {
        std::lock_guard hold(lock);
        go = true;
    }
    released.notify_all();
    EndServerExchanges();
    EXPECT_EQ(RunningServerExchanges(), 0u);
    EXPECT_TRUE(StartServerExchange([] {}));
    EndServerExchanges();
}
