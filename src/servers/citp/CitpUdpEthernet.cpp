/*
 * Receives and sends CITP datagrams over UDP and decides, interface by interface, which traffic is
 * accepted. A received datagram passes HandleDatagram's checks, then SetDiscoveredCITPTraffic
 * stamps the interface entry and returns a verdict that decides who gets the packet. Those time
 * stamps are the shared state: Update reads them to choose where to listen and send, and
 * AgeInterfaceTraffic sets old ones back to zero. A change to a stamp or flag that Update reads
 * therefore has to be followed by Update, as the methods here do. SendTo uses only the senders
 * that Update left open.
 */
#include "servers/citp/CitpUdpEthernet.h"

#include "app/netdmx/OvNetInterface.h"
#include "foundation/LogDropCounter.h"
#include "foundation/OvLog.h"
#include "foundation/VLog.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/net/NetSystem.h"
#include "platform/runloop/Clock.h"
#include "runtime/SbNetUtil.h"
#include "servers/citp/CitpWire.h"
#include "servers/citp/MSEX.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>

CitpUdpEthernet* CitpUdpEthernet::sCitpUdpEthernet = nullptr;

namespace {

double Now() {
    return platform::CurrentAbsoluteTime();
}

bool IsAutomatic(const platform::PlString& choice) {
    // No choice, an empty one and the menu's own wording all mean the same, so a first run without
    // a stored preference detects by itself.
    return choice.isNil() || choice.str().empty() || choice.str() == "Automatically Detect";
}

void LogSetupFailure(const char* what) {
    VLog::LogFmt(4, "%s %s", what, SbErrnoText());
    VLog::LogFmt(4, "TETHTroubleshoot Ethernet in Setup Menu->Ethernet & Front Panel");
}

// The allowed addresses with this one added: one address more, never the
// span between it and those allowed before.
PexaRange Widened(PexaRange range, uint32_t address) {
    if (!range.Add(address))
        VLog::LogFmt(2, "allowed address list full: %s not allowed", platform::IPv4ToText(address).c_str());
    // The parameter is a copy, so the caller has to store the result back in the entry for the
    // addition to count.
    return range;
}

// Returns the local port in host byte order, or 0 when there is no socket or the system can't
// tell.
uint16_t BoundPort(int fd) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
    return ntohs(local.sin_port);
}

} // namespace

// Example: a record marked both ways whose sender is missing reads ", Listener" with its address,
// then ", Sender NULL".
std::string MulticastPort::description() const {
    std::string text = PlBase::description();
    if (mMarkedForListening) text += ", Listener " + platform::IPv4ToText(mInterfaceIPAddr);
    if (mMarkedForSending) {
        if (mPortSender)
            text += ", Sender " + platform::IPv4ToText(mPortSender->GetMulticastInterface());
        else
            text += ", Sender NULL";
    }
    return text;
}

// The scan has to come before Update, which walks the interface list it fills. Status is refreshed
// after that, so that it sees the new set of listeners and senders.
CitpUdpEthernet::CitpUdpEthernet(CitpHost& host) : mHost(host) {
    sCitpUdpEthernet = this;
    PexaEths::scanForInterfaces();
    Update();
    StaleAllServers();
    mHost.ensureInterfaceList();
}

CitpUdpEthernet::~CitpUdpEthernet() {
    // A second endpoint may have taken over the pointer since, and it must not lose it when the
    // older one goes.
    if (sCitpUdpEthernet == this) sCitpUdpEthernet = nullptr;
}

// The callback captures this, so no socket may still deliver through it once the endpoint is gone.
platform::RunLoopSocket::Callback CitpUdpEthernet::Callback() {
    return [this](platform::RunLoopSocket& socket, platform::SocketCallBackType type, const sockaddr_in*,
                  const void*, std::size_t) { ReceiveCallBack(socket, type); };
}

void CitpUdpEthernet::StaleAllServers() {
    if (CitpStatusReceiver* status = mHost.statusController()) status->refreshAllPexaStatus();
}

