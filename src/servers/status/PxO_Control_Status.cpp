#include "servers/status/PxO_Control_Status.h"

#include "foundation/LogDropCounter.h"
#include "foundation/OvLog.h"
#include "foundation/VLog.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/net/NetSystem.h"
#include "platform/runloop/Clock.h"
#include "servers/net/PexaNetworkInterface.h"
#include "servers/util/PexaImageUtils.h"

#include <algorithm>

#include <arpa/inet.h>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

PxO_Control_Status* sProgram = nullptr;
PxO_Control_Status* sCurrent = nullptr;
bool sVerbose = false;

constexpr uint32_t kLoopback = 0x7F000001;

double Now() {
    return platform::CurrentAbsoluteTime();
}

PexaObject* ModelOf(const PlObject& o) {
    return o.as<PexaObject>().get();
}

std::string Dotted(uint32_t a) {
    return platform::IPv4ToText(a);
}

LogDropCounter& Drops() {
    static LogDropCounter* drops = new LogDropCounter("status protocol"); // lives for the run
    return *drops;
}

} // namespace

PxO_Control_Status& PxO_Control_Status::instance() {
    if (!sProgram) {
        sProgram = new PxO_Control_Status(PxOStatusHost::Program(), true);
        PexaEthsServerStatusLink::Install(sProgram);
    }
    return *sProgram;
}

PxO_Control_Status* PxO_Control_Status::current() {
    return sProgram ? sProgram : sCurrent;
}

void PxO_Control_Status::endInstance() {
    delete sProgram; // its destructor clears sProgram
}

void PxO_Control_Status::setVerboseMode(bool verbose) {
    sVerbose = verbose;
}

PxO_Control_Status::PxO_Control_Status(PxOStatusHost& host, bool startTimer)
    : host_(host), pexas_(PlDictionary::mutableDictionary()), addresses_(PlDictionary::mutableDictionary()),
      current_list_(PlArray::mutableArray()), visibleManagers_(PlDictionary::mutableDictionary()) {
    sCurrent = this;
    PexaDecompressJPEG::instance();
    PexaNetworkInterface& facade = PexaNetworkInterface::networkInterface();
    facade.setVerbose(false);
    scanForInterfaces();
    if (startTimer) startupTimerIfNeeded();
}

PxO_Control_Status::~PxO_Control_Status() {
    if (updateTimer_) updateTimer_->Invalidate();
    if (remoteObserved_) platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    if (PexaEthsServerStatusLink::Installed() == this) PexaEthsServerStatusLink::Install(nullptr);
    // A model may outlive the controller (a view or a background fetch holds
    // it): it asks no controller for preferences any more.
    for (const auto& [name, value] : pexas_.entries())
        if (PexaObject* p = ModelOf(value)) p->controller_ = nullptr;
    if (sCurrent == this) sCurrent = nullptr;
    if (sProgram == this) sProgram = nullptr;
}

PexaNetworkInterface& PxO_Control_Status::networkInterface() const {
    return PexaNetworkInterface::networkInterface();
}

std::string PxO_Control_Status::Key(uint32_t address) {
    char key[16];
    std::snprintf(key, sizeof key, "%08x", address);
    return key;
}

// ---- Registry ----------------------------------------------------------------------

PexaObject* PxO_Control_Status::pexaObjectForName(const PlString& name) const {
    return ModelOf(pexas_.objectForKey(name));
}

PexaObject* PxO_Control_Status::pexaObjectForAddress(uint32_t address) const {
    if (address == kLoopback) return pexaObjectForName(localPexa_);
    return ModelOf(addresses_.objectForKey(Key(address)));
}

PexaObject* PxO_Control_Status::pexaObjectForAddress(uint32_t address, bool local) const {
    if (!local) return ModelOf(addresses_.objectForKey(Key(address)));
    PexaObject* found = nullptr;
    for (const auto& [name, value] : pexas_.entries())
        if (PexaObject* p = ModelOf(value); p && p->isLocalIP()) found = p;
    return found;
}

PexaObject* PxO_Control_Status::addPexaForName(const PlString& name) {
    PexaObject* p = pexaObjectForName(name);
    if (!p) {
        auto made = platform::PlMake<PexaObject>(this);
        made->setName(name);
        pexas_.setObject(PlObject(made), name);
        p = made.get();
        updateAddresses();
        if (updateTimer_) paceTimer();
    }
    p->setActive(true);
    changes_ |= kPexaChangedStatus;
    return p;
}

