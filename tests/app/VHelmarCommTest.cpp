// The application's communication object: its one-second service hands a
// network change to the CITP client once, before the periodic service, and
// messages routed to it for other consoles go nowhere.

#include "app/VHelmarComm.h"

#include "foundation/VMsg.h"
#include "runtime/SbPGlue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingCitp final : public VHelmarComm::CitpService {
public:
    void ethernetConfigChanged() override { calls.push_back("config"); }
    void serviceConnections() override { calls.push_back("service"); }
    VConnection* getMediaServerConnection(const platform::RunLoopSocket*) override { return nullptr; }
    std::vector<std::string> calls;
};

TEST(VHelmarComm, ANetworkChangeReachesTheClientOnceBeforeItsPeriodicService) {
    SbPGlue::CreateQueueRecord();
    VHelmarComm comm;
    EXPECT_STREQ(comm.DebugName(), "PexaHelmar");
    RecordingCitp citp;
    comm.setCitp(&citp);
    gSabrelEthernetConfigChanged = true;
    comm.ServiceConnections();
    comm.ServiceConnections();
    EXPECT_EQ(citp.calls, (std::vector<std::string>{"config", "service", "service"}));
    EXPECT_FALSE(gSabrelEthernetConfigChanged.load());
    EXPECT_EQ(comm.GetQueueFromMsgHeader(TRef<VMsg*>()), nullptr) << "no other consoles to route to";
    EXPECT_EQ(comm.GetOtherConsoleConnection(nullptr), nullptr);
}

} // namespace
