#pragma once

// A listening run-loop socket on one port, UDP or TCP, with the multicast
// memberships its protocol needs, and the receive that also names the
// network interface a datagram arrived on. Events run on the run loop of the
// thread that configured it.

#include "platform/net/RunLoopSocket.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include <sys/types.h>

struct sockaddr_in;

class VPortListener {
public:
    using Callback = platform::RunLoopSocket::Callback;

    static constexpr uint32_t kCITPGroup = 0xE00000B4;    // 224.0.0.180
    static constexpr uint32_t kNewCITPGroup = 0xEFE000B4; // 239.224.0.180
    static constexpr uint32_t kConsoleGroup = 0xEFC00085; // 239.192.0.133
    // RcvAndDiscover's buffers.
    static constexpr size_t kReceiveBufferSize = 65536;
    static constexpr size_t kInterfaceNameSize = 127;

    // The name from the port table when none is given (cut to 49 characters).
    explicit VPortListener(uint16_t port, const char* name = nullptr);
    ~VPortListener();
    VPortListener(const VPortListener&) = delete;
    VPortListener& operator=(const VPortListener&) = delete;

    static const char* TextForPort(uint16_t port);

    // Creates the listening socket: protocol IPPROTO_UDP or IPPROTO_TCP; the
    // interface address (host order) is where the multicast membership is
    // made; loopbackOnly binds ports without a membership to 127.0.0.1.
    // Three attempts, 5 ticks apart; 0 or more on success, negative after the
    // last failure.
    int ConfigureListenSocket(Callback callback, int protocol, uint32_t interfaceAddr, bool loopbackOnly);
    // For the next configuration: bind here instead (host order).
    void BindToAddress(uint32_t address) { mBindAddress = address; }
    void SetListenToCITP_MC_NewAddr() { mUseNewCITPGroup = true; }

    // Receives one datagram into `buffer` (kReceiveBufferSize bytes), the
    // sender into `sender` and the receiving interface's name into `ifName`
    // (empty when not known). The byte count, negative on error.
    static ssize_t RcvAndDiscover(int socket, uint8_t* buffer, sockaddr_in* sender, char* ifName,
                                  size_t ifNameCapacity = kInterfaceNameSize);
    static ssize_t RcvAndDiscover(platform::RunLoopSocket& socket, uint8_t* buffer, sockaddr_in* sender,
                                  char* ifName, size_t ifNameCapacity = kInterfaceNameSize);

    bool IsValid() const { return mSocket && mSocket->IsValid(); }

    const std::shared_ptr<platform::RunLoopSocket>& GetSocket() const { return mSocket; }
    uint16_t GetPort() const { return mPort; }
    const char* GetName() const { return mName; }
    uint16_t GetBoundPort() const { return mBoundPort; }
    void SetBoundPort(uint16_t port) { mBoundPort = port; }
    // The port the socket is bound to (the system's choice for port 0); 0
    // without a socket.
    uint16_t GetLocalPort() const;
    // What the last configuration bound to (host order).
    uint32_t GetBoundAddress() const { return mBoundAddress; }

private:
    int ConfigureOnce(const Callback& callback, int protocol, uint32_t interfaceAddr, bool loopbackOnly);
    void DropSocket();

    std::shared_ptr<platform::RunLoopSocket> mSocket;
    uint16_t mPort = 0;
    char mName[50] = {};
    uint16_t mBoundPort = 0;
    uint32_t mBindAddress = 0;
    bool mUseNewCITPGroup = false;
    uint32_t mBoundAddress = 0;
};
