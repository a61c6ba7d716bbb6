// The status controller against a media-server stand-in on loopback: the
// server found by its presence, polled at ten status requests a second, its
// preferences and status filed into its model, lost five seconds after its
// last presence (later after a stall of our own), found again, and what
// comes of silence, late answers and garbage; the commands and requests the
// rest of the program sends; the daemon's status and file transfer; and a
// server that moves to another address.

#include "CitpTestSupport.h"
#include "PexaStandIn.h"
#include "StatusTestSupport.h"

#include "foundation/CapturedLog.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "servers/citp/CitpClient.h"
#include "servers/status/PxO_Control_Status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>

using namespace citptest;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

constexpr uint32_t kHere = 0x7F000001;

class StatusControllerTest : public ::testing::Test {
protected:
    StatusControllerTest() : scoped_(clock_) {}
    void SetUp() override {
        const std::string why = EnterOwnNetwork();
        if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
        client_ = std::make_unique<CitpClient>(citpHost_);
        host_ = std::make_unique<statustest::CitpClientStatusHost>(*client_);
        host_->patched = std::set<uint32_t>{kHere};
        status_ = std::make_unique<PxO_Control_Status>(*host_, false);
        citpHost_.forward = status_.get();
        standin::Settings settings;
        settings.citpTcpPort = 47112;
        settings.fileTransferPort = 47111;
        server_ = std::make_unique<standin::PexaStandIn>(settings);
        ASSERT_TRUE(server_->ok());
    }
    void TearDown() override {
        citpHost_.forward = nullptr;
        status_.reset();
        host_.reset();
        client_.reset();
    }
    void Drain() { platform::RunLoop::Main().RunFor(std::chrono::milliseconds(2), false); }
    // One tick of the status timer; the stand-in answers and its answers arrive.
    void Tick(bool announce) {
        clock_.Advance(std::chrono::nanoseconds(33'333'333));
        if (announce && ++ticks_ % 15 == 0) server_->Announce();
        status_->timerProc();
        server_->Pump();
        Drain();
    }
    void Ticks(int n, bool announce = true) {
        for (int i = 0; i < n; ++i) Tick(announce);
    }
    PexaObject* Server() { return status_->pexaObjectForName("PexaStandIn"); }
    // The stand-in found, its preferences and first status in.
    void Meet() {
        server_->Announce();
        ASSERT_TRUE(RunMainLoopUntil([&] { return Server() != nullptr; }));
        Ticks(12);
        ASSERT_NE(Server()->generalStatusArrived(), 0);
    }
    bool Current() const { return status_->currentNames().containsObject(PlString("PexaStandIn")); }

    platform::ManualClock clock_;
    platform::ScopedClock scoped_;
    FakeCitpHost citpHost_;
    std::unique_ptr<CitpClient> client_;
    std::unique_ptr<statustest::CitpClientStatusHost> host_;
    std::unique_ptr<PxO_Control_Status> status_;
    std::unique_ptr<standin::PexaStandIn> server_;
    int ticks_ = 0;
};

} // namespace

// What the address lookups answer moves the registry's generation (which
// spares the server browser its lookups); the steady polling does not.
TEST_F(StatusControllerTest, TheRegistryGenerationMovesWhenALookupCanAnswerOtherwise) {
    const uint64_t before = status_->registryGeneration();
    Meet();
    const uint64_t found = status_->registryGeneration();
    EXPECT_GT(found, before);
    Ticks(60);
    EXPECT_EQ(status_->registryGeneration(), found) << "presences and status from the same address";
    status_->updateAddresses();
    EXPECT_GT(status_->registryGeneration(), found);
}

// With no server known the status timer wakes once a second; a server
// patched or heard brings it to its status pace at once.
TEST_F(StatusControllerTest, TheStatusTimerIdlesUntilAServerIsKnown) {
    status_->startupTimerIfNeeded();
    EXPECT_EQ(status_->timerInterval(), PxO_Control_Status::kIdleTimerInterval);
    Meet();
    EXPECT_EQ(status_->timerInterval(), PxO_Control_Status::kTimerInterval);
    status_->stopTimerAndCloseSockets();
    EXPECT_EQ(status_->timerInterval(), 0);

    PxO_Control_Status patched(*host_, true);
    EXPECT_EQ(patched.timerInterval(), PxO_Control_Status::kIdleTimerInterval);
    patched.addPexaForName(PlString("Stage Left"));
    EXPECT_EQ(patched.timerInterval(), PxO_Control_Status::kTimerInterval);
    patched.stopTimerAndCloseSockets();
    patched.startupTimerIfNeeded();
    EXPECT_EQ(patched.timerInterval(), PxO_Control_Status::kTimerInterval) << "started again";
}

