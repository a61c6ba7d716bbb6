#include "servers/status/PxServerStatusProgram.h"

#include "servers/remote/PexaRemote.h"

#include "app/PxOController.h"
#include "app/patchops/PxServerConnections.h"
#include "fixtures/FixtureEditServices.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "servers/PxPatchCommon.h"
#include "servers/citp/CitpClient.h"
#include "servers/status/PxOStatusSockets.h"
#include "servers/status/PxO_Control_Status.h"
#include "servers/util/PexaProcessUtils.h"

namespace {

class ProgramStatusHost final : public PxOStatusHost {
public:
    void sendTo(const pxostat::Bytes& datagram, const sockaddr_in& destination, bool local) override {
        if (CitpUdpEthernet* transport = CitpClient::instance().getCitpUdpEthernet())
            transport->SendTo(datagram.data(), datagram.size(), &destination, local);
    }
    platform::PlDictionary quarantineItems() override {
        MSEX* msex = CitpClient::instance().getMSex();
        return msex ? msex->quarantineItems() : platform::PlDictionary();
    }
    bool modalWindowOpen() override {
        return platform::RunLoop::Main().CurrentMode() == platform::kRunLoopModalPanelMode;
    }
    pid_t daemonPID() override { return daemon_.pid(); }
    void forceAllowInterface(PexaEthInterface* eth, uint32_t address) override {
        if (CitpUdpEthernet* transport = CitpClient::instance().getCitpUdpEthernet())
            transport->ForceAllowInterface(eth, address);
    }
    platform::PlString citpPortChoice() override {
        return platform::PlUserDefaults::standardUserDefaults()->stringForKey("CITP_Port");
    }
    bool isPatchedAddress(uint32_t address) override {
        PxOController* controller = PxOController::instance();
        if (!controller) return false;
        PxServerConnections& connections = controller->serverConnections();
        if (connections.fixtureWithIpAddress(address)) return true;
        // A server on this computer may be patched under any of its addresses.
        if (!PexaEths::isLocalIP(address)) return false;
        for (PxConnectedFixture* f : connections.rootFixtures())
            if (f && PexaEths::isLocalIP(f->ipAddr())) return true;
        return false;
    }

private:
    NamedProcessWatch daemon_{"PexaDaemon"};
};

class ServerStatusService final : public PxServerStatusService {
public:
    // The Remote window is made with the controller; it lets the controller
    // take the preference views' requests.
    void startServerStatus() override { PexaRemote::makeInstance(); }
    // Once per application update, through the Remote window.
    int reportChangesAndClear() override {
        if (PexaRemote* remote = PexaRemote::instance()) return remote->update();
        PxO_Control_Status* status = PxO_Control_Status::current();
        return status ? status->reportChangesAndClear() : 0;
    }
    platform::PlObject pexaObjectForAddress(uint32_t address, bool local) override {
        PxO_Control_Status* status = PxO_Control_Status::current();
        PexaObject* pexa = status ? status->pexaObjectForAddress(address, local) : nullptr;
        return platform::PlObject(platform::PlRef<PexaObject>(pexa));
    }
    bool hasKnownServers() override {
        const PxO_Control_Status* status = PxO_Control_Status::current();
        return status && status->pexas().count() > 0;
    }
};

class FixtureServerStatus final : public FixtureServerStatusInterface {
public:
    platform::PlString profileNameForProfile(int profile) override {
        return PxPatchCommon::profileNameForProfile(profile);
    }
    int numberOfOutputsForProfile_V3(int profile) override { return PexaObject::numberOfOutputsForProfile_V3(profile); }
    platform::PlString troubleShootStr(PexaObjectModel* model, const platform::PlString& lastKnown, uint32_t ipAddr,
                                       const platform::PlString& ipAddrStr, int universe, int protocol) override {
        return PexaObject::troubleShootStrForPexa(dynamic_cast<PexaObject*>(model), lastKnown, ipAddr, ipAddrStr,
                                                  universe, protocol);
    }
};

} // namespace

PxOStatusHost& PxOStatusHost::Program() {
    static ProgramStatusHost host;
    return host;
}

PxServerStatusService* InstallServerStatus() {
    static ServerStatusService service;
    static FixtureServerStatus fixtures;
    FixtureEditServices services = InstalledFixtureEditServices();
    services.serverStatus = &fixtures;
    InstallFixtureEditServices(services);
    return &service;
}

void EndServerStatus() {
    PexaRemote::destroyInstance();
    PxO_Control_Status::endInstance();
    EndServerExchanges();
    CitpClient::endInstance();
}
