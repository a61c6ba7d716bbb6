#include "platform/foundation/PlDistributedNotificationCenter.h"

#include "platform/foundation/PlDistributedMessage.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlObserverList.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlUnicode.h"
#include "platform/runloop/MainThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

using namespace detail;

namespace {

constexpr char kMagic[4] = {'P', 'X', 'D', 'N'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeader = 16;
constexpr std::size_t kMaxNameBytes = 1024;

void PutBE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint64_t GetBE(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

} // namespace

namespace detail {

bool EncodeDistributedMessage(std::string_view name, const PlString& object, const PlDictionary& userInfo,
                              std::string& out, std::string& error) {
    std::string info;
    if (!userInfo.isNil()) {
        PlData d = PlPropertyList::dataWithPropertyList(userInfo, PlPropertyListFormat::Binary, &error);
        if (d.isNil()) {
            error = "user information cannot be sent: " + error;
            return false;
        }
        info.assign(reinterpret_cast<const char*>(d.bytes()), d.length());
    }
    const std::string& sender = object.str();
    out.assign(kMagic, 4);
    out.push_back(static_cast<char>(kVersion));
    out.push_back(static_cast<char>(object.isNil() ? 0 : 1));
    PutBE(out, name.size(), 2);
    PutBE(out, sender.size(), 4);
    PutBE(out, info.size(), 4);
    out.append(name);
    out.append(sender);
    out.append(info);
    return true;
}

bool DecodeDistributedMessage(const std::uint8_t* p, std::size_t n, PlNotification& note,
                              std::string& error) {
    if (n < kHeader) {
        error = "shorter than its header";
        return false;
    }
    if (std::memcmp(p, kMagic, 4) != 0 || p[4] != kVersion) {
        error = "not a notification of this version";
        return false;
    }
    const bool hasSender = p[5] & 1;
    const std::uint64_t nameLen = GetBE(p + 6, 2), senderLen = GetBE(p + 8, 4), infoLen = GetBE(p + 12, 4);
    if (nameLen == 0 || nameLen > kMaxNameBytes || kHeader + nameLen + senderLen + infoLen != n) {
        error = "lengths do not match the datagram";
        return false;
    }
    const std::string_view name(reinterpret_cast<const char*>(p + kHeader), nameLen);
    const std::string_view sender(reinterpret_cast<const char*>(p + kHeader + nameLen), senderLen);
    if (!IsValidUtf8(name) || !IsValidUtf8(sender)) {
        error = "name or sender is not UTF-8 text";
        return false;
    }
    PlDictionary info;
    if (infoLen > 0) {
        PlReadLimits limits;
        limits.maxBytes = infoLen;
        limits.maxDepth = 64;
        limits.maxObjects = 65536;
        std::string why;
        PlObject o = PlPropertyList::propertyListWithBytes(p + kHeader + nameLen + senderLen, infoLen,
                                                           PlMutability::Immutable, nullptr, &why, limits);
        info = o.asDictionary();
        if (info.isNil()) {
            error = "user information is not a dictionary" + (why.empty() ? std::string() : ": " + why);
            return false;
        }
    }
    note = PlNotification(PlString(name), hasSender ? PlObject(PlString(sender)) : PlObject(), info);
    return true;
}

bool SetPath(sockaddr_un& address, const std::string& path) {
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

UnixSocketAddress::UnixSocketAddress(const std::string& path) {
    address_.sun_family = AF_UNIX;
    if (SetPath(address_, path)) {
        valid_ = true;
        return;
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size()) {
        errno = ENAMETOOLONG;
        return;
    }
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    folderFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) return;
    valid_ = SetPath(address_, "/proc/self/fd/" + std::to_string(folderFd_) + path.substr(slash));
    if (!valid_) errno = ENAMETOOLONG;
}

UnixSocketAddress::~UnixSocketAddress() {
    if (folderFd_ >= 0) ::close(folderFd_);
}

} // namespace detail

namespace {

std::string RandomTag() {
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const unsigned v = rd();
        s.push_back(hex[(v >> 4) & 15]);
        s.push_back(hex[v & 15]);
    }
    return s;
}


std::mutex gExitMutex;
std::vector<std::string>* gSocketsToRemoveAtExit = nullptr;

void RemoveSocketsAtExit() {
    std::lock_guard lock(gExitMutex);
    if (!gSocketsToRemoveAtExit) return;
    for (const auto& p : *gSocketsToRemoveAtExit) ::unlink(p.c_str());
    gSocketsToRemoveAtExit->clear();
}

} // namespace

struct PlDistributedNotificationCenter::Core {
    PlDistributedNotificationOptions options;
    std::string folder;
    std::string folderError;
    bool available = false;
    std::shared_ptr<ObserverList<std::string>> observers = std::make_shared<ObserverList<std::string>>();

