#include "app/VHelmarComm.h"

#include <atomic>

namespace {
std::atomic<VHelmarComm::CitpMaker> sCitpMaker{nullptr};
}

void VHelmarComm::InstallCitpMaker(CitpMaker maker) {
    sCitpMaker.store(maker);
}

VHelmarComm::VHelmarComm() {
    Main();
}

VHelmarComm::~VHelmarComm() = default;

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
