#include "platform/foundation/PlNotificationCenter.h"

#include "platform/foundation/PlObserverList.h"
#include "platform/runloop/MainThread.h"

#include <algorithm>
#include <deque>

namespace platform {

using namespace detail;

PlNotification::PlNotification(PlString name, PlObject object, PlDictionary userInfo)
    : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}

PlNotification PlNotification::notificationWithName(PlTextRef name, const PlObject& object,
                                                    const PlDictionary& userInfo) {
    return PlNotification(PlString(name.view()), object, userInfo);
}

PlNotificationCenter& PlNotificationCenter::defaultCenter() {
    static PlNotificationCenter* center = new PlNotificationCenter();
    return *center;
}

PlNotificationCenter::PlNotificationCenter() : observers_(std::make_shared<LocalObservers>()) {}

PlNotificationCenter::~PlNotificationCenter() {
    observers_->clear();
}

PlObserverToken PlNotificationCenter::addObserverForName(PlTextRef name, const PlObject& object,
                                                         PlNotificationHandler handler) {
    if (!handler) return PlObserverToken();
    const void* sender = object.get();
    return PlObserverToken(
        observers_->add(nullptr, std::string(name.view()), sender, sender == nullptr, std::move(handler)));
}

void PlNotificationCenter::addObserver(const void* observer, PlTextRef name, const PlObject& object,
                                       PlNotificationHandler handler) {
    if (!handler) return;
    const void* sender = object.get();
    observers_->add(observer, std::string(name.view()), sender, sender == nullptr, std::move(handler));
}

void PlNotificationCenter::removeObserver(const PlObserverToken& token) {
    if (!token) return;
    observers_->remove([&](const auto& e) { return e.id == token.id(); });
}

void PlNotificationCenter::removeObserver(const void* observer) {
    if (!observer) return;
    observers_->remove([&](const auto& e) { return e.owner == observer; });
}

void PlNotificationCenter::removeObserver(const void* observer, PlTextRef name, const PlObject& object) {
    if (!observer) return;
    const std::string n(name.view());
    const void* sender = object.get();
    observers_->remove([&](const auto& e) {
        return e.owner == observer && (n.empty() || e.name == n) && (!sender || e.object == sender);
    });
}

void PlNotificationCenter::postNotification(const PlNotification& notification) {
    const void* sender = notification.object().get();
    observers_->deliver(notification.name().str(), &sender, notification);
}

void PlNotificationCenter::postNotificationName(PlTextRef name, const PlObject& object,
                                                const PlDictionary& userInfo) {
    postNotification(PlNotification(PlString(name.view()), object, userInfo));
}

void PlNotificationCenter::postNotificationOnMainThread(const PlNotification& notification) {
    std::shared_ptr<LocalObservers> observers = observers_;
    PerformOnMainThread([observers, notification] {
        const void* sender = notification.object().get();
        observers->deliver(notification.name().str(), &sender, notification);
    });
}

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