// Repeats the constructor's scan, Update and refresh, so existing listeners and senders are
// adjusted to the new interfaces and not rebuilt from nothing.
void CitpUdpEthernet::EthernetConfigChanged() {
    PexaEths::scanForInterfaces();
    Update();
    StaleAllServers();
}

void CitpUdpEthernet::UpdateUI() {
    mHost.rebuildPortMenu();
}

LogDropCounter& CitpDrops() {
    static LogDropCounter* drops = new LogDropCounter("CITP"); // lives for the run
    return *drops;
}

// ---- Receiving --------------------------------------------------------------

void CitpUdpEthernet::ReceiveCallBack(platform::RunLoopSocket& socket, platform::SocketCallBackType type) {
    if (type != platform::kSocketReadCallBack) return;
    // Cleared for each datagram, so that the name of the previous interface can't be taken for
    // this one's.
    std::memset(sSource_ifname, 0, sizeof sSource_ifname);
    sockaddr_in sender{};
    const ssize_t n = VPortListener::RcvAndDiscover(socket, sPacket.data(), &sender, sSource_ifname,
                                                    sizeof sSource_ifname);
    if (n < 0) {
        ++mDrops.receiveErrors;
        // Copied at once, because the drop counter and the log call below may change errno before
        // it is turned into text.
        const int error = errno;
        if (CitpDrops().drop("the socket", "receive error"))
            VLog::LogFmt(8, "error %d in CitpUdpEthernet receive: %s", static_cast<int>(n), SbErrnoText(error));
        return;
    }
    HandleDatagram(sPacket.data(), static_cast<size_t>(n), sender, sSource_ifname);
}

void CitpUdpEthernet::HandleDatagram(const uint8_t* bytes, size_t length, const sockaddr_in& sender,
                                     const char* ifname) {
    // The rescan comes first because the checks below ask whether the sender is local, and an old
    // interface list could answer wrongly.
    if (gSabrelEthernetConfigChanged.load()) {
        PexaEths::scanForInterfaces();
        Update();
        StaleAllServers();
    }
    if (mHost.launchState() == 0) {
        ++mDrops.beforeLaunch;
        return;
    }
    // A tag is four bytes long, so anything shorter can't be told apart.
    if (length < 4) {
        ++mDrops.tooShort;
        return;
    }
    uint32_t senderAddr = ntohl(sender.sin_addr.s_addr);
    bool local = PexaEths::isLocalIP(senderAddr);
    if (local) {
        const uint16_t port = ntohs(sender.sin_port);
        for (const auto& record : sMulticastPorts) {
            // A sender bound to the CITP port itself is left out: another program on this computer
            // may share that port, so the number would not prove that the datagram is our own.
            if (!record->mPortSender || record->mSenderBoundPort == citp::kCitpPort) continue;
            if (record->mSenderBoundPort == port) {
                // A local datagram whose source port is that of one of our senders is our own
                // transmission coming back. Without this the program would treat itself as a
                // server.
                DumpCitp("rx self Discard", bytes, length, sender, ifname);
                ++mDrops.self;
                return;
            }
        }
    }

    const uint8_t* packet = bytes;
    size_t pktlen = length;
    bool isCitp = false;
    const char* receivedOn = ifname;
    if (citp::HasTag(bytes, length, 0, "CITP")) {
        isCitp = true;
    } else if (citp::HasTag(bytes, length, 0, "FWD ")) {
        // Only a process of this computer may relay: the datagram itself must
        // come from here, and so must the originator it names. The inner
        // address alone would let anyone on the network pass as local.
        const std::optional<citp::Forwarded> forwarded = citp::ReadForwarded(bytes, length);
        if (!forwarded || !local || !PexaEths::isLocalIP(forwarded->originator)) {
            DumpCitp("rx FWD Discard", bytes, length, sender, ifname);
            ++mDrops.forwardRejected;
            return;
        }
        isCitp = true;
        local = true;
        senderAddr = forwarded->originator;
        // A relayed packet counts as loopback traffic whatever interface brought the relay, and
        // from here on only the inner packet and its length are used.
        receivedOn = PexaEths::loopback()->entry()->bsdName;
        packet = forwarded->packet;
        pktlen = forwarded->length;
    } else if (length < 10) {
        // Datagrams without either tag need ten bytes. Those that pass go to the status receiver
        // only, since the presence reader is given nothing but CITP.
        ++mDrops.tooShort;
        return;
    }
    // For a relayed datagram this measures the inner packet, so a long wrapper around a short
    // packet is still refused.
    if (isCitp && pktlen < citp::kHeaderSize) {
        // Anyone may send to the group: a stream of short packets is said
        // once a second per sender.
        if (CitpDrops().drop(platform::IPv4ToText(senderAddr), "short header"))
            VLog::LogFmt(2, "--- Ethernet comm - Header Length %d error", static_cast<int>(pktlen));
        ++mDrops.headerLength;
        return;
    }

    // For a relayed packet the address becomes the originator's, while the port remains that of
    // the relaying process. This copy is used for the trace.
    sockaddr_in peer = sender;
    peer.sin_addr.s_addr = htonl(senderAddr);
    if (local) {
        CitpStatusReceiver* status = mHost.statusController();
        // The verdict is ignored for local traffic. The call only stamps the interface, and the
        // message is delivered below whether or not the daemon runs.
        if (status && status->daemonRunning()) SetDiscoveredCITPTraffic(receivedOn, senderAddr, true, packet, pktlen);
    } else {
        const int result = SetDiscoveredCITPTraffic(receivedOn, senderAddr, false, packet, pktlen);
        // Dropped means that neither receiver sees the packet, as when the interface is unknown or
        // a wired one is still settling.
        if (result == kCitpTrafficDropped) {
            ++mDrops.notAccepted;
            return;
        }
        if (result == kCitpTrafficQuarantined || result == kCitpTrafficNotAllowed) {
            DumpCitp("rx DHCP Discard", packet, pktlen, peer, receivedOn);
            ++mDrops.quarantined;
            // The presence reader still gets a refused packet, together with the verdict as its
            // last argument, while the status receiver is left out. Accepted packets carry 0
            // there.
            if (isCitp && mMSex) mMSex->handleCITPMessage(packet, pktlen, local, senderAddr, receivedOn, result);
            return;
        }
    }
    DumpCitp("rcv", packet, pktlen, peer, receivedOn);
    if (CitpStatusReceiver* status = mHost.statusController())
        status->handleMessage(packet, local, senderAddr, receivedOn, pktlen);
    if (isCitp && mMSex) mMSex->handleCITPMessage(packet, pktlen, local, senderAddr, receivedOn, 0);
}

