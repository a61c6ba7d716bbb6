// The ruler's mapping between time and pixels and its view: the edges and
// scale, zoom steps and the zoom slider, scrolling, the history of zoom
// steps, following the playhead and the coupling with the time slider.

#include "editors/timeline/RulerView.h"

#include "editors/timeline/TimeSlider.h"
#include "platform/appkit/PlAlert.h"
#include "runtime/SbPGlue.h"

#include <QAbstractButton>
#include <QCursor>
#include <QPointer>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {
// Set by a scroll to a time that may be animated; cleared by every view change.
bool sAnimateScroll = false;

constexpr double kDaySpan = 86399.0;
constexpr double kDayCentre = 43199.5;
constexpr double kMaxScale = 2000.0;
constexpr double kFramesScale = 600.0;
constexpr int kZoomSliderSteps = 10000;
} // namespace

RulerView::RulerView(QWidget* parent, Outlets outlets, Environment environment)
    : QWidget(parent), outlets_(outlets), env_(std::move(environment)) {
    if (!env_.millis) env_.millis = [] { return SbPGlue::GetMilliS(); };
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    // Waking: scale 1, an hour's first ten seconds as the sequence, the
    // playhead at 01:00:00:00, the whole sequence shown.
    pixPerSecond_ = 1;
    if (outlets_.prevView)
        QObject::connect(outlets_.prevView, &QAbstractButton::clicked, this, [this] { actionProc(1); });
    if (outlets_.nextView)
        QObject::connect(outlets_.nextView, &QAbstractButton::clicked, this, [this] { actionProc(2); });
    if (outlets_.zoomSlider) {
        outlets_.zoomSlider->setRange(0, kZoomSliderSteps);
        QObject::connect(outlets_.zoomSlider, &QSlider::valueChanged, this, [this](int value) {
            if (settingZoomSlider_) return;
            zoomSliderMoved(static_cast<double>(value) / kZoomSliderSteps, outlets_.zoomSlider->isSliderDown());
        });
    }
    if (outlets_.timeSlider) outlets_.timeSlider->setTarget(this);
    sliderGuard_ = outlets_.timeSlider;
    setMinTime(3600, 3610);
    playhead_ = setWithTime(3600);
    setMaxView(true);
    fullRedrawNeeded_ = true;
    initDone_ = 1;
    updatePrevNextEnables();
}

RulerView::~RulerView() {
    if (sliderGuard_) sliderGuard_->setTarget(nullptr);
}

bool RulerView::animateScroll() { return sAnimateScroll; }

double RulerView::boundsWidth() const { return std::max(1, width()); }

// ---- Conversions ------------------------------------------------------------------

RulerType RulerView::setWithTime(double seconds) const {
    RulerType r;
    r.time = TCValWithDoubleNearestFrame(seconds);
    r.pix = (r.time.tcDouble - leftValue_.time.tcDouble) * pixPerSecond_;
    return r;
}

RulerType RulerView::setWithPix(double pixels) const {
    RulerType r;
    r.pix = pixels;
    r.time = TCValWithDouble(pixels / pixPerSecond_ + leftValue_.time.tcDouble);
    return r;
}

TCVal RulerView::pixToTime(float pixels) const {
    return TCValWithDoubleNearestFrame(pixels / pixPerSecond_ + leftValue_.time.tcDouble);
}

float RulerView::timeToPix(TCVal time) const {
    return static_cast<float>((time.tcDouble - leftValue_.time.tcDouble) * pixPerSecond_);
}

RulerDelta RulerView::deltaFromMouse(QPointF mouse, TCVal time) const {
    RulerDelta d;
    d.mouse = mouse;
    d.mouseTime = pixToTime(static_cast<float>(mouse.x()));
    d.timePix = (time.tcDouble - leftValue_.time.tcDouble) * pixPerSecond_;
    d.time = time;
    d.deltaPix = mouse.x() - d.timePix;
    d.deltaTime = TCValWithDouble(d.mouseTime.tcDouble - time.tcDouble);
    d.flag = false;
    return d;
}

