/*
 * Turns drags, clicks, arrow keys and typed numbers into a whole value per axis and calls the
 * owner's action. A press starts a 50 ms timer, a drag merely records the distance from the press
 * point, and timerProc turns that distance into speed; after the release it lets the distance
 * spring back to zero and the timer ends. xvalue_ and yvalue_ carry fractions between ticks, while
 * xValue_ and yValue_ hold the whole numbers reported. Text fields and the float setters work in
 * the value times scale_.
 */
#include "views/controls/PexaJoystickControl.h"

#include "foundation/SaturatedInt.h"
#include "servers/util/PexaProcessUtils.h"
#include "ui/image/ImageUtilCategory.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

namespace {

constexpr int kTickMs = 50;
constexpr float kSpringRest = 0.2f;

// The fields' format comes from whoever places the control; anything but a
// single floating-point conversion would read past what snprintf is given.
bool isSafeFloatFormat(const std::string& format) {
    // Plain text and doubled percent signs may surround the one conversion: "%0.1f %%" passes,
    // while "%d", "%*f" and "%f %f" are refused and showValue falls back to its own format.
    static const std::regex one(R"(^([^%]|%%)*%[-+ #0]*[0-9]{0,3}(\.[0-9]{1,3})?[fFeEgG]([^%]|%%)*$)");
    return std::regex_match(format, one);
}

// Halves away from zero; a typed number past an int is the int's nearest
// end, not the int it would wrap to.
int roundHalfAway(double v) {
    return SaturatedInt<int>(std::round(v));
}

} // namespace

PexaJoystickControl::PexaJoystickControl(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    incValue_ = scale_;
}

PexaJoystickControl::~PexaJoystickControl() = default;

// Run this once, after the fields are set: a second call would connect them again. A field
// switches its axis on, bit 1 for horizontal and bit 2 for vertical, and bits already in mode
// stay.
void PexaJoystickControl::awakeFromNib() {
    if (hText) {
        mode |= 1;
        QObject::connect(hText, &QLineEdit::editingFinished, this, [this] { actionProc(*hText, 1); });
        showValue(hText, xValue_);
    }
    if (vText) {
        mode |= 2;
        QObject::connect(vText, &QLineEdit::editingFinished, this, [this] { actionProc(*vText, 2); });
        showValue(vText, yValue_);
    }
}

void PexaJoystickControl::showValue(QLineEdit* field, double value) {
    if (!field) return;
    // The conditional makes a temporary string, which the reference keeps alive to the end of the
    // function.
    const std::string& f = isSafeFloatFormat(format) ? format : std::string("%0.1f");
    char text[64];
    // Longer text is cut to 63 characters. Setting it doesn't emit editingFinished, so actionProc
    // isn't entered again from here.
    std::snprintf(text, sizeof text, f.c_str(), static_cast<double>(scale_) * value);
    field->setText(QString::fromUtf8(text));
}

// Sets the whole and the fractional value together, which drops any fraction left from a drag. It
// doesn't call the action; callers do that. The clamp needs minValue to be no greater than
// maxValue.
void PexaJoystickControl::setXValue(int value) {
    if (restrictRange) value = std::clamp(value, minValue, maxValue);
    xvalue_ = value;
    xValue_ = value;
    showValue(hText, value);
    update();
}

void PexaJoystickControl::setYValue(int value) {
    if (restrictRange) value = std::clamp(value, minValue, maxValue);
    yvalue_ = value;
    yValue_ = value;
    showValue(vText, value);
    update();
}

float PexaJoystickControl::floatValueForAxis(bool vertical) const {
    return vertical ? floatY() : floatX();
}

// The reverse of showValue's scaling: at a scale of 0.5, 2.6 becomes 5.2 and is stored as 5.
void PexaJoystickControl::setFloatValueX(float value) {
    setXValue(roundHalfAway(static_cast<double>(value) / scale_));
}

void PexaJoystickControl::setFloatValueY(float value) {
    setYValue(roundHalfAway(static_cast<double>(value) / scale_));
}

void PexaJoystickControl::loadThumbImage(const std::string& name) {
    setThumbImage(ui::ImageUtilCategory::imageNamed(name));
}

void PexaJoystickControl::loadTrackImage(const std::string& name) {
    setTrackImage(ui::ImageUtilCategory::imageNamed(name));
}

void PexaJoystickControl::setThumbImage(const QImage& image) {
    thumb_ = image;
    update();
}

void PexaJoystickControl::setTrackImage(const QImage& image) {
    track_ = image;
    update();
}