int CitpUdpEthernet::SetDiscoveredCITPTraffic(const char* ifname, uint32_t sender, bool local,
                                              const uint8_t* packet, size_t length) {
    const double now = Now();
    const PexaEthRef eth = PexaEths::findEthWithBsdName(ifname, sender);
    // Without an interface that has an address there is no entry to stamp.
    if (!eth || eth->ipAddressString().empty()) return kCitpTrafficDropped;
    PexaEthInterfaceEntry* e = eth->entry();

    if (local) {
        const double before = e->mLocalTraffic;
        e->mLocalTraffic = now;
        // Only the step from zero to a time runs Update. Later datagrams merely renew the stamp,
        // which keeps a busy network from redoing the sockets for each packet.
        if (before == 0) Update();
        return kCitpTrafficAccepted;
    }

    const double seenBefore = e->mExternalTraffic_UIonly;
    // Stamped before any verdict, so it also records traffic that is refused below.
    e->mExternalTraffic_UIonly = now;
    if (seenBefore == 0) Update();
    // Once accepted, an interface skips all the checks below and each datagram renews the stamp.
    // The checks return when AgeInterfaceTraffic has set it to zero.
    if (e->mExternalTraffic != 0) {
        e->mExternalTraffic = now;
        return kCitpTrafficAccepted;
    }

    if (e->mFirstExternalTraffic == 0) e->mFirstExternalTraffic = now;
    // The gateway is looked up only while it could still change the verdict: DHCP in use, none
    // known and nothing allowed yet.
    if (e->mAllowedTraffic == 0 && e->mUsesDHCP && e->mHasGateway == 0) PexaEths::setGatewayForInterface(e);

    const bool gatewayOrDhcp = e->mHasGateway != 0 || e->mUsesPureDHCP;
    // An interface falls into one of three cases: wireless, wired with a gateway or pure DHCP, or
    // plain wired. Wireless wins over the others.
    const bool plainWired = !e->mIsAirport && !gatewayOrDhcp;
    if (e->mIsAirport) {
        if (!e->mWarnedUserGateway && mHost.mainLoopInDefaultMode()) {
            // Set before the alert runs, because a modal alert runs its own loop and datagrams
            // arriving meanwhile would otherwise open another. Outside the default mode the
            // question is put off and this datagram is quarantined.
            e->mWarnedUserGateway = true;
            const platform::PlString choice = mHost.citpPortChoice();
            // Choosing the wireless port by its name counts as allowing it too:
            // here its display name need not contain the word.
            if (choice.str().find("Airport") != std::string::npos || choice.str() == eth->uiName()) {
                e->mUserAllowsGateway = true;
            } else {
                const std::string text = "!WARNING: AIRPORT Traffic detected!  Pexa Traffic from IP " +
                                         platform::IPv4ToText(sender) + " detected over wireless interface '" +
                                         eth->uiName() + "'.  Not supported.";
                VLog::LogFmt(2, "%s", text.c_str());
                platform::PlAlertRequest alert;
                alert.title = "Airport Traffic";
                alert.text = text;
                alert.buttons = {"OK"};
                alert.style = platform::PlAlertStyle::Critical;
                platform::PlAlertService::shared().runModal(alert);
            }
        }
    } else if (gatewayOrDhcp) {
        if (!e->mWarnedUserGateway) {
            if (!e->mAllowedRange.Contains(sender)) {
                // A new sender can only be let in by a presence message: the tag "CITP" at offset
                // 0 and "PINF" at offset 16. Other messages are refused until one has added its
                // address.
                const bool presence = citp::HasTag(packet, length, 0, "CITP") && citp::HasTag(packet, length, 16, "PINF");
                if (!presence) return kCitpTrafficNotAllowed;
                const std::optional<std::string> allowed = mHost.allowableDhcpInterface(*eth, sender);
                // The host has to name this very interface's address. An answer for another
                // interface is a refusal here.
                if (!allowed || *allowed != eth->ipAddressString()) return kCitpTrafficNotAllowed;
                e->mAllowedRange = Widened(e->mAllowedRange, sender);
                ThreadSafeUpdateAllowedRange(e->mIPAddr, e->mAllowedRange);
            }
            const double allowedBefore = e->mAllowedTraffic;
            // This stamp is used and not mExternalTraffic, since a value there would accept every
            // later sender on the interface without looking at the allowed range.
            e->mAllowedTraffic = now;
            if (allowedBefore == 0) Update();
            return kCitpTrafficAccepted;
        }
    } else if (now - e->mFirstExternalTraffic < kSettlingSeconds) {
        // The first datagram stamps its own time, so its difference is 0 and it is dropped.
        // Traffic that arrives once kSettlingSeconds have passed goes on to be accepted.
        return kCitpTrafficDropped;
    }

    if (e->mUserAllowsGateway || plainWired) {
        // Stamped before Update, which in automatic mode opens a sender on a wired interface only
        // if it finds a traffic stamp.
        e->mExternalTraffic = now;
        Update();
        return kCitpTrafficAccepted;
    }
    // Makes automatic selection pass over this interface until ForceAllowInterface clears the
    // flag.
    e->mIgnoreExternalTraffic = true;
    return kCitpTrafficQuarantined;
}

