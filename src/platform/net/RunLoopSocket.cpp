#include "platform/net/RunLoopSocket.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

bool MakeNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    return (flags & O_NONBLOCK) != 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Read, accept and data are values of the low two bits, the others bits.
bool Has(unsigned types, SocketCallBackType kind) {
    if (kind == kSocketReadCallBack || kind == kSocketDataCallBack || kind == kSocketAcceptCallBack)
        return (types & 3u) == kind;
    return (types & kind) != 0;
}

} // namespace

std::shared_ptr<RunLoopSocket> RunLoopSocket::Create(int type, int protocol, unsigned callBackTypes,
                                                     Callback callback, std::uintptr_t context) {
    int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0) return nullptr;
    return std::shared_ptr<RunLoopSocket>(
        new RunLoopSocket(fd, callBackTypes, std::move(callback), context, true));
}

std::shared_ptr<RunLoopSocket> RunLoopSocket::CreateWithNative(int fd, unsigned callBackTypes,
                                                               Callback callback, std::uintptr_t context,
                                                               bool closeOnInvalidate) {
    if (fd < 0) {
        errno = EBADF;
        return nullptr;
    }
    if (!MakeNonBlocking(fd)) return nullptr;
    return std::shared_ptr<RunLoopSocket>(
        new RunLoopSocket(fd, callBackTypes, std::move(callback), context, closeOnInvalidate));
}

RunLoopSocket::RunLoopSocket(int fd, unsigned callBackTypes, Callback callback, std::uintptr_t context,
                             bool closeOnInvalidate)
    : mFd(fd), mTypes(callBackTypes), mCallback(std::move(callback)), mContext(context),
      mCloseOnInvalidate(closeOnInvalidate) {
    // A write call-back asked for at creation fires once the socket is writable.
    mWriteWanted = Has(mTypes, kSocketWriteCallBack);
    int type = 0;
    socklen_t len = sizeof type;
    mDatagram = getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_DGRAM;
}

RunLoopSocket::~RunLoopSocket() {
    Invalidate();
}

bool RunLoopSocket::AddToRunLoop(RunLoop loop, unsigned modes) {
    if (mFd < 0 || mSource) return false;
    std::weak_ptr<RunLoopSocket> weak = weak_from_this();
    mSource = loop.AddSocket(
        mFd, 0,
        [weak](int, unsigned events) {
            if (auto self = weak.lock()) self->OnReady(events);
        },
        modes);
    if (!mSource) return false;
    UpdateEvents();
    return true;
}

void RunLoopSocket::UpdateEvents() {
    if (!mSource) return;
    unsigned want = 0;
    if (!mReadEnded && (Has(mTypes, kSocketReadCallBack) || Has(mTypes, kSocketDataCallBack) ||
                        Has(mTypes, kSocketAcceptCallBack)))
        want |= kSocketReadable;
    if (mConnecting || mWriteWanted) want |= kSocketWritable;
    unsigned have = mSource->EnabledEvents();
    if (have & ~want) mSource->Disable(have & ~want);
    if (want & ~have) mSource->Enable(want & ~have);
}