// QWidget's setEnabled isn't virtual, so a call through a QWidget pointer doesn't come here.
// update only queues the repaint, which therefore sees the new flag.
void PexaJoystickControl::setEnabled(bool enabled) {
    if (enabled != enabled_) update();
    enabled_ = enabled;
    if (hText) hText->setEnabled(enabled);
    if (vText) vText->setEnabled(enabled);
}

void PexaJoystickControl::perform() {
    if (action) action(*this);
}

void PexaJoystickControl::actionProc(QLineEdit& field, int fieldTag) {
    const std::string text = field.text().toStdString();
    const double number = doubleValueWithUnits(text, field.text().toDouble());
    int value = roundHalfAway(number / scale_);
    // Clamped before the comparison below, so typing beyond a limit the value already sits at
    // doesn't fire the action. At a scale of 0.5, a typed 7.3 gives 14.6, is stored as 15 and
    // shown as 7.5.
    if (restrictRange) value = std::clamp(value, minValue, maxValue);
    int previous = 0;
    if (fieldTag == 1) {
        previous = xValue_;
        setXValue(value);
    } else if (fieldTag == 2) {
        previous = yValue_;
        setYValue(value);
    } else {
        return;
    }
    if (value != previous) perform();
}

QPointF PexaJoystickControl::yUp(const QPointF& p) const {
    return {p.x(), height() - p.y()};
}

void PexaJoystickControl::startTimer() {
    ++runningTimers_;
    if (manualTicks_) return;
    auto* timer = new QTimer(this);
    timer->setInterval(kTickMs);
    QObject::connect(timer, &QTimer::timeout, this, [this, timer] {
        timerProc();
        // Tested after the tick, when timerProc may just have lowered the count. deleteLater is
        // needed because this runs inside the timer's own signal.
        if (runningTimers_ == 0 || (!tracking_ && xdis_ == 0 && ydis_ == 0)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void PexaJoystickControl::press(const QPointF& point, int clickCount) {
    if (!enabled_) return;
    startPt_ = point;
    tracking_ = false;
    tickcount_ = 0;
    lastClickCount_ = clickCount;
    // A double click jumps by thirds: on a width of 90, x 20 gives minValue, 45 defaultValue and
    // 75 maxValue. Heights count from the bottom, so the top third is maxValue. It returns with
    // tracking_ off, so no timer starts and the release that follows changes nothing.
    if (canClick && clickCount >= 2) {
        auto third = [](double pos, double size) { return size > 0 ? static_cast<int>(pos / size * 3) : 1; };
        auto pick = [this](int t) { return t == 0 ? minValue : t == 2 ? maxValue : defaultValue; };
        if (mode & 1) {
            const int v = pick(third(point.x(), width()));
            xvalue_ = xValue_ = v;
            showValue(hText, v);
        }
        if (mode & 2) {
            const int v = pick(third(point.y(), height()));
            yvalue_ = yValue_ = v;
            showValue(vText, v);
        }
        update();
        perform();
        return;
    }
    ydis_ = 0;
    tracking_ = true;
    dragging_ = false;
    startTimer();
    update();
}

// No value moves here; timerProc reads the distance at its next tick. An axis whose mode bit is
// off keeps a distance of 0 and so stands still.
void PexaJoystickControl::drag(const QPointF& point) {
    if (!enabled_) return;
    dragging_ = true;
    xdis_ = (mode & 1) ? static_cast<float>(point.x() - startPt_.x()) : 0.f;
    ydis_ = (mode & 2) ? static_cast<float>(point.y() - startPt_.y()) : 0.f;
    update();
}

void PexaJoystickControl::release(int clickCount) {
    if (!enabled_) return;
    // Only a press that neither moved nor lasted counts as a click, since timerProc also sets
    // dragging_ after a long hold.
    if (tracking_ && !dragging_) {
        const double thumbWidth = thumb_.isNull() ? 0.0 : thumb_.width();
        const double free = width() - thumbWidth;
        // The press as a share of the thumb's travel: width 120, thumb 20 and x 85 give (85 - 10)
        // / 100 = 0.75. With canClick and a range of 0 to 200 that sets 150; without canClick it
        // steps up by one. Near the ends p can leave 0 to 1, and setXValue clamps only under
        // restrictRange.
        const double p = free != 0 ? (startPt_.x() - thumbWidth / 2) / free : 0.5;
        bool set = false;
        int value = xValue_;
        if (canClick) {
            value = static_cast<int>(minValue + p * (maxValue - minValue));
            set = true;
        } else if (p > 0.6) {
            value = xValue_ + 1;
            set = true;
        } else if (p < 0.4) {
            value = xValue_ - 1;
            set = true;
        } else if (clickCount >= 2) {
            value = defaultValue;
            set = true;
        }
        if (set) {
            setXValue(value);
            perform();
        }
    }
    tracking_ = false;
}

void PexaJoystickControl::timerProc() {
    bool stop = false;
    if (tracking_) {
        const float dx = xdis_ * static_cast<float>(incValue_);
        const float dy = ydis_ * static_cast<float>(incValue_);
        const double range = maxValue - minValue;
        // The cube keeps the sign and makes small distances slow: with a range of 100 and
        // incValue_ 0.01, a distance of 10 adds 0.1 a tick and 50 adds 12.5.
        xvalue_ += range * dx * dx * dx;
        yvalue_ += range * dy * dy * dy;
        if (++tickcount_ > 10) dragging_ = true;
        // Clamping the fractional values stops an overrun from building up, so a reversed drag
        // takes effect at once.
        if (restrictRange) {
            xvalue_ = std::clamp(xvalue_, double(minValue), double(maxValue));
            yvalue_ = std::clamp(yvalue_, double(minValue), double(maxValue));
        }
        const int nx = static_cast<int>(xvalue_);
        const int ny = static_cast<int>(yvalue_);
        // The action waits for a whole step; at 0.1 a tick that takes about ten ticks, with the
        // fraction kept in xvalue_ meanwhile.
        if (nx != xValue_ || ny != yValue_) {
            xValue_ = nx;
            yValue_ = ny;
            showValue(hText, xvalue_);
            showValue(vText, yvalue_);
            perform();
            update();
        }
        if (xdis_ != 0 || ydis_ != 0) update();
    } else {
        // Halves the distance each tick and snaps to zero once the half is 0.2 or less: 10 goes to
        // 5, 2.5, 1.25, 0.625, 0.3125 and then 0, six ticks in all.
        auto spring = [this](float& d) {
            if (d == 0) return;
            const float half = d / 2;
            if (std::fabs(half) <= kSpringRest) {
                d = 0;
                update();
            } else {
                d = half;
            }
        };
        spring(xdis_);
        spring(ydis_);
        stop = xdis_ == 0 && ydis_ == 0;
    }
    if (stop && runningTimers_ > 0) --runningTimers_;
}

void PexaJoystickControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    press(yUp(event->position()), 1);
}

// Qt sends this in place of the second press, so the count of 2 is given here and kept for the
// release, whose event carries none.
void PexaJoystickControl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    press(yUp(event->position()), 2);
}

void PexaJoystickControl::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    drag(yUp(event->position()));
}

void PexaJoystickControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    release(lastClickCount_);
}