// ---- Changing the view ---------------------------------------------------------------

void RulerView::setNewView(double c, double s, bool save) {
    sAnimateScroll = false;
    if (!(s > 0)) {
        platform::PlAlertRequest request;
        request.title = "Invalid Sequence";
        request.text = "Error: Sequence 'End' timecode less than 'Begin' timecode";
        request.buttons = {"OK"};
        platform::PlAlertService::shared().runModal(request);
        return;
    }
    const double w = boundsWidth();
    double span = w / s;
    if (span >= 86400.0) {
        span = kDaySpan;
        s = w / kDaySpan;
        c = kDayCentre;
        mouseFocusPt_ = setWithTime(kDayCentre);
    }
    const double oldLeft = leftValue_.time.tcDouble;
    const double oldRight = rightValue_.time.tcDouble;
    if (s != pixPerSecond_) {
        pixPerSecond_ = s;
        timeSinceZoom_ = env_.millis();
    }
    RulerType l, r;
    if (!useMouseFocusPt_) {
        l = setWithTime(c - span / 2);
        r = setWithTime(c + span / 2);
    } else {
        const double f = mouseFocusPt_.time.tcDouble;
        const double range = oldRight - oldLeft;
        const double ratio = range > 0 ? std::clamp((f - oldLeft) / range, 0.0, 1.0) : 0.5;
        l = setWithTime(f - span * ratio);
        r = setWithTime(f + span * (1 - ratio));
        c = (l.time.tcDouble + r.time.tcDouble) / 2;
    }
    const double maxValid = MaxValidTCVal().tcDouble;
    if (l.time.tcDouble < 0 || r.time.tcDouble < 0) {
        l = setWithTime(0);
        r = setWithTime(span);
    }
    if (r.time.tcDouble > maxValid || l.time.tcDouble > maxValid) l = setWithTime(maxValid - span);
    leftValue_ = {0, l.time};
    rightValue_ = setWithPix(w);

    if (save && initDone_ == 2) {
        const bool sameScale = currentView_ >= 0 && currentView_ < static_cast<int>(views_.size()) &&
                               views_[static_cast<std::size_t>(currentView_)].scale == s;
        if (!sameScale) {
            if (!views_.empty()) views_.resize(static_cast<std::size_t>(currentView_) + 1);
            views_.push_back({c, s});
            currentView_ = static_cast<int>(views_.size()) - 1;
            updatePrevNextEnables();
        }
    }
    fullRedrawNeeded_ = true;
    update();
    setPlayheadTime(playhead_.time);
    if (outlets_.timeSlider)
        outlets_.timeSlider->setThumbMin(leftValue_.time, rightValue_.time, playhead_.time, minMaxTimeMargin_);
    updateZoomSlider();
}

void RulerView::setMaxView(bool save) {
    double range = maxTime_ - minTime_;
    if (outlets_.timeSlider) range = std::max(range, outlets_.timeSlider->sliderTrackRange().time.tcDouble);
    setNewView((minTime_ + maxTime_) / 2, boundsWidth() / range, save);
}

double RulerView::fitScale() const {
    double track = maxTime_ - minTime_ + 2 * minMaxTimeMargin_;
    if (outlets_.timeSlider && outlets_.timeSlider->timelineInitialized())
        track = outlets_.timeSlider->sliderTrackRange().time.tcDouble;
    return track > 0 ? boundsWidth() / track : 0;
}

double RulerView::smallestScale() const { return boundsWidth() / kDaySpan; }

// ---- Zoom -------------------------------------------------------------------------------

void RulerView::zoom(double x) {
    double n;
    if (std::fabs(x) >= kFramesScale)
        n = pixPerSecond_ == kFramesScale ? kMaxScale : std::fabs(x);
    else
        n = pixPerSecond_ * (x >= 0 ? 1.2 : 0.8);
    const double fit = fitScale();
    if (n > kMaxScale)
        n = kMaxScale;
    else if ((n < fit && fit < pixPerSecond_) || (pixPerSecond_ < fit && fit < n))
        n = fit; // a step across the fit scale stops on it
    mouseFocusPt_ = focusPt();
    useMouseFocusPt_ = true;
    setNewView((leftValue_.time.tcDouble + rightValue_.time.tcDouble) / 2, n, true);
    useMouseFocusPt_ = false;
    updateZoomSlider();
}