TEST_F(StatusControllerTest, AServerIsFoundAndItsPreferencesAndStatusFillItsModel) {
    std::vector<std::string> log;
    log = CapturedLogLines([&] { Meet(); });
    PexaObject* p = Server();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isLocalIP());
    EXPECT_EQ(p->address(), kHere);
    EXPECT_EQ(status_->pexaObjectForAddress(kHere), p);
    EXPECT_EQ(status_->pexaObjectForAddress(kHere, true), p);
    EXPECT_EQ(status_->localPexa().str(), "PexaStandIn");
    EXPECT_TRUE(p->isRunning());
    EXPECT_EQ(p->prefsDict().count(), 3u);
    EXPECT_EQ(p->prefsDict().dictionaryForKey("DMX_Univ").stringForKey("_value").str(), "5");
    EXPECT_EQ(p->layerCount(), 3);
    EXPECT_EQ(p->DMX_MasterCount(), 2);
    EXPECT_EQ(p->getGeneralStatusPtr().universe(), 5);
    EXPECT_EQ(p->userDefinedName().str(), "Stage Right");
    EXPECT_EQ(p->layerStats(2).media_file(), 3);
    EXPECT_EQ(server_->count(16), 1) << "the list once, then status requests";
    EXPECT_EQ(CountContaining(log, "Pexa 'PexaStandIn' found at 127.0.0.1 (Running)"), 1);
    EXPECT_EQ(CountContaining(log, "Pexa 'PexaStandIn' preferences: 3 entries"), 1);
    EXPECT_EQ(CountContaining(log, "Pexa 'PexaStandIn' status: version 4.2"), 1);

    // The product name, read from the server's CITP TCP port.
    ASSERT_TRUE(RunMainLoopUntil([&] {
        server_->Pump();
        return p->productName() == "Pexa Quenta Pro";
    }));
    EXPECT_EQ(p->pexaVariant(), "Pexa Quenta Pro");
}

TEST_F(StatusControllerTest, AnActiveServerIsAskedForItsStatusTenTimesASecond) {
    Meet();
    server_->clearRequests();
    Ticks(30);
    EXPECT_EQ(server_->count(10), 10);
    for (const auto& r : server_->requests())
        if (r.operation == 10) {
            EXPECT_EQ(r.sizeField, 14);
        }

    // A server nothing wants is not polled.
    host_->patched->clear();
    status_->pexaObjectForName("PexaStandIn")->setActive(false);
    server_->clearRequests();
    Ticks(30);
    EXPECT_EQ(server_->count(10), 0);
}

TEST_F(StatusControllerTest, AServerIsLostFiveSecondsAfterItsLastPresenceAndFoundAgain) {
    Meet();
    Ticks(10, false); // presence stops
    const double last = Server()->lastPLoc();
    while (platform::CurrentAbsoluteTime() - last < 4.95) Tick(false);
    EXPECT_TRUE(Current()) << "not lost before five seconds";
    std::vector<std::string> log = CapturedLogLines([&] {
        while (Current() && platform::CurrentAbsoluteTime() - last < 5.2) Tick(false);
    });
    EXPECT_FALSE(Current());
    EXPECT_GE(platform::CurrentAbsoluteTime() - last, 5.0);
    PexaObject* p = Server();
    EXPECT_EQ(p->address(), 0u);
    EXPECT_FALSE(p->isRunning());
    EXPECT_EQ(p->generalStatusArrived(), 0);
    EXPECT_TRUE(p->needsPrefUpdate());
    EXPECT_EQ(CountContaining(log, "Pexa 'PexaStandIn' lost"), 1);

    server_->clearRequests();
    server_->Announce();
    ASSERT_TRUE(RunMainLoopUntil([&] { return Current(); }));
    Ticks(12);
    EXPECT_EQ(p->address(), kHere);
    EXPECT_NE(p->generalStatusArrived(), 0) << "found again, its status comes again";
    EXPECT_EQ(server_->count(16), 1) << "its preferences are fetched again";
}

