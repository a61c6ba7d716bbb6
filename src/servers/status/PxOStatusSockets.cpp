#include "servers/status/PxOStatusSockets.h"

#include "foundation/LineBudget.h"
#include "foundation/VLog.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/Thread.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxOStatWire.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int safesocket(int family, int type, int protocol) {
    int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd == 0) {
        VLog::LogFmt(8, "ERROR: someone must have closed socket 0.  ignoring and retrying");
        fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
        if (fd == 0) return -1;
    }
    return fd;
}

void safeCloseSocket(int fd) {
    if (fd < 1) {
        VLog::LogFmt(8, "trying to close bad socket %d", fd);
        return;
    }
    ::close(fd);
}

ssize_t readn(int fd, void* buffer, size_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

ssize_t writen(int fd, const void* buffer, size_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::send(fd, p + done, count - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

namespace {

// The exchanges' threads and the sockets they have open.
struct Exchanges {
    struct Running {
        platform::Thread thread;
        std::uint64_t id;
    };
    std::mutex lock;
    bool ending = false;
    std::uint64_t lastId = 0;
    std::set<int> sockets;
    std::vector<Running> running;
};

Exchanges& TheExchanges() {
    static auto* exchanges = new Exchanges; // lives for the run: threads may still close their sockets
    return *exchanges;
}

// Whether the exchanges are being ended; the socket is forgotten and closed if so.
bool EndingCloses(int fd) {
    Exchanges& e = TheExchanges();
    std::lock_guard guard(e.lock);
    if (!e.ending) return false;
    e.sockets.erase(fd);
    safeCloseSocket(fd);
    return true;
}

} // namespace

bool StartServerExchange(std::function<void()> work) {
    Exchanges& e = TheExchanges();
    // Listed under the lock, before the thread can look for itself.
    std::lock_guard guard(e.lock);
    if (e.running.size() >= kMaxServerExchanges) {
        static LineBudget budget(1);
        std::uint32_t unsaid = 0;
        if (budget.Take(platform::AbsoluteToNanoseconds(platform::UpTime()), unsaid))
            VLog::LogFmt(8, "%zu exchanges with servers run already: another is left for later (%u more since the "
                            "last said)",
                         e.running.size(), unsaid);
        return false;
    }
    const std::uint64_t id = ++e.lastId;
    platform::Thread thread = platform::Thread::Start({.name = "server exchange"}, [work = std::move(work), id] {
        work();
        // A thread done before the end lets go of itself: no finished
        // thread waits to be joined. One the end has taken is no longer
        // listed, and the end joins it.
        Exchanges& ex = TheExchanges();
        std::lock_guard done(ex.lock);
        const auto it = std::find_if(ex.running.begin(), ex.running.end(),
                                     [id](const Exchanges::Running& r) { return r.id == id; });
        if (it == ex.running.end()) return;
        it->thread.Detach();
        ex.running.erase(it);
    });
    // A system out of threads runs no exchange; the next asks again.
    if (!thread.Joinable()) {
        VLog::LogFmt(8, "no thread for an exchange with a server: it is left out");
        return false;
    }
    e.running.push_back({std::move(thread), id});
    return true;
}

std::size_t RunningServerExchanges() {
    Exchanges& e = TheExchanges();
    std::lock_guard guard(e.lock);
    return e.running.size();
}

void EndServerExchanges() {
    Exchanges& e = TheExchanges();
    std::vector<Exchanges::Running> running;
    {
        std::lock_guard guard(e.lock);
        e.ending = true;
        // A connect in progress or a read waiting returns at once.
        for (int fd : e.sockets) ::shutdown(fd, SHUT_RDWR);
        running.swap(e.running);
    }
    for (Exchanges::Running& r : running) r.thread.Join();
    std::lock_guard guard(e.lock);
    e.ending = false;
}

void CloseServerSocket(int fd) {
    if (fd < 0) return;
    Exchanges& e = TheExchanges();
    // Under the lock, so that the number is not reused while it is listed.
    std::lock_guard guard(e.lock);
    e.sockets.erase(fd);
    safeCloseSocket(fd);
}

int ConnectToServer(uint32_t address, uint16_t port) {
    const int fd = safesocket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    {
        Exchanges& e = TheExchanges();
        std::lock_guard guard(e.lock);
        if (e.ending) {
            safeCloseSocket(fd);
            return -1;
        }
        e.sockets.insert(fd);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Shutting down a socket that has not begun to connect does nothing: an
    // end that came before the connect is seen here.
    const int connectError = errno;
    if (EndingCloses(fd)) return -1;
    if (result != 0 && connectError == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        if (::poll(&p, 1, kServerConnectTimeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
            error == 0)
            result = 0;
    }
    if (result != 0) {
        CloseServerSocket(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, flags);
    timeval timeout{kServerReadTimeoutMs / 1000, (kServerReadTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

std::optional<std::string> ReadProductNameFrom(uint32_t address, uint16_t port) {
    const int fd = ConnectToServer(address, port);
    if (fd < 0) return std::nullopt;
    uint8_t buffer[2048];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    CloseServerSocket(fd);
    if (n <= 0) return std::nullopt;
    return pxostat::ReadProductName(buffer, static_cast<size_t>(n));
}

std::optional<std::vector<uint8_t>> FetchFromDaemon(uint32_t address, uint16_t port,
                                                    const std::vector<uint8_t>& request) {
    const int fd = ConnectToServer(address, port);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<uint8_t>> payload;
    uint8_t header[pxostat::kFileTransferReplyHeaderSize];
    if (writen(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size()) &&
        readn(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header)) {
        const std::optional<uint32_t> length = pxostat::ReadFileTransferReplyHeader(header, sizeof header);
        if (length && *length <= pxostat::kMaxFileTransferPayload) {
            std::vector<uint8_t> bytes(*length);
            if (readn(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) payload = std::move(bytes);
        } else if (length) {
            VLog::LogFmt(8, "daemon reply of %u bytes refused", *length);
        }
    }
    CloseServerSocket(fd);
    return payload;
}

platform::PlString screenNameForPexaName(const platform::PlString& name) {
    std::string n = name.str();
    if (n.rfind("PexaTolvane on ", 0) == 0) n = n.substr(15);
    if (n.rfind("Pexa on ", 0) == 0) n = n.substr(8);
    return platform::PlString(n);
}

platform::PlString screenNameForPexa(PexaObject* pexa, bool withAddress) {
    if (!pexa) return nullptr;
    const platform::PlString name = screenNameForPexaName(pexa->name());
    const platform::PlString address = pexa->addressString();
    if (withAddress && address.length() > 0) return platform::PlString::stringWithFormat("%@ (%@)", name, address);
    return name;
}