QPointF RulerView::currentMouse() const {
    if (env_.mouseLocation) return env_.mouseLocation();
    return mapFromGlobal(QCursor::pos());
}

RulerType RulerView::focusPt() const {
    const QPointF mouse = currentMouse();
    const double near = pixPerSecond_ / 30 + 2;
    if (std::fabs(mouse.x() - playhead_.pix) <= near) return playhead_;
    if (isTrackingCursor_) {
        if (env_.nearestCue) {
            const TCVal cue = env_.nearestCue(setWithPix(mouse.x()).time);
            const bool valid = cue.tcInt >= 0 && cue.tcInt < 0x17596000 && cue.tcDouble >= 0 && cue.tcDouble < 86400;
            if (valid && std::fabs(timeToPix(cue) - mouse.x()) <= pixPerSecond_ / 30 + 4) return setWithTime(cue.tcDouble);
        }
        return setWithPix(mouse.x());
    }
    if (playhead_.pix >= 0 && playhead_.pix <= boundsWidth()) return playhead_;
    return setWithPix(boundsWidth() / 2);
}

void RulerView::zoomSliderMoved(double v, bool dragging) {
    const double fit = fitScale();
    const double small = smallestScale();
    double s;
    if (v >= 0.99)
        s = kMaxScale;
    else if (v > 0.5)
        s = fit + kMaxScale * std::pow((v - 0.5) * 2, 5);
    else if (v > 0.3)
        s = fit;
    else if (v > 0)
        s = small < fit ? small + (v / 0.3) * fit : fit;
    else
        s = small;
    zoomSliderMoving_ = dragging;
    const bool inside = playhead_.pix >= 0 && playhead_.pix <= boundsWidth();
    mouseFocusPt_ = inside ? playhead_ : setWithPix(boundsWidth() / 2);
    const double lo = minTime_ - 2 * minMaxTimeMargin_;
    const double hi = maxTime_ + 2 * minMaxTimeMargin_;
    if (s == fit && leftValue_.time.tcDouble >= lo && rightValue_.time.tcDouble <= hi) {
        setMaxView(false);
        return;
    }
    useMouseFocusPt_ = true;
    setNewView((leftValue_.time.tcDouble + rightValue_.time.tcDouble) / 2, s, !dragging);
    useMouseFocusPt_ = false;
}

void RulerView::updateZoomSlider() {
    const double fit = fitScale();
    const double small = smallestScale();
    double v;
    if (fit <= 0 || pixPerSecond_ <= 0 || fit == pixPerSecond_)
        v = 0.5;
    else if (pixPerSecond_ > fit)
        v = 0.5 + 0.5 * std::pow((pixPerSecond_ - fit) / kMaxScale, 0.2);
    else
        v = small >= fit ? 0 : 0.3 * (pixPerSecond_ - small) / fit;
    zoomSliderValue_ = std::clamp(v, 0.0, 1.0);
    if (outlets_.zoomSlider && !zoomSliderMoving_) {
        settingZoomSlider_ = true;
        outlets_.zoomSlider->setValue(static_cast<int>(std::lround(zoomSliderValue_ * kZoomSliderSteps)));
        settingZoomSlider_ = false;
    }
}

// ---- Scrolling ----------------------------------------------------------------------------

void RulerView::scrollWheelDelta(double d, bool option) {
    if (d == 0) return;
    if (option) {
        zoom(d);
        return;
    }
    const double w = currWidth_ > 0 ? currWidth_ : boundsWidth();
    const double shift = (w / pixPerSecond_ / 5) * (d > 0 ? -1 : 1);
    const double span = boundsWidth() / pixPerSecond_;
    const RulerType l = setWithTime(leftValue_.time.tcDouble + shift);
    setNewView(l.time.tcDouble + span / 2, pixPerSecond_, true);
}

