#pragma once

// A media server for the tests, on loopback: it announces itself over CITP,
// answers status polls (general status, layer details, live pictures),
// preference lists, reads and writes, takes remote and daemon commands,
// sends its daemon's status and serves its product name and its daemon's
// file transfer over TCP. It is written from the protocol's byte tables on
// its own and shares no code with the program's codec. It can go silent,
// hold its answers back until released, or answer with garbage.
//
// It runs on the test's thread: Pump() answers what has arrived.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace standin {

using Bytes = std::vector<uint8_t>;

enum class Mode { kNormal, kSilent, kLate, kGarbage };

struct Request {
    int port = 0;       // where it arrived: 4810 or 6437
    int operation = -1; // the status protocol's operation; -1 for a daemon command
    uint16_t flags = 0;
    uint16_t sizeField = 0;
    uint32_t daemonCode = 0;
    Bytes bytes;
};

struct Settings {
    std::string name = "PexaStandIn";
    uint8_t versionMajor = 4, versionMinor = 2;
    uint8_t profile = 16;
    uint8_t layers = 3;
    uint8_t outputs = 2;
    uint8_t universe = 5;
    uint8_t expanded = 0x22;
    std::string alias = "Stage Right";
    uint16_t width = 1920, height = 1080;
    uint8_t prefUpdates = 0;
    uint16_t citpTcpPort = 0; // 0: no product-name port
    std::string productName = "Pexa Quenta Pro";
    uint16_t fileTransferPort = 0; // 0: no file transfer
};

class PexaStandIn {
public:
    explicit PexaStandIn(Settings settings = {});
    ~PexaStandIn();
    PexaStandIn(const PexaStandIn&) = delete;
    PexaStandIn& operator=(const PexaStandIn&) = delete;

    // Its UDP ports on 127.0.0.1 are open.
    bool ok() const { return statusFd_ >= 0 && controlFd_ >= 0; }
    Settings& settings() { return settings_; }

    void setMode(Mode mode) { mode_ = mode; }
    // Sends what the late mode held back.
    void Release();

    // The presence message on the CITP group (nothing while silent).
    void Announce(const std::string& state = "Running");
    // The daemon's status datagram to the CITP group.
    void AnnounceDaemon(uint32_t daemonVersion, uint16_t fileTransferPort, uint8_t collection,
                        const std::string& stamp);
    // Answers what has arrived; the number of datagrams taken.
    int Pump();

    const std::vector<Request>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    int count(int operation) const;
    // Preferences it has: name to value text; the type of each is "string"
    // unless set in prefTypes.
    std::map<std::string, std::string> prefs = {{"alias", "Stage Right"}, {"DMX_Univ", "5"}, {"DMX_Protocol", "0"}};
    std::map<std::string, std::string> prefTypes;
    // Further keys of an entry in the list, as property-list XML ("<key>_rng</key><string>{0, 9}</string>").
    std::map<std::string, std::string> prefExtras;
    // Remote controls received: (group, index).
    std::vector<std::pair<int, int>> controls;
    // The content database it serves: a property list as XML text.
    std::string database = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>.DatabaseTimestamp</key><string>T1</string>"
                           "<key>.PexaFolderPath</key><string>/Media</string></dict></plist>\n";

private:
    void Answer(int fd, int port, const Bytes& datagram, const sockaddr_in& from);
    void Reply(int fd, const Bytes& datagram, const sockaddr_in& to);
    void ServeTcp();
    Bytes StatusReply(uint16_t flags) const;
    Bytes GeneralStatusItem() const;
    Bytes PrefsListReply() const;

    Settings settings_;
    Mode mode_ = Mode::kNormal;
    int statusFd_ = -1, controlFd_ = -1, groupFd_ = -1;
    int citpListenFd_ = -1, transferListenFd_ = -1;
    std::vector<Request> requests_;
    struct Held {
        int fd;
        Bytes bytes;
        sockaddr_in to;
    };
    std::deque<Held> held_;
    unsigned garbageSeed_ = 7;
};

} // namespace standin
