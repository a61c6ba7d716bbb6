/*
 * Binds a listening socket in the constructor and answers it from one background thread until the
 * destructor stops and joins that thread. Tests fill the table through set or page, point the
 * client at address(), then check requests() or countOf(). The table and the request log are
 * shared between the test thread and the serving thread under one mutex, so replies can be changed
 * while the server runs.
 */
#pragma once
// A small HTTP server on a loopback address for the media catalogue tests:
// pages from a table, and the answers a broken or hostile server gives (no
// answer at all, a closed connection, a declared length far beyond any
// catalogue). It records the paths asked for. One connection at a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mediatest {

enum class Answer { Page, Silent, Close, HugeLength };

struct Reply {
    Answer answer = Answer::Page;
    int status = 200;
    std::string body;
};

class MediaTestServer {
public:
    // `address` in host order; the whole 127/8 block is loopback.
    explicit MediaTestServer(std::uint32_t address = 0x7f000002) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0, so the kernel picks a free one; getsockname below reads it back for
        // address().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0;
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &a.sin_addr, dotted, sizeof dotted);
        host_ = dotted;
        // Started last, because serve() uses fd_ and the other members at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~MediaTestServer() {
        // The order matters: the loop sees the flag, join waits for it to finish, and only then is
        // the descriptor it polls closed.
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    bool ok() const { return ok_; }
    // "127.0.0.2:<port>", as an operator would type it.
    std::string address() const { return host_ + ":" + std::to_string(port_); }

    void set(const std::string& path, Reply reply) {
        std::lock_guard lock(lock_);
        pages_[path] = std::move(reply);
    }
    void page(const std::string& path, const std::string& body) { set(path, Reply{Answer::Page, 200, body}); }
    std::vector<std::string> requests() const {
        std::lock_guard lock(lock_);
        return requests_;
    }
    int countOf(const std::string& path) const {
        int n = 0;
        // requests() returns a copy, so the lock is not held during the count. The match is exact,
        // query string included.
        for (const std::string& p : requests()) n += p == path;
        return n;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms timeout lets an idle loop notice stop_ soon after it is set.
            if (poll(&p, 1, 20) <= 0) continue;
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string request;
            char buffer[4096];
            // Reads to the blank line that ends the headers; a quiet second, a hangup or 64 KiB of
            // input also ends it.
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 1000) <= 0) break;
                const ssize_t n = recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // "GET /a HTTP/1.1" gives start 4 and the path "/a". With no space, npos + 1 wraps to
            // 0 and the whole text is logged, which is empty if nothing arrived.
            const std::size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            Reply reply{Answer::Page, 404, "missing"};
            {
                std::lock_guard lock(lock_);
                // Logged before any answer goes out, so a client that has its reply will find its
                // path in requests(). The reply is copied, so the lock is free while sending.
                requests_.push_back(path);
                if (auto it = pages_.find(path); it != pages_.end()) reply = it->second;
            }
            switch (reply.answer) {
            case Answer::Silent: {
                // Holds the connection until the client gives up.
                pollfd q{c, POLLIN, 0};
                while (!stop_ && poll(&q, 1, 20) == 0) {}
                break;
            }
            case Answer::Close:
                break;
            case Answer::HugeLength: {
                const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4000000000\r\nConnection: close\r\n\r\n";
                // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
                // SIGPIPE that would end the test process.
                send(c, head.data(), head.size(), MSG_NOSIGNAL);
                // At most 2048 chunks of 65536 bytes are sent, 134217728 in all, so the body never
                // reaches the declared 4000000000.
                const std::string chunk(65536, '<');
                // Streams until the client hangs up.
                for (int i = 0; i < 2048 && !stop_; ++i)
                    if (send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
                break;
            }
            case Answer::Page: {
                const std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                                         std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
                send(c, text.data(), text.size(), MSG_NOSIGNAL);
                break;
            }
            }
            close(c);
        }
    }

    mutable std::mutex lock_;
    std::map<std::string, Reply> pages_;
    std::vector<std::string> requests_;
    int fd_ = -1;
    int port_ = 0;
    bool ok_ = false;
    std::string host_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace mediatest
