#include "runtime/VPortSenderUDP.h"

#include "platform/foundation/PlUserDefaults.h"
#include "runtime/RuntimeLog.h"
#include "runtime/SbNetUtil.h"
#include "runtime/VPortListener.h"

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace {

constexpr uint32_t kLoopbackAddr = 0x7F000001;
constexpr uint32_t kBroadcastAddr = 0xFFFFFFFF;

int SetInt(int fd, int level, int option, int value) {
    return setsockopt(fd, level, option, &value, sizeof value);
}

} // namespace

VPortSenderUDP::VPortSenderUDP(uint16_t port) : mPort(port) {}

VPortSenderUDP::~VPortSenderUDP() {
    Close();
}

void VPortSenderUDP::Close() {
    if (mCFSocket) {
        if (!mCFSocket->IsValid()) RtLog(0, "warning: error closing invalid ethernet socket ");
        mCFSocket->Invalidate();
        mCFSocket.reset();
        if (mSocket >= 0) SbSafeCloseSocket(mSocket);
        mSocket = -1;
        SbNetWaitTicks(kNetSetupRetryTicks);
    } else if (mSocket >= 0) {
        SbSafeCloseSocket(mSocket);
        mSocket = -1;
        SbNetWaitTicks(kNetSetupRetryTicks);
    }
    mSocket = -1;
}

void VPortSenderUDP::CloseNative() {
    if (mSocket < 0) return;
    SbSafeCloseSocket(mSocket);
    mSocket = -1;
    SbNetWaitTicks(kNetSetupRetryTicks);
}

int VPortSenderUDP::ConfigureSocket() {
    Close();
    mDest = sockaddr_in{};
    mDest.sin_family = AF_INET;
    mDest.sin_port = htons(mPort);
    mDest.sin_addr.s_addr = htonl(kBroadcastAddr);
    int result = -1;
    for (int attempt = 0; attempt < kNetSetupAttempts; ++attempt) {
        if (attempt > 0) SbNetWaitTicks(kNetSetupRetryTicks);
        CloseNative();
        result = CreateOnce();
        if (result >= 0) break;
    }
    return result;
}

int VPortSenderUDP::CreateOnce() {
    const char* name = VPortListener::TextForPort(mPort);
    mSocket = SbSafeSocket(AF_INET, SOCK_DGRAM, 0);
    if (mSocket < 0) {
        RtLog(0, " Retrying failed ethernet native socket for %s. %s", name, SbErrnoText());
        return -1;
    }
    if (SetInt(mSocket, SOL_SOCKET, SO_REUSEADDR, 1) != 0) {
        RtLog(0, " Retrying failed ethernet setsockopt for %s. %s", name, SbErrnoText());
        return -1;
    }
    if (SetInt(mSocket, SOL_SOCKET, SO_BROADCAST, 1) != 0) {
        RtLog(0, "Retrying failed setting broadcast interface. %s", SbErrnoText());
        return -1;
    }
    return 0;
}

