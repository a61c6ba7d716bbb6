#pragma once
// Notifications inside the process: a name, an optional sender object and a
// user-information dictionary, delivered synchronously, on the posting
// thread, to every observer whose name and sender match (an empty name or a
// nil sender in the registration matches any), in the order they registered.
//
// The centre is thread-safe. An observer removed while notifications are
// being delivered (also from inside its own handler) is not called again once
// removeObserver returns; when another thread is still inside that observer's
// handler, removeObserver waits for it to finish. Observers added during a
// delivery see the next notification, not the current one.

#include "platform/foundation/PlObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class PlNotification {
public:
    PlNotification() = default;
    explicit PlNotification(PlString name, PlObject object = PlObject(),
                            PlDictionary userInfo = PlDictionary());
    static PlNotification notificationWithName(PlTextRef name, const PlObject& object = PlObject(),
                                               const PlDictionary& userInfo = PlDictionary());

    const PlString& name() const noexcept { return name_; }
    const PlObject& object() const noexcept { return object_; }
    const PlDictionary& userInfo() const noexcept { return userInfo_; }

private:
    PlString name_;
    PlObject object_;
    PlDictionary userInfo_;
};

using PlNotificationHandler = std::function<void(const PlNotification&)>;

// Names one registration of an observer block, for removeObserver.
class PlObserverToken {
public:
    PlObserverToken() = default;
    explicit PlObserverToken(std::uint64_t id) : id_(id) {}
    std::uint64_t id() const noexcept { return id_; }
    explicit operator bool() const noexcept { return id_ != 0; }

private:
    std::uint64_t id_ = 0;
};

namespace detail {
class LocalObservers;
}

class PlNotificationCenter {
public:
    // The process's centre (lives for the whole run).
    static PlNotificationCenter& defaultCenter();

    PlNotificationCenter();
    ~PlNotificationCenter();
    PlNotificationCenter(const PlNotificationCenter&) = delete;
    PlNotificationCenter& operator=(const PlNotificationCenter&) = delete;

    // A block observer; name "" matches every name, a nil object every sender
    // (compared by identity, not retained).
    PlObserverToken addObserverForName(PlTextRef name, const PlObject& object, PlNotificationHandler handler);
    // An observer identified by `observer` (usually `this`), removed with removeObserver(observer).
    void addObserver(const void* observer, PlTextRef name, const PlObject& object,
                     PlNotificationHandler handler);
    void removeObserver(const PlObserverToken& token);
    // Every registration of the observer; or only those for the name and sender.
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, PlTextRef name, const PlObject& object);

    void postNotification(const PlNotification& notification);
    void postNotificationName(PlTextRef name, const PlObject& object = PlObject(),
                              const PlDictionary& userInfo = PlDictionary());
    // Hands the notification to the main thread, where it is posted on a later
    // pass of the main run loop (from the main thread too: never inline).
    void postNotificationOnMainThread(const PlNotification& notification);

private:
    std::shared_ptr<detail::LocalObservers> observers_;
};

} // namespace platform
