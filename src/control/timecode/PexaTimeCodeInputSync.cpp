// The sync output: one 40-byte "TCRD" datagram for every dispatched time,
// to the multicast group through the chosen interface, to this computer, or
// nowhere.

#include "control/timecode/PexaTimeCodeInput.h"

#include "foundation/OvLog.h"
#include "runtime/PexaEths.h"
#include "runtime/SbPGlue.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::PlString;

namespace {

void PutBigEndian(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

} // namespace

TimecodeSyncPacket::Bytes TimecodeSyncPacket::bytes() const {
    Bytes b{};
    std::memcpy(b.data(), pkt_chk, 4);
    b[4] = pkt_type;
    b[5] = mode;
    b[6] = hours;
    b[7] = minutes;
    b[8] = seconds;
    b[9] = frames;
    b[10] = fps;
    b[11] = bits;
    b[12] = layer;
    b[13] = stream;
    PutBigEndian(&b[16], static_cast<std::uint64_t>(vtime), 8);
    PutBigEndian(&b[24], frameNum, 4);
    PutBigEndian(&b[28], rate, 4);
    PutBigEndian(&b[32], milli_secs, 4);
    b[36] = flags1;
    b[37] = flags2;
    b[38] = flags3;
    b[39] = flags4;
    return b;
}

bool PexaTimeCodeInput::PausedBitSet() const {
    return pausedWhileMouseDragging_.load() || (useGenerator.load() && !playing.load()) ||
           (LTC.load() && smptePaused.load());
}

void PexaTimeCodeInput::CompleteAndSendPacket() {
    const int bitsInFrame = tc_bits.load();
    tc_pkt.bits = static_cast<std::uint8_t>(bitsInFrame);
    if (tc_pkt.frames != last_frame) {
        last_frame = tc_pkt.frames;
        log_bits += 80;
    }
    std::uint8_t flags = 0;
    if (last_error.load() != 0) flags |= kTimecodeFlagError;
    if (tc_pkt.fps & kTimecodeRateDropFrame) flags |= kTimecodeFlagDropFrame;
    if (PausedBitSet()) flags |= kTimecodeFlagPaused;
    tc_pkt.flags1 = flags;
    log_last = SbPGlue::UpTime();
    // 1 s = 1,953,125 units of 512 ns.
    tc_pkt.vtime = static_cast<std::int64_t>(actual_time * 1953125.0);

    if (!transmit_.load() || tc_skt < 0) return;
    const TimecodeSyncPacket::Bytes wire = tc_pkt.bytes();
    // A send error (no route, a full buffer) is not worth a word: the next
    // time follows a hundredth of a second later.
    (void)::sendto(tc_skt, wire.data(), wire.size(), MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&tc_addr), sizeof tc_addr);
    if (packetObserver_) packetObserver_(wire);
}

void PexaTimeCodeInput::setSyncPacketObserver(
    std::function<void(const TimecodeSyncPacket::Bytes&)> observer) {
    std::lock_guard lock(timecodeSemaphore);
    packetObserver_ = std::move(observer);
}

PlString PexaTimeCodeInput::timeCodeOutputInterface() {
    return timeCodeOutputInterface_;
}

void PexaTimeCodeInput::updateTimeCodeOutputInterface(const PlString& name) {
    const bool fromChoice = !name.isNil();
    const PexaEthList& ports = PexaEths::getEths();
    auto portNamed = [&ports](const std::string& wanted) -> const PexaEthInterface* {
        for (const PexaEthRef& port : ports)
            if (!port->uiName().empty() && port->uiName() == wanted) return port.get();
        return nullptr;
    };

    std::string wanted;
    if (fromChoice) {
        wanted = name.UTF8String();
    } else {
        // The stored choice as the menu would show it: none stored is "Do
        // not send"; a port that is gone leaves "Local" selected.
        const PlString stored = Pref("tc_interface").stringValue();
        if (stored.isNil())
            wanted = kTimecodeOutputDoNotSend;
        else if (stored.str() == kTimecodeOutputLocal || portNamed(stored.str()))
            wanted = stored.str();
        else
            wanted = kTimecodeOutputLocal;
    }

    std::uint32_t address = 0;
    PlString chosen;
    if (wanted == kTimecodeOutputLocal) {
        address = kTimecodeSyncLocal;
        chosen = PlString(kTimecodeOutputLocal);
    } else if (wanted != kTimecodeOutputDoNotSend) {
        if (const PexaEthInterface* port = portNamed(wanted)) {
            address = port->entry()->mIPAddr;
            chosen = PlString(wanted);
        }
    }

    timeCodeOutputInterface_ = chosen;
    if (chosen.isNil())
        RemovePref("tc_interface");
    else
        SetPref(chosen, "tc_interface");
    transmit_.store(address != 0);
    sendOnInterface(address);
    if (fromChoice && services_.citp) services_.citp->EthernetConfigChanged();
}

void PexaTimeCodeInput::sendOnInterface(std::uint32_t address) {
    if (address == kTimecodeSyncLocal) address = 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && address != 0) {
        in_addr interfaceAddr{};
        interfaceAddr.s_addr = htonl(address);
        if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddr, sizeof interfaceAddr) != 0) {
            OvLogNoFlood(kOvLogWarning,
                         "Failed to configure network interface for 'Send Timecode Sync'.  "
                         "setsockopt(IP_MULTICAST_IF) %s\n",
                         std::strerror(errno));
        }
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(kTimecodeSyncPort);
    destination.sin_addr.s_addr = htonl(address != 0 ? kTimecodeSyncGroup : kTimecodeSyncLocal);

    std::lock_guard lock(timecodeSemaphore);
    if (tc_skt >= 0) ::close(tc_skt);
    tc_skt = fd;
    tc_addr = destination;
}
