// The presence reader: which presence messages enter which table, what the
// host and the log are told, the duplicate-name alert, the ageing at five
// seconds on a driven clock, and the stream frames handed on.

#include "CitpTestSupport.h"

#include "foundation/CapturedLog.h"
#include "platform/runloop/Clock.h"
#include "servers/citp/MSEX.h"

#include <gtest/gtest.h>

using namespace citptest;

namespace {

class MSEXTest : public ::testing::Test {
protected:
    MSEXTest() : scoped_(clock_) {
        platform::PlAlertService::setShared(&alerts_);
        msex_.setHost(&host_);
        msex_.setLiveStatusReceiver([this] { return &live_; });
        MSEX::resetDuplicatePexaWarning();
    }
    ~MSEXTest() override { platform::PlAlertService::setShared(previousAlerts_); }

    void Hear(const Bytes& bytes, uint32_t from, int quarantine = 0, bool local = false, const char* ifname = "eth0") {
        msex_.handleCITPMessage(bytes.data(), bytes.size(), local, from, ifname, quarantine);
    }

    platform::ManualClock clock_;
    platform::ScopedClock scoped_;
    platform::PlScriptedAlertService alerts_;
    platform::PlAlertService* const previousAlerts_ = &platform::PlAlertService::shared();
    RecordingPresenceHost host_;
    RecordingLiveStatus live_;
    MSEX msex_{true};
};

const uint32_t kServerA = IPv4(10, 0, 0, 5);
const uint32_t kServerB = IPv4(10, 0, 0, 6);

} // namespace

TEST_F(MSEXTest, AMediaServersPresenceFillsTheVisibleTableAndItsStateChangesAreReportedOnce) {
    const auto log = CapturedLogLines([&] {
        Hear(PLoc(6000, "MediaServer", "PexaOne", "Idle"), kServerA, 0, false, "eth1");
        Hear(PLoc(6000, "MediaServer", "PexaOne", "Idle"), kServerA);
        Hear(PLoc(6000, "MediaServer", "PexaOne", "Running"), kServerA);
        Hear(PLoc(0, "LightingConsole", "Desk", "Idle"), kServerB);
    });
    EXPECT_EQ(CountContaining(log, "MSEX: added type 2 - 'PexaOne'"), 1);
    EXPECT_EQ(CountContaining(log, "MSEX: changed type 2 - 'PexaOne'"), 1);
    EXPECT_EQ(host_.added, std::vector<std::string>{"PexaOne"});
    EXPECT_EQ(host_.changed, std::vector<std::string>{"PexaOne"});

    ASSERT_EQ(msex_.visibleItems().count(), 1u) << "a console's presence is not a media server";
    const platform::PlDictionary e = msex_.visibleItems().dictionaryForKey("PexaOne");
    EXPECT_EQ(static_cast<uint32_t>(e.intForKey("ipAddr")), kServerA);
    EXPECT_EQ(e.intForKey("tcpPort"), 6000);
    EXPECT_EQ(e.intForKey("type"), 2);
    EXPECT_EQ(e.stringForKey("name").str(), "PexaOne");
    EXPECT_EQ(e.stringForKey("state").str(), "Running");
    EXPECT_FALSE(e.boolForKey("isLocal"));
    EXPECT_EQ(e.stringForKey("bsdName").str(), "eth0");
    EXPECT_DOUBLE_EQ(e.dateForKey("lastSeen").timeIntervalSinceReferenceDate(), platform::CurrentAbsoluteTime());
}

TEST_F(MSEXTest, BadPresenceMessagesChangeNothingAndAreCounted) {
    Hear(PLoc(6000, "MediaServer", "PexaOne", "Idle", 37u), kServerA);
    Hear(PLoc(6000, "MediaServer", "", "Idle"), kServerA);
    Bytes cut = PLoc(6000, "MediaServer", "PexaOne", "Idle");
    cut.pop_back();
    Hear(cut, kServerA);
    EXPECT_EQ(msex_.visibleItems().count(), 0u);
    EXPECT_EQ(msex_.dropCounts().presenceTooSmall, 1u);
    EXPECT_EQ(msex_.dropCounts().presenceBadText, 2u);
}