TEST_F(StatusControllerTest, AStallOfOurOwnGivesServersAGracePeriod) {
    Meet();
    server_->Announce();
    Drain();
    const double last = Server()->lastPLoc();
    Ticks(90, false); // three quiet seconds
    // Then the program itself stalls for three seconds (a slow disk, say):
    // the presence is six seconds old when it runs again.
    clock_.Advance(std::chrono::milliseconds(3000));
    Tick(false);
    EXPECT_TRUE(Current()) << "the first pass after a stall starts a grace period";
    while (platform::CurrentAbsoluteTime() - last < 7.1) Tick(false);
    EXPECT_TRUE(Current()) << "present for 1.2 s more";
    Ticks(5, false);
    EXPECT_FALSE(Current());
}

TEST_F(StatusControllerTest, AModalWindowHoldsThePollingAndTheLoss) {
    Meet();
    host_->modal = true;
    server_->clearRequests();
    const double last = Server()->lastPLoc();
    for (int i = 0; i < 200; ++i) Tick(false);
    EXPECT_EQ(server_->requests().size(), 0u);
    EXPECT_TRUE(Current()) << "no server is declared lost while a modal window is open";
    host_->modal = false;
    Tick(false);
    EXPECT_GT(platform::CurrentAbsoluteTime() - last, 6.0);
    EXPECT_TRUE(Current()) << "the first pass afterwards starts a grace period";
}

TEST_F(StatusControllerTest, LateAnswersArriveWhenTheyComeAndGarbageIsDroppedAndCounted) {
    Meet();
    PexaObject* p = Server();
    const double before = p->generalStatusArrived();
    server_->setMode(standin::Mode::kLate);
    Ticks(6);
    EXPECT_EQ(p->generalStatusArrived(), before);
    server_->Release();
    Drain();
    Drain();
    EXPECT_GT(p->generalStatusArrived(), before);

    const pxostat::GeneralStatus kept = p->getGeneralStatusPtr();
    const PlDictionary prefs = PlDictionary::cast(p->prefsDict().deepMutableCopy());
    server_->setMode(standin::Mode::kGarbage);
    p->setNeedsPrefUpdate(true); // so that a preference list is asked too
    Ticks(30);
    EXPECT_TRUE(p->getGeneralStatusPtr() == kept) << "nothing read from a damaged status";
    EXPECT_TRUE(p->prefsDict().isEqual(prefs));
    EXPECT_GT(status_->dropCounts().badItem + status_->dropCounts().badMessage, 3u);

    server_->setMode(standin::Mode::kNormal);
    const double garbageEnd = platform::CurrentAbsoluteTime();
    Ticks(12);
    EXPECT_GT(p->generalStatusArrived(), garbageEnd);
}

TEST_F(StatusControllerTest, RequestsOfTheRestOfTheProgramReachTheServer) {
    Meet();
    status_->setupRemoteNotificationHandler();
    auto post = [](std::initializer_list<std::pair<platform::PlTextRef, platform::PlObject>> info) {
        platform::PlNotificationCenter::defaultCenter().postNotificationName("PexaRemoteNotification", nullptr,
                                                                             PlDictionary::dictionaryWith(info));
    };
    post({{"type", PlNumber::numberWithInt(6)}, {"fixtureName", PlString("PexaStandIn")},
          {"group", PlNumber::numberWithInt(3)}, {"index", PlNumber::numberWithInt(4)}});
    post({{"type", PlNumber::numberWithInt(2)}, {"fixtureName", PlString("PexaStandIn")},
          {"prefName", PlString("DMX_Univ")}, {"prefValue", PlString("9")}});
    post({{"type", PlNumber::numberWithInt(1)}, {"fixtureName", PlString("PexaStandIn")},
          {"prefName", PlString("DMX_Univ")}});
    post({{"type", PlNumber::numberWithInt(6)}, {"fixtureName", PlString("PexaNobody")}});
    server_->Pump();
    ASSERT_EQ(server_->controls.size(), 1u);
    EXPECT_EQ(server_->controls[0], (std::pair<int, int>{3, 4}));
    for (const auto& r : server_->requests())
        if (r.operation == 21) {
            EXPECT_EQ(r.flags, 0x0304);
        }
    EXPECT_EQ(server_->prefs["DMX_Univ"], "9");
    EXPECT_EQ(server_->count(18), 1);
    Drain();
    // The value read back is filed into the model's entry.
    EXPECT_EQ(Server()->prefsDict().dictionaryForKey("DMX_Univ").stringForKey("_value").str(), "9");

    status_->sendPexaDaemonCommand(pxostat::FourCC("SHOW"), "PexaStandIn");
    server_->Pump();
    ASSERT_FALSE(server_->requests().empty());
    EXPECT_EQ(server_->requests().back().daemonCode, pxostat::FourCC("SHOW"));
    EXPECT_EQ(server_->requests().back().port, 4810);
}

