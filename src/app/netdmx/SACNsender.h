#pragma once

// The multicast send socket of one sACN universe: opened on one interface,
// joined to the universe's group there, and opened again when the computer's
// interfaces change. A failed configuration is tried again at most every
// 10 s while the interfaces stay the same, and logged at most every 60 s.
// Play thread only.

#include <cstdint>
#include <vector>

#include <netinet/in.h>

class SACNsender {
public:
    explicit SACNsender(std::uint16_t universe);
    ~SACNsender();
    SACNsender(const SACNsender&) = delete;
    SACNsender& operator=(const SACNsender&) = delete;

    std::uint16_t universe() const { return mUniverse; }
    int socket() const { return mSendSocket; }
    bool isValid() const { return mSendSocket > 0; }
    // The interface list changed since the socket was last configured.
    bool networkChanged() const;
    void close();

    // (Re)opens the socket on the last address of the list that is not
    // 127.0.0.1 (127.0.0.1 when there is none): 0 on success, -1 when the
    // attempt was skipped or the list is empty, else the failing call's result.
    int configureWithInterface(const std::vector<std::uint32_t>& interfaces);

    std::uint32_t mcAddr() const { return mc_addr; }
    std::uint32_t interfaceAddress() const { return mInterfaceIPAddr; }
    // The local port the socket was bound to (0 when closed).
    std::uint16_t localPort() const { return mSendSocket > 0 ? ntohs(serverAddress.sin_port) : 0; }

private:
    int configureOnce(std::uint32_t interfaceAddr, const char*& failedStep);

    std::uint16_t mUniverse;
    std::uint32_t mc_addr;
    std::uint32_t mInterfaceIPAddr = 0;
    int mSendSocket = -1;
    sockaddr_in serverAddress{};
    std::uint64_t pexaEthsIncrement;
    double timeSinceLastRetry = 0;
    double timeSinceLastLog = 0;
};