// Lets one address in at the user's request. Wireless interfaces are left untouched: those are
// allowed by choosing the port by name.
void CitpUdpEthernet::ForceAllowInterface(PexaEthInterface* eth, uint32_t address) {
    if (eth == nullptr) return;
    PexaEthInterfaceEntry* e = eth->entry();
    if (e->mIsAirport) return;
    const double now = Now();
    // The start is set five seconds back, so with now at 100 it becomes 95 and part or all of the
    // settling time already counts as spent. An earlier start is kept.
    if (e->mFirstExternalTraffic == 0) e->mFirstExternalTraffic = now - 5.0;
    if (e->mHasGateway != 0 || e->mUsesDHCP) {
        if (e->mWarnedUserGateway && !e->mUserAllowsGateway) {
            platform::PlAlertRequest alert;
            alert.title = "Allow Interface?";
            alert.text = "You previously chose to ignore this DHCP enabled ethernet.";
            alert.buttons = {"Allow Anyway", "Cancel"};
            const platform::PlAlertAnswer answer = platform::PlAlertService::shared().runModal(alert);
            // Button 0 is "Allow Anyway". Any other answer leaves the range, the allowed and
            // external stamps and the ignore flag as they were.
            if (answer.button != 0) return;
            e->mUserAllowsGateway = true;
        }
        e->mAllowedRange = Widened(e->mAllowedRange, address);
        ThreadSafeUpdateAllowedRange(e->mIPAddr, e->mAllowedRange);
        e->mAllowedTraffic = now;
    } else {
        e->mExternalTraffic = now;
    }
    // Has to be cleared before Update, which would otherwise skip the interface in automatic mode.
    e->mIgnoreExternalTraffic = false;
    Update();
}