void RulerView::scrollToTime(TCVal time, float maxRightMargin) {
    const double t = time.tcDouble;
    const double m = maxRightMargin;
    const double span = rightValue_.time.tcDouble - leftValue_.time.tcDouble;
    const double l = leftValue_.time.tcDouble;
    const double lo = m < 1 ? l + minMaxTimeMargin_ / 2 : l;
    const double hi = l + m * span;
    if (lo <= t && t <= hi) return;
    const double newLeft =
        outlets_.timeSlider ? outlets_.timeSlider->sliderTrackMin().time.tcDouble : minTime_ - minMaxTimeMargin_;
    const double newRight = newLeft + span;
    const double newLo = m < 1 ? newLeft + minMaxTimeMargin_ / 2 : newLeft;
    const double c = (t < newLo || t > newLeft + m * span) ? t : (newLeft + newRight) / 2;
    setNewView(c, pixPerSecond_, true);
    sAnimateScroll = true;
}

void RulerView::revealInTimeline(TCVal time, double truncMaxCueTime) {
    if (time.tcDouble > rightValue_.time.tcDouble || time.tcDouble + truncMaxCueTime < leftValue_.time.tcDouble)
        scrollToTime(time, 1);
}

void RulerView::playheadScrubbed(TCVal time) {
    const double t = time.tcDouble;
    double l = leftValue_.time.tcDouble;
    double r = rightValue_.time.tcDouble;
    if (t > r)
        r = t + 0.05 * (t - l);
    else if (t < l)
        l = t - 0.05 * (r - t);
    else
        return;
    setNewView((l + r) / 2, pixPerSecond_, true);
}

// ---- History ---------------------------------------------------------------------------------

void RulerView::actionProc(int senderTag) {
    if (senderTag == 1)
        prevView();
    else if (senderTag == 2)
        nextView();
}

void RulerView::prevView() {
    if (currentView_ <= 0 || currentView_ > static_cast<int>(views_.size())) return;
    --currentView_;
    const HistoryEntry e = views_[static_cast<std::size_t>(currentView_)];
    setNewView(e.centre, e.scale, false);
    updatePrevNextEnables();
}

void RulerView::nextView() {
    if (currentView_ + 1 >= static_cast<int>(views_.size())) return;
    ++currentView_;
    const HistoryEntry e = views_[static_cast<std::size_t>(currentView_)];
    setNewView(e.centre, e.scale, false);
    updatePrevNextEnables();
}

void RulerView::updatePrevNextEnables() {
    if (outlets_.prevView) outlets_.prevView->setEnabled(prevViewEnabled());
    if (outlets_.nextView) outlets_.nextView->setEnabled(nextViewEnabled());
}

// ---- Playhead --------------------------------------------------------------------------------

int RulerView::playheadColumn() const {
    if (playhead_.pix < 0 || playhead_.pix >= boundsWidth()) return -1;
    return static_cast<int>(std::floor(playhead_.pix));
}

void RulerView::updatePlayheadTime(TCVal time) {
    if (time.tcInt == playhead_.time.tcInt) return;
    if (!scrubbing_ && env_.followingTimecode && env_.followingTimecode()) {
        const int before = playheadColumn();
        playhead_ = setWithTime(time.tcDouble);
        if (initDone_ == 0) return;
        const int after = static_cast<int>(std::floor(playhead_.pix));
        if (after != before) {
            if (before < 0) {
                setNewView(playhead_.time.tcDouble, pixPerSecond_, false);
            } else {
                // The playhead keeps its place on the screen; the timeline moves under it.
                const double span = boundsWidth() / pixPerSecond_;
                const double l = std::clamp(leftValue_.time.tcDouble + (after - before) / pixPerSecond_, 0.0,
                                            std::max(0.0, MaxValidTCVal().tcDouble - span));
                setNewView(l + span / 2, pixPerSecond_, true);
            }
        }
    }
    setPlayheadTime(time);
}