void PxO_Control_Status::updateAddresses() {
    registryGeneration_.fetch_add(1, std::memory_order_relaxed);
    addresses_.removeAllObjects();
    for (const auto& [name, value] : pexas_.entries()) {
        PexaObject* p = ModelOf(value);
        if (!p || p->address() == 0) continue;
        addresses_.setObject(value, Key(p->address()));
        p->setIsLocalIP(networkInterface().isLocalAddress(p->address()));
    }
    changes_ |= kPexaChangedAddress;
}

void PxO_Control_Status::ResetServerAddresses() {
    for (const auto& [name, value] : pexas_.entries())
        if (PexaObject* p = ModelOf(value)) p->setAddress(p->address());
    updateAddresses();
}

// ---- Sending -----------------------------------------------------------------------

void PxO_Control_Status::send(const pxostat::Bytes& datagram, uint32_t address, uint16_t port, bool local) {
    if (datagram.empty() || address == 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    host_.sendTo(datagram, to, local || PexaEths::isLocalIP(address));
}

void PxO_Control_Status::sendMsg(const pxostat::Bytes& message, PexaObject* pexa) {
    PxO_Control_Status* controller = current();
    if (!controller || !pexa || pexa->address() == 0) return;
    controller->send(message, PexaNetworkInterface::networkInterface().convertLocalAddress(pexa->address()),
                     pxostat::kControlPort, false);
}

void PxO_Control_Status::getPrefValue(const PlString& name, PexaObject* pexa) {
    if (!pexa || pexa->address() == 0 || name.isNil()) return;
    send(pxostat::GetPref(name.str()), networkInterface().convertLocalAddress(pexa->address()), pxostat::kControlPort,
         false);
}

void PxO_Control_Status::setPref(const PlString& name, const PlString& value, PexaObject* pexa, uint16_t flags) {
    if (!pexa) return;
    PlString key = name;
    const PlDictionary prefs = pexa->prefsDict();
    if (!prefs.isNil() && !prefs.containsKey(name)) {
        for (const auto& [k, entry] : prefs.entries()) {
            const PlString alias = PlDictionary::cast(entry).stringForKey("_alias");
            if (!alias.isNil() && alias.str() == name.str()) {
                key = k;
                break;
            }
        }
    }
    if (key.str() == "mixes") pexa->rereadMixesIfWanted();
    if (pexa->address() == 0) return;
    pexa->anticipatePrefUpdates();
    send(pxostat::SetPref(key.str(), value.str(), flags), networkInterface().convertLocalAddress(pexa->address()),
         pxostat::kControlPort, false);
}

bool PxO_Control_Status::setPrefValue(const PlString& value, const PlString& key, const PlDictionary& item) {
    (void)key;
    if (item.isNil()) return false;
    PlObject parsed;
    const std::string type = item.stringForKey("_type").str();
    if (type == "s_array" || type == "dict") {
        std::string error;
        const PlObject plist = platform::PlPropertyList::propertyListWithBytes(
            value.str().data(), value.str().size(), platform::PlMutability::MutableContainersAndLeaves, nullptr, &error);
        if (plist.isDictionary() || plist.isArray())
            parsed = plist.deepMutableCopy();
        else if (!plist.isNil())
            parsed = plist.mutableCopy();
    }
    if (parsed.isNil()) parsed = value;
    const PlObject old = item.objectForKey("_value");
    const bool same = !old.isNil() && old.isEqual(parsed);
    item.setObject(parsed, "_value");
    return same;
}

void PxO_Control_Status::requestLayerDetail(int layer, PexaObject* pexa) {
    if (!pexa || layer < 0 || layer >= pexa->layerCount() || pexa->address() == 0 || !pexa->active() ||
        !pexa->isRunning())
        return;
    const uint32_t to = pexa->isLocalIP() ? kLoopback : networkInterface().convertLocalAddress(pexa->address());
    send(pxostat::LayerDetailRequest(layer), to, pxostat::kStatusPort, pexa->isLocalIP());
}

void PxO_Control_Status::sendPexaRemoteCommand(uint32_t word, const PlString& name) {
    PexaObject* p = pexaObjectForName(name);
    if (word == 0 || !p || p->address() == 0) return;
    send(pxostat::RemoteCommand(word), p->address(), pxostat::kControlPort, false);
}

void PxO_Control_Status::sendPexaRemoteCommand(uint32_t word, const PlString& name, const uint8_t* data,
                                               size_t length) {
    PexaObject* p = pexaObjectForName(name);
    if (word == 0 || !p || p->address() == 0) return;
    send(pxostat::RemoteCommand(word, data, length), networkInterface().convertLocalAddress(p->address()),
         pxostat::kControlPort, false);
}

void PxO_Control_Status::forceSendPexaRemoteCommand(uint32_t word, uint32_t address) {
    if (word == 0 || address == 0) return;
    const ThreadSafeRoutableResult verdict = ThreadSafeRoutable(address);
    PexaEthInterface* eth = nullptr;
    for (const PexaEthRef& r : PexaEths::getEths())
        if (verdict.interfaceAddr != 0 && r->entry()->mIPAddr == verdict.interfaceAddr) eth = r.get();
    const bool own = (verdict.flags & kRoutableOwnAddress) != 0;
    if ((verdict.flags & kRoutableReachable) && !own && eth) host_.forceAllowInterface(eth, address);
    if (!(verdict.flags & kRoutableReachable)) {
        platform::PlAlertRequest alert;
        alert.style = platform::PlAlertStyle::Critical;
        alert.buttons = {"OK"};
        if (eth) {
            alert.title = "Pexa wrong subnet";
            alert.text = "Pexa reachable on " + eth->uiName() +
                         ", but subnet configuration is wrong.  Check toolTip for more troubleshooting.";
        } else {
            alert.title = "Pexa not reachable";
            alert.text = "Pexa does not appear to be reachable.  Check toolTip for more troubleshooting.";
        }
        platform::PlAlertService::shared().runModal(alert);
    }
    send(pxostat::RemoteCommand(word), address, pxostat::kControlPort, own);
}

void PxO_Control_Status::sendPexaDaemonCommand(uint32_t code, const PlString& name) {
    PexaObject* p = pexaObjectForName(name);
    if (code == 0 || !p || p->address() == 0) return;
    send(pxostat::DaemonCommand(code), networkInterface().convertLocalAddress(p->address()), pxostat::kStatusPort,
         false);
}

void PxO_Control_Status::sendPexaDaemonCommand(uint32_t code, const pxostat::Bytes& data, const PlString& name) {
    PexaObject* p = pexaObjectForName(name);
    if (code == 0 || !p || p->address() == 0) return;
    send(pxostat::DaemonCommand(code, data.data(), data.size()), networkInterface().convertLocalAddress(p->address()),
         pxostat::kStatusPort, false);
}

void PxO_Control_Status::refreshAllPexaStatus() {
    changes_ |= kPexaChangedInterfaces;
    for (const auto& [name, value] : pexas_.entries()) {
        PexaObject* p = ModelOf(value);
        if (!p) continue;
        p->setGeneralStatusArrived(0);
        p->setNeedsPrefUpdate(true);
        p->setEthIfName(nullptr);
        p->addChanges(kPexaChangedInterfaces);
    }
}

void PxO_Control_Status::scanForInterfaces() {
    networkInterface().scanForInterfaces();
    changes_ |= kPexaChangedInterfaces;
    for (const auto& [name, value] : pexas_.entries())
        if (PexaObject* p = ModelOf(value)) p->setIsReachable(networkInterface().isReachable(p->address()));
}

void PxO_Control_Status::sendChangeNotificationsAndClear() {
    if (changes_ & (kPexaChangedAddress | kPexaChangedStatus | kPexaChangedInterfaces | kPexaChangedNames))
        platform::PlNotificationCenter::defaultCenter().postNotificationName("kPexaPatchChangedNotification");
    for (const auto& [name, value] : pexas_.entries())
        if (PexaObject* p = ModelOf(value)) p->clearAllChanges();
    changes_ = 0;
}

int PxO_Control_Status::reportChangesAndClear() {
    const int bits = changes_;
    sendChangeNotificationsAndClear();
    return bits;
}

void PxO_Control_Status::setupRemoteNotificationHandler() {
    if (remoteObserved_) return;
    remoteObserved_ = true;
    platform::PlNotificationCenter::defaultCenter().addObserver(
        this, "PexaRemoteNotification", PlObject(),
        [this](const platform::PlNotification& n) { handleRemoteNotification(n); });
}

void PxO_Control_Status::handleRemoteNotification(const platform::PlNotification& n) {
    const PlDictionary info = n.userInfo();
    const PlString name = info.stringForKey("fixtureName");
    PexaObject* p = pexaObjectForName(name);
    switch (info.intForKey("type")) {
    case 1:
        if (p) getPrefValue(info.stringForKey("prefName"), p);
        return;
    case 2:
        if (!p) return;
        setPref(info.stringForKey("prefName"), info.stringForKey("prefValue"), p);
        if (info.stringForKey("prefName").str() == "alias") {
            p->setGeneralStatusArrived(0);
            p->setPrefsDict(PlDictionary::mutableDictionary());
            p->setNeedsPrefUpdate(true);
        }
        return;
    case 6: {
        const uint32_t word = 21u + (static_cast<uint32_t>(info.intForKey("index")) << 8) +
                              (static_cast<uint32_t>(info.intForKey("group")) << 16);
        sendPexaRemoteCommand(word, name);
        return;
    }
    default:
        OvPrintf("ERROR: unhandled PexaRemoteNotification %s\n", info.description().UTF8String());
    }
}

// ---- Timer -----------------------------------------------------------------------------

void PxO_Control_Status::startupTimerIfNeeded() {
    if (updateTimer_) return;
    paceTimer();
    loopcount_ = 7;
    checkForDaemon();
    changes_ |= kPexaChangedInterfaces;
}

void PxO_Control_Status::paceTimer() {
    const double wanted = pexas_.count() == 0 ? kIdleTimerInterval : kTimerInterval;
    if (updateTimer_ && wanted == timerInterval_) return;
    if (updateTimer_) updateTimer_->Invalidate();
    timerInterval_ = wanted;
    // The first pass at the new pace is no stall of ours.
    previousPass_ = 0;
    const auto interval = std::chrono::nanoseconds(static_cast<int64_t>(wanted * 1e9));
    updateTimer_ = platform::RunLoop::Main().AddTimerAfter(
        interval, interval, [this](platform::RunLoopTimer&) { timerProc(); },
        platform::kRunLoopDefaultMode | platform::kRunLoopEventTrackingMode);
    // Nothing here needs its pass on the dot: it waits for the display tick
    // (due at most a 60th of a second later while the window plays) rather
    // than wake the main thread once more of its own.
    updateTimer_->SetTolerance(interval * 3 / 5);
}

void PxO_Control_Status::stopTimerAndCloseSockets() {
    if (updateTimer_) updateTimer_->Invalidate();
    updateTimer_.reset();
    timerInterval_ = 0;
}

void PxO_Control_Status::timerProc() {
    ++loopcount_;
    if (host_.modalWindowOpen()) return;
    // At the idle pace every pass is a second's worth of passes.
    if (loopcount_ >= 30 || (updateTimer_ && timerInterval_ == kIdleTimerInterval)) {
        loopcount_ = 0;
        checkForDaemon();
    }
    runStatus();
}

bool PxO_Control_Status::checkForDaemon() {
    const pid_t pid = host_.daemonPID();
    if (daemonChecked_ && pid == PexaDaemonPID_) return false;
    daemonChecked_ = true;
    PexaDaemonPID_ = pid;
    daemonRunning_ = pid > 0;
    // Only a server on this computer needs its daemon: its absence is no
    // fault, and is said as such.
    if (daemonRunning_)
        OvPrintf("the media-server daemon (PexaDaemon) of this computer runs (process %d)\n", static_cast<int>(pid));
    else
        OvPrintf("no media-server daemon (PexaDaemon) on this computer: needed only by a server running here\n");
    return true;
}

void PxO_Control_Status::startNetworkVerification() {
    if (pendingVerification_ == 0) pendingVerification_ = Now() + 5.0;
}

int PxO_Control_Status::runStatus() {
    const double now = Now();
    // A pass late by more than a second (two at the idle pace) means the
    // program stood still: the servers get a grace period before any is lost.
    const double stall = updateTimer_ ? std::max(1.0, 2 * timerInterval_) : 1.0;
    if (previousPass_ != 0 && now - previousPass_ > stall) graceEnd_ = now + 1.2;
    if (loopcount_ == 0 && pendingVerification_ != 0 && pendingVerification_ > now) {
        pendingVerification_ = 0;
        changes_ |= kPexaChangedStatus;
    }
    const PlDictionary quarantine = host_.quarantineItems();
    if (quarantine.count() != previousQuarantineCount_) changes_ |= kPexaChangedStatus;
    previousQuarantineCount_ = quarantine.count();

    for (const auto& [name, value] : pexas_.entries()) {
        PexaObject* p = ModelOf(value);
        if (!p) continue;
        changes_ |= p->updateQuarantineState(quarantine.containsKey(name));
        if (p->lastPLocValid() && p->lastPLoc() < now - plocTimeout_ && now > graceEnd_) {
            current_list_.removeObject(name);
            changes_ |= kPexaChangedStatus;
            p->setLastPLocValid(false);
            p->setIsRunning(false);
            const uint32_t was = p->address();
            p->setAddress(0);
            p->setProgress(0, 0);
            p->setGeneralStatusArrived(0);
            p->setNeedsPrefUpdate(true);
            p->setEthIfName(nullptr);
            VLog::LogFmt(4, "Pexa '%s' lost: no presence from %s for %.1f s", name.UTF8String(), Dotted(was).c_str(),
                         plocTimeout_);
            if (plocReport_)
                OvPrintf("### Lost contact with %u.%u.%u.%u: '%s'\n", was >> 24, (was >> 16) & 255, (was >> 8) & 255,
                         was & 255, name.UTF8String());
            continue;
        }
        if (p->address() == 0 || !p->active() || !p->isRunning()) continue;
        const uint32_t converted = networkInterface().convertLocalAddress(p->address());
        if (p->prefsDict().count() < 2 || p->needsPrefUpdate()) {
            send(pxostat::PrefsListRequest(), converted, pxostat::kControlPort, false);
            continue;
        }
        const PxReqV4 request = p->request();
        if (request.type == 0) continue;
        p->updatePolledPrefsWithGracePeriod(graceEnd_);
        send(pxostat::StatusRequest(request), p->isLocalIP() ? kLoopback : converted, pxostat::kStatusPort,
             p->isLocalIP());
    }
    if (graceEnd_ != 0 && now > graceEnd_) graceEnd_ = 0;
    previousPass_ = now;
    return changes_;
}

// ---- Receiving -------------------------------------------------------------------------

void PxO_Control_Status::handleMessage(const uint8_t* packet, bool local, uint32_t clientAddr, const char* ifname,
                                       size_t pktlen) {
    if (!packet) return;
    switch (pxostat::Classify(packet, pktlen)) {
    case pxostat::Kind::kStatusProtocol:
        break;
    case pxostat::Kind::kPresence:
        if (const auto presence = pxostat::ReadServerPresence(packet, pktlen)) handlePresence(*presence, clientAddr, ifname);
        return;
    case pxostat::Kind::kDaemonStatus:
        if (const auto status = pxostat::ReadDaemonStatus(packet, pktlen))
            handleDaemonStatus(*status, clientAddr);
        else
            ++drops_.badMessage;
        return;
    case pxostat::Kind::kIgnored:
        return;
    case pxostat::Kind::kOther:
        // Anyone may send to the discovery group and the status port: a
        // stream of stray datagrams says so at most once a second per sender.
        ++drops_.unrecognised;
        if (Drops().drop(Dotted(clientAddr), "unrecognised datagram"))
            OvPrintf("incomingMessage of %d bytes\n", static_cast<int>(pktlen));
        return;
    }

    const uint8_t op = packet[11];
    switch (op) {
    case pxostat::kStatusRequest:
    case pxostat::kIgnored12:
    case pxostat::kIgnored254:
        return;
    case pxostat::kStatusReply:
        handleStatusReply(packet, pktlen, local, clientAddr);
        return;
    case pxostat::kPrefsList: {
        PexaObject* p = pexaObjectForAddress(clientAddr, local);
        if (!p) {
            ++drops_.unknownServer;
            return;
        }
        const std::optional<std::string> text = pxostat::ReadPrefsList(packet, pktlen);
        if (!text || text->empty()) {
            ++drops_.badMessage;
            return;
        }
        std::string error;
        const PlObject plist = platform::PlPropertyList::propertyListWithBytes(
            text->data(), text->size(), platform::PlMutability::MutableContainersAndLeaves, nullptr, &error);
        if (!plist.isDictionary()) {
            ++drops_.badMessage;
            if (Drops().drop(Dotted(clientAddr), "refused preferences list"))
                VLog::LogFmt(8, "Pexa '%s' preferences list refused: %s", p->name().UTF8String(), error.c_str());
            return;
        }
        const bool first = p->prefsDict().count() < 2;
        p->setPrefsDict(PlDictionary::cast(plist.deepMutableCopy()));
        p->addChanges(kPexaChangedPrefs);
        p->setNeedsPrefUpdate(false);
        changes_ |= kPexaChangedPrefs;
        p->rereadMixesIfWanted();
        if (first)
            VLog::LogFmt(4, "Pexa '%s' preferences: %zu entries", p->name().UTF8String(), p->prefsDict().count());
        return;
    }
    case pxostat::kPrefValue: {
        PexaObject* p = pexaObjectForAddress(clientAddr, local);
        const std::optional<pxostat::PrefValue> pref = pxostat::ReadPrefValue(packet, pktlen);
        if (!p || !pref) {
            ++(p ? drops_.badMessage : drops_.unknownServer);
            return;
        }
        const PlString name(pref->name);
        const PlDictionary entry = p->prefsDict().dictionaryForKey(name);
        if (entry.isNil()) return;
        const bool changed = !setPrefValue(PlString(pref->value), name, entry);
        if (changed) {
            p->addChanges(kPexaChangedPrefs);
            changes_ |= kPexaChangedPrefs;
        }
        if (entry.containsKey("_prefUpdates") && entry.intForKey("_prefUpdates") == p->prefUpdates()) return;
        entry.setObject(PlNumber::numberWithInt(p->prefUpdates()), "_prefUpdates");
        if (!changed) return;
        const PlDictionary poll = p->polledPrefs().dictionaryForKey(name);
        if (poll.isNil()) return;
        if (poll.intForKey("pollType") == 2) {
            if (pref->name == "mixes") p->rereadMixesIfWanted();
            platform::PlNotificationCenter::defaultCenter().postNotificationName("kPexaPrefChangedNotification", name);
        } else {
            p->addChanges(kPexaChangedStatus);
            changes_ |= kPexaChangedStatus;
        }
        return;
    }
    case pxostat::kContentItem: {
        PexaObject* p = pexaObjectForAddress(clientAddr, local);
        const std::optional<std::string> text = pxostat::ReadContentItem(packet, pktlen);
        if (!p || !text) return;
        platform::PlNotificationCenter::defaultCenter().postNotificationName(
            "PexaContentEditorNotification", PlObject(platform::PlRef<PexaObject>(p)),
            PlDictionary::dictionaryWith({{"opcode", PlNumber::numberWithInt(23)}, {"message", PlString(*text)}}));
        return;
    }
    default:
        ++drops_.unknownOperation;
        Drops().drop(Dotted(clientAddr), "unknown operation");
    }
}

void PxO_Control_Status::handleStatusReply(const uint8_t* packet, size_t length, bool local, uint32_t clientAddr) {
    PexaObject* p = pexaObjectForAddress(clientAddr, local);
    pxostat::StatusItemReader reader(packet, length);
    pxostat::StatusItem item;
    const double now = Now();
    while (reader.Next(&item)) {
        switch (item.kind) {
        case pxostat::ItemKind::kImage: {
            PexaImage* holder = p ? p->holderForRequest(item.imageRequest) : nullptr;
            const std::optional<pxostat::ImageItem> image = pxostat::ReadImageItem(item);
            if (!holder || !image) {
                ++(p ? drops_.badItem : drops_.unknownServer);
                return;
            }
            holder->setImageData(platform::PlData::dataWithBytes(image->jpeg, image->jpegLength));
            holder->setImageSize(platform::PlMakeSize(image->width, image->height));
            holder->setOriginalSize(platform::PlMakeSize(image->sourceWidth, image->sourceHeight));
            holder->setArrived(now);
            p->addChanges(kPexaChangedImage);
            changes_ |= kPexaChangedImage;
            break;
        }
        case pxostat::ItemKind::kGeneralStatus: {
            if (item.size != 4 + pxostat::kGeneralStatusSize) {
                ++drops_.badItem;
                return;
            }
            if (!p) {
                ++drops_.unknownServer;
                return;
            }
            pxostat::GeneralStatus status;
            std::memcpy(status.bytes.data(), item.body, pxostat::kGeneralStatusSize);
            const bool first = p->generalStatusArrived() == 0;
            const int major = p->generalStatusMajorChangeIncrement();
            p->setGeneralStatus(status);
            p->setGeneralStatusArrived(now);
            if (p->changes() & kPexaChangedStatus) {
                changes_ |= kPexaChangedStatus;
                p->clearChanges(kPexaChangedStatus);
            }
            // A sender alternating what it reports would change it with every
            // reply: after the first, a change is said once a second at most.
            if (first || (major != p->generalStatusMajorChangeIncrement() &&
                          statusSaid_.Say(p->name().str(), Now())))
                logStatus(p);
            break;
        }
        case pxostat::ItemKind::kLayerDetail: {
            if (item.size != 4 + pxostat::kLayerDetailSize) {
                ++drops_.badItem;
                return;
            }
            if (!p) break;
            pxostat::LayerDetail detail;
            std::memcpy(detail.bytes.data(), item.body, pxostat::kLayerDetailSize);
            p->setLayerDetailStatus(detail, item.layer);
            break;
        }
        case pxostat::ItemKind::kUnknown:
            // One datagram holds hundreds of items: said once a second.
            if (Drops().drop(Dotted(clientAddr), "status item of an unknown type"))
                OvPrintf("Status %d bytes, type %x\n", item.size, item.type);
            break;
        }
    }
    if (reader.damaged()) ++drops_.badItem;
}

// A server's general status on the log when it first arrives and when it
// changes in a major way: what the operator checks a server against.
void PxO_Control_Status::logStatus(PexaObject* p) {
    const pxostat::GeneralStatus& s = p->getGeneralStatusPtr();
    VLog::LogFmt(4, "Pexa '%s' status: version %d.%d, %s, profile %d, %d layers, %d outputs, universe %d%s",
                 p->name().UTF8String(), s.vMajor(), s.vMinor(), p->pexaVariant().c_str(), s.profile(), s.layercount(),
                 p->DMX_MasterCount(), s.universe(), p->isBackup() ? ", backup" : "");
}

void PxO_Control_Status::handlePresence(const pxostat::ServerPresence& presence, uint32_t clientAddr,
                                        const char* ifname) {
    const double now = Now();
    const PlString name(presence.name);
    PexaObject* p = pexaObjectForName(name);
    if (p) {
        int noted = 0;
        p->setName(name);
        if (p->address() != clientAddr) {
            const uint32_t was = p->address();
            p->setAddress(clientAddr);
            p->setNeedsProductUpdate(true);
            updateAddresses();
            changedAddress(p, clientAddr);
            noted |= kPexaChangedAddress;
            // Two senders under one name would move it with every presence:
            // the move is said at most once a second.
            if (movesSaid_.Say(name.str(), now)) {
                VLog::LogFmt(4, "Pexa '%s' now at %s%s%s", name.UTF8String(), Dotted(clientAddr).c_str(),
                             was ? ", was " : "", was ? Dotted(was).c_str() : "");
            }
        }
        if (!p->isReachable()) {
            p->setIsReachable(networkInterface().isReachable(clientAddr));
            if (p->isReachable()) {
                p->setNeedsProductUpdate(true);
                updateAddresses();
                changedAddress(p, clientAddr);
                noted |= kPexaChangedAddress;
            }
        }
        if (p->isRunning() != presence.running()) {
            p->setIsRunning(presence.running());
            noted |= kPexaChangedRunning;
            changes_ |= kPexaChangedRunning;
            p->setNeedsProductUpdate(true);
        }
        if (p->tcpPort() != presence.tcpPort) {
            p->setTcpPort(presence.tcpPort);
            noted |= kPexaChangedAddress;
            changes_ |= kPexaChangedAddress;
            p->setNeedsProductUpdate(true);
        }
        p->addChanges(noted);
        if (plocReport_)
            OvPrintf("### PLoc from %u.%u.%u.%u (%0.1fs) '%s'\n", clientAddr >> 24, (clientAddr >> 16) & 255,
                     (clientAddr >> 8) & 255, clientAddr & 255, now - p->lastPLoc(), name.UTF8String());
    } else {
        // Anyone may announce under any name, and a server once known stays
        // known: past so many, a new name is dropped.
        if (pexas_.count() >= kMaxServers) {
            ++drops_.tooManyServers;
            if (Drops().drop(Dotted(clientAddr), "presence beyond the servers kept"))
                VLog::LogFmt(4, "Pexa '%s' at %s not kept: %zu servers are known already", name.UTF8String(),
                             Dotted(clientAddr).c_str(), static_cast<std::size_t>(pexas_.count()));
            return;
        }
        auto made = platform::PlMake<PexaObject>(this);
        p = made.get();
        p->setName(name);
        p->setIsRunning(presence.running());
        p->setAddress(clientAddr);
        p->setIsReachable(networkInterface().isReachable(clientAddr));
        p->setTcpPort(presence.tcpPort);
        p->setNeedsProductUpdate(true);
        changedAddress(p, clientAddr);
        pexas_.setObject(PlObject(made), name);
        updateAddresses();
        if (updateTimer_) paceTimer();
        changes_ |= kPexaChangedStatus;
        VLog::LogFmt(4, "Pexa '%s' found at %s (%s)", name.UTF8String(), Dotted(clientAddr).c_str(),
                     presence.running() ? "Running" : "Idle");
        if (plocReport_)
            OvPrintf("### Added new %u.%u.%u.%u: '%s'\n", clientAddr >> 24, (clientAddr >> 16) & 255,
                     (clientAddr >> 8) & 255, clientAddr & 255, name.UTF8String());
    }
    if (!p->active() && host_.isPatchedAddress(clientAddr)) p->setActive(true);
    p->setLastPLoc(now);
    p->setLastPLocValid(true);
    if (!current_list_.containsObject(name)) {
        current_list_.addObject(name);
        changes_ |= kPexaChangedStatus;
    }
    p->doProductUpdate();
    if (ifname != nullptr && ifname[0] != 0) changes_ |= p->updateEthIfNames(PlString(ifname));
}

void PxO_Control_Status::changedAddress(PexaObject* p, uint32_t address) {
    if (PexaEths::isLocalIP(address)) {
        localPexa_ = p->name();
        registryGeneration_.fetch_add(1, std::memory_order_relaxed);
        VLog::LogFmt(4, "Local Pexa is '%s'", p->name().UTF8String());
    }
    changes_ |= kPexaChangedAddress;
    platform::PlNotificationCenter::defaultCenter().postNotificationName(
        "PexaStatusChangeNotification", PlObject(platform::PlRef<PexaObject>(p)),
        PlDictionary::dictionaryWith({{"Type", PlString("PexaAddressChanged")}}));
}

void PxO_Control_Status::handleDaemonStatus(const pxostat::DaemonStatus& d, uint32_t clientAddr) {
    PexaObject* p = pexaObjectForAddress(clientAddr);
    if (!p) {
        ++drops_.unknownServer;
        return;
    }
    p->setBftpTcpPort(d.fileTransferPort);
    p->setDaemonVersion(static_cast<int>(d.daemonVersion));
    p->setPexaVersion(static_cast<int>(d.appVersion));
    if (d.hasProgress) {
        p->setProgress(d.progressSecs, d.progressMax);
        p->setOtherSideSubnetMask(d.subnetMask);
    } else {
        p->setProgress(0, 0);
        p->setOtherSideSubnetMask(0);
    }
    if (p->collectionID() != d.collectionID) {
        p->setCollectionID(d.collectionID);
        p->addChanges(kPexaChangedNames);
        changes_ |= kPexaChangedNames;
    }
    p->setContentTimeStamp(d.timeStamp);
}

std::string PxO_Control_Status::combinedStrings(const std::vector<std::string>& strings) {
    std::string out;
    for (size_t i = 0; i < strings.size(); ++i) {
        if (i) out += '\v';
        out += strings[i];
    }
    return out;
}

std::vector<std::string> PxO_Control_Status::separatedStrings(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find('\v', from)) != std::string::npos; from = at + 1) out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}