// The cutoff is a point in time on the same clock as the stamps, not a duration. A stamp of zero
// means no traffic, so it is never counted as old.
void CitpUdpEthernet::AgeInterfaceTraffic(double cutoff) {
    bool changed = false;
    for (const PexaEthRef& eth : PexaEths::getEthsWithLoopback()) {
        PexaEthInterfaceEntry* e = eth->entry();
        if (e->mLocalTraffic != 0 && e->mLocalTraffic < cutoff) {
            e->mLocalTraffic = 0;
            changed = true;
        }
        const bool externalOld = e->mExternalTraffic != 0 && e->mExternalTraffic < cutoff;
        const bool allowedOld = e->mAllowedTraffic != 0 && e->mAllowedTraffic < cutoff;
        if (externalOld || allowedOld) {
            if (e->mAllowedTraffic < cutoff) e->mAllowedTraffic = 0;
            if (e->mExternalTraffic < cutoff) e->mExternalTraffic = 0;
            // Example with cutoff 100: allowed 95 and external 0 both end at zero and the
            // first-traffic time goes too, so a returning wired server settles again. With allowed
            // 105 and external 95 only the external stamp goes, and the first time is kept.
            if (e->mAllowedTraffic == 0) e->mFirstExternalTraffic = 0;
            changed = true;
        }
        if (e->mExternalTraffic_UIonly != 0 && e->mExternalTraffic_UIonly < cutoff) {
            e->mExternalTraffic_UIonly = 0;
            // This stamp has no part in choosing sockets, so redrawing the menu is enough.
            UpdateUI();
        }
    }
    // Run once after the loop, however many interfaces changed, since each Update goes through all
    // sockets.
    if (changed) Update();
}

// ---- Listeners, senders and memberships ----------------------------------------

MulticastPort* CitpUdpEthernet::FindOrAddPort(uint32_t address) {
    // There is one record per address, so listening and sending on an interface share it. The list
    // owns the record, and the pointer returned holds only until Update erases it.
    for (const auto& record : sMulticastPorts)
        if (record->mInterfaceIPAddr == address) return record.get();
    sMulticastPorts.push_back(platform::PlMake<MulticastPort>(address));
    return sMulticastPorts.back().get();
}

void CitpUdpEthernet::AddListener(uint32_t address) {
    MulticastPort* record = FindOrAddPort(address);
    record->mMarkedForListening = true;
    // One socket serves all interfaces. Only the first address configures it; later ones are
    // merely marked, and ManageMemberships joins the group for them.
    if (mListener) return;
    mListener = std::make_unique<VPortListener>(citp::kCitpPort, "CITP Listen Port");
    if (mListener->ConfigureListenSocket(Callback(), IPPROTO_UDP, address, false) < 0) {
        LogSetupFailure("LETHCommunication failure trying to listen to ethernet network.");
        mListener.reset();
        // Unmarked again so that Update can erase the record if it has no sender. With mListener
        // empty, the next call tries afresh.
        record->mMarkedForListening = false;
    }
}