int RunLoopSocket::ConnectToAddress(const sockaddr_in& address) {
    if (mFd < 0) {
        errno = EBADF;
        return -1;
    }
    int r = connect(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (r != 0 && errno != EINPROGRESS && errno != EINTR) return -1;
    // Also an immediate success is reported through the call-back, on the
    // loop, as a background connect would be.
    mConnecting = true;
    UpdateEvents();
    return 0;
}

void RunLoopSocket::EnableCallBacks(unsigned callBackTypes) {
    if (callBackTypes & kSocketWriteCallBack) mWriteWanted = true;
    if (callBackTypes & 3u) mReadEnded = false;
    UpdateEvents();
}

void RunLoopSocket::DisableCallBacks(unsigned callBackTypes) {
    if (callBackTypes & kSocketWriteCallBack) mWriteWanted = false;
    if (callBackTypes & 3u) mReadEnded = true;
    UpdateEvents();
}

void RunLoopSocket::Invalidate() {
    if (mSource) {
        mSource->Invalidate();
        mSource.reset();
    }
    if (mFd >= 0) {
        if (mCloseOnInvalidate) close(mFd);
        mFd = -1;
    }
    mConnecting = false;
    mWriteWanted = false;
}

sockaddr_in RunLoopSocket::PeerAddress() {
    if (!mHavePeer && mFd >= 0) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (getpeername(mFd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && peer.sin_family == AF_INET) {
            mPeer = peer;
            mHavePeer = true;
        }
    }
    return mHavePeer ? mPeer : sockaddr_in{};
}

void RunLoopSocket::OnReady(unsigned events) {
    // A call-back that runs a loop of its own (a modal alert) must not see
    // this socket again inside it: the socket rests until the call-back
    // returns, and what is ready then is served on the next pass.
    if (mInCallBack) {
        if (mSource) mSource->Disable(mSource->EnabledEvents());
        return;
    }
    // The owner may release the socket from inside a call-back.
    std::shared_ptr<RunLoopSocket> keep = shared_from_this();
    mInCallBack = true;
    struct Leave {
        RunLoopSocket& socket;
        ~Leave() {
            socket.mInCallBack = false;
            socket.UpdateEvents();
        }
    } leave{*this};
    // A connect that failed may only show as an error on the read side; no
    // data can arrive before the connect ended.
    if (mConnecting && (events & (kSocketWritable | kSocketReadable))) {
        HandleConnectEnded();
        if (mFd < 0) return;
        events &= ~kSocketWritable;
    }
    if ((events & kSocketReadable) && !mReadEnded) {
        HandleReadable();
        if (mFd < 0) return;
    }
    if ((events & kSocketWritable) && mWriteWanted && !mConnecting) {
        mWriteWanted = false;
        UpdateEvents();
        if (mCallback) mCallback(*this, kSocketWriteCallBack, nullptr, nullptr, 0);
    }
}

void RunLoopSocket::HandleConnectEnded() {
    mConnecting = false;
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(mFd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error == 0) (void)PeerAddress();
    UpdateEvents();
    if (Has(mTypes, kSocketConnectCallBack) && mCallback) {
        std::int32_t code = error;
        mCallback(*this, kSocketConnectCallBack, nullptr, error != 0 ? &code : nullptr,
                  error != 0 ? sizeof code : 0);
    }
}

void RunLoopSocket::HandleReadable() {
    if (Has(mTypes, kSocketReadCallBack)) {
        if (mCallback) mCallback(*this, kSocketReadCallBack, nullptr, nullptr, 0);
        return;
    }
    if (Has(mTypes, kSocketAcceptCallBack)) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(mFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) return;
        if (mCallback)
            mCallback(*this, kSocketAcceptCallBack, &peer, &fd, sizeof fd);
        else
            close(fd);
        return;
    }
    if (!Has(mTypes, kSocketDataCallBack)) return;
    std::vector<std::uint8_t>& buffer = mReadBuffer;
    if (buffer.empty()) buffer.resize(kMaxDataRead);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(mFd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // A datagram socket has no end: an empty datagram, or an error a earlier
    // send left behind (a refused port), is passed over and reading goes on,
    // so one stray packet cannot deafen a listener.
    if (mDatagram && n <= 0) return;
    // A stream socket does not name its sender; its peer is the sender.
    if (len < sizeof(sockaddr_in) || from.sin_family != AF_INET) from = PeerAddress();
    if (n <= 0) {
        // Closed or broken: reported once as an empty read, then no more reads.
        mReadEnded = true;
        UpdateEvents();
        if (mCallback) mCallback(*this, kSocketDataCallBack, &from, buffer.data(), 0);
        return;
    }
    if (mCallback) mCallback(*this, kSocketDataCallBack, &from, buffer.data(), static_cast<std::size_t>(n));
}

int SetSocketBufferSize(int fd, int option, int bytes) {
    int forced = option == SO_RCVBUF ? SO_RCVBUFFORCE : option == SO_SNDBUF ? SO_SNDBUFFORCE : -1;
    if (forced >= 0 && setsockopt(fd, SOL_SOCKET, forced, &bytes, sizeof bytes) == 0) return 0;
    return setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof bytes);
}

int GetSocketBufferSize(int fd, int option) {
    int value = 0;
    socklen_t len = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, option, &value, &len) != 0) return -1;
    return value;
}

} // namespace platform
