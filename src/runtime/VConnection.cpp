#include "runtime/VConnection.h"

#include "foundation/VEventUtil.h"
#include "foundation/VMsg.h"
#include "foundation/VOBufferStream.h"
#include "foundation/VTaskManager.h"
#include "platform/net/NetSystem.h"
#include "platform/probes/StaticProbes.h"
#include "runtime/PexaEths.h"
#include "runtime/RuntimeLog.h"
#include "runtime/SbNetUtil.h"
#include "runtime/SbPGlue.h"
#include "runtime/VCommThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>

namespace {

constexpr uint32_t kLoopbackAddr = 0x7F000001;

uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Errors after which nothing more can be written on the connection.
bool IsBrokenError(int error) {
    switch (error) {
    case EPIPE:
    case ECONNRESET:
    case EBADF:
    case ENOTSOCK:
    case ECONNABORTED:
    case ENETRESET:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ETIMEDOUT:
    case ECONNREFUSED:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------

void TCPDataListener::ClearPartial() {
    mPartialLength = 0;
    if (mCITPPacketBuf) mCITPPacketBuf->clear();
}

void TCPDataListener::Zero() {
    mCommThreadService = 0;
    mClientAddr = sockaddr_in{};
    mIsLocal = false;
    std::memset(mPartialPacket, 0, sizeof mPartialPacket);
    mPartialLength = 0;
    mCITPPacketBuf.reset();
    mConnectionMachineID = 0;
    mBonjourConnectTime = 0;
    mInvalidFlag = false;
}

// ---------------------------------------------------------------------------

platform::PlRef<VConnection> VConnection::initForService(uint32_t service, uint32_t deviceID,
                                                         const char* srcName, const char* destName) {
    auto c = platform::PlMake<VConnection>();
    c->mType = service;
    c->mName = deviceID;
    c->mSendSocketID = -1;
    c->mState = kConnIdle;
    c->mInitiator = false;
    std::snprintf(c->mUIName, sizeof c->mUIName, "%s to %s", srcName ? srcName : "",
                  destName ? destName : "");
    c->mTCPDataListener.Zero();
    c->mConnectTimeout = 0;
    return c;
}

VConnection::~VConnection() {
    invalidate();
}

std::string VConnection::description() const {
    char address[16];
    char text[160];
    std::snprintf(text, sizeof text, "%s %s port %d", PlBase::description().c_str(),
                  SbIPText(ntohl(mSendSocketInfo.sin_addr.s_addr), address), ntohs(mSendSocketInfo.sin_port));
    return text;
}

void VConnection::DropSocket() {
    if (mSendSocketRef) {
        mSendSocketRef->Invalidate();
        mSendSocketRef.reset();
    }
    mSendSocketID = -1;
}

void VConnection::invalidate() {
    if (mTCPDataListener.mSocket && mTCPDataListener.mSocket != mSendSocketRef)
        mTCPDataListener.mSocket->Invalidate();
    mTCPDataListener.mSocket.reset();
    DropSocket();
    mTCPDataListener.Zero();
}

bool VConnection::connect(uint16_t port, uint32_t serviceID, uint32_t deviceID, bool initiate) {
    mInitiator = initiate;
    mConnectType = serviceID;
    mConnectName = deviceID;
    mState = kConnFailed;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(kLoopbackAddr);
    return connectDirect(peer, serviceID, deviceID, initiate);
}

bool VConnection::connectDirect(const sockaddr_in& peer, uint32_t serviceID, uint32_t, bool initiate) {
    mInitiator = initiate;
    mSendSocketInfo = peer;
    mConnectType = serviceID;
    for (int attempt = 0; attempt < kNetConnectAttempts; ++attempt) {
        if (attempt > 0) SbNetWaitTicks(kNetConnectRetryTicks);
        if (ConnectOnce(serviceID, initiate)) {
            mSeq = 0;
            mState = kConnConnecting;
            return true;
        }
    }
    RtLog(128, "%s connect failed.  %s", mUIName, SbErrnoText());
    DropSocket();
    mState = kConnFailed;
    return false;
}

bool VConnection::ConnectOnce(uint32_t serviceID, bool initiate) {
    DropSocket();
    unsigned types = platform::kSocketDataCallBack | platform::kSocketWriteCallBack |
                     (initiate ? platform::kSocketConnectCallBack : 0u);
    auto socket = platform::RunLoopSocket::Create(SOCK_STREAM, IPPROTO_TCP, types,
                                                  &VConnection::WriteCallBack, serviceID);
    if (!socket) {
        RtLog(128, " Retrying failed ethernet socket create for %s connection. %s", mUIName, SbErrnoText());
        return false;
    }
    if (!socket->AddToRunLoop(platform::RunLoop::Current(), platform::kRunLoopCommonModes)) {
        RtLog(128, " Retrying failed ethernet socket run loop source for %s connection. %s", mUIName,
              SbErrnoText());
        return false;
    }
    const int fd = socket->Native();
    if (fd < 0) {
        RtLog(128, " Retrying failed ethernet native socket from %s. %s", mUIName, SbErrnoText());
        return false;
    }
    // Nothing here routes local traffic away from the loopback interface, and
    // a write to a closed peer never raises SIGPIPE: every send passes
    // MSG_NOSIGNAL.
    int size = platform::GetSocketBufferSize(fd, SO_SNDBUF);
    if (size < 0) {
        RtLog(128, " Could not get buffer size for %s connection. %s", mUIName, SbErrnoText());
        size = kNetMinSocketBuffer;
    }
    size = std::max(size, kNetMinSocketBuffer);
    if (platform::SetSocketBufferSize(fd, SO_SNDBUF, size) != 0 ||
        platform::SetSocketBufferSize(fd, SO_RCVBUF, size) != 0) {
        RtLog(128, " Retrying failed ethernet setsockopt for %s connection. %s", mUIName, SbErrnoText());
        return false;
    }
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        RtLog(128, " Retrying failed ethernet setsockopt for %s. %s", mUIName, SbErrnoText());
        return false;
    }
    if (socket->ConnectToAddress(mSendSocketInfo) != 0) {
        RtLog(128, " Retrying failed ethernet connect for %s connection. %s", mUIName, SbErrnoText());
        return false;
    }
    mSendSocketRef = std::move(socket);
    mSendSocketID = fd;
    return true;
}

void VConnection::handleConnectCallBack(uint32_t service, int error) {
    // A connect that ended in an error is not a connection: say so and fail,
    // rather than find out at the first write.
    if (error != 0) {
        RtLog(128, "%s connect failed.  %s", mUIName, SbErrnoText(error));
        mState = kConnFailed;
        return;
    }
    bool nonBlocking = false;
    for (int attempt = 0; attempt < kNetSetupAttempts && !nonBlocking; ++attempt) {
        if (attempt > 0) SbNetWaitTicks(kNetSetupRetryTicks);
        int flags = fcntl(mSendSocketID, F_GETFL, 0);
        if (flags < 0) {
            RtLog(128, " Retrying failed socket fcntl F_GETFL for %s. %s", mUIName, SbErrnoText());
            continue;
        }
        if (fcntl(mSendSocketID, F_SETFL, flags | O_NONBLOCK) != 0) {
            RtLog(128, " Retrying failed socket fcntl O_NONBLOCK for %s. %s", mUIName, SbErrnoText());
            continue;
        }
        nonBlocking = true;
    }
    if (!nonBlocking) mState = kConnFailed;
    mSeq = 0;
    if (mState != kConnFailed) mState = kConnIdle;
    if (IsCITP()) {
        if (mState != kConnFailed) mState = kConnConnected;
        if (VCommThread* comm = VCommThread::sVCommThread)
            comm->RegisterTCPDataClient(mSendSocketID, mSendSocketInfo, service);
        // Packets queued while connecting go out now.
        if (mState == kConnConnected && !mSendQ.empty()) handleSendQ();
        return;
    }
    SendHandshake(static_cast<uint8_t>(mInitiator ^ 1));
}

void VConnection::SendHandshake(uint8_t phase) {
    TRef<VMsg*> msg = new VMsgSmall(kMsgConnectionHandshake, phase, 0);
    msg->SetMsgSource(gConsoleID);
    uint32_t words[2] = {mType, mName};
    msg->Write(words, sizeof words);
    sendMsg(msg);
}

bool VConnection::connectionMsg(TRef<VMsg*> msg) {
    if (mState == kConnFailed) return false;
    if (!msg) return true;
    const bool connecting = mState == kConnConnecting;
    if (connecting && mSendSocketRef) mSendSocketRef->ConnectToAddress(mSendSocketInfo);
    const uint64_t now = SbPGlue::GetMilliS();
    int32_t newState = mState;
    int answer = -1;
    const bool answerDue = mState == kConnIdle || mState == kConnHalfOpen || now - mTimeSinceLastMsg > 100;
    switch (msg->GetMsgSubID()) {
    case 2:
        newState = kConnConnected;
        break;
    case 1:
        if (answerDue) {
            mTimeSinceLastMsg = now;
            newState = kConnConnected;
            answer = 2;
        }
        break;
    case 0:
        if (answerDue) {
            mTimeSinceLastMsg = now;
            newState = kConnHalfOpen;
            answer = 1;
        }
        break;
    default:
        break;
    }
    if (connecting && mSendSocketRef) mSendSocketRef->ConnectToAddress(mSendSocketInfo);
    if (!connecting) mState = newState;
    if (answer >= 0) SendHandshake(static_cast<uint8_t>(answer));
    return mState != kConnFailed;
}

void VConnection::registerListener(const sockaddr_in& peer, int nativeSocket) {
    if (!mInitiator || mSendSocketID != nativeSocket || mSendSocketInfo.sin_port != peer.sin_port) return;
    TCPDataListener& l = mTCPDataListener;
    l.mCommThreadService = mConnectType;
    l.mClientAddr = peer;
    l.mIsLocal = ThreadSafeIsLocalIP(ntohl(peer.sin_addr.s_addr));
    l.ClearPartial();
    l.mInvalidFlag = false;
    l.mSocket = mSendSocketRef;
}

int VConnection::sendMsg(TRef<VMsg*> msg) {
    if (IsCITP() || !msg) return 0;
    ZKHeader* h = msg->GetMsgPtr();
    const uint8_t id = h->msgID;
    if (id != kMsgConnectionHandshake) {
        if (mState != kConnConnected) {
            if (id != kMsgLog) RtLog(136, "--- %s not connected.  message dropped.", mUIName);
            return mState == kConnFailed ? -1 : 0;
        }
        if (id == kMsgMultiConsoleNotificationDataID && (h->msgDataLength & kMsgLengthMask) >= 4) {
            uint32_t offset = 0;
            std::memcpy(&offset, msg->GetDataPtr(), 4);
            if (offset != 0 && offset > mLastPieceOffset + 1012)
                VCommThreadDump("notification data gap", msg);
            mLastPieceOffset = offset;
        }
        if (id == 0 && h->msgSubID == 0) return 0;
    }
    if (gLogZUBSbEthernet.load() & 0x02) {
        char dump[128];
        std::printf("%s\n", VMsg::Dump(h, dump, 100, mUIName));
    } else if (platform::ProbeMsgEnabled()) {
        char dump[128];
        platform::FireProbeMsg(id, VMsg::Dump(h, dump, 100, mUIName));
    }

    const int length = std::min<int>(h->msgDataLength & kMsgLengthMask, kMaxMsgDataLength);
    auto stream = std::make_unique<VOBufferStream>(static_cast<unsigned>(kMaxConsoleFrame));
    uint8_t prefix[6] = {
        ++mSeq, 0, 'm', 's', static_cast<uint8_t>(gConsoleID >> 8), static_cast<uint8_t>(gConsoleID & 0xFF)};
    stream->Write(prefix, sizeof prefix);
    stream->Write(h, kMsgHeaderSize);
    if (length > 0) stream->Write(msg->GetDataPtr(), static_cast<unsigned>(length));
    if (stream->GetPosition() & 1) {
        uint8_t pad = 0;
        stream->Write(&pad, 1);
    }
    if (id == kConsoleHIEvent && VEventUtil::SanityCheckEvent(h, false) > 0xFFFF) return 0;
    auto* wire = reinterpret_cast<ZKHeader*>(stream->GetBuffer() + 6);
    if (mConnectType == 3)
        VMsg::ToSystemEndianFromNative(wire, msg->GetNativeWordEnd(), length);
    else
        VMsg::ToNetworkEndianFromNative(wire, length);
    mSendQ.push_back(std::move(stream));
    return handleSendQ();
}

int VConnection::sendCITPMsg(const uint8_t* packet, size_t available) {
    if (mState == kConnFailed) return -1;
    if (packet == nullptr || available < static_cast<size_t>(kCITPHeaderSize)) {
        RtLog(2, "%s CITP packet without a header not sent", mUIName);
        return 0;
    }
    const uint32_t size = ReadLE32(packet + 8);
    if (size < static_cast<uint32_t>(kCITPHeaderSize) || size > kMaxCITPPacket || size > available) {
        RtLog(2, "%s CITP packet of size %u in %zu bytes not sent", mUIName, size, available);
        return 0;
    }
    auto stream = std::make_unique<VOBufferStream>(size);
    stream->Write(packet, size);
    mSendQ.push_back(std::move(stream));
    return handleSendQ();
}

int VConnection::handleSendQ() {
    // The handshake itself must leave before the connection counts as
    // connected, so the queue is written in every state but connecting and
    // failed; console messages only get queued once connected.
    if (mState != kConnConnected && mState != kConnIdle && mState != kConnHalfOpen) return 0;
    while (!mSendQ.empty()) {
        VOBufferStream& head = *mSendQ.front();
        const size_t total = head.GetPosition();
        const size_t left = total - std::min(mHeadSent, total);
        ssize_t n = -1;
        int error = EBADF;
        if (mSendSocketRef && mSendSocketRef->IsValid() && mSendSocketID >= 0) {
            n = send(mSendSocketID, head.GetBuffer() + mHeadSent, left, MSG_NOSIGNAL);
            error = n < 0 ? errno : 0;
        }
        if (n >= 0 && static_cast<size_t>(n) == left) {
            mSendQ.pop_front();
            mHeadSent = 0;
            continue;
        }
        if (n > 0) {
            // The rest of this buffer goes once the socket takes more; it is
            // never sent again from its start.
            mHeadSent += static_cast<size_t>(n);
            if (mSendSocketRef) mSendSocketRef->EnableCallBacks(platform::kSocketWriteCallBack);
            return 0;
        }
        if (error == EINTR) continue;
        if (!mSendSocketRef || !mSendSocketRef->IsValid() || IsBrokenError(error)) {
            RtLog(128, "%s sendMsg retry failed.  %s connection", mUIName, SbErrnoText(error));
            mState = kConnFailed;
            return -1;
        }
        if (mSendQ.size() <= kMaxQueued) {
            RtLog(128, "Resending from %s (%d queued). %s connection", mUIName,
                  static_cast<int>(mSendQ.size()), SbErrnoText(error));
        } else {
            // A buffer written in part stays: the peer has its beginning.
            auto first = mSendQ.begin() + (mHeadSent > 0 ? 1 : 0);
            mSendQ.erase(first, first + 1000);
            RtLog(130, "Old messages dropped due to lagging %s connection.", mUIName);
        }
        if (error == ENOTCONN && !mSendQ.empty()) {
            RtLog(98, "FIR1Connection to other console down.  Check cables.");
            RtLog(98, "FIREIf problem persists, check the other computer's firewall.");
        }
        if (mSendSocketRef) mSendSocketRef->EnableCallBacks(platform::kSocketWriteCallBack);
        return 0;
    }
    return 0;
}

void VConnection::idle() {
    if (mState == kConnIdle || mState == kConnHalfOpen)
        SendHandshake(static_cast<uint8_t>(mInitiator ^ 1));
    else if (mState == kConnConnected && !mSendQ.empty())
        handleSendQ();
}

void VConnection::WriteCallBack(platform::RunLoopSocket& socket, platform::SocketCallBackType type,
                                const sockaddr_in* address, const void* data, size_t length) {
    const auto service = static_cast<uint32_t>(socket.Context());
    VCommThread* comm = VCommThread::sVCommThread;
    if (type == platform::kSocketDataCallBack) {
        VCommThread::ReceiveCallBack(socket, type, address, data, length);
        return;
    }
    if (type != platform::kSocketConnectCallBack && type != platform::kSocketWriteCallBack) {
        RtPlatformLog("Error: VConnection unknown callback received");
        return;
    }
    platform::PlRef<VConnection> connection(comm ? comm->GetConnection(service, &socket) : nullptr);
    if (!connection) {
        RtPlatformLog("Error: WriteCallBack unexpected connection mismatch");
        return;
    }
    if (type == platform::kSocketConnectCallBack) {
        int32_t error = 0;
        if (data != nullptr && length >= sizeof error) std::memcpy(&error, data, sizeof error);
        connection->handleConnectCallBack(service, error);
    } else {
        connection->handleSendQ();
    }
}

// ---------------------------------------------------------------------------

void Find_MAC_Address(uint8_t mac[6]) {
    std::memset(mac, 0, 6);
    if (!platform::CurrentNetSystem().PrimaryHardwareAddress(mac)) {
        // No Ethernet interface (a machine on Wi-Fi or loopback only): the
        // machine identifier is then made from zeros, which is fine for a
        // program that talks to no other console.
        std::memset(mac, 0, 6);
        RtLog(8, "no Ethernet hardware address: the machine identifier is made without one");
    }
}

uint32_t FoldMachineID(const uint8_t mac[6]) {
    uint32_t v = 0xFFFE;
    for (int i = 0; i < 6; ++i) v = ((v << 1) | ((v >> 15) & 1)) ^ mac[i];
    return v;
}

uint32_t GetMID() {
    uint8_t mac[6];
    Find_MAC_Address(mac);
    return FoldMachineID(mac);
}