TEST_F(StatusControllerTest, TheDaemonsStatusAndFileTransferFillTheModel) {
    Meet();
    PexaObject* p = Server();
    server_->AnnounceDaemon(0x04010000, 47111, 3, "T2");
    ASSERT_TRUE(RunMainLoopUntil([&] { return p->bftpTcpPort() == 47111; }));
    EXPECT_EQ(p->collectionID(), 3);
    EXPECT_EQ(p->contentTimeStamp(), "T2");
    EXPECT_EQ(p->progressSecs(), 30);
    EXPECT_EQ(p->progressMax(), 120);
    EXPECT_EQ(p->otherSideSubnetMask(), 0xFFFF0000u);

    p->updateContentDatabase();
    EXPECT_TRUE(p->isUpdating());
    p->updateContentDatabase(); // one at a time
    ASSERT_TRUE(RunMainLoopUntil([&] {
        server_->Pump();
        return !p->contentDatabase().isNil() && !p->isUpdating();
    }));
    EXPECT_EQ(p->contentDatabase().stringForKey(".DatabaseTimestamp").str(), "T1");
    EXPECT_EQ(p->fullPathToFile("a.mov"), "/Media/a.mov");
    EXPECT_EQ(server_->requests().back().daemonCode, pxostat::FourCC("GtDB"));

    platform::PlData thumb;
    platform::PlNotificationCenter::defaultCenter().addObserver(
        this, "PexaThumbnailDataNotification", nullptr,
        [&](const platform::PlNotification& n) { thumb = n.userInfo().dataForKey("data"); });
    p->fetchThumbnailData(1, 2, 3);
    ASSERT_TRUE(RunMainLoopUntil([&] {
        server_->Pump();
        return !thumb.isNil();
    }));
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(thumb.bytes()), thumb.length()), std::string("thumb\x01\x02\x03", 8));
}

// A server that changes address is reachable at the new one from its first
// presence there: re-registered under the new key, the move announced, and
// its commands follow it.
TEST_F(StatusControllerTest, AServerAnnouncedFromANewAddressIsRegisteredThereAtOnce) {
    Meet();
    std::vector<std::string> types;
    platform::PlNotificationCenter::defaultCenter().addObserver(
        this, "PexaStatusChangeNotification", nullptr, [&](const platform::PlNotification& n) {
            EXPECT_EQ(n.object().as<PexaObject>().get(), Server());
            types.push_back(n.userInfo().stringForKey("Type").str());
        });
    const Bytes presence = PLoc(6000, "MediaServer", "PexaStandIn", "Running");
    const uint32_t elsewhere = IPv4(10, 9, 9, 9);
    const auto log = CapturedLogLines(
        [&] { status_->handleMessage(presence.data(), false, elsewhere, "eth0", presence.size()); });
    EXPECT_EQ(CountContaining(log, "Pexa 'PexaStandIn' now at 10.9.9.9, was 127.0.0.1"), 1);
    EXPECT_EQ(Server()->address(), elsewhere);
    EXPECT_EQ(status_->pexaObjectForAddress(elsewhere), Server());
    EXPECT_EQ(status_->pexaObjectForAddress(kHere, false), nullptr) << "the old key is gone";
    EXPECT_EQ(types, std::vector<std::string>{"PexaAddressChanged"});
    EXPECT_TRUE(status_->changes() & kPexaChangedAddress);

    // And back: the commands reach it where it now is.
    status_->handleMessage(presence.data(), true, kHere, "lo", presence.size());
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(types.size(), 2u);
    EXPECT_EQ(status_->pexaObjectForAddress(elsewhere), nullptr);
    EXPECT_EQ(status_->pexaObjectForAddress(kHere, false), Server());
    server_->clearRequests();
    status_->sendPexaRemoteCommand(30, "PexaStandIn");
    server_->Pump();
    EXPECT_EQ(server_->count(30), 1);
}

