#include "platform/foundation/PlNotificationCenter.h"

#include "platform/foundation/PlObserverList.h"
#include "platform/runloop/MainThread.h"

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

} // namespace platform
