/*
 * Ties the UDP endpoint, the MSEX reader and the client to one another, and unties them again on
 * destruction. Datagrams go from the endpoint straight to the reader, which is given the client as
 * its host and a callback that looks up the current receiver of live frames. A port choice runs
 * the other way, from changePortName to the reader and on to the stored preferences. The maker set
 * by installInApplication builds the client only when it is called, and installs it as the link at
 * the same moment.
 */
#include "servers/citp/CitpClient.h"

#include "foundation/VLog.h"
#include "foundation/VSystemLog.h"
#include "platform/net/NetSystem.h"

#include <arpa/inet.h>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlString;

namespace {
CitpClient* sInstance = nullptr;
} // namespace

// ---- V_Media -------------------------------------------------------------------

V_Media::V_Media(CitpHost& host)
    : host_(host), activeServers_(PlArray::mutableArray()), mediaIndex_(PlDictionary::mutableDictionary()),
      mediaThumbs_(PlDictionary::mutableDictionary()), images_(PlArray::mutableArray()) {
    addActiveServer(nullptr);
}

V_Media::~V_Media() = default;

void V_Media::changePortName(const PlString& name) {
    // Nil and empty text are told apart, so going from one to the other still counts as a change.
    // An unchanged choice returns here and saves nothing.
    if (name.isNil() == portName_.isNil() && name.str() == portName_.str()) return;
    portName_ = name;
    // The base constructor leaves MSex_ empty and CitpClient fills it, so a plain V_Media has no
    // reader to tell.
    if (MSex_) MSex_->setMSexPortName(name);
    host_.setCitpPortChoice(name);
    host_.savePreferencesAndState();
}

void V_Media::timerProc() {
    // Each connected media server would get its step here; none ever connects.
}

void V_Media::addActiveServer(const PlDictionary& entry) {
    if (!entry.isNil()) activeServers_.addObject(PlDictionary::mutableDictionaryWith({{"ploc", entry}}));
    // The records are numbered in list order.
    for (size_t i = 0; i < activeServers_.count(); ++i)
        PlDictionary::cast(activeServers_.objectAtIndex(i))
            .setObject(platform::PlNumber::numberWithInteger(static_cast<int64_t>(i)), "index");
}

// ---- CitpClient ----------------------------------------------------------------

CitpClient& CitpClient::instance() {
    if (!sInstance) sInstance = new CitpClient(CitpHost::Program());
    return *sInstance;
}

bool CitpClient::exists() {
    return sInstance != nullptr;
}

void CitpClient::endInstance() {
    // Deleting a null pointer does nothing, so this may be called when no client was ever made.
    delete sInstance; // its destructor clears sInstance
}

std::string CitpClient::presenceName(const std::string& computerName, const std::string& debugName) {
    // With debug name "Desk", computer "studio" gives "Desk on studio", "Desk-2" already begins
    // with it and stays as it is, and "pc" is shorter than four characters and stays "pc".
    if (computerName.size() >= debugName.size() && !debugName.empty() && !computerName.starts_with(debugName))
        return debugName + " on " + computerName;
    return computerName;
}

CitpClient::CitpClient(CitpHost& host) : V_Media(host) {
    mCitpUdpEthernet = std::make_unique<CitpUdpEthernet>(host);
    MSex_ = std::make_unique<MSEX>(true);
    MSex_->setHost(this);
    // The receiver is read at each call, so a CitpMediaClient that comes or goes later needs no
    // new registration here.
    MSex_->setLiveStatusReceiver([this] { return liveStatusClient_; });
    mCitpUdpEthernet->setPresenceReader(MSex_.get());
    MSex_->setPLocType("LightingConsole", PlString(presenceName(host.computerName(), host.commDebugName())));
    MSex_->setPLocState("Idle");
}

CitpClient::~CitpClient() {
    // The communication layer hands media-server traffic to the installed
    // link; the communication object lets go of its service on its own.
    if (SbCitpClientLink::Installed() == this) SbCitpClientLink::Install(nullptr);
    // The endpoint holds a plain pointer to the reader, so it is cleared before either goes. MSex_
    // belongs to the base class and is destroyed only after this body has finished.
    if (mCitpUdpEthernet) mCitpUdpEthernet->setPresenceReader(nullptr);
    mCitpUdpEthernet.reset();
    if (sInstance == this) sInstance = nullptr;
}

void CitpClient::serviceConnections() {
    MSex_->checkVisibleAges();
    timerProc();
}

void CitpClient::ethernetConfigChanged() {
    mCitpUdpEthernet->EthernetConfigChanged();
}

VConnection* CitpClient::getMediaServerConnection(const platform::RunLoopSocket*) {
    return nullptr;
}

void CitpClient::registerMediaServerListener(const sockaddr_in& peer, int) {
    VLog::LogFmt(4, "ERROR: can't find media server listener to register %s",
                 platform::IPv4ToText(ntohl(peer.sin_addr.s_addr)).c_str());
}

void CitpClient::RemoveMediaServer(const sockaddr_in& peer) {
    if (peer.sin_addr.s_addr == 0) VSystemLog("RemoveMediaServer machine id # 0");
}

void CitpClient::routeTCPMessage(const uint8_t*, size_t, bool, uint32_t) {}

void CitpClient::installInApplication() {
    VHelmarComm::InstallCitpMaker([]() -> VHelmarComm::CitpService* {
        CitpClient& client = CitpClient::instance();
        SbCitpClientLink::Install(&client);
        return &client;
    });
}

// ---- CitpMediaClient -------------------------------------------------------------

CitpMediaClient::CitpMediaClient(V_Media& client) : client_(client) {
    client_.setLiveStatusClient(this);
}

CitpMediaClient::CitpMediaClient() : CitpMediaClient(CitpClient::instance()) {}

CitpMediaClient::~CitpMediaClient() {
    // A receiver that has already been replaced leaves its successor alone.
    if (client_.liveStatusClient() == this) client_.setLiveStatusClient(nullptr);
}
