#include "app/VHelmarComm.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {
std::atomic<VHelmarComm::CitpMaker> sCitpMaker{nullptr};

// The communication objects that exist (main thread only); the list lives
// for the run, so that a client going at exit still finds it.
std::vector<VHelmarComm*>& LiveComms() {
    static auto* comms = new std::vector<VHelmarComm*>;
    return *comms;
}
} // namespace

VHelmarComm::CitpService::~CitpService() {
    for (VHelmarComm* comm : LiveComms())
        if (comm->citp() == this) comm->setCitp(nullptr);
}

void VHelmarComm::InstallCitpMaker(CitpMaker maker) {
    sCitpMaker.store(maker);
}

VHelmarComm::VHelmarComm() {
    LiveComms().push_back(this);
    Main();
}

VHelmarComm::~VHelmarComm() {
    std::erase(LiveComms(), this);
}

void VHelmarComm::InitServices() {
    if (!citp_)
        if (CitpMaker maker = sCitpMaker.load()) citp_ = maker();
}

void VHelmarComm::ServiceConnections() {
    if (gSabrelEthernetConfigChanged.load() && citp_) citp_->ethernetConfigChanged();
    if (citp_) citp_->serviceConnections();
    gSabrelEthernetConfigChanged.store(false);
}

VConnection* VHelmarComm::GetMediaServerConnection(const platform::RunLoopSocket* socket) {
    return citp_ ? citp_->getMediaServerConnection(socket) : nullptr;
}
