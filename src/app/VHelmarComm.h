#pragma once

// The application's communication object: the runtime's one VCommThread. Its
// only network service here is the CITP client of the media servers, which
// comes with the servers subsystem and installs itself as the CitpService;
// until then the one-second service does nothing but clear the flag.

#include "runtime/VCommThread.h"

class VHelmarComm final : public VCommThread {
public:
    // What the communication object asks of the CITP client.
    class CitpService {
    public:
        // A client that goes (the program's shutdown) is no longer served:
        // every communication object that talks to it lets go of it.
        virtual ~CitpService();
        // The UDP endpoint takes the changed network configuration.
        virtual void ethernetConfigChanged() = 0;
        // Expire silent peers, run the per-server task timer.
        virtual void serviceConnections() = 0;
        virtual VConnection* getMediaServerConnection(const platform::RunLoopSocket* socket) = 0;
    };
    // Made by InitServices (the servers subsystem installs its maker).
    using CitpMaker = CitpService* (*)();
    static void InstallCitpMaker(CitpMaker maker);

    // Installs the run-loop source and the timer on the calling (main) run
    // loop; a failure of that passes to the caller.
    VHelmarComm();
    ~VHelmarComm() override;

    void InitServices() override;
    const char* DebugName() const override { return "PexaHelmar"; }
    // Messages for other consoles: there are none in this application.
    void HandleQueueMsg(TRef<VMsg*>) override {}
    void ServiceConnections() override;
    void RemoveOtherConsole(uint32_t, bool) override {}
    void HandleMessagesToOtherConsoles() override {}
    SbTaskQueue* GetQueueFromMsgHeader(TRef<VMsg*>) override { return nullptr; }
    VConnection* GetOtherConsoleConnection(const platform::RunLoopSocket*) override { return nullptr; }
    VConnection* GetMediaServerConnection(const platform::RunLoopSocket* socket) override;

    CitpService* citp() const { return citp_; }
    // The client the object talks to (tests give their own; none once the
    // client went).
    void setCitp(CitpService* citp) { citp_ = citp; }

private:
    CitpService* citp_ = nullptr;
};
