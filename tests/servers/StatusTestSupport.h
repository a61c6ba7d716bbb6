#pragma once

// What the server-status tests share: the status controller's surroundings
// as a test describes them, and status records written out by offset.

#include "servers/citp/CitpClient.h"
#include "servers/status/PxO_Control_Status.h"

#include <arpa/inet.h>

#include <optional>
#include <set>
#include <vector>

namespace statustest {

using Bytes = std::vector<uint8_t>;

class FakeStatusHost : public PxOStatusHost {
public:
    struct Sent {
        Bytes bytes;
        uint32_t address = 0;
        uint16_t port = 0;
        bool local = false;
        uint8_t operation() const { return bytes.size() > 11 ? bytes[11] : 0; }
        uint16_t flags() const { return bytes.size() > 13 ? static_cast<uint16_t>((bytes[12] << 8) | bytes[13]) : 0; }
    };
    void sendTo(const pxostat::Bytes& datagram, const sockaddr_in& to, bool isLocal) override {
        sent.push_back({datagram, ntohl(to.sin_addr.s_addr), ntohs(to.sin_port), isLocal});
    }
    platform::PlDictionary quarantineItems() override { return quarantine; }
    bool modalWindowOpen() override { return modal; }
    pid_t daemonPID() override { return daemon; }
    void forceAllowInterface(PexaEthInterface* eth, uint32_t address) override {
        allowed.emplace_back(eth, address);
    }
    platform::PlString citpPortChoice() override { return portChoice; }
    bool isPatchedAddress(uint32_t address) override { return patched.count(address) != 0; }

    int count(uint8_t operation) const {
        int n = 0;
        for (const Sent& s : sent) n += s.operation() == operation;
        return n;
    }

    std::vector<Sent> sent;
    platform::PlDictionary quarantine = platform::PlDictionary::mutableDictionary();
    bool modal = false;
    pid_t daemon = -1;
    std::vector<std::pair<PexaEthInterface*, uint32_t>> allowed;
    platform::PlString portChoice;
    std::set<uint32_t> patched;
};

// The status controller's surroundings through a real CITP client. Every
// address counts as patched unless the test lists the patched ones.
class CitpClientStatusHost : public PxOStatusHost {
public:
    explicit CitpClientStatusHost(CitpClient& client) : client_(client) {}
    void sendTo(const pxostat::Bytes& d, const sockaddr_in& to, bool local) override {
        client_.getCitpUdpEthernet()->SendTo(d.data(), d.size(), &to, local);
    }
    platform::PlDictionary quarantineItems() override { return client_.getMSex()->quarantineItems(); }
    bool modalWindowOpen() override { return modal; }
    pid_t daemonPID() override { return -1; }
    void forceAllowInterface(PexaEthInterface* eth, uint32_t a) override {
        client_.getCitpUdpEthernet()->ForceAllowInterface(eth, a);
    }
    platform::PlString citpPortChoice() override { return nullptr; }
    bool isPatchedAddress(uint32_t address) override { return !patched || patched->count(address) != 0; }
    bool modal = false;
    std::optional<std::set<uint32_t>> patched;

private:
    CitpClient& client_;
};

// A general status record: version, layers, profile and universe, the rest 0.
inline pxostat::GeneralStatus Status(int major, int minor, int layers, int profile = 16, int universe = 1) {
    pxostat::GeneralStatus s;
    s.bytes[28] = static_cast<uint8_t>(major);
    s.bytes[29] = static_cast<uint8_t>(minor);
    s.bytes[25] = static_cast<uint8_t>(layers);
    s.bytes[4] = static_cast<uint8_t>(profile);
    s.bytes[2] = static_cast<uint8_t>(universe);
    return s;
}

// Layer-statistics entry `i` of the record's block: its level and media file.
inline void SetFlexEntry(pxostat::GeneralStatus& s, int i, uint8_t level, uint8_t file) {
    const size_t at = 40 + static_cast<size_t>(i) * 24;
    s.bytes[at] = level;
    s.bytes[at + 3] = file;
}

// The datagram a server answers a status request with: the head, then items.
inline Bytes Reply(const std::vector<Bytes>& items) {
    Bytes b = {0, 14, 'P', 'x', 'O', 'S', 't', 'a', 't', 0, 0, 11, 0, 0};
    for (const Bytes& i : items) b.insert(b.end(), i.begin(), i.end());
    return b;
}
inline Bytes Item(uint16_t type, const Bytes& body, int declaredSize = -1) {
    const uint16_t size = static_cast<uint16_t>(declaredSize >= 0 ? declaredSize : static_cast<int>(body.size()) + 4);
    Bytes b = {static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size), static_cast<uint8_t>(type >> 8),
               static_cast<uint8_t>(type)};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
inline Bytes StatusItem(const pxostat::GeneralStatus& s, uint16_t type = 0x8800) {
    return Item(type, Bytes(s.bytes.begin(), s.bytes.end()));
}

} // namespace statustest
