#include "editors/timeline/TimeSlider.h"

#include "editors/timeline/TimelineColours.h"
#include "runtime/SbPGlue.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkTheme.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/DrawThrottle.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using ui::ToQColor;

namespace {
// Paging while the mouse is held beside the thumb: about four times a second.
constexpr std::uint64_t kPagingIntervalMillis = 251;
constexpr double kMinThumbWidth = 20;
} // namespace

TimeSlider::TimeSlider(QWidget* parent) : QWidget(parent), millis_([] { return SbPGlue::GetMilliS(); }) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    controlWidth_ = width();
}

void TimeSlider::setMinTime(double minSeconds, double maxSeconds) {
    minTime_.time = TCValWithDouble(minSeconds);
    maxTime_.time = TCValWithDouble(maxSeconds);
}

RulerType TimeSlider::setWithTime(double seconds) const {
    RulerType r;
    r.time = TCValWithDoubleNearestFrame(seconds);
    r.pix = (r.time.tcDouble - sliderLeftValue_) * pixPerSecond_;
    return r;
}

RulerType TimeSlider::setWithPix(double pixels) const {
    RulerType r;
    r.pix = pixels;
    r.time = TCValWithDouble(pixPerSecond_ > 0 ? pixels / pixPerSecond_ + sliderLeftValue_ : sliderLeftValue_);
    return r;
}

void TimeSlider::calcPixPerSecond() {
    if (!timelineInitialized_) return;
    const double w = width();
    sliderLeftValue_ = std::min(rulerViewLeftValue_.tcDouble, minTime_.time.tcDouble - minMaxTimeMargin_);
    sliderRightValue_ = std::max(rulerViewRightValue_.tcDouble, maxTime_.time.tcDouble + minMaxTimeMargin_);
    const double span = sliderRightValue_ - sliderLeftValue_;
    pixPerSecond_ = span > 0 ? w / span : 0;
    sliderTrackMin_ = setWithTime(minTime_.time.tcDouble - minMaxTimeMargin_);
    if (sliderTrackMin_.pix < 0) sliderTrackMin_ = setWithPix(0);
    sliderTrackMax_ = setWithTime(maxTime_.time.tcDouble + minMaxTimeMargin_);
    // Only a sequence that ends before it begins puts the track start past the right edge.
    if (sliderTrackMin_.pix > w) sliderTrackMin_ = setWithPix(w);
    sliderTrackRange_.pix = sliderTrackMax_.pix - sliderTrackMin_.pix;
    sliderTrackRange_.time = TCValWithDoubleNearestFrame(sliderTrackMax_.time.tcDouble - sliderTrackMin_.time.tcDouble);
    minTime_ = setWithTime(minTime_.time.tcDouble);
    maxTime_ = setWithTime(maxTime_.time.tcDouble);
}

void TimeSlider::calcThumbRect() {
    if (!timelineInitialized_) return;
    const QRectF bounds = rect();
    QRectF r(thumbMin_.pix, bounds.y(), thumbMax_.pix - thumbMin_.pix, bounds.height());
    r = r.intersected(bounds);
    if (r.width() <= kMinThumbWidth) {
        r.setWidth(kMinThumbWidth);
        if (r.x() + kMinThumbWidth > controlWidth_) r.moveLeft(controlWidth_ - kMinThumbWidth);
    }
    r.setY(1);
    r.setHeight(bounds.height() - 2);
    thumbRect_ = r;
    playhead_ = setWithTime(playhead_.time.tcDouble);
    if (!drawingRect_) update();
}

void TimeSlider::setThumbMin(TCVal left, TCVal right, TCVal playhead, double minMaxTimeMargin) {
    minMaxTimeMargin_ = minMaxTimeMargin;
    rulerViewLeftValue_ = left;
    rulerViewRightValue_ = right;
    timelineInitialized_ = true;
    controlWidth_ = width();
    calcPixPerSecond();
    thumbMin_ = setWithTime(left.tcDouble);
    thumbMax_ = setWithTime(right.tcDouble);
    thumbRange_.pix = thumbMax_.pix - thumbMin_.pix;
    thumbRange_.time = TCValWithDouble(thumbMax_.time.tcDouble - thumbMin_.time.tcDouble);
    calcThumbRect();
    playhead_ = setWithTime(playhead.tcDouble);
}

int TimeSlider::playheadColumn() const {
    if (playhead_.pix < 0) return -1;
    return static_cast<int>(std::min(std::floor(playhead_.pix), controlWidth_ - 2));
}

void TimeSlider::setPlayheadTime(TCVal time) {
    const int before = playheadColumn();
    playhead_ = setWithTime(time.tcDouble);
    const int after = playheadColumn();
    if (after == before) return;
    // The line and its shadow (or its outline off the thumb) at either place.
    const auto strip = [this](int column) {
        const int x = column < 1 ? 1 : std::min(column, static_cast<int>(controlWidth_) - 3);
        return QRect(x - 1, 0, 4, height());
    };
    if (before < 0 || after < 0) {
        update();
        return;
    }
    update(strip(before));
    update(strip(after));
}

// ---- Mouse ------------------------------------------------------------------------

