#include "platform/foundation/PlNotificationQueue.h"

#include "platform/runloop/MainThread.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace platform {

struct PlNotificationQueue::State {
    explicit State(PlNotificationCenter& c) : center(&c) {}
    std::mutex m;
    PlNotificationCenter* center; // null once the queue is gone
    struct Waiting {
        std::uint64_t id;
        PlNotification note;
    };
    std::deque<Waiting> waiting;
    std::uint64_t nextId = 0;
};

namespace {
bool Matches(const PlNotification& a, const PlNotification& b, unsigned coalescing) {
    if ((coalescing & PlNotificationQueue::kCoalesceOnName) && a.name().str() != b.name().str()) return false;
    if ((coalescing & PlNotificationQueue::kCoalesceOnSender) && !a.object().isIdenticalTo(b.object()))
        return false;
    return coalescing != PlNotificationQueue::kNoCoalescing;
}
} // namespace

PlNotificationQueue& PlNotificationQueue::defaultQueue() {
    static PlNotificationQueue* queue = new PlNotificationQueue(PlNotificationCenter::defaultCenter());
    return *queue;
}

PlNotificationQueue::PlNotificationQueue(PlNotificationCenter& center)
    : state_(std::make_shared<State>(center)) {}

PlNotificationQueue::~PlNotificationQueue() {
    std::lock_guard lock(state_->m);
    state_->center = nullptr;
    state_->waiting.clear();
}

void PlNotificationQueue::enqueueNotification(const PlNotification& notification, PostingStyle style,
                                              unsigned coalescing) {
    if (style == PostingStyle::Now) {
        if (coalescing != kNoCoalescing) dequeueNotificationsMatching(notification, coalescing);
        PlNotificationCenter* center;
        {
            std::lock_guard lock(state_->m);
            center = state_->center;
        }
        if (center) center->postNotification(notification);
        return;
    }
    std::uint64_t id;
    {
        std::lock_guard lock(state_->m);
        for (const auto& w : state_->waiting)
            if (Matches(w.note, notification, coalescing)) return;
        id = ++state_->nextId;
        state_->waiting.push_back({id, notification});
    }
    std::shared_ptr<State> state = state_;
    PerformOnMainThread([state, id] {
        PlNotification note;
        PlNotificationCenter* center;
        {
            std::lock_guard lock(state->m);
            auto it = std::find_if(state->waiting.begin(), state->waiting.end(),
                                   [&](const State::Waiting& w) { return w.id == id; });
            if (it == state->waiting.end()) return; // dequeued meanwhile
            note = it->note;
            state->waiting.erase(it);
            center = state->center;
        }
        if (center) center->postNotification(note);
    });
}

void PlNotificationQueue::dequeueNotificationsMatching(const PlNotification& notification,
                                                       unsigned coalescing) {
    std::lock_guard lock(state_->m);
    std::erase_if(state_->waiting, [&](const State::Waiting& w) {
        if ((coalescing & kCoalesceOnName) && w.note.name().str() != notification.name().str()) return false;
        if ((coalescing & kCoalesceOnSender) && !notification.object().isNil() &&
            !w.note.object().isIdenticalTo(notification.object()))
            return false;
        return true;
    });
}

} // namespace platform