void CitpUdpEthernet::AddSender(uint32_t address) {
    if (address == 0) return;
    MulticastPort* record = FindOrAddPort(address);
    record->mMarkedForSending = true;
    // A working sender is kept, so its socket and port stay the same from one Update to the next.
    if (record->mPortSender) return;
    auto sender = std::make_unique<VPortSenderUDP>(citp::kCitpPort);
    int result = sender->ConfigureSocket();
    if (result >= 0) result = sender->SetMulticastInterface(address, citp::kCitpGroup);
    if (result < 0) {
        LogSetupFailure("LETHCommunication failure trying to Send to ethernet network.");
        sender->Close();
        record->mMarkedForSending = false;
        return;
    }
    // HandleDatagram compares this port with a datagram's source port to recognise our own
    // transmissions.
    record->mSenderBoundPort = BoundPort(sender->GetSocket());
    record->mCallbackWrapped = false;
    // Stored only after every step succeeded, so a record never holds a half-configured sender.
    record->mPortSender = std::move(sender);
}

void CitpUdpEthernet::ManageMemberships(VPortListener& listener, uint32_t group) {
    if (!listener.IsValid()) return;
    const int fd = listener.GetSocket()->Native();
    for (const auto& record : sMulticastPorts) {
        int option = 0;
        // Marked records join and unmarked ones leave. If the address is no longer on this
        // computer there is no interface to leave the group on, so the record is skipped.
        if (record->mMarkedForListening)
            option = IP_ADD_MEMBERSHIP;
        else if (ThreadSafeIsLocalIP(record->mInterfaceIPAddr))
            option = IP_DROP_MEMBERSHIP;
        else
            continue;
        ip_mreq membership{};
        membership.imr_multiaddr.s_addr = htonl(group);
        membership.imr_interface.s_addr = htonl(record->mInterfaceIPAddr);
        // Every Update joins again, and the system answers EADDRINUSE for a group already joined
        // on that interface, so this is no failure. Other errors are logged once, not at each
        // Update.
        if (setsockopt(fd, IPPROTO_IP, option, &membership, sizeof membership) != 0 && errno != EADDRINUSE &&
            !mMembershipErrorLogged) {
            mMembershipErrorLogged = true;
            VLog::LogFmt(8, "setsockopt %s error. %s",
                         option == IP_ADD_MEMBERSHIP ? "IP_ADD_MEMBERSHIP" : "IP_DROP_MEMBERSHIP", SbErrnoText());
        }
    }
}