TEST_F(MSEXTest, AServerHeardOnAQuarantinedInterfaceMovesToTheVisibleTableOnceHeardOnAnAcceptedOne) {
    Hear(PLoc(6000, "MediaServer", "PexaWifi", "Idle"), kServerA, 1, false, "wlan0");
    Hear(PLoc(6000, "MediaServer", "PexaGate", "Idle"), kServerB, 2, false, "eth2");
    EXPECT_EQ(msex_.visibleItems().count(), 0u);
    EXPECT_EQ(msex_.quarantineItems().count(), 2u);
    EXPECT_EQ(msex_.quarantineItems().dictionaryForKey("PexaWifi").stringForKey("bsdName").str(), "wlan0");
    EXPECT_TRUE(host_.added.empty());

    Hear(PLoc(6000, "MediaServer", "PexaWifi", "Idle"), kServerA, 0, false, "eth0");
    EXPECT_TRUE(msex_.visibleItems().containsKey("PexaWifi"));
    EXPECT_FALSE(msex_.quarantineItems().containsKey("PexaWifi"));
    EXPECT_TRUE(msex_.quarantineItems().containsKey("PexaGate"));
}

TEST_F(MSEXTest, AKnownNameFromAnotherAddressIsLoggedWithBothAddresses) {
    Hear(PLoc(6000, "MediaServer", "PexaOne", "Idle"), kServerA);
    const auto log = CapturedLogLines([&] { Hear(PLoc(6000, "MediaServer", "PexaOne", "Idle"), kServerB); });
    EXPECT_EQ(CountContaining(log, "MSEX: 'PexaOne' moved from 10.0.0.5 to 10.0.0.6"), 1);
    // The table follows the latest message; the patch keeps its own address.
    EXPECT_EQ(static_cast<uint32_t>(msex_.visibleItems().dictionaryForKey("PexaOne").intForKey("ipAddr")), kServerB);
}

TEST_F(MSEXTest, ASecondServerOfTheWatchedNameWarnsOnceAtTheTwentyFirstMessage) {
    Hear(PLoc(6000, "MediaServer", MSEX::kDuplicateWatchName, "Idle"), kServerA);
    for (int i = 0; i < 20; ++i) Hear(PLoc(6000, "MediaServer", MSEX::kDuplicateWatchName, "Idle"), kServerB, 1);
    EXPECT_TRUE(alerts_.shown().empty());
    EXPECT_EQ(msex_.quarantineItems().count(), 0u);
    alerts_.answer("OK");
    Hear(PLoc(6000, "MediaServer", MSEX::kDuplicateWatchName, "Idle"), kServerB, 1);
    ASSERT_EQ(alerts_.shown().size(), 1u);
    EXPECT_EQ(alerts_.shown()[0].title, "2 PexaTolvane123 servers?");
    for (int i = 0; i < 5; ++i) Hear(PLoc(6000, "MediaServer", MSEX::kDuplicateWatchName, "Idle"), kServerB, 1);
    EXPECT_EQ(alerts_.shown().size(), 1u);
    EXPECT_EQ(msex_.quarantineItems().count(), 0u);
    EXPECT_EQ(static_cast<uint32_t>(
                  msex_.visibleItems().dictionaryForKey(MSEX::kDuplicateWatchName).intForKey("ipAddr")),
              kServerA);
}

TEST_F(MSEXTest, EntriesNotHeardForFiveSecondsAreDroppedAtTheNextCheck) {
    Hear(PLoc(6000, "MediaServer", "PexaOld", "Idle"), kServerA);
    Hear(PLoc(6000, "MediaServer", "PexaQ", "Idle"), kServerB, 1);
    clock_.Advance(std::chrono::milliseconds(4900));
    msex_.checkVisibleAges();
    EXPECT_TRUE(msex_.visibleItems().containsKey("PexaOld"));
    EXPECT_TRUE(msex_.quarantineItems().containsKey("PexaQ"));

    clock_.Advance(std::chrono::milliseconds(600)); // 5.5 s since each was heard
    const auto log = CapturedLogLines([&] { msex_.checkVisibleAges(); });
    EXPECT_FALSE(msex_.visibleItems().containsKey("PexaOld"));
    EXPECT_FALSE(msex_.quarantineItems().containsKey("PexaQ"));
    EXPECT_EQ(host_.removed, std::vector<std::string>{"PexaOld"});
    EXPECT_EQ(CountContaining(log, "MSEX: 'PexaOld' disappeared"), 1);
    EXPECT_EQ(CountContaining(log, "MSEX: quarantined 'PexaQ' disappeared"), 1);
}