void TimeSlider::pressAt(QPointF point) {
    startPt_ = point;
    if (point.x() > thumbRect_.left() && point.x() < thumbRect_.right()) {
        trackThumbMinStartPix_ = thumbMin_.pix;
        trackingMouse_ = true;
        dragged_ = false;
    }
}

void TimeSlider::dragTo(QPointF point) {
    if (!trackingMouse_) {
        pressAt(point);
        if (!trackingMouse_) {
            // A press held beside the thumb pages the ruler again and again.
            const std::uint64_t now = millis_();
            if (now - prevDragTime_ >= kPagingIntervalMillis) {
                prevDragTime_ = now;
                if (toTarget_) toTarget_->timeSliderClicked(*this, point);
            }
            return;
        }
    }
    dragged_ = true;
    RulerType start = setWithPix(trackThumbMinStartPix_ + point.x() - startPt_.x());
    // The track's ends stop a thumb that crosses them from inside; one that
    // lies outside already moves freely.
    if (thumbMin_.time.tcDouble >= sliderTrackMin_.time.tcDouble &&
        start.time.tcDouble < sliderTrackMin_.time.tcDouble)
        start = sliderTrackMin_;
    RulerType end = setWithPix(start.pix + thumbRange_.pix);
    if (thumbMax_.time.tcDouble <= sliderTrackMax_.time.tcDouble &&
        end.time.tcDouble > sliderTrackMax_.time.tcDouble) {
        end = sliderTrackMax_;
        start = setWithPix(sliderTrackMax_.pix - thumbRange_.pix);
    }
    const double maxValid = MaxValidTCVal().tcDouble;
    if (start.time.tcDouble < 0) {
        start = setWithTime(0);
        end = setWithTime(thumbRange_.time.tcDouble);
    } else if (end.time.tcDouble > maxValid) {
        end = setWithTime(maxValid);
        start = setWithTime(maxValid - thumbRange_.time.tcDouble);
    }
    thumbMin_ = start;
    thumbMax_ = end;
    calcThumbRect();
    if (toTarget_) toTarget_->timeSliderDragged(*this, point);
}

void TimeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressAt(event->position());
}

void TimeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    dragTo(event->position());
}

void TimeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (dragged_)
        dragTo(event->position());
    else if (toTarget_)
        toTarget_->timeSliderClicked(*this, event->position());
    dragged_ = false;
    trackingMouse_ = false;
}

void TimeSlider::wheelEvent(QWheelEvent* event) {
    const QPoint d = event->angleDelta();
    if (toTarget_) toTarget_->scrollWheelDelta((d.x() + d.y()) / 120.0, event->modifiers() & Qt::AltModifier);
    event->accept();
}

void TimeSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

// ---- Drawing -----------------------------------------------------------------------

void TimeSlider::paintEvent(QPaintEvent* event) {
    waitIfNeeded();
    QPainter p(this);
    const QRectF bounds = rect();
    // While it plays only the playhead's strips are repainted: the thumb's
    // antialiased outline is drawn there only where it crosses them.
    const QRect dirty = event ? event->rect() & rect() : rect();
    p.setClipRect(dirty);
    DkTheme* theme = DkTheme::defaultTheme();
    const QColor track = theme ? ToQColor(theme->sliderTrackColor()) : QColor(40, 40, 40);
    const QColor knob = theme ? ToQColor(theme->textFillColor()) : QColor(90, 90, 90);
    const QColor stroke = theme ? ToQColor(theme->darkStrokeColor()) : QColor(30, 30, 30);
    p.fillRect(dirty, track);
    if (width() != controlWidth_) {
        controlWidth_ = width();
        drawingRect_ = true;
        calcPixPerSecond();
        calcThumbRect();
        drawingRect_ = false;
    }
    if (!timelineInitialized_) return;

    QRectF thumb = thumbRect_.toAlignedRect();
    if (thumb.right() >= bounds.right()) thumb.setRight(thumb.right() - 1);
    if (thumb.left() <= 0) thumb.setLeft(1);
    const double radius = thumb.height() / 2;
    QPainterPath knobPath;
    knobPath.addRoundedRect(thumb, radius, radius);
    const bool knobShown = thumb.adjusted(-1, -1, 1, 1).intersects(QRectF(dirty));
    if (knobShown) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillPath(knobPath, knob);
        p.setRenderHint(QPainter::Antialiasing, false);
    }

    DrawOutOfSequenceShading(p, bounds, minTime_.pix, maxTime_.pix, controlWidth_);

    if (knobShown) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(track, 1));
        p.drawPath(knobPath);
        p.setRenderHint(QPainter::Antialiasing, false);
    }

    const double x = playhead_.pix < 1 ? 1 : std::min(std::floor(playhead_.pix), controlWidth_ - 3);
    const QColor head = ToQColor(NS_playheadColour());
    if (x < thumbRect_.left() || x > thumbRect_.right()) {
        p.setPen(QPen(ToQColor(NS_dimPlayheadColour()), 1));
        p.drawRect(QRectF(x, 0, 1, bounds.height() - 1));
    } else {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRectF(x, 0, 1, bounds.height()), head);
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(QRectF(x + 1, 0, 1, bounds.height()), ToQColor(NS_playheadShadowColour()));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.fillRect(QRectF(0, 0, 1, bounds.height()), stroke);
    p.fillRect(QRectF(bounds.width() - 1, 0, 1, bounds.height()), stroke);
}
