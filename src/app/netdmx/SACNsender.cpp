#include "app/netdmx/SACNsender.h"

#include "app/netdmx/DmxLocation.h"
#include "app/netdmx/NetMembership.h"
#include "foundation/OvLog.h"
#include "foundation/VLog.h"
#include "platform/runloop/Clock.h"
#include "runtime/PexaEths.h"
#include "runtime/SbNetUtil.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr double kRetryInterval = 10.0;
constexpr double kLogInterval = 60.0;
constexpr int kAttempts = 3;

void Pause5ms() {
    platform::SleepFor(std::chrono::milliseconds(5));
}

} // namespace

SACNsender::SACNsender(std::uint16_t universe)
    : mUniverse(universe), mc_addr(netdmx::SACNMulticastGroup(universe)),
      pexaEthsIncrement(PexaEths::changeIncrement()) {}

SACNsender::~SACNsender() {
    close();
}

bool SACNsender::networkChanged() const {
    return PexaEths::changeIncrement() != pexaEthsIncrement;
}

void SACNsender::close() {
    if (mSendSocket > 0) SbSafeCloseSocket(mSendSocket);
    mSendSocket = -1;
}

int SACNsender::configureOnce(std::uint32_t interfaceAddr, const char*& failedStep) {
    failedStep = nullptr;
    mSendSocket = SbSafeSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (mSendSocket <= 0) {
        mSendSocket = -1;
        return -1;
    }
    const int on = 1;
    int result = setsockopt(mSendSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (result != 0) {
        failedStep = "setsockopt SO_REUSEADDR";
        return result;
    }
    result = setsockopt(mSendSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (result != 0) {
        failedStep = "setting broadcast interface";
        return result;
    }
    mInterfaceIPAddr = interfaceAddr;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(interfaceAddr);
    local.sin_port = 0;
    result = bind(mSendSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    if (result != 0) {
        failedStep = "ethernet bind";
        return result;
    }
    socklen_t length = sizeof serverAddress;
    result = getsockname(mSendSocket, reinterpret_cast<sockaddr*>(&serverAddress), &length);
    if (result != 0) {
        failedStep = "getsockname";
        return result;
    }
    result = netdmx::JoinGroup(mSendSocket, mc_addr, interfaceAddr);
    if (result != 0) {
        failedStep = "setsockopt IP_ADD_MEMBERSHIP";
        return result;
    }
    in_addr interface {};
    interface.s_addr = htonl(interfaceAddr);
    result = setsockopt(mSendSocket, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
    if (result != 0) {
        failedStep = "set multicast interface";
        return result;
    }
    return 0;
}

int SACNsender::configureWithInterface(const std::vector<std::uint32_t>& interfaces) {
    const double now = platform::CurrentAbsoluteTime();
    if (PexaEths::changeIncrement() == pexaEthsIncrement && timeSinceLastRetry + kRetryInterval > now)
        return -1;
    timeSinceLastRetry = now;
    close();
    pexaEthsIncrement = PexaEths::changeIncrement();
    if (interfaces.empty()) return -1;

    std::uint32_t interfaceAddr = kLoopback;
    for (auto it = interfaces.rbegin(); it != interfaces.rend(); ++it) {
        if (*it != kLoopback) {
            interfaceAddr = *it;
            break;
        }
    }

    int result = -1;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) Pause5ms();
        if (mSendSocket > 0) {
            close();
            Pause5ms();
        }
        const char* failedStep = nullptr;
        result = configureOnce(interfaceAddr, failedStep);
        if (result == 0) return 0;
        if (failedStep && now - timeSinceLastLog > kLogInterval) {
            const int error = errno;
            timeSinceLastLog = now;
            char address[16];
            const bool join = std::strcmp(failedStep, "setsockopt IP_ADD_MEMBERSHIP") == 0;
            VLog::LogFmt(8, " Retrying failed sACN %s, universe %d interface %s. %s", failedStep, mUniverse,
                         SbIPText(interfaceAddr, address),
                         join ? netdmx::JoinErrorText(error) : SbErrnoText(error));
        }
    }
    if (timeSinceLastLog == now) {
        char address[16];
        OvLogNoFlood(kOvLogWarning, "Failed to configure sACN universe %d interface %s", mUniverse,
                     SbIPText(interfaceAddr, address));
    }
    close();
    return result;
}
