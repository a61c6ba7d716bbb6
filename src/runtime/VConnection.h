#pragma once

// One TCP connection of the communication layer: it opens the socket, queues
// outgoing frames or packets and writes them as the socket allows, frames
// console messages, runs the handshake with a console peer, and carries the
// reception state the layer reassembles arriving bytes into. Its live use
// here is the CITP client's connection to each media server (peer service
// 6): raw CITP packets out through sendCITPMsg, in through the reception
// state's CITP reassembly. Run-loop thread only.

#include "foundation/TRef.h"
#include "platform/foundation/PlBase.h"
#include "platform/net/RunLoopSocket.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>

class VMsg;
class VOBufferStream;

// Console frames on the stream: a 14-byte prefix and at most 1016 data bytes.
constexpr int kEthernetHeaderSize = 14;
constexpr int kMaxConsoleFrame = 1030;
// CITP packets: a 20-byte header that counts the whole packet, at most 64 KiB.
constexpr int kCITPHeaderSize = 20;
constexpr uint32_t kMaxCITPPacket = 65536;
// The connection handshake.
constexpr uint8_t kMsgConnectionHandshake = 238;

// The reception state of one stream.
struct TCPDataListener {
    std::shared_ptr<platform::RunLoopSocket> mSocket;
    uint32_t mCommThreadService = 0;
    // The peer; a port of 0 means the listener is not in use.
    sockaddr_in mClientAddr{};
    bool mIsLocal = false;
    uint8_t mPartialPacket[kMaxConsoleFrame] = {};
    uint16_t mPartialLength = 0;
    // Made on first use with room for a whole packet.
    std::unique_ptr<std::vector<uint8_t>> mCITPPacketBuf;
    uint32_t mConnectionMachineID = 0;
    uint64_t mBonjourConnectTime = 0;
    // Asks the layer to remove the connection after reassembly (a stream
    // whose framing was lost).
    bool mInvalidFlag = false;

    uint8_t* PartialPtr() { return mPartialPacket + mPartialLength; }
    bool InUse() const { return mClientAddr.sin_port != 0; }
    // Empties the partial frame and packet.
    void ClearPartial();
    // Zeroes everything but the socket, which the caller handles.
    void Zero();
};

enum VConnectionState : int32_t {
    kConnIdle = 0,       // socket connected or idle; a handshake is due
    kConnConnecting = 1, // connect started
    kConnHalfOpen = 2,   // the peer's first handshake was answered
    kConnConnected = 3,  // frames are written
    kConnFailed = 4,     // nothing more is sent; the owner releases the connection
};

class VConnection : public platform::PlBase {
public:
    // initForService:deviceID:uiSrcName:uiDestName:
    static platform::PlRef<VConnection> initForService(uint32_t service, uint32_t deviceID,
                                                       const char* srcName, const char* destName);
    ~VConnection() override;

    // To 127.0.0.1 on the port; starts from the failed state.
    bool connect(uint16_t port, uint32_t serviceID, uint32_t deviceID, bool initiate);
    // Starts a background connect to the peer; false after two failed
    // attempts (the state is then failed).
    bool connectDirect(const sockaddr_in& peer, uint32_t serviceID, uint32_t deviceID, bool initiate);
    void invalidate();

    // Frames and queues a console message: 0 (sent, queued or dropped) or -1
    // (the connection failed).
    int sendMsg(TRef<VMsg*> msg);
    // Queues a copy of one CITP packet of `available` bytes (its size from its
    // header) and flushes: what handleSendQ answers, -1 once failed, 0 for a
    // packet whose header does not fit (logged, nothing queued).
    int sendCITPMsg(const uint8_t* packet, size_t available);
    // Writes what is queued, from where the last write stopped: 0, or -1
    // when the connection failed.
    int handleSendQ();
    void idle();

    // A background connect ended; `error` is what it failed with, 0 when it
    // succeeded.
    void handleConnectCallBack(uint32_t service, int error = 0);
    bool connectionMsg(TRef<VMsg*> msg);
    void registerListener(const sockaddr_in& peer, int nativeSocket);

    bool isLocal() const { return mTCPDataListener.mIsLocal; }
    bool isService(uint32_t service, uint32_t deviceID) const {
        return mType == service && mName == deviceID;
    }
    bool connectedTo(uint32_t service, uint32_t deviceID) const {
        return mConnectType == service && mConnectName == deviceID;
    }
    const char* getUIName() const { return mUIName; }
    const std::shared_ptr<platform::RunLoopSocket>& getSocket() const { return mSendSocketRef; }
    TCPDataListener* getTCPListenerPtr() { return &mTCPDataListener; }
    std::string description() const override;

    bool initiator() const { return mInitiator; }
    void setInitiator(bool on) { mInitiator = on; }
    int32_t state() const { return mState; }
    void setState(int32_t state) { mState = state; }
    const sockaddr_in& sendSocketInfo() const { return mSendSocketInfo; }
    void setSendSocketInfo(const sockaddr_in& peer) { mSendSocketInfo = peer; }
    int32_t connectTimeout() const { return mConnectTimeout; }
    void setConnectTimeout(int32_t t) { mConnectTimeout = t; }
    int nativeSocket() const { return mSendSocketID; }
    uint32_t connectType() const { return mConnectType; }
    uint8_t sequence() const { return mSeq; }
    size_t queuedCount() const { return mSendQ.size(); }

    // The call-back of every connection socket; its context is the peer's
    // service number.
    static void WriteCallBack(platform::RunLoopSocket& socket, platform::SocketCallBackType type,
                              const sockaddr_in* address, const void* data, size_t length);

    // Queued buffers beyond which the oldest 1000 are dropped.
    static constexpr size_t kMaxQueued = 10000;

    // Made through initForService.
    VConnection() = default;

private:
    void DropSocket();
    bool ConnectOnce(uint32_t serviceID, bool initiate);
    void SendHandshake(uint8_t phase);
    bool IsCITP() const { return mConnectType == 6; }

    uint32_t mType = 0;
    uint32_t mName = 0;
    uint32_t mConnectType = 0;
    uint32_t mConnectName = 0;
    int32_t mSendSocketID = -1;
    std::shared_ptr<platform::RunLoopSocket> mSendSocketRef;
    sockaddr_in mSendSocketInfo{};
    int32_t mState = kConnIdle;
    bool mInitiator = false;
    uint8_t mSeq = 0;
    char mUIName[80] = {};
    uint64_t mTimeSinceLastMsg = 0;
    TCPDataListener mTCPDataListener;
    std::deque<std::unique_ptr<VOBufferStream>> mSendQ;
    // Bytes of the oldest buffer already written.
    size_t mHeadSent = 0;
    int32_t mConnectTimeout = 0;
    uint32_t mLastPieceOffset = 0;
};

// The hardware address of the primary interface (the default route's);
// six zero bytes when there is none.
void Find_MAC_Address(uint8_t mac[6]);
// The 22-bit machine identifier folded from that address.
uint32_t GetMID();
uint32_t FoldMachineID(const uint8_t mac[6]);
