// Run-loop sockets on loopback only: connects that end well and badly, data
// and the end of a stream, the one-shot write call-back, accepted
// connections and datagram reads.

#include "platform/net/RunLoopSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A listening TCP socket on 127.0.0.1 with a port of the system's choice.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd, 4), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() {
        if (fd >= 0) close(fd);
    }
    int Accept() const { return accept(fd, nullptr, nullptr); }
};

// A port on 127.0.0.1 that nobody listens on: bound, then given up.
uint16_t RefusingPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

struct Event {
    SocketCallBackType type;
    std::string data;
    int error = 0;
    uint16_t port = 0;
};

class RunLoopSocketTest : public ::testing::Test {
protected:
    RunLoop loop = RunLoop::NewThreadLoop();
    std::vector<Event> events;

    RunLoopSocket::Callback Recorder() {
        return [this](RunLoopSocket&, SocketCallBackType type, const sockaddr_in* address, const void* data,
                      std::size_t length) {
            Event e{type, {}, 0, address ? ntohs(address->sin_port) : uint16_t{0}};
            if (type == kSocketConnectCallBack && data != nullptr)
                std::memcpy(&e.error, data, sizeof e.error);
            else if (data != nullptr)
                e.data.assign(static_cast<const char*>(data), length);
            events.push_back(e);
        };
    }

    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop.RunInMode(kRunLoopDefaultMode, 20ms, true);
        }
        return true;
    }

    int Count(SocketCallBackType type) const {
        int n = 0;
        for (const auto& e : events) n += e.type == type;
        return n;
    }
};

TEST_F(RunLoopSocketTest, ConnectEndsOnceWithoutAnErrorWhenThePeerAccepts) {
    Listener server;
    auto s = RunLoopSocket::Create(SOCK_STREAM, IPPROTO_TCP, kSocketDataCallBack | kSocketConnectCallBack,
                                   Recorder(), 6);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->AddToRunLoop(loop));
    EXPECT_EQ(s->Context(), 6u);
    ASSERT_EQ(s->ConnectToAddress(Loopback(server.port)), 0);
    ASSERT_TRUE(RunUntil([&] { return Count(kSocketConnectCallBack) > 0; }));
    loop.RunInMode(kRunLoopDefaultMode, 50ms, false);
    ASSERT_EQ(Count(kSocketConnectCallBack), 1);
    EXPECT_EQ(events.front().error, 0);
    EXPECT_EQ(ntohs(s->PeerAddress().sin_port), server.port);
}

TEST_F(RunLoopSocketTest, RefusedConnectReportsTheSocketError) {
    auto s = RunLoopSocket::Create(SOCK_STREAM, IPPROTO_TCP, kSocketDataCallBack | kSocketConnectCallBack,
                                   Recorder(), 0);
    ASSERT_TRUE(s && s->AddToRunLoop(loop));
    ASSERT_EQ(s->ConnectToAddress(Loopback(RefusingPort())), 0);
    ASSERT_TRUE(RunUntil([&] { return Count(kSocketConnectCallBack) > 0; }));
    EXPECT_EQ(events.front().error, ECONNREFUSED);
}

TEST_F(RunLoopSocketTest, DataArrivesWithThePeerAndTheEndOfTheStreamIsReportedOnce) {
    Listener server;
    auto s = RunLoopSocket::Create(SOCK_STREAM, IPPROTO_TCP, kSocketDataCallBack | kSocketConnectCallBack,
                                   Recorder(), 0);
    ASSERT_TRUE(s && s->AddToRunLoop(loop));
    ASSERT_EQ(s->ConnectToAddress(Loopback(server.port)), 0);
    int peer = server.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_EQ(write(peer, "hello", 5), 5);
    ASSERT_TRUE(RunUntil([&] { return Count(kSocketDataCallBack) > 0; }));
    close(peer);
    ASSERT_TRUE(RunUntil([&] { return Count(kSocketDataCallBack) > 1; }));
    // A closed stream stays readable; it must not be reported again and again.
    for (int i = 0; i < 5; ++i) loop.RunInMode(kRunLoopDefaultMode, 10ms, false);

    std::vector<std::string> data;
    for (const auto& e : events)
        if (e.type == kSocketDataCallBack) {
            data.push_back(e.data);
            EXPECT_EQ(e.port, server.port);
        }
    EXPECT_EQ(data, (std::vector<std::string>{"hello", ""}));
}

TEST_F(RunLoopSocketTest, WriteCallBackFiresOncePerEnable) {
    Listener server;
    auto s = RunLoopSocket::Create(SOCK_STREAM, IPPROTO_TCP, kSocketConnectCallBack, Recorder(), 0);
    ASSERT_TRUE(s && s->AddToRunLoop(loop));
    ASSERT_EQ(s->ConnectToAddress(Loopback(server.port)), 0);
    ASSERT_TRUE(RunUntil([&] { return Count(kSocketConnectCallBack) > 0; }));
    for (int i = 0; i < 3; ++i) loop.RunInMode(kRunLoopDefaultMode, 10ms, false);
    EXPECT_EQ(Count(kSocketWriteCallBack), 0);
    s->EnableCallBacks(kSocketWriteCallBack);
    ASSERT_TRUE(RunUntil([&] { return Count(kSocketWriteCallBack) > 0; }));
    for (int i = 0; i < 3; ++i) loop.RunInMode(kRunLoopDefaultMode, 10ms, false);
    EXPECT_EQ(Count(kSocketWriteCallBack), 1);
}