    std::mutex m;
    int recvFd = -1;
    int sendFd = -1;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::string socketPath;
    bool removeAtExit = false;

    std::atomic<std::uint64_t> dropped{0};
    std::atomic<std::uint64_t> received{0};
    std::atomic<bool> stopping{false};

    void drop(const std::string& why) {
        const std::uint64_t n = ++dropped;
        // A stream of junk must not flood the log.
        if (n <= 10 || n % 1000 == 0)
            PlLog(PlLogLevel::Warning,
                  "distributed notification dropped: " + why + " (" + std::to_string(n) + " dropped so far)");
    }

    bool openReceiver(std::string& error) {
        std::lock_guard lock(m);
        if (recvFd >= 0) return true;
        if (!available) {
            error = folderError;
            return false;
        }
        const std::string path = folder + "/" + std::to_string(::getpid()) + "-" + RandomTag() + ".sock";
        const UnixSocketAddress addr(path);
        if (!addr.valid()) {
            error = "cannot reach " + path + " by a socket address: " + std::strerror(errno);
            return false;
        }
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = std::string("cannot open a notification socket: ") + std::strerror(errno);
            return false;
        }
        const int on = 1;
        const int rcvbuf = 1 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        if (::bind(fd, addr.address(), addr.size()) != 0) {
            error = "cannot bind " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        ::chmod(path.c_str(), 0600);
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = std::string("cannot make a wake-up pipe: ") + std::strerror(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        recvFd = fd;
        socketPath = path;
        if (removeAtExit) {
            std::lock_guard exitLock(gExitMutex);
            if (!gSocketsToRemoveAtExit) {
                gSocketsToRemoveAtExit = new std::vector<std::string>();
                std::atexit(RemoveSocketsAtExit);
            }
            gSocketsToRemoveAtExit->push_back(path);
        }
        thread = std::thread([this] { receiveLoop(); });
        return true;
    }

    void receiveLoop() {
        std::vector<std::uint8_t> buf(options.maxMessageBytes + 1);
        while (!stopping.load()) {
            pollfd fds[2] = {{recvFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                PlLog(PlLogLevel::Error,
                      std::string("distributed notifications stop: ") + std::strerror(errno));
                return;
            }
            if (fds[1].revents) return;
            if (fds[0].revents & POLLIN) drain(buf);
        }
    }

    void drain(std::vector<std::uint8_t>& buf) {
        for (;;) {
            iovec iov{buf.data(), buf.size()};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(recvFd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    PlLog(PlLogLevel::Warning,
                          std::string("distributed notification receive: ") + std::strerror(errno));
                return;
            }
            const ucred* cred = nullptr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                    c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
                    cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
            if (!cred) {
                drop("no sender credentials");
                continue;
            }
            if (cred->uid != ::geteuid()) {
                drop("sent by user " + std::to_string(cred->uid) + ", not by this user");
                continue;
            }
            if ((msg.msg_flags & MSG_TRUNC) || static_cast<std::size_t>(n) > options.maxMessageBytes) {
                drop("larger than " + std::to_string(options.maxMessageBytes) + " bytes");
                continue;
            }
            PlNotification note;
            std::string why;
            if (!DecodeDistributedMessage(buf.data(), static_cast<std::size_t>(n), note, why)) {
                drop("malformed (" + why + ")");
                continue;
            }
            ++received;
            std::shared_ptr<ObserverList<std::string>> list = observers;
            auto deliver = [list, note] {
                const std::string sender = note.object().asString().str();
                list->deliver(note.name().str(), note.object().isNil() ? nullptr : &sender, note);
            };
            if (options.dispatcher)
                options.dispatcher(deliver);
            else
                PerformOnMainThread(deliver);
        }
    }

    void stop() {
        std::thread t;
        {
            std::lock_guard lock(m);
            stopping = true;
            if (wake[1] >= 0) {
                const char c = 1;
                [[maybe_unused]] const ssize_t n = ::write(wake[1], &c, 1);
            }
            t = std::move(thread);
        }
        if (t.joinable()) t.join();
        std::lock_guard lock(m);
        if (recvFd >= 0) ::close(recvFd);
        if (sendFd >= 0) ::close(sendFd);
        for (int& fd : wake)
            if (fd >= 0) ::close(fd), fd = -1;
        recvFd = sendFd = -1;
        if (!socketPath.empty()) ::unlink(socketPath.c_str());
    }
};

bool PlDistributedNotificationCenter::isPrivateFolder(const std::string& folder, std::string* error) {
    struct stat st;
    auto fail = [&](const std::string& why) {
        if (error) *error = "notification folder " + folder + " " + why;
        return false;
    };
    if (::lstat(folder.c_str(), &st) != 0)
        return fail(std::string("cannot be checked: ") + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fail("is not a folder (a link or a file stands there)");
    if (st.st_uid != ::geteuid()) return fail("belongs to another user");
    if (st.st_mode & 077) return fail("is open to other users");
    return true;
}

bool PlDistributedNotificationCenter::defaultFolder(std::string& folder, std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string why;
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime, &why)) {
        folder = std::string(runtime) + "/Helmar-notifications";
    } else {
        if (runtime && runtime[0] == '/')
            PlLog(PlLogLevel::Warning, "XDG_RUNTIME_DIR not used for notifications: " + why);
        folder = "/tmp/Helmar-notifications-" + std::to_string(::geteuid());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "cannot create notification folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    return isPrivateFolder(folder, error);
}

void PlDistributedNotificationCenter::removeSocketsOfThisProcess() noexcept {
    RemoveSocketsAtExit();
}

int PlDistributedNotificationCenter::removeStaleSockets(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n.size() > 5 && n.compare(n.size() - 5, 5, ".sock") == 0) names.push_back(n);
    }
    ::closedir(dir);
    std::vector<std::string> own;
    {
        std::lock_guard lock(gExitMutex);
        if (gSocketsToRemoveAtExit) own = *gSocketsToRemoveAtExit;
    }
    int removed = 0;
    for (const std::string& n : names) {
        const std::string path = folder + "/" + n;
        if (std::find(own.begin(), own.end(), path) != own.end()) continue;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const UnixSocketAddress addr(path);
        if (!addr.valid()) continue;
        // A socket file nobody is bound to any more refuses the connection;
        // that of a running process (even one of an earlier image of this
        // very process id) never does.
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return removed;
        const bool dead = ::connect(fd, addr.address(), addr.size()) != 0 && errno == ECONNREFUSED;
        ::close(fd);
        if (dead && ::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

PlDistributedNotificationCenter& PlDistributedNotificationCenter::defaultCenter() {
    static PlDistributedNotificationCenter* center = [] {
        auto* c = new PlDistributedNotificationCenter();
        c->core_->removeAtExit = true;
        return c;
    }();
    return *center;
}

PlDistributedNotificationCenter::PlDistributedNotificationCenter(PlDistributedNotificationOptions options)
    : core_(std::make_shared<Core>()) {
    core_->options = std::move(options);
    if (core_->options.maxMessageBytes < kHeader + 1) core_->options.maxMessageBytes = kHeader + 1;
    std::string error;
    if (core_->options.folder.empty()) {
        core_->available = defaultFolder(core_->folder, &error);
    } else {
        core_->folder = core_->options.folder;
        while (core_->folder.size() > 1 && core_->folder.back() == '/') core_->folder.pop_back();
        if (::mkdir(core_->folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create notification folder " + core_->folder + ": " + std::strerror(errno);
            core_->available = false;
        } else {
            core_->available = isPrivateFolder(core_->folder, &error);
        }
    }
    if (!core_->available) {
        core_->folderError = "distributed notifications are off: " + error;
        PlLog(PlLogLevel::Error, core_->folderError);
    }
}

PlDistributedNotificationCenter::~PlDistributedNotificationCenter() {
    core_->stop();
    core_->observers->clear();
}

bool PlDistributedNotificationCenter::isAvailable(std::string* error) const {
    if (!core_->available && error) *error = core_->folderError;
    return core_->available;
}

const std::string& PlDistributedNotificationCenter::folder() const noexcept {
    return core_->folder;
}

bool PlDistributedNotificationCenter::postNotificationName(PlTextRef name, const PlString& object,
                                                           const PlDictionary& userInfo, std::string* error) {
    std::string localError;
    std::string& err = error ? *error : localError;
    if (!core_->available) {
        err = core_->folderError;
        return false;
    }
    if (name.view().empty() || name.view().size() > kMaxNameBytes) {
        err = "a distributed notification needs a name of 1 to 1024 bytes";
        return false;
    }
    std::string message;
    if (!EncodeDistributedMessage(name.view(), object, userInfo, message, err)) return false;
    if (message.size() > core_->options.maxMessageBytes) {
        err = "distributed notification of " + std::to_string(message.size()) + " bytes is larger than " +
              std::to_string(core_->options.maxMessageBytes);
        return false;
    }
    int fd;
    {
        std::lock_guard lock(core_->m);
        if (core_->sendFd < 0) core_->sendFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        fd = core_->sendFd;
    }
    if (fd < 0) {
        err = std::string("cannot open a notification socket: ") + std::strerror(errno);
        return false;
    }
    DIR* dir = ::opendir(core_->folder.c_str());
    if (!dir) {
        err = "cannot list " + core_->folder + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> peers;
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n.size() > 5 && n.compare(n.size() - 5, 5, ".sock") == 0)
            peers.push_back(core_->folder + "/" + n);
    }
    ::closedir(dir);
    for (const auto& peer : peers) {
        struct stat st;
        // Only sockets of this user: anything else in the folder is not a peer.
        if (::lstat(peer.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const UnixSocketAddress addr(peer);
        if (!addr.valid()) continue;
        const ssize_t n =
            ::sendto(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL, addr.address(), addr.size());
        if (n >= 0) continue;
        if (errno == ECONNREFUSED || errno == ENOENT) {
            ::unlink(peer.c_str()); // a process that ended without cleaning up
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            PlLog(PlLogLevel::Warning,
                  "distributed notification not delivered to a busy process (" + peer + ")");
        } else {
            PlLog(PlLogLevel::Warning, "distributed notification to " + peer + ": " + std::strerror(errno));
        }
    }
    return true;
}

PlObserverToken PlDistributedNotificationCenter::addObserverForName(PlTextRef name, const PlString& object,
                                                                    PlNotificationHandler handler) {
    if (!handler) return PlObserverToken();
    std::string error;
    if (!core_->openReceiver(error)) PlLog(PlLogLevel::Error, "distributed notifications: " + error);
    return PlObserverToken(core_->observers->add(nullptr, std::string(name.view()), object.str(),
                                                 object.isNil(), std::move(handler)));
}

void PlDistributedNotificationCenter::addObserver(const void* observer, PlTextRef name,
                                                  const PlString& object, PlNotificationHandler handler) {
    if (!handler) return;
    std::string error;
    if (!core_->openReceiver(error)) PlLog(PlLogLevel::Error, "distributed notifications: " + error);
    core_->observers->add(observer, std::string(name.view()), object.str(), object.isNil(),
                          std::move(handler));
}

void PlDistributedNotificationCenter::removeObserver(const PlObserverToken& token) {
    if (!token) return;
    core_->observers->remove([&](const auto& e) { return e.id == token.id(); });
}

void PlDistributedNotificationCenter::removeObserver(const void* observer) {
    if (!observer) return;
    core_->observers->remove([&](const auto& e) { return e.owner == observer; });
}

std::uint64_t PlDistributedNotificationCenter::droppedMessageCount() const noexcept {
    return core_->dropped.load();
}
std::uint64_t PlDistributedNotificationCenter::receivedMessageCount() const noexcept {
    return core_->received.load();
}

std::string PlDistributedNotificationCenter::socketPath() const {
    std::lock_guard lock(core_->m);
    return core_->socketPath;
}

} // namespace platform
