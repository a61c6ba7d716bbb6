#pragma once

// A UDP sending socket for broadcast or for multicast out of one interface,
// which can later also receive the replies that come back to its port.

#include "platform/net/RunLoopSocket.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include <netinet/in.h>
#include <sys/types.h>

class VPortSenderUDP {
public:
    using Callback = platform::RunLoopSocket::Callback;

    // The front-panel pairing's reset value.
    static constexpr uint16_t kUnpairedConsole = 16382;

    explicit VPortSenderUDP(uint16_t port);
    ~VPortSenderUDP();
    VPortSenderUDP(const VPortSenderUDP&) = delete;
    VPortSenderUDP& operator=(const VPortSenderUDP&) = delete;

    // (Re)creates the socket for broadcast to 255.255.255.255 on the port;
    // three attempts, 5 ticks apart. 0 or negative.
    int ConfigureSocket();
    // Makes the socket a multicast sender on the interface (host order) to
    // the group and binds it there with a port of the system's choice; 0 on
    // success (also without a socket), negative on failure.
    int SetMulticastInterface(uint32_t interfaceAddr, uint32_t groupAddr);
    // The socket's multicast interface (host order); 0 without a socket.
    uint32_t GetMulticastInterface();
    // Lets datagrams sent back to the socket's port reach the callback, once
    // per socket; only for a multicast sender. 0 on success or when there is
    // nothing to do, negative after three failed attempts.
    int ConfigureCallbackHack(Callback callback);
    // Raises the send buffer to at least 1,000,000 bytes; 0 or negative.
    int SetSndBuf();
    bool IsValid() const { return mSocket >= 0; }
    // Closes the socket and waits 5 ticks for the system to let go of it.
    void Close();

    // Sends to the destination; what sendto answers (MSG_NOSIGNAL).
    ssize_t Send(const void* bytes, size_t length);

    // The front-panel pairing stored in the preferences (0 when none).
    static uint16_t GetPreferredConsole();
    static void SetPreferredConsole(uint16_t address) { (void)address; }
    // The pairing rule on a stored value: `present` whether the key exists,
    // `readable` whether it reads as a 16-bit number, `value` what was read.
    static uint16_t PreferredConsoleFromValue(bool present, bool readable, int64_t value);

    int GetSocket() const { return mSocket; }
    uint16_t GetPort() const { return mPort; }
    const sockaddr_in& GetDest() const { return mDest; }
    uint32_t GetInterfaceAddr() const { return mInterfaceAddr; }
    const std::shared_ptr<platform::RunLoopSocket>& GetCFSocket() const { return mCFSocket; }

private:
    int CreateOnce();
    int WrapOnce(const Callback& callback);
    void CloseNative();

    uint16_t mPort = 0;
    int mSocket = -1;
    sockaddr_in mDest{};
    uint32_t mInterfaceAddr = 0;
    std::shared_ptr<platform::RunLoopSocket> mCFSocket;
};