void CitpUdpEthernet::Update() {
    const platform::PlString choice = mHost.citpPortChoice();
    // All marks are taken off, set again for what is still wanted, and whatever stays unmarked is
    // closed at the end. A return in between would leave wanted senders unmarked.
    for (const auto& record : sMulticastPorts) record->mMarkedForListening = record->mMarkedForSending = false;

    if (!sNewCITPlistener) {
        sNewCITPlistener = std::make_unique<VPortListener>(citp::kCitpPort, "CITP Listen Port");
        sNewCITPlistener->SetListenToCITP_MC_NewAddr();
        int result = sNewCITPlistener->ConfigureListenSocket(Callback(), IPPROTO_UDP, 0, false);
        if (result < 0 && errno == ENODEV) {
            // No route for multicast (no network up yet, or loopback alone):
            // the kernel has no default interface to join the group on. The
            // group is joined on loopback instead, so that servers on this
            // computer are heard; the memberships below add each interface.
            VLog::LogFmt(8, "CITP: no network route for multicast yet: the CITP group is joined on this "
                            "computer first, each network as it comes up");
            result = sNewCITPlistener->ConfigureListenSocket(Callback(), IPPROTO_UDP, kLoopbackAddr, false);
        }
        if (result < 0) {
            LogSetupFailure("LETHCommunication failure trying to listen to ethernet network.");
            // Left empty after a failure, so that the next Update tries again.
            sNewCITPlistener.reset();
        }
    }
    // Loopback is marked whatever port is chosen, so servers on this computer stay reachable with
    // no network at all.
    AddListener(kLoopbackAddr);
    AddSender(kLoopbackAddr);

    if (IsAutomatic(choice)) {
        for (const PexaEthRef& eth : PexaEths::getEths()) {
            const PexaEthInterfaceEntry* e = eth->entry();
            if (!e->mActive) continue;
            if (e->mIsAirport) {
                if (e->mExternalTraffic != 0 && !sFirstTime) {
                    // Set before the alert, so that traffic handled while it is open, or later on,
                    // does not raise it again.
                    sFirstTime = true;
                    platform::PlAlertRequest alert;
                    alert.title = "Airport Traffic";
                    alert.text = "WARNING: Pexa Traffic detected over Airport ethernet connection.  This application "
                                 "will not reply over Airport.  If you REALLY want to reply over Airport, you must "
                                 "choose the Airport network connection explicitly in Preferences";
                    alert.buttons = {"OK"};
                    alert.style = platform::PlAlertStyle::Critical;
                    platform::PlAlertService::shared().runModal(alert);
                }
                continue;
            }
            if (e->mIgnoreExternalTraffic) continue;
            AddListener(e->mIPAddr);
            // Listening starts at once but sending waits for accepted traffic, so in automatic
            // mode nothing is sent to a network where no server has been accepted.
            if (e->mExternalTraffic != 0 || e->mAllowedTraffic != 0) AddSender(e->mIPAddr);
        }
    } else {
        for (const PexaEthRef& eth : PexaEths::getEths()) {
            // A port chosen by name is used without regard to wireless, the ignore flag or earlier
            // traffic, and gets its sender at once. If no active interface bears the name, only
            // loopback remains.
            if (!eth->entry()->mActive || eth->uiName() != choice.str()) continue;
            AddListener(eth->entry()->mIPAddr);
            AddSender(eth->entry()->mIPAddr);
        }
    }

    // Memberships are handled before the records are cleaned up, since an unmarked record is still
    // needed to leave its group.
    if (mListener) {
        ManageMemberships(*mListener, citp::kCitpGroup);
        if (sNewCITPlistener) ManageMemberships(*sNewCITPlistener, citp::kNewCitpGroup);
    }

    sNonLoopbackSenders = 0;
    // Runs backwards because erasing shifts the records behind: removing index 1 of 3 moves the
    // last to index 1, and that one has already been seen.
    for (size_t i = sMulticastPorts.size(); i-- > 0;) {
        MulticastPort* record = sMulticastPorts[i].get();
        if (record->mPortSender) {
            if (record->mMarkedForSending) {
                if (record->mInterfaceIPAddr != kLoopbackAddr) ++sNonLoopbackSenders;
            } else {
                record->mPortSender->Close();
                record->mPortSender.reset();
                record->mSenderBoundPort = 0;
                record->mCallbackWrapped = false;
            }
        }
        // A record is kept as long as it has a sender or is marked for listening.
        if (!record->mPortSender && !record->mMarkedForListening)
            sMulticastPorts.erase(sMulticastPorts.begin() + static_cast<std::ptrdiff_t>(i));
    }
    UpdateUI();
}

// ---- Sending ---------------------------------------------------------------------

