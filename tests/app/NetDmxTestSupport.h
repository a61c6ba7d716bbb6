#pragma once

// Fixtures of the network DMX tests: a main controller stand-in, a network
// the test describes, UDP receivers on loopback, Location dictionaries, and
// a private network namespace for tests that need fixed ports or multicast.

#include "app/netdmx/NetworkControllerHost.h"
#include "platform/foundation/Foundation.h"
#include "platform/net/NetSystem.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace netdmxtest {

// Moves this process (its calling thread and everything it starts later)
// into a network namespace of its own with only `lo`, up. False, with the
// reason, when the system does not allow it.
bool EnterPrivateNetwork(std::string* reason);
#define PX_NEED_PRIVATE_NETWORK()                                                                            \
    do {                                                                                                     \
        std::string why_;                                                                                    \
        if (!netdmxtest::EnterPrivateNetwork(&why_))                                                         \
            GTEST_SKIP() << "needs a network namespace of its own: " << why_;                                \
    } while (0)

// Inside the private network: an interface `name` with the address (CIDR
// text), up; its peer `<name>p` of a veth pair is up too.
bool AddLocalInterface(const std::string& name, const std::string& cidr);

// Runs a command (no shell); its exit status, -1 when it could not start.
int RunCommand(const std::vector<std::string>& args, std::string* output = nullptr);
bool HaveProgram(const std::string& name);
// A fresh folder under $TMPDIR (or /tmp); empty when none could be made.
std::string MakeTempDir();
// The parts of a line between separators.
std::vector<std::string> Split(const std::string& line, char separator);

// A child process whose standard output and error the test reads.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& args);
    ~ChildProcess(); // kills a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return mPid > 0; }
    int pid() const { return mPid; }
    // Reads until the output holds the text; false at the end or after the time.
    bool WaitForText(const std::string& text, int seconds = 20);
    bool WaitForTextMs(const std::string& text, int milliseconds);
    // Occurrences of the text in what the child wrote so far.
    int Count(const std::string& text) const;
    // Sends the signal and waits for the end: the exit status, -1 when it
    // did not end in time (then it is killed) or was killed by a signal.
    int Stop(int signal, int seconds = 20);
    const std::string& Output() const { return mOutput; }

private:
    bool ReadSome(int milliseconds);
    int mPid = -1;
    int mOut = -1;
    std::string mOutput;
};

// 127.0.0.1 and a port, host order in, network order out.
sockaddr_in Address(std::uint32_t host, std::uint16_t port);
std::uint32_t IPv4(const char* dotted);

// A UDP socket bound to an address and port (0: the system's choice),
// optionally joined to a multicast group on 127.0.0.1.
class UdpReceiver {
public:
    explicit UdpReceiver(std::uint32_t address = 0x7F000001, std::uint16_t port = 0, std::uint32_t group = 0);
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    bool ok() const { return mFd >= 0; }
    int fd() const { return mFd; }
    std::uint16_t port() const { return mPort; }
    // Every datagram waiting now (the sends were made before, to loopback).
    std::vector<std::vector<std::uint8_t>> Drain();
    // Waits up to a second for one datagram.
    std::optional<std::vector<std::uint8_t>> Receive(int timeoutMs = 1000, sockaddr_in* from = nullptr);

private:
    int mFd = -1;
    std::uint16_t mPort = 0;
};

// A UDP socket for sending, bound to 127.0.0.1 and a port of the system's choice.
class UdpSender {
public:
    UdpSender();
    ~UdpSender();
    bool Send(const std::vector<std::uint8_t>& bytes, const sockaddr_in& to);
    int fd() const { return mFd; }

private:
    int mFd = -1;
};

// The main controller as the network DMX controller sees it.
class FakeHost : public NetworkControllerHost {
public:
    FakeHost() { Install(this); }
    ~FakeHost() override { Install(nullptr); }
    std::uint32_t isFinishedLaunching() override { return launchState; }
    bool isSafeToDraw() override { return safeToDraw; }
    std::vector<std::uint32_t> sACNinterfaceListForUniverse(int universe) override {
        std::lock_guard<std::mutex> hold(lock);
        asked.push_back(universe);
        return sacnInterfaces;
    }

    std::uint32_t launchState = 0x3F;
    bool safeToDraw = true;
    std::mutex lock;
    std::vector<std::uint32_t> sacnInterfaces;
    std::vector<int> asked;
};

// A network as the test describes it, for the interface list.
class FakeNetSystem : public platform::NetSystem {
public:
    FakeNetSystem();
    ~FakeNetSystem() override;

    std::vector<platform::NetServiceConfig> services;
    std::vector<platform::NetInterfaceAddress> addresses;

    // A configured interface with a manual address; `live` also gives it that
    // address on the interface (an interface that is plugged in).
    void AddInterface(const std::string& name, const std::string& shownName, const char* address,
                      const char* mask, bool live);
    // An address on an interface the system's configuration does not know.
    void AddLiveAddress(const std::string& name, const char* address, const char* mask, unsigned flags);

    int ReadServices(std::vector<platform::NetServiceConfig>& out, std::vector<std::string>& set) override;
    bool ReadInterfaceAddresses(std::vector<platform::NetInterfaceAddress>& out) override;
    platform::NetRouteResult ReadGatewayRoutes(std::vector<platform::NetRoute>& out) override;
    bool IsLoopbackInterface(const std::string& name) override { return name == "lo"; }
    bool PrimaryHardwareAddress(std::uint8_t mac[6]) override;
    bool PingThroughInterface(const std::string&, std::uint32_t) override { return false; }

private:
    platform::NetSystem* mPrevious;
};

// A Location dictionary.
platform::PlDictionary Location(std::initializer_list<std::pair<const char*, platform::PlObject>> entries);
inline platform::PlObject Text(const char* s) {
    return platform::PlString(s);
}
inline platform::PlObject Int(int v) {
    return platform::PlNumber::numberWithInt(v);
}
inline platform::PlObject Bool(bool v) {
    return platform::PlNumber::numberWithBool(v);
}

// An ArtDmx datagram for the universe with the slots given (the rest 0);
// declared = the length field (512 when not given).
std::vector<std::uint8_t> ArtDmx(std::uint8_t universe, const std::vector<std::uint8_t>& slots,
                                 int declared = -1);
// An E1.31 data packet for the universe with 512 slots, the given ones first.
std::vector<std::uint8_t> E131(std::uint16_t universe, const std::vector<std::uint8_t>& slots);

} // namespace netdmxtest
