#pragma once
// Notifications between the processes of this user (this one included): a
// name, an optional sender string and a user-information dictionary of
// property-list values, as the platform's distributed centre carries them.
// Every running copy of the program hears what one of them posts, e.g. that
// the process-wide debugging switches changed.
//
// Each observing process binds a Unix datagram socket in a folder that only
// this user can enter ($XDG_RUNTIME_DIR/Helmar-notifications, else
// /tmp/Helmar-notifications-<uid>): the folder must be a real folder, owned
// by this user and closed to everyone else, or the centre refuses to work.
// A folder deeper than a socket address can name is reached through a
// descriptor of its own, so the sockets never move out of it.
// Every datagram carries the sender's credentials (checked against this
// user), is at most maxMessageBytes long and is parsed with bounds; anything
// else is logged and dropped (counted).
//
// Posting sends to every socket in the folder and returns at once. Observers
// are called on the main thread, through PerformOnMainThread (or the
// dispatcher given in the options), in the order they registered; removal is
// safe as in PlNotificationCenter.

#include "platform/foundation/PlNotificationCenter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct PlDistributedNotificationOptions {
    // The folder of the sockets; empty: the default above. It is checked either way.
    std::string folder;
    // Runs a delivery; empty: PerformOnMainThread.
    std::function<void(std::function<void()>)> dispatcher;
    std::size_t maxMessageBytes = 65536;
};

class PlDistributedNotificationCenter {
public:
    // The process's centre (lives for the whole run).
    static PlDistributedNotificationCenter& defaultCenter();

    explicit PlDistributedNotificationCenter(PlDistributedNotificationOptions options = {});
    ~PlDistributedNotificationCenter();
    PlDistributedNotificationCenter(const PlDistributedNotificationCenter&) = delete;
    PlDistributedNotificationCenter& operator=(const PlDistributedNotificationCenter&) = delete;

    // Whether the folder checked out; the error says why not.
    bool isAvailable(std::string* error = nullptr) const;
    const std::string& folder() const noexcept;

    // Sends to every observing process; false with an error text when the
    // centre is unavailable, the name is empty or the message would be too large.
    bool postNotificationName(PlTextRef name, const PlString& object = PlString(),
                              const PlDictionary& userInfo = PlDictionary(), std::string* error = nullptr);

    // name "" matches every name, a nil object every sender (senders compare as text).
    // The first observer opens this process's socket.
    PlObserverToken addObserverForName(PlTextRef name, const PlString& object, PlNotificationHandler handler);
    void addObserver(const void* observer, PlTextRef name, const PlString& object,
                     PlNotificationHandler handler);
    void removeObserver(const PlObserverToken& token);
    void removeObserver(const void* observer);

    // Datagrams refused (malformed, oversized, foreign sender) and accepted so far.
    std::uint64_t droppedMessageCount() const noexcept;
    std::uint64_t receivedMessageCount() const noexcept;
    // This process's socket, empty until an observer was added.
    std::string socketPath() const;

    // Unlinks the sockets of this process image now. Every way out of the
    // process calls it: std::_Exit and an in-place relaunch skip what
    // std::atexit registered.
    static void removeSocketsOfThisProcess() noexcept;
    // Unlinks the sockets in the folder that no process is bound to any
    // more (left by a process that was killed); answers how many.
    static int removeStaleSockets(const std::string& folder);

    // The default folder, checked (and created); false with the reason.
    static bool defaultFolder(std::string& folder, std::string* error = nullptr);
    // Whether `folder` is a folder (not a link) of this user that nobody else may enter.
    static bool isPrivateFolder(const std::string& folder, std::string* error = nullptr);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace platform
