#pragma once
// Notifications held for a later pass of the main run loop.

#include "platform/foundation/PlNotificationCenter.h"

#include <memory>

namespace platform {

// Notifications held for the next pass of the main run loop, as the
// platform's notification queue holds them ("post as soon as possible").
class PlNotificationQueue {
public:
    enum class PostingStyle { ASAP, Now };
    // Coalescing drops a notification when one with the same name (and sender) still waits.
    enum Coalescing : unsigned { kNoCoalescing = 0, kCoalesceOnName = 1, kCoalesceOnSender = 2 };

    // The queue of the default centre.
    static PlNotificationQueue& defaultQueue();
    explicit PlNotificationQueue(PlNotificationCenter& center);
    ~PlNotificationQueue();

    void enqueueNotification(const PlNotification& notification, PostingStyle style = PostingStyle::ASAP,
                             unsigned coalescing = kNoCoalescing);
    // Drops waiting notifications with the name (kCoalesceOnName) and the sender
    // (kCoalesceOnSender; nil: any); with neither flag, every waiting notification.
    void dequeueNotificationsMatching(const PlNotification& notification, unsigned coalescing);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform
