#include "servers/citp/MSEX.h"

#include "foundation/LogDropCounter.h"
#include "foundation/VLog.h"
#include "platform/appkit/PlAlert.h"
#include "platform/net/NetSystem.h"
#include "platform/runloop/Clock.h"
#include "servers/citp/CitpUdpEthernet.h"
#include "servers/citp/CitpWire.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

using platform::PlArray;
using platform::PlData;
using platform::PlDate;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

int sDuplicatePexaWarning = 0;
bool sDuplicatePexaFirstTime = false;

void OnBrokenPipe(int) {
    static const char kText[] = "SIGPIPE caught\n";
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, kText, sizeof kText - 1);
}

double Now() {
    return platform::CurrentAbsoluteTime();
}

double LastSeen(const PlDictionary& entry) {
    return entry.dateForKey("lastSeen").timeIntervalSinceReferenceDate();
}

} // namespace

MSEX::MSEX(bool singleThreaded)
    : singleThreaded_(singleThreaded), visibleItems_(PlDictionary::mutableDictionary()),
      quarantineItems_(PlDictionary::mutableDictionary()) {
    // A write to a socket whose peer has gone must never end the program.
    struct sigaction action {};
    action.sa_handler = OnBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

MSEX::~MSEX() = default;

int MSEX::duplicatePexaWarnings() {
    return sDuplicatePexaWarning;
}

void MSEX::resetDuplicatePexaWarning() {
    sDuplicatePexaWarning = 0;
    sDuplicatePexaFirstTime = false;
}

void MSEX::setPLocType(const PlString& type, const PlString& name) {
    PLocType_ = type;
    PLocName_ = name;
    PLocChanged_ = true;
}

void MSEX::setPLocState(const PlString& state) {
    PLocState_ = state;
    PLocChanged_ = true;
}

void MSEX::setMSexPortName(const PlString& name) {
    portName_ = name;
}

void MSEX::handleCITPMessage(const uint8_t* packet, size_t length, bool local, uint32_t clientAddr,
                             const char* ifname, int quarantine) {
    const std::optional<citp::Header> header = citp::ReadHeader(packet, length);
    if (!header) return;
    if (std::memcmp(header->contentType, "MSEX", 4) == 0) {
        if (citp::MsexContentType(packet, length) == "StFr") handleStreamFrame(packet, length, local, clientAddr);
        return;
    }
    if (std::memcmp(header->contentType, "PINF", 4) == 0 && citp::HasTag(packet, length, 20, "PLoc"))
        handlePresence(packet, length, local, clientAddr, ifname, quarantine);
}

void MSEX::handleStreamFrame(const uint8_t* packet, size_t length, bool local, uint32_t clientAddr) {
    const std::optional<citp::StreamFrame> frame = citp::ReadStreamFrame(packet, length);
    if (!frame) {
        ++drops_.badStreamFrame;
        if (CitpDrops().drop(platform::IPv4ToText(clientAddr), "damaged stream frame"))
            VLog::LogFmt(8, "MSEX: stream frame of %zu bytes dropped: its buffer reaches past the datagram", length);
        return;
    }
    CITPLiveStatusClient* receiver = liveStatusReceiver_ ? liveStatusReceiver_() : nullptr;
    if (!receiver) return;
    const PlDictionary info = PlDictionary::dictionaryWith({
        {"source", PlNumber::numberWithInt(frame->sourceIdentifier)},
        {"width", PlNumber::numberWithInt(frame->width)},
        {"height", PlNumber::numberWithInt(frame->height)},
        {"format", PlNumber::numberWithUnsignedInt(frame->frameFormat)},
        {"image", PlData::dataWithBytes(frame->buffer, frame->bufferSize)},
        {"data", PlString("data")},
    });
    const PlDictionary server =
        PlDictionary::dictionaryWith({{"ipAddr", PlNumber::numberWithInt(static_cast<int32_t>(clientAddr))}});
    receiver->handleLiveStatus(info, local, server, frame->sourceIdentifier);
}

void MSEX::handlePresence(const uint8_t* packet, size_t length, bool local, uint32_t clientAddr,
                          const char* ifname, int quarantine) {
    citp::Presence presence;
    switch (citp::ReadPresence(packet, length, &presence)) {
    case citp::PresenceResult::kTaken:
        break;
    case citp::PresenceResult::kTooSmall:
        ++drops_.presenceTooSmall;
        return;
    case citp::PresenceResult::kBadText:
        ++drops_.presenceBadText;
        return;
    case citp::PresenceResult::kNotPresence:
        return;
    }
    // Other kinds of peer (consoles, visualisers) are of no interest here.
    if (onlyListenToMediaServers_ && presence.type != "MediaServer") return;
    constexpr int kMediaServerType = 2;

    const PlString name(presence.name);
    const bool quarantined = quarantine == 1 || quarantine == 2;
    const PlDictionary& table = quarantined ? quarantineItems_ : visibleItems_;
    const PlDictionary existing = table.dictionaryForKey(name);
    if (existing.isNil() && table.count() >= kMaxServers) {
        ++drops_.tableFull;
        if (CitpDrops().drop(platform::IPv4ToText(clientAddr), "presence beyond the servers kept"))
            VLog::LogFmt(4, "MSEX: '%s' not kept: %zu servers are known already\n", presence.name.c_str(),
                         static_cast<std::size_t>(table.count()));
        return;
    }

    const PlDictionary entry = PlDictionary::mutableDictionaryWith({
        {"ipAddr", PlNumber::numberWithInt(static_cast<int32_t>(clientAddr))},
        {"tcpPort", PlNumber::numberWithInt(presence.tcpPort)},
        {"lastSeen", PlDate::dateWithTimeIntervalSinceReferenceDate(Now())},
        {"type", PlNumber::numberWithInt(kMediaServerType)},
        {"name", name},
        {"state", PlString(presence.state)},
        {"isLocal", PlNumber::numberWithBool(local)},
        {"bsdName", PlString(ifname != nullptr ? ifname : "")},
    });

    if (quarantined) {
        if (presence.name == kDuplicateWatchName && visibleItems_.containsKey(name)) {
            ++sDuplicatePexaWarning;
            if (sDuplicatePexaWarning > 20 && !sDuplicatePexaFirstTime) {
                sDuplicatePexaFirstTime = true;
                platform::PlAlertRequest alert;
                alert.title = "2 PexaTolvane123 servers?";
                alert.text = "One Time Warning: there appear to be 2 Pexas with the name 'PexaTolvane123' on the "
                             "network.\nExpect unpredictable behavior.";
                alert.buttons = {"OK"};
                alert.style = platform::PlAlertStyle::Critical;
                platform::PlAlertService::shared().runModal(alert);
            }
            return;
        }
        quarantineItems_.setObject(entry, name);
        return;
    }

    const bool added = existing.isNil();
    const bool stateChanged = !added && existing.stringForKey("state").str() != presence.state;
    if (!added) {
        // Another machine answering under a known name is worth a line: the
        // operator sees where the name went, and the patch keeps sending to
        // the address it holds until he patches again.
        const uint32_t before = static_cast<uint32_t>(existing.intForKey("ipAddr"));
        if (before != clientAddr && linesSaid_.Say(presence.name, Now()))
            VLog::LogFmt(4, "MSEX: '%s' moved from %s to %s\n", presence.name.c_str(),
                         platform::IPv4ToText(before).c_str(), platform::IPv4ToText(clientAddr).c_str());
    }
    visibleItems_.setObject(entry, name);
    quarantineItems_.removeObjectForKey(name);
    if (added) {
        VLog::LogFmt(4, "MSEX: added type %d - '%s'\n", kMediaServerType, presence.name.c_str());
        if (hostProgram) hostProgram->selPlocAdded(entry);
    } else if (stateChanged) {
        if (linesSaid_.Say(presence.name, Now()))
            VLog::LogFmt(4, "MSEX: changed type %d - '%s'\n", kMediaServerType, presence.name.c_str());
        if (hostProgram) hostProgram->selPlocChanged(entry);
    }
}

void MSEX::checkVisibleAges() {
    const double cutoff = Now() - kPresenceTimeout;
    for (const auto& [name, value] : visibleItems_.entries()) {
        const PlDictionary entry = PlDictionary::cast(value);
        if (LastSeen(entry) >= cutoff) continue;
        VLog::LogFmt(4, "MSEX: '%s' disappeared\n", name.UTF8String());
        visibleItems_.removeObjectForKey(name);
        linesSaid_.Forget(name.str());
        if (hostProgram) hostProgram->selPlocRemoved(entry);
    }
    for (const auto& [name, value] : quarantineItems_.entries()) {
        if (LastSeen(PlDictionary::cast(value)) >= cutoff) continue;
        quarantineItems_.removeObjectForKey(name);
        if (visibleItems_.containsKey(name))
            VLog::LogFmt(4, "MSEX: removing '%s' from quarantine (yay!). '%s' is now visible\n", name.UTF8String(),
                         name.UTF8String());
        else
            VLog::LogFmt(4, "MSEX: quarantined '%s' disappeared\n", name.UTF8String());
    }
    if (CitpUdpEthernet* transport = CitpUdpEthernet::sCitpUdpEthernet) transport->AgeInterfaceTraffic(cutoff);
}