void RulerView::setPlayheadTime(TCVal time) {
    const int before = playheadColumn();
    playhead_ = setWithTime(time.tcDouble);
    const int after = playheadColumn();
    if (outlets_.timeSlider) outlets_.timeSlider->setPlayheadTime(time);
    if (after == before || fullRedrawNeeded_) return;
    // Only the two strips change while it plays; at either edge the
    // playhead is drawn as a band of its own, so the ruler is drawn whole.
    const double w = boundsWidth();
    const auto atEdge = [w](int column) { return column < 4 || column > w - 4; };
    if (atEdge(before) || atEdge(after)) {
        update();
        return;
    }
    update(playheadStrip(before));
    update(playheadStrip(after));
}

QRect RulerView::playheadStrip(int column) const {
    // The handle is 11 wide about the line at column + 1; its antialiased
    // edge may reach one more pixel either side.
    return QRect(column + 1 - 7, 0, 15, height());
}

// ---- Sequence range and frame -------------------------------------------------------------------

void RulerView::setMinTime(double minSeconds, double maxSeconds) {
    minTime_ = minSeconds;
    maxTime_ = maxSeconds;
    minMaxTimeMargin_ = (maxSeconds - minSeconds) * 0.05;
    updateTimeSlider();
}

void RulerView::updateTimeSlider() {
    if (!outlets_.timeSlider) return;
    outlets_.timeSlider->setMinTime(minTime_, maxTime_);
    outlets_.timeSlider->calcPixPerSecond();
    outlets_.timeSlider->calcThumbRect();
}

void RulerView::updateRulerAndSliderFrame(const QRect& frame) {
    setGeometry(frame);
    if (TimeSlider* slider = outlets_.timeSlider) {
        const QRect own = slider->geometry();
        slider->setGeometry(frame.x(), own.y(), frame.width(), own.height());
    }
    if (initDone_ != 0)
        setNewView(leftValue_.time.tcDouble + (boundsWidth() / pixPerSecond_) / 2, pixPerSecond_, true);
    updateTimeSlider();
    fullRedrawNeeded_ = true;
}

void RulerView::notifyInitDone() { initDone_ = 2; }

// ---- Time slider -------------------------------------------------------------------------------------

void RulerView::timeSliderDragged(TimeSlider& slider, QPointF) {
    const double span = boundsWidth() / pixPerSecond_;
    double l = slider.thumbMin().time.tcDouble;
    leftValue_ = {0, TCValWithDouble(l)};
    rightValue_ = setWithPix(boundsWidth());
    setPlayheadTime(playhead_.time);
    if (playheadColumn() >= 0) {
        const double d = playhead_.pix - slider.playhead().pix;
        if (slider.pixPerSecond() * std::fabs(d) / pixPerSecond_ <= pixPerSecond_ / 30 + 2) {
            // Line the ruler's playhead up over the slider's.
            l += d / pixPerSecond_;
            leftValue_ = {0, TCValWithDouble(l)};
            rightValue_ = setWithPix(boundsWidth());
            setPlayheadTime(playhead_.time);
        }
    }
    setNewView(l + span / 2, pixPerSecond_, true);
}

void RulerView::timeSliderClicked(TimeSlider& slider, QPointF point) {
    const double l = leftValue_.time.tcDouble;
    const double r = rightValue_.time.tcDouble;
    const double span = r - l;
    const double sMin = slider.minTime().time.tcDouble;
    const double sMax = slider.maxTime().time.tcDouble;
    double newLeft;
    if (r > sMax && l < sMin) return;
    if (r > sMax) {
        newLeft = l - (r - sMax);
    } else if (l < sMin) {
        newLeft = sMin;
    } else {
        const double clicked = slider.setWithPix(point.x()).time.tcDouble;
        const double thumbStart = slider.thumbMin().time.tcDouble;
        if (clicked < thumbStart)
            newLeft = thumbStart - span;
        else if (clicked > r)
            newLeft = thumbStart + span;
        else
            newLeft = thumbStart;
    }
    setNewView(newLeft + span / 2, pixPerSecond_, true);
}
