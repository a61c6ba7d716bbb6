#include "ui/cells/DkCell.h"

#include "ui/theme/DkThemeManager.h"
#include "ui/theme/FontSubstitution.h"

namespace ui {

DkCell::DkCell() {
    title_.font = SystemFont(SystemFontSizeForControlSize(ControlSize::Regular));
}

void DkCell::initThemeKeyFromArchive(const std::string* archivedKey) {
    themeKey_ = archivedKey ? *archivedKey : std::string("gradientTheme");
}

DkTheme* DkCell::keyTheme() const {
    return DkThemeManager::sharedManager().themeForKey(themeKey_);
}

DkTheme* DkCell::defaultTheme() {
    return DkThemeExtensions::theme();
}

void DkCell::setTitle(const QString& title) {
    title_.text = title;
}

bool DkCell::hitTest(const QPointF& point, const QRectF& frame) const {
    return frame.contains(point);
}

bool DkCell::startTracking(const QPointF& point, const QRectF& frame) {
    if (!enabled_ || !hitTest(point, frame)) return false;
    tracking_ = true;
    highlighted_ = true;
    return true;
}

bool DkCell::continueTracking(const QPointF& point, const QRectF& frame) {
    if (!tracking_) return false;
    highlighted_ = hitTest(point, frame);
    return true;
}

bool DkCell::stopTracking(const QPointF& point, const QRectF& frame) {
    if (!tracking_) return false;
    tracking_ = false;
    highlighted_ = false;
    return hitTest(point, frame);
}

} // namespace ui