void CitpUdpEthernet::SendTo(const void* data, size_t length, const sockaddr_in* destination,
                             bool destinationIsLocal) {
    // Zero stands for no single best interface. It then rules nothing out, and every non-loopback
    // sender is used for a remote destination.
    uint32_t chosen = 0;
    const uint32_t destAddr = destination ? ntohl(destination->sin_addr.s_addr) : 0;
    // With fewer than two network senders there is nothing to choose between, so the subnet search
    // is skipped.
    if (destination && sNonLoopbackSenders >= 2 && !destinationIsLocal) {
        const uint32_t mask = ThreadSafeRoutable(destAddr).mask;
        int matches = 0;
        for (const auto& record : sMulticastPorts) {
            if (!record->mPortSender) continue;
            if ((record->mInterfaceIPAddr & mask) == (destAddr & mask)) {
                ++matches;
                chosen = record->mInterfaceIPAddr;
            }
        }
        // Two senders on different subnets give one match, and only that one sends. Two on the
        // same subnet give 2 and none gives 0; in both cases the choice is dropped and all of them
        // send.
        if (matches != 1) chosen = 0;
    }
    for (const auto& record : sMulticastPorts) {
        VPortSenderUDP* sender = record->mPortSender.get();
        if (!sender || !sender->IsValid()) continue;
        const bool loopback = record->mInterfaceIPAddr == kLoopbackAddr;
        if (destination) {
            // Loopback carries only local destinations. Another interface is skipped if it isn't
            // the chosen one or, without a choice, if the destination is local. With no
            // destination given, each valid sender transmits to its own.
            if (loopback ? !destinationIsLocal
                         : (chosen != 0 ? record->mInterfaceIPAddr != chosen : destinationIsLocal))
                continue;
        }
        sockaddr_in to = destination ? *destination : sender->GetDest();
        // On loopback the CITP port may be shared by several programs, and a unicast datagram
        // would reach only one of their sockets. The sender's configured destination address
        // replaces the given one, and the port stays.
        if (destination && loopback && ntohs(to.sin_port) == citp::kCitpPort)
            to.sin_addr = sender->GetDest().sin_addr;
        DumpCitp("SendTo", static_cast<const uint8_t*>(data), length, to, loopback ? "lo" : "");
        const ssize_t sent = ::sendto(sender->GetSocket(), data, length, MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent < 0) {
            VLog::LogFmt(4, "XETHCITP Ethernet transmit failed!  %s", SbErrnoText());
            // A failure on one interface must not keep the datagram from the others.
            continue;
        }
        // Done once per sender, after its first successful transmission, so that replies to the
        // sender's own port also arrive in ReceiveCallBack.
        if (!record->mCallbackWrapped) {
            record->mCallbackWrapped = true;
            sender->ConfigureCallbackHack(Callback());
        }
    }
}

// ---- Trace -----------------------------------------------------------------------

void DumpCitp(const char* label, const uint8_t* datagram, size_t length, const sockaddr_in& peer,
              const char* ifname) {
    // Tested first, so that with tracing off no text is built for each packet.
    if (gLogZUBSbEthernet.load() == 0) return;
    std::string line = "   ";
    line += label;
    line += ' ';
    line += ifname != nullptr ? ifname : "";
    line += ' ';
    char text[128];
    std::snprintf(text, sizeof text, "ip %s p %d ", platform::IPv4ToText(ntohl(peer.sin_addr.s_addr)).c_str(),
                  ntohs(peer.sin_port));
    line += text;
    size_t at = 0;
    // The length test covers the reads up to byte 13. The size is big-endian, so first bytes 1 and
    // 4 print as 260.
    if (length >= 14 && std::memcmp(datagram + 2, "PxOStat", 8) == 0) {
        std::snprintf(text, sizeof text, "PxOStat sz %d v %d, op %d, f %x", (datagram[0] << 8) | datagram[1],
                      datagram[10], datagram[11], (datagram[12] << 8) | datagram[13]);
        at = 14;
    } else {
        at = std::min<size_t>(4, length);
        // Shows up to four tag characters and stops at a zero byte, so a short or binary start
        // can't run on.
        for (size_t i = 0; i < at && datagram[i] != 0; ++i) line += static_cast<char>(datagram[i]);
        line += ' ';
        // The buffer still holds the address text, which would be added a second time below.
        text[0] = 0;
    }
    line += text;
    const size_t wordsFrom = at;
    // Only whole words are printed: ten bytes starting at 4 give one word, and bytes 8 and 9 show
    // up only in the text that follows. The length limits keep a large packet to one readable
    // line.
    for (; at + 4 <= length && line.size() < 90; at += 4) {
        std::snprintf(text, sizeof text, "%x ", citp::ReadBE32(datagram + at));
        line += text;
    }
    // Goes over the same bytes again as characters, with control codes as dots so they can't break
    // the line.
    for (size_t i = wordsFrom; i < length && line.size() < 180; ++i) {
        const uint8_t c = datagram[i];
        line += (c < 32 || c == 127) ? '.' : static_cast<char>(c);
    }
    // The line contains bytes from the network, so it is passed as an argument: a percent sign in
    // it must not be read as a format.
    OvPrintf("%s\n", line.c_str());
}
