#include "PexaStandIn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kGroup = 0xE00000B4;

void Be16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void Be32(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 24));
    b.push_back(static_cast<uint8_t>(v >> 16));
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void Le16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Text(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
void Put16At(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void Put32At(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The 14-byte head of every status-protocol message.
Bytes Head(uint16_t size, uint8_t operation, uint16_t flags) {
    Bytes b;
    Be16(b, size);
    for (char c : std::string("PxOStat")) b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
    b.push_back(0); // version
    b.push_back(operation);
    Be16(b, flags);
    return b;
}

sockaddr_in At(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

int Udp(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in here = At(kLoopback, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&here), sizeof here) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int TcpListen(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in here = At(kLoopback, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&here), sizeof here) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Bytes Picture() {
    const char* root = std::getenv("PX_TEST_DATA");
    std::ifstream in(std::string(root ? root : "tests/data") + "/graphics/two_colours.jpg", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

} // namespace

PexaStandIn::PexaStandIn(Settings settings) : settings_(std::move(settings)) {
    statusFd_ = Udp(4810);
    controlFd_ = Udp(6437);
    groupFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (groupFd_ >= 0) {
        in_addr iface{};
        iface.s_addr = htonl(kLoopback);
        setsockopt(groupFd_, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface);
    }
    if (settings_.citpTcpPort) citpListenFd_ = TcpListen(settings_.citpTcpPort);
    if (settings_.fileTransferPort) transferListenFd_ = TcpListen(settings_.fileTransferPort);
}

PexaStandIn::~PexaStandIn() {
    for (int fd : {statusFd_, controlFd_, groupFd_, citpListenFd_, transferListenFd_})
        if (fd >= 0) ::close(fd);
}

int PexaStandIn::count(int operation) const {
    int n = 0;
    for (const Request& r : requests_) n += r.operation == operation;
    return n;
}

void PexaStandIn::Announce(const std::string& state) {
    if (mode_ == Mode::kSilent || groupFd_ < 0) return;
    // CITP 1.0 header, PINF "PLoc": port, type, name, state.
    Bytes content = {'P', 'L', 'o', 'c'};
    Le16(content, settings_.citpTcpPort);
    Text(content, "MediaServer");
    Text(content, settings_.name);
    Text(content, state);
    Bytes b = {'C', 'I', 'T', 'P', 1, 0, 0, 0};
    Le32(b, static_cast<uint32_t>(20 + content.size()));
    Le16(b, 1);
    Le16(b, 0);
    for (char c : std::string("PINF")) b.push_back(static_cast<uint8_t>(c));
    b.insert(b.end(), content.begin(), content.end());
    const sockaddr_in to = At(kGroup, 4809);
    ::sendto(groupFd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void PexaStandIn::AnnounceDaemon(uint32_t daemonVersion, uint16_t port, uint8_t collection, const std::string& stamp) {
    if (mode_ == Mode::kSilent || groupFd_ < 0) return;
    Bytes b(63, 0);
    std::memcpy(b.data(), "BFTP", 4);
    std::memcpy(b.data() + 32, "BFTT", 4);
    Put32At(b, 36, daemonVersion);
    Put32At(b, 40, 0x04020000);
    Put16At(b, 44, 30);
    Put16At(b, 46, 120);
    Put32At(b, 48, 0xFFFF0000);
    Put16At(b, 60, port);
    b[62] = collection;
    Text(b, stamp);
    // From the status port, as the daemon's own socket would.
    const sockaddr_in to = At(kGroup, 4809);
    ::sendto(statusFd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void PexaStandIn::Release() {
    while (!held_.empty()) {
        const Held h = held_.front();
        held_.pop_front();
        ::sendto(h.fd, h.bytes.data(), h.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&h.to), sizeof h.to);
    }
}

void PexaStandIn::Reply(int fd, const Bytes& datagram, const sockaddr_in& to) {
    if (mode_ == Mode::kSilent) return;
    if (mode_ == Mode::kLate) {
        held_.push_back({fd, datagram, to});
        return;
    }
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

int PexaStandIn::Pump() {
    int taken = 0;
    for (auto [fd, port] : {std::pair{statusFd_, 4810}, std::pair{controlFd_, 6437}}) {
        if (fd < 0) continue;
        for (;;) {
            uint8_t buffer[65536];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) break;
            ++taken;
            Answer(fd, port, Bytes(buffer, buffer + n), from);
        }
    }
    ServeTcp();
    return taken;
}

void PexaStandIn::Answer(int fd, int port, const Bytes& d, const sockaddr_in& from) {
    Request r;
    r.port = port;
    r.bytes = d;
    if (d.size() >= 12 && std::memcmp(d.data(), "PxOC", 4) == 0) {
        r.daemonCode = (uint32_t{d[8]} << 24) | (uint32_t{d[9]} << 16) | (uint32_t{d[10]} << 8) | d[11];
        requests_.push_back(r);
        return;
    }
    if (d.size() < 12 || std::memcmp(d.data() + 2, "PxOStat", 8) != 0) return;
    r.sizeField = static_cast<uint16_t>((d[0] << 8) | d[1]);
    r.operation = d[11];
    if (d.size() >= 14) r.flags = static_cast<uint16_t>((d[12] << 8) | d[13]);
    requests_.push_back(r);

    if (mode_ == Mode::kGarbage) {
        // Replies that lie about their own lengths, in turn.
        Bytes g;
        switch (garbageSeed_++ % 5) {
        case 0: // a general status one byte short of its size
            g = Head(14, 11, 0);
            Be16(g, 459);
            Be16(g, 0x8800);
            g.resize(g.size() + 455, 0xEE);
            break;
        case 1: // an item that claims to run past the datagram
            g = Head(14, 11, 0);
            Be16(g, 4000);
            Be16(g, 0x8001);
            g.resize(g.size() + 20, 0x11);
            break;
        case 2: // a preferences list longer than it is, holding no property list
            g = Head(14, 17, 0);
            Be16(g, 60000);
            g.resize(g.size() + 10, '<');
            break;
        case 3: // a preference value whose name never ends
            g = Head(14, 19, 0);
            g.resize(g.size() + 30, 'x');
            break;
        default: // an image whose picture reaches past its item
            g = Head(14, 11, 0);
            Be16(g, 20);
            Be16(g, 0x8001);
            Be16(g, 10);
            Be16(g, 10);
            Be16(g, 10);
            Be16(g, 10);
            Be16(g, 9000);
            g.resize(g.size() + 6, 0xFF);
        }
        Reply(fd, g, from);
        return;
    }

    switch (r.operation) {
    case 10:
        Reply(fd, StatusReply(r.flags), from);
        return;
    case 16:
        Reply(fd, PrefsListReply(), from);
        return;
    case 18: {
        if (d.size() < 17) return;
        const std::string name(reinterpret_cast<const char*>(d.data() + 16),
                               strnlen(reinterpret_cast<const char*>(d.data() + 16), d.size() - 16));
        const auto it = prefs.find(name);
        if (it == prefs.end()) return;
        Bytes b = Head(14, 19, 0);
        b.push_back(0);
        b.push_back(0);
        Text(b, name);
        Text(b, it->second);
        Reply(fd, b, from);
        return;
    }
    case 20: {
        if (d.size() < 17) return;
        const char* p = reinterpret_cast<const char*>(d.data() + 16);
        const size_t room = d.size() - 16;
        const size_t nameLength = strnlen(p, room);
        if (nameLength + 1 >= room) return;
        const std::string name(p, nameLength);
        const std::string value(p + nameLength + 1, strnlen(p + nameLength + 1, room - nameLength - 1));
        prefs[name] = value;
        settings_.prefUpdates = static_cast<uint8_t>((((settings_.prefUpdates & 0x3F) + 1) & 0x3F) | 0x40);
        return;
    }
    case 21:
        controls.emplace_back(r.flags >> 8, r.flags & 0xFF);
        return;
    default:
        return;
    }
}

Bytes PexaStandIn::GeneralStatusItem() const {
    Bytes s(456, 0);
    const Settings& c = settings_;
    s[2] = c.universe;
    s[4] = c.profile;
    Put16At(s, 6, c.width);
    Put16At(s, 8, c.height);
    s[24] = c.expanded;
    s[25] = c.layers;
    s[28] = c.versionMajor;
    s[29] = c.versionMinor;
    s[30] = 255;
    s[31] = 255;
    s[35] = c.prefUpdates;
    s[37] = c.outputs;
    s[39] = 0; // layers from 0
    for (int i = 0; i < 14 && i < c.layers; ++i) {
        const size_t at = 40 + static_cast<size_t>(i) * 24;
        s[at] = 200;                                // level
        s[at + 2] = 1;                              // media folder
        s[at + 3] = static_cast<uint8_t>(i + 1);    // media file
        Put32At(s, at + 8, 10 * 256);               // length 10 s
        Put32At(s, at + 12, static_cast<uint32_t>(i) * 256); // position
        Put32At(s, at + 20, 10 * 256);              // out point
    }
    std::memcpy(s.data() + 396, c.alias.data(), std::min<size_t>(c.alias.size(), 59));
    Bytes item;
    Be16(item, 460);
    Be16(item, c.versionMajor >= 4 ? 0x8800 : 0x0001);
    item.insert(item.end(), s.begin(), s.end());
    return item;
}

Bytes PexaStandIn::StatusReply(uint16_t flags) const {
    Bytes b = Head(14, 11, 0);
    const Bytes general = GeneralStatusItem();
    b.insert(b.end(), general.begin(), general.end());
    uint16_t imageType = 0;
    if (flags & 0xE000) {
        const uint16_t kind = flags & 0xE000, index = flags & 0x3FF;
        if (!(kind == 0x8000 && index == 0)) imageType = static_cast<uint16_t>(kind | index | (flags & 0x400));
    } else if (flags != 1 && (flags & 0x0F00)) {
        imageType = static_cast<uint16_t>(flags & 0x0F00);
    }
    if (imageType) {
        static const Bytes picture = Picture();
        Bytes item;
        Be16(item, static_cast<uint16_t>(4 + 10 + picture.size()));
        Be16(item, imageType);
        Be16(item, 8);
        Be16(item, 6);
        Be16(item, settings_.width);
        Be16(item, settings_.height);
        Be16(item, static_cast<uint16_t>(picture.size()));
        item.insert(item.end(), picture.begin(), picture.end());
        b.insert(b.end(), item.begin(), item.end());
    }
    Be16(b, 0); // end of the chain
    return b;
}

Bytes PexaStandIn::PrefsListReply() const {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (const auto& [name, value] : prefs) {
        const auto type = prefTypes.find(name);
        xml += "<key>" + XmlEscape(name) + "</key><dict><key>_alias</key><string>" + XmlEscape(name) +
               "</string><key>_type</key><string>" + (type == prefTypes.end() ? "string" : type->second) +
               "</string><key>_value</key><string>" + XmlEscape(value) + "</string>";
        const auto extra = prefExtras.find(name);
        if (extra != prefExtras.end()) xml += extra->second;
        xml += "</dict>";
    }
    xml += "</dict></plist>\n";
    Bytes b = Head(14, 17, 0);
    Be16(b, static_cast<uint16_t>(xml.size()));
    b.insert(b.end(), xml.begin(), xml.end());
    return b;
}

void PexaStandIn::ServeTcp() {
    if (citpListenFd_ >= 0) {
        for (int peer; (peer = ::accept4(citpListenFd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            if (mode_ != Mode::kSilent) {
                Bytes content = {1, 0, 'S', 'I', 'n', 'f'};
                for (char c : settings_.productName) Le16(content, static_cast<uint8_t>(c));
                Le16(content, 0);
                content.push_back(settings_.versionMajor);
                content.push_back(settings_.versionMinor);
                content.push_back(settings_.layers);
                content.push_back(0);
                Bytes b = {'C', 'I', 'T', 'P', 1, 0, 0, 0};
                Le32(b, static_cast<uint32_t>(20 + content.size()));
                Le16(b, 1);
                Le16(b, 0);
                for (char c : std::string("MSEX")) b.push_back(static_cast<uint8_t>(c));
                b.insert(b.end(), content.begin(), content.end());
                [[maybe_unused]] ssize_t w = ::send(peer, b.data(), b.size(), MSG_NOSIGNAL);
            }
            ::close(peer);
        }
    }
    if (transferListenFd_ >= 0) {
        for (int peer; (peer = ::accept4(transferListenFd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            // The request: "PxOC", length 20, the operation, the item, four zero bytes.
            timeval wait{2, 0};
            setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            uint8_t request[20];
            size_t got = 0;
            for (int tries = 0; got < sizeof request && tries < 1000; ++tries) {
                const ssize_t n = ::recv(peer, request + got, sizeof request - got, 0);
                if (n > 0) got += static_cast<size_t>(n);
                else if (n == 0) break;
            }
            if (got == sizeof request && mode_ != Mode::kSilent) {
                Request r;
                r.port = settings_.fileTransferPort;
                r.daemonCode = (uint32_t{request[8]} << 24) | (uint32_t{request[9]} << 16) |
                               (uint32_t{request[10]} << 8) | request[11];
                r.bytes.assign(request, request + 20);
                requests_.push_back(r);
                Bytes payload;
                if (std::memcmp(request + 8, "GtDB", 4) == 0)
                    payload.assign(database.begin(), database.end());
                else
                    payload = {'t', 'h', 'u', 'm', 'b', request[12], request[14], request[15]};
                Bytes b = {'P', 'x', 'O', 'C', 0, 0, 0, 0, 'D', 'A', 'T', 'A'};
                Be32(b, static_cast<uint32_t>(payload.size()));
                b.insert(b.end(), payload.begin(), payload.end());
                [[maybe_unused]] ssize_t w = ::send(peer, b.data(), b.size(), MSG_NOSIGNAL);
            }
            ::close(peer);
        }
    }
}

} // namespace standin