int VPortSenderUDP::SetMulticastInterface(uint32_t interfaceAddr, uint32_t groupAddr) {
    mInterfaceAddr = interfaceAddr;
    mDest.sin_family = AF_INET;
    mDest.sin_port = htons(mPort);
    mDest.sin_addr.s_addr = htonl(groupAddr);
    if (mSocket < 0) return 0;
    bool set = false;
    for (int attempt = 0; attempt < kNetSetupAttempts && !set; ++attempt) {
        in_addr iface{};
        iface.s_addr = htonl(interfaceAddr);
        set = setsockopt(mSocket, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) == 0;
        // Our own copy of what we send only comes back where we send to ourselves.
        if (set && interfaceAddr != kLoopbackAddr)
            set = setsockopt(mSocket, IPPROTO_IP, IP_MULTICAST_LOOP, "\0", 1) == 0;
        if (!set) RtLog(0, " Retrying failed setting ethernet set multicast interface. %s", SbErrnoText());
    }
    if (!set) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr.s_addr = htonl(interfaceAddr);
    return bind(mSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : -1;
}

uint32_t VPortSenderUDP::GetMulticastInterface() {
    if (mSocket < 0) return 0;
    for (int attempt = 0; attempt < kNetSetupAttempts; ++attempt) {
        in_addr iface{};
        socklen_t len = sizeof iface;
        if (getsockopt(mSocket, IPPROTO_IP, IP_MULTICAST_IF, &iface, &len) == 0) return ntohl(iface.s_addr);
        RtLog(0, " Retrying failed setting ethernet get multicast interface.");
    }
    return 0;
}

int VPortSenderUDP::ConfigureCallbackHack(Callback callback) {
    if (mSocket < 0 || mCFSocket) return 0;
    uint32_t iface = GetMulticastInterface();
    if (iface == 0) return 0;
    const sockaddr_in dest = mDest;
    int result = -1;
    for (int attempt = 0; attempt < kNetSetupAttempts; ++attempt) {
        if (attempt > 0) {
            Close();
            SbNetWaitTicks(kNetSetupRetryTicks);
            ConfigureSocket();
            if (dest.sin_addr.s_addr != 0) SetMulticastInterface(iface, ntohl(dest.sin_addr.s_addr));
        }
        result = WrapOnce(callback);
        if (result >= 0) break;
    }
    return result;
}

int VPortSenderUDP::WrapOnce(const Callback& callback) {
    if (mSocket < 0) return -1;
    // The wrapper leaves the native socket to us: Close closes it.
    mCFSocket =
        platform::RunLoopSocket::CreateWithNative(mSocket, platform::kSocketReadCallBack, callback, 0, false);
    if (!mCFSocket) {
        RtLog(128, " Retrying failed ethernet CFSocketCreate for ConfigureCallbackHack. %s", SbErrnoText());
        return -1;
    }
    if (!mCFSocket->AddToRunLoop(platform::RunLoop::Current(), platform::kRunLoopCommonModes)) {
        RtLog(128, " Retrying failed ethernet CFSocketCreateRunLoop for ConfigureCallbackHack. %s",
              SbErrnoText());
        mCFSocket.reset();
        return -1;
    }
    if (SetInt(mSocket, IPPROTO_IP, IP_PKTINFO, 1) != 0) {
        RtLog(128, " Retrying failed ethernet setsockopt IP_RECVIF for ConfigureCallbackHack(). %s",
              SbErrnoText());
        return -1;
    }
    if (platform::SetSocketBufferSize(mSocket, SO_RCVBUF, kNetMinSocketBuffer) != 0)
        RtLog(128, " Retrying failed ethernet setsockopt for UDP connection. %s", SbErrnoText());
    return 0;
}

int VPortSenderUDP::SetSndBuf() {
    if (mSocket < 0) return -1;
    int size = platform::GetSocketBufferSize(mSocket, SO_SNDBUF);
    if (size < 0) {
        RtLog(128, " Could not get buffer size for UDP connection. %s", SbErrnoText());
        size = kNetMinSocketBuffer;
    }
    size = std::max(size, kNetMinSocketBuffer);
    if (platform::SetSocketBufferSize(mSocket, SO_SNDBUF, size) != 0) {
        RtLog(128, " Retrying failed ethernet setsockopt for UDP connection. %s", SbErrnoText());
        return -1;
    }
    return 0;
}

ssize_t VPortSenderUDP::Send(const void* bytes, size_t length) {
    if (mSocket < 0) {
        errno = EBADF;
        return -1;
    }
    return sendto(mSocket, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&mDest),
                  sizeof mDest);
}

uint16_t VPortSenderUDP::PreferredConsoleFromValue(bool present, bool readable, int64_t value) {
    if (!present) return 0;
    if (!readable) return value == 0 ? 0 : kUnpairedConsole;
    if (value == 0) return 0;
    if ((value & 0xFFF) <= 2) return kUnpairedConsole;
    if (value < 12289 || value > 16383) {
        RtLog(194, "FPPRNOTE: invalid front panel pairing detected.  Front Panel pairing was reset.");
        return kUnpairedConsole;
    }
    return static_cast<uint16_t>(value);
}

uint16_t VPortSenderUDP::GetPreferredConsole() {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    defaults->synchronize();
    platform::PlObject stored = defaults->objectForKey("sEmbeddedQJ3SerialNumber");
    if (!stored) return PreferredConsoleFromValue(false, false, 0);
    int64_t value = defaults->integerForKey("sEmbeddedQJ3SerialNumber");
    bool readable = stored.isNumber() && value >= 0 && value <= 0xFFFF;
    return PreferredConsoleFromValue(true, readable, value);
}
