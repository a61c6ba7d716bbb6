#include "platform/appkit/PlKeyModifiers.h"

#include <QGuiApplication>

namespace platform {

namespace {
std::atomic<PlKeyModifierSource*> sShared{nullptr};
} // namespace

PlKeyModifierSource& PlKeyModifierSource::shared() {
    static PlLiveKeyModifiers live;
    PlKeyModifierSource* s = sShared.load();
    return s ? *s : live;
}

void PlKeyModifierSource::setShared(PlKeyModifierSource* source) {
    sShared.store(source);
}

uint32_t PlLiveKeyModifiers::currentModifiers() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    uint32_t bits = 0;
    if (m & Qt::ControlModifier) bits |= kCmdKeyModifier;
    if (m & Qt::ShiftModifier) bits |= kShiftKeyModifier;
    if (m & Qt::AltModifier) bits |= kOptionKeyModifier;
    if (m & Qt::MetaModifier) bits |= kControlKeyModifier;
    return bits;
}

uint32_t CurrentKeyModifiers() {
    return PlKeyModifierSource::shared().currentModifiers();
}

} // namespace platform
