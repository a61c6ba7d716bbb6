#pragma once

// The process-wide list of the computer's IPv4 interfaces under the names the
// operator sees, the UDP multicast sockets opened on a chosen interface (the
// CITP transport opens its port-4809 socket here, optionally joined on every
// other interface too), and the flag raised when the computer's addresses
// change. Main thread only, except the two address questions at the end,
// which any thread may ask.

#include "platform/foundation/Foundation.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace platform {
class NetAddressWatcher;
}

// Raised by the address-change call-back; the communication object's
// one-second service clears it after acting on it.
extern std::atomic<bool> gSabrelEthernetConfigChanged;

class OvNetInterface {
public:
    // Made on first use, on the calling thread's run loop.
    static OvNetInterface& Instance();

    // Installs the address-change call-back on the current thread's run loop;
    // when that is not possible nothing is installed.
    OvNetInterface();
    ~OvNetInterface();
    OvNetInterface(const OvNetInterface&) = delete;
    OvNetInterface& operator=(const OvNetInterface&) = delete;

    void scanForInterfaces(bool skipLoopback);
    // 0 with the entry's address and mask (host order); -1 for no name, an
    // unknown name or no interfaces. Both outputs are 0 first.
    int getInterfaceAddress(const char* visibleName, std::uint32_t* address, std::uint32_t* mask) const;
    // The visible name of the entry at the index; nil when out of range.
    platform::PlString getPortName(int index) const;
    // A socket on the named interface's address (joined on every other
    // interface too with joinAll), or without a name and with joinAll one
    // on the first interface that is not a loopback, joined on the others;
    // 0 when there is none.
    int multicastSocketForInterface(int port, std::uint32_t group, std::uint32_t* interfaceAddress,
                                    const char* visibleName, bool joinAll);

    static void IPChangedCallBack();

    // One IPv4 address of an interface, under the name the operator sees.
    struct Entry {
        std::string bsdName;
        std::string userVisibleName;
        std::uint32_t address = 0; // host order
        std::uint32_t mask = 0;    // 0 when the system gives none
    };
    // The system's addresses as a scan lists them, read afresh; any thread.
    static std::vector<Entry> ReadEntries(bool skipLoopback);
    // The addresses of the entries shown under that name, each once; any thread.
    static std::vector<std::uint32_t> addressesWithVisibleName(const std::string& visibleName);

    // Entries: "BSD_name", "userVisibleName", "ip_addr", "ip_mask" (absent
    // when the system gives none).
    platform::PlDictionary nameToIndex;
    platform::PlArray interfaces;
    int count = 0;
    bool verbose = false;

private:
    std::unique_ptr<platform::NetAddressWatcher> mWatcher;
};

// A UDP socket bound to all addresses on the port and joined to the group on
// the interface address; -1 when no socket could be opened. Failed options
// are printed and do not stop the later ones.
int createMulticastSocket(int port, std::uint32_t group, std::uint32_t address, bool setMulticastInterface,
                          bool verbose);

// 127.0.0.1 or an address of one of this computer's interfaces.
bool isLocalIPAddr(std::uint32_t address);
bool isLocalIPAddr(const sockaddr_in& address);

// A self-assigned (link-local) address, 169.254.0.0/16: one that a computer
// gives itself without a configuration and that can change at any time.
// Other 169.x.y.z networks are ordinary addresses.
bool isSelfAssignedIPAddr(std::uint32_t address);
// The same for dotted text; false for text that is not four numbers of 0 to 255.
bool isSelfAssignedIPAddr(const std::string& dotted);