// Anyone may send to the discovery group and the status port: each stray
// datagram is counted, and said at most once a second per sender, so that a
// stream of them cannot fill the log.
TEST_F(StatusControllerTest, StrayDatagramsAreCountedAndSaidAtMostOnceASecondPerSender) {
    // Senders no earlier run of the test has used: the drop log lives as
    // long as the program.
    static uint32_t next = 0x0A4D0000;
    const uint32_t senders[2] = {next + 1, next + 2};
    next += 2;
    const Bytes stray(40, 'x');
    double seconds = 0;
    const std::string out = CapturedStdout([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 2000; ++i)
            status_->handleMessage(stray.data(), false, senders[i % 2], "eth0", stray.size());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    EXPECT_EQ(status_->dropCounts().unrecognised, 2000u);
    int said = 0;
    for (std::size_t at = out.find("incomingMessage of 40 bytes"); at != std::string::npos;
         at = out.find("incomingMessage of 40 bytes", at + 1))
        ++said;
    EXPECT_GE(said, 2) << out;
    EXPECT_LE(said, 2 * (2 + static_cast<int>(seconds))) << out;
    EXPECT_NE(out.find("status protocol: unrecognised datagram from 10.77.0."), std::string::npos) << out;
}

// A server once known stays known, and anyone may announce under any name:
// past the bound a new name is dropped, counted and said once a second,
// while the servers known go on as before.
TEST_F(StatusControllerTest, ASenderOfEverNewNamesCannotGrowTheServersKnownWithoutEnd) {
    Meet();
    const std::size_t before = status_->pexas().count();
    const std::size_t extra = 20;
    const std::string out = CapturedStdout([&] {
        for (std::size_t i = 0; before + i < PxO_Control_Status::kMaxServers + extra; ++i) {
            const Bytes presence = PLoc(0, "MediaServer", "PexaJunk" + std::to_string(i), "Running");
            status_->handleMessage(presence.data(), false, 0x0A4E0001, "eth0", presence.size());
        }
    });
    EXPECT_EQ(status_->pexas().count(), PxO_Control_Status::kMaxServers);
    EXPECT_EQ(status_->dropCounts().tooManyServers, extra);
    EXPECT_NE(out.find("servers are known already"), std::string::npos);
    Ticks(6);
    EXPECT_TRUE(Current()) << "the stand-in is still heard";
}

// A server's status is on the log when it changes in a major way; a sender
// alternating what it reports under a known server's address says so once
// a second at most, while the model follows every reply.
TEST_F(StatusControllerTest, AStatusAlternatingWithEveryReplyIsSaidOnceASecond) {
    Meet();
    server_->setMode(standin::Mode::kSilent);
    auto reply = [&](int universe) {
        const Bytes b = statustest::Reply({statustest::StatusItem(statustest::Status(4, 2, 4, 16, universe))});
        status_->handleMessage(b.data(), true, kHere, "lo", b.size());
    };
    const std::vector<std::string> lines = CapturedLogLines([&] {
        for (int i = 0; i < 100; ++i) reply(2 + i % 2);
        clock_.Advance(std::chrono::milliseconds(1500));
        reply(7);
    });
    EXPECT_EQ(CountContaining(lines, "Pexa 'PexaStandIn' status: "), 2) << testing::PrintToString(lines);
    EXPECT_EQ(CountContaining(lines, "universe 7"), 1);
    EXPECT_EQ(Server()->getGeneralStatusPtr().universe(), 7) << "the model follows every reply";
}