void PexaJoystickControl::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    // Arrows count only while the pointer is over the control; other keys go on to QWidget. The
    // step is 10, or 1 with Alt held.
    if (!arrow || !underMouse()) return QWidget::keyPressEvent(event);
    const int step = (event->modifiers() & Qt::AltModifier) ? 1 : 10;
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && (mode & 2)) setYValue(yValue_ + (key == Qt::Key_Up ? step : -step));
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && (mode & 1))
        setXValue(xValue_ + (key == Qt::Key_Right ? step : -step));
    perform();
    update();
}

void PexaJoystickControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (!track_.isNull()) {
        p.drawImage(bounds, track_);
    } else {
        p.fillRect(bounds, QColor(64, 64, 64));
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The knob leans by a quarter of the distance, at most 3 pixels: 8 gives 2 and 40 gives 3.
    auto offset = [](float d) { return std::clamp(d * 0.25f, -3.f, 3.f); };
    // The displacement is y-up; the painter's y runs down.
    const QRectF knobArea = bounds.translated(offset(xdis_), -offset(ydis_));
    if (!thumb_.isNull()) {
        const double free = bounds.width() - thumb_.width();
        const double range = maxValue - minValue;
        double x = range != 0 ? free * (xvalue_ - minValue) / range : 0;
        // The inner max keeps the bounds in order when the thumb is wider than the control, as
        // std::clamp requires.
        x = std::clamp(x, 0.0, std::max(free, 0.0));
        const double y = (bounds.height() - thumb_.height()) / 2;
        p.setOpacity(enabled_ ? 1.0 : 0.3);
        p.drawImage(QPointF(knobArea.x() + x, y), thumb_);
        return;
    }
    if (!enabled_) return;
    const bool h = mode & 1, v = mode & 2;
    // With both axes or neither the knob is 16 across; with one it fills the control's other
    // dimension less 3.
    const double diameter = (h == v) ? 16.0 : h ? bounds.height() - 3 : bounds.width() - 3;
    const QPointF c = knobArea.center();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(150, 150, 150));
    p.drawEllipse(c, diameter / 2, diameter / 2);
}
