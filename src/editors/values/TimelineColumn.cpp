#include "editors/values/TimelineColumn.h"

#include <algorithm>

namespace editors {

TimelineColumn TimelineColumn::columnWithWidth(int width) {
    TimelineColumn c;
    c.width_ = width;
    return c;
}

TimelineColumn TimelineColumn::columnWithSingleControl(QWidget* control) {
    TimelineColumn c;
    if (!control) return c;
    c.xPosition_ = control->x();
    c.width_ = control->width();
    c.controls_ = {control};
    return c;
}

void TimelineColumn::addControl(QWidget* control) {
    if (!control) return;
    if (controls_.empty()) {
        controls_ = {control};
        xPosition_ = control->x();
    } else {
        controls_.push_back(control);
        xPosition_ = std::min(xPosition_, control->x());
    }
    int right = xPosition_, left = xPosition_ + 1000;
    for (QWidget* w : controls_) {
        right = std::max(right, w->x() + w->width());
        left = std::min(left, w->x());
    }
    padWidth_ = 0;
    if (width_ - (right - left) > 0)
        padWidth_ = width_ - (right - left);
    else
        width_ = right - left;
    xPosition_ = right - width_;
}

void TimelineColumn::setXPosition(int x) {
    if (x == xPosition_) return;
    const int dx = x - xPosition_;
    xPosition_ = x;
    for (QWidget* w : controls_) w->move(w->x() + dx, w->y());
}

void TimelineColumn::setLeftJustify(bool left) {
    if (left == leftJustify_ || padWidth_ == 0) return;
    leftJustify_ = left;
    const int dx = left ? -padWidth_ : padWidth_;
    for (QWidget* w : controls_) w->move(w->x() + dx, w->y());
}

} // namespace editors
