#pragma once

// A native IPv4 socket served by a run loop, in the manner the console code
// expects of the platform's run-loop sockets: it calls back on the loop's
// thread when the socket can be read (or, with the data kind, with the bytes
// it read), when a connection was accepted, when a background connect ended
// and when the socket can be written.
//
// Kinds of call-back, as the console code numbers them:
// - read: the socket is readable; the owner reads it (datagram listeners).
//   Stays enabled.
// - accept: a listening stream socket accepted a connection; the data are the
//   new native descriptor (an int), which the owner must adopt or close.
// - data: the socket read up to 65,535 bytes itself; the data are those bytes
//   and the address the sender's. On a stream socket a length of 0 means the
//   peer closed (or the connection broke); reading then stops, so a closed
//   socket never spins the loop. A datagram socket never ends: empty
//   datagrams are passed over.
// - connect: a background connect ended; the data are null on success, else
//   an int32 with the error the connect failed with (SO_ERROR). Once.
// - write: the socket can be written; once per EnableCallBacks(write), so
//   that an idle connection does not wake the loop.
//
// Everything but creation runs on the thread of the loop the socket was added
// to. Invalidating closes the native socket unless the socket was made not to
// (CreateWithNative with closeOnInvalidate false); the destructor invalidates.

#include "platform/runloop/RunLoop.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <netinet/in.h>

namespace platform {

enum SocketCallBackType : unsigned {
    kSocketNoCallBack = 0,
    kSocketReadCallBack = 1,
    kSocketAcceptCallBack = 2,
    kSocketDataCallBack = 3,
    kSocketConnectCallBack = 4,
    kSocketWriteCallBack = 8,
};

class RunLoopSocket : public std::enable_shared_from_this<RunLoopSocket> {
public:
    using Callback = std::function<void(RunLoopSocket& socket, SocketCallBackType type,
                                        const sockaddr_in* address, const void* data, std::size_t length)>;

    // The most a data call-back hands over at once.
    static constexpr std::size_t kMaxDataRead = 65535;

    // A new non-blocking IPv4 socket (SOCK_STREAM or SOCK_DGRAM); null when
    // the system refuses one (errno tells why). callBackTypes is a set of
    // the kinds above (read and data exclude each other; data wins).
    static std::shared_ptr<RunLoopSocket> Create(int type, int protocol, unsigned callBackTypes,
                                                 Callback callback, std::uintptr_t context);
    // Wraps a socket the caller made; it is made non-blocking.
    static std::shared_ptr<RunLoopSocket> CreateWithNative(int fd, unsigned callBackTypes, Callback callback,
                                                           std::uintptr_t context,
                                                           bool closeOnInvalidate = true);
    ~RunLoopSocket();
    RunLoopSocket(const RunLoopSocket&) = delete;
    RunLoopSocket& operator=(const RunLoopSocket&) = delete;

    // The run-loop source: serves the socket on `loop` in `modes`. False when
    // the socket is invalid or already added.
    bool AddToRunLoop(RunLoop loop, unsigned modes = kRunLoopCommonModes);

    // Starts a connect without waiting: 0 when it was started (the connect
    // call-back reports how it ended), -1 with errno when it failed at once.
    int ConnectToAddress(const sockaddr_in& address);

    void EnableCallBacks(unsigned callBackTypes);
    void DisableCallBacks(unsigned callBackTypes);

    void Invalidate();
    bool IsValid() const { return mFd >= 0; }
    int Native() const { return mFd; }
    std::uintptr_t Context() const { return mContext; }
    // The peer of a connected stream socket, kept from when it was first
    // known so that it is still there after the peer has gone; zeroed when
    // it never was.
    sockaddr_in PeerAddress();

private:
    RunLoopSocket(int fd, unsigned callBackTypes, Callback callback, std::uintptr_t context,
                  bool closeOnInvalidate);
    void OnReady(unsigned events);
    void UpdateEvents();
    void HandleConnectEnded();
    void HandleReadable();

    int mFd = -1;
    unsigned mTypes = 0;
    Callback mCallback;
    std::uintptr_t mContext = 0;
    bool mCloseOnInvalidate = true;
    bool mConnecting = false;
    bool mWriteWanted = false;
    bool mReadEnded = false;
    bool mDatagram = false;
    bool mHavePeer = false;
    bool mInCallBack = false;
    // What a data call-back reads into; the bytes handed over stay valid
    // until the call-back returns.
    std::vector<std::uint8_t> mReadBuffer;
    sockaddr_in mPeer{};
    std::shared_ptr<SocketSource> mSource;
};

// Raises a socket's receive (SO_RCVBUF) or send (SO_SNDBUF) buffer to `bytes`:
// beyond the system's limit for users where the process may (as root or with
// the network-administration right), else up to that limit. 0 or -1 with
// errno, as setsockopt answers.
int SetSocketBufferSize(int fd, int option, int bytes);
// The buffer size the system reports (it counts its own overhead in, so a
// raised buffer reads back larger than asked); -1 with errno on failure.
int GetSocketBufferSize(int fd, int option);

} // namespace platform
