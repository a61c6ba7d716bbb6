#pragma once
// Internal: the observer registrations of the notification centres, safe
// against removal during delivery and against delivery on several threads.

#include "platform/foundation/PlNotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::detail {

// Key: how a registration names its sender (compared with ==); `any` matches every sender.
template <class Key>
class ObserverList {
public:
    std::uint64_t add(const void* owner, std::string name, Key object, bool anyObject,
                      PlNotificationHandler handler) {
        auto e = std::make_shared<Entry>();
        e->owner = owner;
        e->name = std::move(name);
        e->object = std::move(object);
        e->anyObject = anyObject;
        e->handler = std::move(handler);
        std::lock_guard lock(m_);
        e->id = ++nextId_;
        entries_.push_back(e);
        return e->id;
    }

    template <class Pred>
    void remove(Pred pred) {
        std::unique_lock lock(m_);
        std::vector<std::shared_ptr<Entry>> removed;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (pred(**it)) {
                (*it)->alive = false;
                removed.push_back(*it);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        const auto self = std::this_thread::get_id();
        cv_.wait(lock, [&] {
            for (const auto& e : removed)
                for (const auto& t : e->running)
                    if (t != self) return false;
            return true;
        });
    }

    void clear() {
        remove([](const auto&) { return true; });
    }

    void deliver(const std::string& name, const Key* object, const PlNotification& note) {
        std::vector<std::shared_ptr<Entry>> targets;
        {
            std::lock_guard lock(m_);
            for (const auto& e : entries_)
                if ((e->name.empty() || e->name == name) &&
                    (e->anyObject || (object && e->object == *object)))
                    targets.push_back(e);
        }
        for (const auto& e : targets) {
            {
                std::lock_guard lock(m_);
                if (!e->alive) continue;
                e->running.push_back(std::this_thread::get_id());
            }
            struct Done {
                ObserverList& list;
                Entry& entry;
                ~Done() {
                    std::lock_guard lock(list.m_);
                    auto it =
                        std::find(entry.running.begin(), entry.running.end(), std::this_thread::get_id());
                    if (it != entry.running.end()) entry.running.erase(it);
                    list.cv_.notify_all();
                }
            } done{*this, *e};
            e->handler(note);
        }
    }

    struct Entry {
        std::uint64_t id = 0;
        const void* owner = nullptr;
        std::string name;
        Key object{};
        bool anyObject = true;
        PlNotificationHandler handler;
        bool alive = true;
        std::vector<std::thread::id> running;
    };

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t nextId_ = 0;
};

class LocalObservers : public ObserverList<const void*> {};

} // namespace platform::detail