TEST_F(MSEXTest, AStreamFrameReachesTheLiveFrameReceiverWithItsFormatAsANumber) {
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
    Hear(StFr(7, "JPEG", 160, 90, jpeg), kServerA, 0, true);
    Hear(StFr(7, "JPEG", 160, 90, jpeg, 200), kServerA); // buffer past the datagram
    ASSERT_EQ(live_.frames.size(), 1u);
    const auto& f = live_.frames[0];
    EXPECT_EQ(f.source, 7);
    EXPECT_TRUE(f.local);
    const uint32_t format = static_cast<uint32_t>(f.frame.integerForKey("format"));
    EXPECT_EQ(std::string({char(format >> 24), char(format >> 16), char(format >> 8), char(format)}), "JPEG");
    EXPECT_EQ(f.frame.intForKey("source"), 7);
    EXPECT_EQ(f.frame.intForKey("width"), 160);
    EXPECT_EQ(f.frame.intForKey("height"), 90);
    EXPECT_EQ(f.frame.stringForKey("data").str(), "data");
    const platform::PlData image = f.frame.dataForKey("image");
    EXPECT_EQ(Bytes(image.bytes(), image.bytes() + image.length()), jpeg);
    EXPECT_EQ(static_cast<uint32_t>(f.server.intForKey("ipAddr")), kServerA);
    EXPECT_EQ(msex_.dropCounts().badStreamFrame, 1u);
}

// Anyone may announce under any name: a sender of ever new names fills a
// table up to its bound and no further, each name said once, and one that
// changes its state or address with every message is said once a second.
TEST_F(MSEXTest, ASenderOfEverNewNamesOrStatesNeitherGrowsTheTablesNorFloodsTheLog) {
    const int extra = 76;
    const auto log = CapturedLogLines([&] {
        for (int i = 0; i < static_cast<int>(MSEX::kMaxServers) + extra; ++i)
            Hear(PLoc(6000, "MediaServer", "Pexa" + std::to_string(i), "Idle"), kServerA);
        for (int i = 0; i < 200; ++i) {
            Hear(PLoc(6000, "MediaServer", "Pexa0", i % 2 ? "Running" : "Idle"), kServerA);
            Hear(PLoc(6000, "MediaServer", "Pexa1", "Idle"), i % 2 ? kServerA : kServerB);
        }
        clock_.Advance(std::chrono::milliseconds(1500));
        Hear(PLoc(6000, "MediaServer", "Pexa0", "Idle"), kServerA);
        Hear(PLoc(6000, "MediaServer", "Pexa1", "Idle"), kServerB);
    });
    EXPECT_EQ(msex_.visibleItems().count(), MSEX::kMaxServers);
    EXPECT_FALSE(msex_.visibleItems().containsKey("Pexa" + std::to_string(MSEX::kMaxServers)));
    EXPECT_EQ(msex_.dropCounts().tableFull, static_cast<uint64_t>(extra));
    EXPECT_EQ(CountContaining(log, "MSEX: added type 2"), static_cast<int>(MSEX::kMaxServers));
    EXPECT_GE(CountContaining(log, "servers are known already"), 1);
    EXPECT_LE(CountContaining(log, "servers are known already"), 3) << "said once a second at most";
    EXPECT_EQ(CountContaining(log, "MSEX: changed type 2 - 'Pexa0'"), 2);
    EXPECT_EQ(CountContaining(log, "MSEX: 'Pexa1' moved from"), 2);

    // Names that age out make room again.
    clock_.Advance(std::chrono::seconds(6));
    msex_.checkVisibleAges();
    Hear(PLoc(6000, "MediaServer", "PexaLate", "Idle"), kServerB);
    EXPECT_EQ(msex_.visibleItems().count(), 1u);
}