TEST_F(RunLoopSocketTest, AcceptHandsOverTheNewDescriptor) {
    int accepted = -1;
    auto s = RunLoopSocket::Create(
        SOCK_STREAM, IPPROTO_TCP, kSocketAcceptCallBack,
        [&](RunLoopSocket&, SocketCallBackType type, const sockaddr_in*, const void* data,
            std::size_t length) {
            ASSERT_EQ(type, kSocketAcceptCallBack);
            ASSERT_EQ(length, sizeof(int));
            std::memcpy(&accepted, data, sizeof accepted);
        },
        0);
    ASSERT_TRUE(s);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(bind(s->Native(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(s->Native(), 4), 0);
    socklen_t len = sizeof a;
    getsockname(s->Native(), reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_TRUE(s->AddToRunLoop(loop));
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_TRUE(RunUntil([&] { return accepted >= 0; }));
    ASSERT_EQ(write(client, "x", 1), 1);
    char c = 0;
    EXPECT_EQ(read(accepted, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    close(accepted);
    close(client);
}

TEST_F(RunLoopSocketTest, DatagramReadCallBackLeavesTheReadToTheOwner) {
    std::string got;
    auto s = RunLoopSocket::Create(
        SOCK_DGRAM, IPPROTO_UDP, kSocketReadCallBack,
        [&](RunLoopSocket& self, SocketCallBackType type, const sockaddr_in*, const void*, std::size_t) {
            ASSERT_EQ(type, kSocketReadCallBack);
            char buf[64];
            ssize_t n = recv(self.Native(), buf, sizeof buf, 0);
            if (n > 0) got.assign(buf, static_cast<std::size_t>(n));
        },
        0);
    ASSERT_TRUE(s);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(bind(s->Native(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(s->Native(), reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_TRUE(s->AddToRunLoop(loop));
    int tx = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(sendto(tx, "datagram", 8, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 8);
    close(tx);
    ASSERT_TRUE(RunUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "datagram");
}

TEST_F(RunLoopSocketTest, AnEmptyDatagramIsPassedOverAndTheListenerKeepsReading) {
    auto s = RunLoopSocket::Create(SOCK_DGRAM, IPPROTO_UDP, kSocketDataCallBack, Recorder(), 0);
    ASSERT_TRUE(s);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(bind(s->Native(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(s->Native(), reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_TRUE(s->AddToRunLoop(loop));
    int tx = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(sendto(tx, "", 0, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(sendto(tx, "after", 5, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 5);
    close(tx);
    ASSERT_TRUE(RunUntil([&] { return Count(kSocketDataCallBack) >= 1; }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, "after");
}

TEST_F(RunLoopSocketTest, ACallBackThatRunsTheLoopIsNotEnteredAgainFromInsideIt) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    int depth = 0, deepest = 0, calls = 0;
    auto s = RunLoopSocket::CreateWithNative(
        fds[0], kSocketReadCallBack,
        [&](RunLoopSocket& self, SocketCallBackType, const sockaddr_in*, const void*, std::size_t) {
            ++depth;
            ++calls;
            deepest = std::max(deepest, depth);
            char c;
            ASSERT_EQ(read(self.Native(), &c, 1), 1);
            // A modal loop inside the call-back, with more to read meanwhile.
            if (c == 'a') loop.RunInMode(kRunLoopDefaultMode, 30ms, false);
            --depth;
        },
        0, true);
    ASSERT_TRUE(s && s->AddToRunLoop(loop));
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    ASSERT_TRUE(RunUntil([&] { return calls == 2; }));
    EXPECT_EQ(deepest, 1);
    close(fds[1]);
}

TEST_F(RunLoopSocketTest, InvalidatingClosesTheSocketUnlessItWasLent) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    {
        auto lent = RunLoopSocket::CreateWithNative(fds[0], kSocketReadCallBack, nullptr, 0, false);
        ASSERT_TRUE(lent);
        lent->Invalidate();
        EXPECT_FALSE(lent->IsValid());
    }
    EXPECT_EQ(write(fds[0], "a", 1), 1);
    {
        auto owned = RunLoopSocket::CreateWithNative(fds[0], kSocketReadCallBack, nullptr, 0, true);
        ASSERT_TRUE(owned);
    }
    EXPECT_EQ(write(fds[0], "a", 1), -1);
    EXPECT_EQ(errno, EBADF);
    close(fds[1]);
}

TEST(SocketBuffers, ReceiveBufferIsRaisedToWhatWasAskedWherePermitted) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(SetSocketBufferSize(fd, SO_RCVBUF, 1000000), 0);
    int size = GetSocketBufferSize(fd, SO_RCVBUF);
    if (geteuid() == 0)
        EXPECT_GE(size, 1000000);
    else
        EXPECT_GT(size, 0);
    close(fd);
}

} // namespace
} // namespace platform
