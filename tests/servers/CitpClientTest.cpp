// The CITP client: its presence details, the operator's choice of port, the
// receiver of live frames, the media-server operations that find no server,
// and the program's own client started by the communication object.

#include "CitpTestSupport.h"

#include "app/VHelmarComm.h"
#include "foundation/CapturedLog.h"
#include "runtime/SbPGlue.h"
#include "servers/citp/CitpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace citptest;

namespace {

class CitpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = EnterOwnNetwork();
        if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
    }
    FakeCitpHost host_;
};

} // namespace

TEST(CitpClientName, ThePresenceNameJoinsTheDebugNameOnlyWhenTheComputerNameDoesNotStartWithIt) {
    struct Case {
        const char* computer;
        const char* debug;
        const char* name;
    } cases[] = {
        {"Stage Left", "PexaHelmar", "PexaHelmar on Stage Left"},
        {"PexaHelmar Booth", "PexaHelmar", "PexaHelmar Booth"},
        {"Booth", "PexaHelmar", "Booth"}, // shorter than the debug name
        {"Stage Left", "", "Stage Left"},
    };
    for (const Case& c : cases) EXPECT_EQ(CitpClient::presenceName(c.computer, c.debug), c.name) << c.computer;
}

TEST_F(CitpClientTest, TheClientRecordsItsPresenceDetailsAndSendsNothingOfItsOwn) {
    CitpClient client(host_);
    MSEX* msex = client.getMSex();
    ASSERT_TRUE(msex);
    EXPECT_EQ(msex->PLocType().str(), "LightingConsole");
    EXPECT_EQ(msex->PLocName().str(), "PexaHelmar on Stage Left");
    EXPECT_EQ(msex->PLocState().str(), "Idle");
    EXPECT_TRUE(msex->singleThreaded());
    EXPECT_TRUE(msex->onlyListenToMediaServers());
    EXPECT_TRUE(client.getCitpUdpEthernet());
    EXPECT_EQ(host_.status.refreshes, 1) << "opening the endpoint marks every server's status stale";
    EXPECT_EQ(client.activeServers().count(), 0u);
}

TEST_F(CitpClientTest, ChangingThePortToTheSameNameStoresNothing) {
    CitpClient client(host_);
    client.changePortName("Ethernet (eth1)");
    EXPECT_EQ(host_.portChoicesStored, 1);
    EXPECT_EQ(host_.saves, 1);
    EXPECT_EQ(client.getMSex()->portName().str(), "Ethernet (eth1)");
    client.changePortName("Ethernet (eth1)");
    EXPECT_EQ(host_.portChoicesStored, 1);
    EXPECT_EQ(host_.saves, 1);
    client.changePortName("Automatically Detect");
    EXPECT_EQ(host_.portChoicesStored, 2);
    EXPECT_EQ(host_.portChoice.str(), "Automatically Detect");
}

TEST_F(CitpClientTest, AReleasedLiveFrameReceiverLeavesTheClientWithoutOne) {
    CitpClient client(host_);
    auto first = std::make_unique<CitpMediaClient>(client);
    EXPECT_EQ(client.liveStatusClient(), first.get());
    {
        CitpMediaClient second(client);
        EXPECT_EQ(client.liveStatusClient(), &second);
        first.reset(); // no longer the receiver: the newer one stays
        EXPECT_EQ(client.liveStatusClient(), &second);
    }
    EXPECT_EQ(client.liveStatusClient(), nullptr);
    // A frame with nobody to receive it goes nowhere.
    const Bytes frame = StFr(1, "JPEG", 2, 2, {0xFF, 0xD8});
    client.getMSex()->handleCITPMessage(frame.data(), frame.size(), true, 0x7F000001, "lo", 0);
}

TEST_F(CitpClientTest, MediaServerConnectionsAreNeverFound) {
    CitpClient client(host_);
    sockaddr_in peer = Peer(IPv4(10, 0, 0, 5), 6000);
    const auto log = CapturedLogLines([&] { client.registerMediaServerListener(peer, 99); });
    EXPECT_EQ(CountContaining(log, "ERROR: can't find media server listener to register 10.0.0.5"), 1);
    EXPECT_EQ(client.getMediaServerConnection(nullptr), nullptr);
    const Bytes packet = PLoc(1, "MediaServer", "PexaA", "Idle");
    client.routeTCPMessage(packet.data(), packet.size(), false, IPv4(10, 0, 0, 5));
    EXPECT_EQ(client.getMSex()->visibleItems().count(), 0u) << "TCP packets are not presence";
}

TEST_F(CitpClientTest, TheCommunicationObjectMakesTheProgramsClientAndServesItOnceASecond) {
    SbPGlue::CreateQueueRecord();
    CitpClient::installInApplication();
    VHelmarComm comm;
    comm.MainPostInit();
    ASSERT_TRUE(CitpClient::exists());
    EXPECT_EQ(comm.citp(), static_cast<VHelmarComm::CitpService*>(&CitpClient::instance()));
    EXPECT_EQ(SbCitpClientLink::Installed(), static_cast<SbCitpClientLink*>(&CitpClient::instance()));
    EXPECT_TRUE(CitpClient::instance().getCitpUdpEthernet()->hasListener());
    comm.ServiceConnections();
}
