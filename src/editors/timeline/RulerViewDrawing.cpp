// The ruler's drawing (the cached tick ladder, then shading, playhead,
// markers and the cursor read-out on every pass) and its pointer handling:
// jumps and scrubs reported to the target, Option-gestures that zoom, and
// the markers' menu.

#include "editors/timeline/RulerView.h"

#include "editors/timeline/RulerTicks.h"
#include "editors/timeline/TimeSlider.h"
#include "editors/timeline/TimelineColours.h"
#include "platform/foundation/PlLog.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkTheme.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/util/CursorUtil.h"
#include "ui/windows/DrawThrottle.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

using ui::ToQColor;
using ui::kInterfaceFontFamily;

namespace {

// Marker diamonds and the playhead handle are sized in ruler pixels, not in time, so zooming moves
// them without scaling them.
constexpr double kMarkerSize = 11;
constexpr double kPlayheadImageWidth = 11;
constexpr double kPlayheadImageHeight = 8;
constexpr std::uint64_t kZoomTextMillis = 2000;

QFont TimelineFont() {
    QFont font(kInterfaceFontFamily);
    font.setPixelSize(9);
    return font;
}

// Takes a pointer to a DkTheme getter so that one helper serves different colours. The fallback
// applies while defaultTheme() returns null.
QColor Themed(DkTheme::Color (DkTheme::*colour)(), QColor fallback) {
    DkTheme* theme = DkTheme::defaultTheme();
    return theme ? ToQColor((theme->*colour)()) : fallback;
}

QColor HeaderFill() { return ToQColor(PexaHelmarColorCategory::headerFillColor()); }
QColor DefaultText() { return Themed(&DkTheme::textColor, QColor(220, 220, 220)); }

// Fills the text's own box with bg first, so ticks under the text do not show through. A fully
// transparent bg skips the fill. The painter's font must be set before the call, because the box
// is measured with it.
void DrawText(QPainter& p, QPointF topLeft, const QString& text, const QColor& fg, const QColor& bg) {
    const QFontMetricsF metrics(p.font());
    const QRectF box(topLeft, QSizeF(metrics.horizontalAdvance(text), metrics.height()));
    if (bg.alpha() > 0) p.fillRect(box, bg);
    p.setPen(fg);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}

// A diamond like the keyframe rows draw.
void DrawDiamond(QPainter& p, const QRectF& r, const QColor& fill) {
    // The painter leaves with antialiasing off, so straight lines drawn afterwards stay sharp, but
    // the outline pen stays set and callers must set their own.
    QPainterPath path;
    path.moveTo(r.center().x(), r.top());
    path.lineTo(r.right(), r.center().y());
    path.lineTo(r.center().x(), r.bottom());
    path.lineTo(r.left(), r.center().y());
    path.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(path, fill);
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.drawPath(path);
    p.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

// ---- Helpers of the drawing ---------------------------------------------------------

double RulerView::roundDropFrameToNearestSecond(double t) {
    // Without slow rate or drop frame the time is returned unchanged, not even rounded to a frame.
    if (!gFPS.slowRate && !gFPS.dropFrame) return t;
    const TCVal tc = TCValWithDoubleNearestFrame(t);
    const TCValTimeStruct ts = TCValToTime(tc);
    const int f = ts.frames;
    const double fd = gFPS.frameDuration;
    double moved = tc.tcDouble;
    // The split is at frame 10, not at half a second. With a frameCount of 30, frame 12 moves 18
    // frames forward to the next second, while frame 4 moves 4 frames back to the start of its
    // own. In drop-frame timecode, second 0 of a minute not divisible by ten has no frames 0 and
    // 1, so there frame 5 goes back 3 frames to frame 2, and frame 2 stays put.
    if (f >= 10)
        moved += (gFPS.frameCount - f) * fd;
    else if (gFPS.dropFrame && ts.seconds == 0 && ts.minutesUnits != 0)
        moved -= f < 3 ? 0 : (f - 2) * fd;
    else
        moved -= f * fd;
    // Adding multiples of frameDuration can land slightly off a frame, so the sum is snapped to a
    // frame again.
    return TCValWithDoubleNearestFrame(moved).tcDouble;
}

std::string RulerView::rangeString(double x, double viewSpan) {
    if (x == 0) x = viewSpan;
    char text[64];
    if (x < 1)
        std::snprintf(text, sizeof text, "%d frames", static_cast<int>(x * gFPS.frameCount));
    else if (x < 60)
        std::snprintf(text, sizeof text, "%0.2f seconds", x);
    else if (x < 3600)
        std::snprintf(text, sizeof text, "%0.2f minutes", x / 60);
    else
        std::snprintf(text, sizeof text, "%0.2f hours", x / 3600);
    return text;
}

std::string RulerView::rangeString(double x) const {
    return rangeString(x, rightValue_.time.tcDouble - leftValue_.time.tcDouble);
}

// ---- Drawing -----------------------------------------------------------------------------

void RulerView::drawTickLadder(QPainter& p, const QRectF& bounds) {
    // Runs when paintEvent rebuilds the cached image, not on each pass. What it draws therefore
    // has to depend on the view, the size, the frame rate and the theme alone; anything that moves
    // during playback belongs in paintEvent.
    p.setFont(TimelineFont());
    const QColor text = DefaultText();
    const QColor header = HeaderFill();
    const double h = bounds.height();
    for (const RulerTick& tick : RulerTickLadder(leftValue_.time.tcDouble, rightValue_.time.tcDouble, pixPerSecond_,
                                                 bounds.width())) {
        QColor colour;
        switch (tick.series) {
        case RulerTick::Frame: colour = QColor::fromRgbF(0.4f, 0.4f, 1.0f); break;
        case RulerTick::Second: colour = QColor::fromRgbF(0.5f, 0.5f, 0.8f); break;
        case RulerTick::TenSeconds:
        case RulerTick::ThirtySeconds: colour = QColor::fromRgbF(0.6f, 0.6f, 0.9f); break;
        case RulerTick::Minute: colour = text; break;
        }
        // Ticks are painted in the order the ladder returns them, so a later tick or label covers
        // an earlier one where they overlap. Ticks that are not full height hang 5 pixels down
        // from the top edge.
        p.fillRect(QRectF(bounds.x() + tick.x, 0, tick.width, tick.fullHeight ? h : 5), colour);
        if (!tick.label.empty())
            DrawText(p, QPointF(bounds.x() + tick.labelX, 4), QString::fromStdString(tick.label), text, header);
    }
}

// Centres the diamond on floor(pix) + 1, the column where paintEvent draws the playhead line. A
// marker at pixel 100.4 spans 95.5 to 106.5 with its centre at 101, so a playhead on the same time
// runs through its middle.
QRectF RulerView::markerRect(std::int32_t key) const {
    const double pix = timeToPix(TCValWithInt(key));
    return QRectF(std::floor(pix) + 1 - kMarkerSize / 2, 1, kMarkerSize, kMarkerSize);
}

// Finds the marker whose diamond contains the point; where diamonds overlap, the first in markers_
// wins. Markers outside the visible times are skipped even if part of their diamond would reach
// into view. On a miss *key is left untouched, so callers must test the result before using it.
std::optional<QRectF> RulerView::markerRectAt(QPointF point, std::int32_t* key) const {
    for (std::int32_t m : markers_) {
        const TCVal t = TCValWithInt(m);
        if (t.tcDouble < leftValue_.time.tcDouble || t.tcDouble > rightValue_.time.tcDouble) continue;
        const QRectF r = markerRect(m);
        if (r.contains(point)) {
            if (key) *key = m;
            return r;
        }
    }
    return std::nullopt;
}

void RulerView::paintEvent(QPaintEvent* event) {
    waitIfNeeded();
    QPainter p(this);
    const QRectF bounds = rect();
    // While it plays only the playhead's strips are repainted: the cached
    // ladder is copied and the rest drawn over those columns alone.
    const QRect dirty = event ? event->rect() & rect() : rect();
    // The code below draws in full ruler coordinates and relies on this clip to leave the columns
    // outside the dirty area as they were.
    p.setClipRect(dirty);
    const double w = bounds.width();
    const double h = bounds.height();
    // The right edge is the time that pixel w now maps to. It has to be renewed before the ladder,
    // the markers and the read-out below use rightValue_; with the old value a widened ruler would
    // get ticks for its former span.
    if (w != currWidth_) {
        fullRedrawNeeded_ = true;
        currWidth_ = w;
        rightValue_ = setWithPix(w);
    }
    // The frame ticks and labels follow the frame rate: a new rate in the
    // preferences redraws the cached ladder.
    if (gFPS.frameCount != drawnFrameCount_ || gFPS.slowRate != drawnSlowRate_ || gFPS.dropFrame != drawnDropFrame_) {
        fullRedrawNeeded_ = true;
        drawnFrameCount_ = gFPS.frameCount;
        drawnSlowRate_ = gFPS.slowRate;
        drawnDropFrame_ = gFPS.dropFrame;
    }
    // The size comparison also catches a change of height, which the width test above misses, and
    // the first paint, when the image is still null.
    if (fullRedrawNeeded_ || cachedDrawRect_.size() != size()) {
        cachedDrawRect_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        cachedDrawRect_.fill(HeaderFill());
        QPainter cache(&cachedDrawRect_);
        drawTickLadder(cache, bounds);
        fullRedrawNeeded_ = false;
    }
    p.drawImage(dirty.topLeft(), cachedDrawRect_, dirty);

    // Drawn over the cached ladder rather than into it, so new time limits do not in themselves
    // call for a new ladder.
    DrawOutOfSequenceShading(p, bounds, setWithTime(minTime_).pix, setWithTime(maxTime_).pix, w);

    const QColor head = ToQColor(NS_playheadColour());
    const QColor dim = ToQColor(NS_dimPlayheadColour());
    const double leftPix = 0;
    const double rightPix = w;
    // A press that is tracked but not scrubbing is an Option gesture, so this frames the range
    // that a drag would zoom to on release.
    if (trackingMouseDown_ && !scrubbing_) {
        const double a = std::min(startPt_.pix, endPt_.pix);
        const double b = std::max(startPt_.pix, endPt_.pix);
        p.setPen(QPen(dim, 1));
        p.drawRect(QRectF(a, 1, b - a, h - 2));
    }
    if (scrubbing_) {
        // Marks where the playhead stood when the scrub began. Within 4 pixels of an edge, or
        // beyond it, the mark becomes a 3 pixel bar at that edge: in a ruler 800 wide, a start at
        // 798 is shown at 797.
        const double s = scrubStartPlayhead_.pix;
        if (s < leftPix + 4 || s > rightPix - 4) {
            const double x = s < leftPix + 4 ? leftPix : rightPix - 3;
            p.fillRect(QRectF(x, 0, 3, h), dim);
            p.setPen(QPen(Qt::white, 1));
            p.drawRect(QRectF(x, 0, 3, h - 1));
        } else {
            p.setPen(QPen(Qt::white, 1));
            p.drawRect(QRectF(std::floor(s), 0, 2, h - 1));
        }
    }
    const double ph = playhead_.pix;
    const bool timeOfDay = env_.followingTimeOfDay && env_.followingTimeOfDay();
    p.setFont(TimelineFont());
    // A playhead off view, or within 4 pixels of an edge, is shown as a dim bar on that side
    // instead of a line. The handle further down tests the same limits, so bar and handle do not
    // appear together.
    if (ph < leftPix + 4) {
        p.fillRect(QRectF(leftPix, 0, 3, h), dim);
        if (timeOfDay) DrawText(p, QPointF(leftPix + 3, 4), "<- following time of day", dim, HeaderFill());
    } else if (ph > rightPix - 4) {
        p.fillRect(QRectF(rightPix - 3, 0, 3, h), dim);
        if (timeOfDay) {
            const QString text = "following time of day ->";
            const double tw = QFontMetricsF(p.font()).horizontalAdvance(text);
            DrawText(p, QPointF(rightPix - 3 - tw, 4), text, dim, HeaderFill());
        }
    } else {
        const double x = std::floor(ph) + 1;
        // The handle's top is at h - 8, so ending the line at h - 6 lets it run 2 pixels into the
        // handle and leaves no gap.
        p.fillRect(QRectF(x, 0, 1, h - kPlayheadImageHeight + 2), head);
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(QRectF(x + 1, 0, 1, h - kPlayheadImageHeight + 2), ToQColor(NS_playheadShadowColour()));
        // Shading, markers and text share this painter, so the usual mode must be restored before
        // the next of them is drawn.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // While the cursor is not tracked, this stand-off point lies outside the diamond of any
    // visible marker, so none is highlighted.
    const QPointF mouse = isTrackingCursor_ ? volatileTrackingCursorPt_ : QPointF(-1000, -1000);
    bool markerTargeted = false;
    std::int32_t targetedKey = kTCValInvalidPacked;
    for (std::int32_t m : markers_) {
        const TCVal t = TCValWithInt(m);
        if (t.tcDouble < leftValue_.time.tcDouble || t.tcDouble > rightValue_.time.tcDouble) continue;
        const QRectF r = markerRect(m);
        const bool targeted = r.contains(mouse);
        if (targeted) {
            markerTargeted = true;
            targetedKey = m;
        }
        p.setOpacity(0.75);
        DrawDiamond(p, r, targeted ? ToQColor(PexaHelmarColorCategory::timelineSelectionColor()) : Qt::white);
        p.setOpacity(1);
    }

    if (isTrackingCursor_) {
        QString readout;
        QColor colour = ToQColor(PexaHelmarColorCategory::dimTextColor());
        if (markerTargeted) {
            readout = QString::fromStdString(TCValToUserString(TCValWithInt(targetedKey)).str());
            colour = ToQColor(PexaHelmarColorCategory::timelineSelectionColor());
        } else {
            // Without a drop-time callback the read-out is the plain time under the mouse and
            // stays dim. With one, the brighter text colour tells the operator that the time
            // snapped to a keyframe.
            std::pair<TCVal, bool> drop{pixToTime(static_cast<float>(mouse.x())), false};
            if (env_.dropTimeForMouse) drop = env_.dropTimeForMouse(mouse);
            readout = QString::fromStdString(TCValToUserString(drop.first).str());
            if (drop.second) colour = DefaultText();
        }
        QPointF origin(mouse.x() + 2, 16);
        // Despite its name, timeSinceZoom_ holds the clock reading of the last zoom, with 0 for
        // none. At clock 12500 a zoom at 11000 is 1500 ms old, so the range still shows; from 2000
        // ms on it is left out. This sits inside the tracking branch, so the range appears only
        // while the cursor is tracked.
        if (env_.millis() - timeSinceZoom_ < kZoomTextMillis && timeSinceZoom_ != 0) {
            // The 0 makes rangeString report the whole visible span.
            QString zoomText = QString::fromStdString("  Zoom range " + rangeString(0) + ".  ");
            if (zoomSliderMoving_) zoomText = zoomText + " Hint: \u2387+scroll wheel HERE.  ";
            const QFontMetricsF metrics(p.font());
            const double zw = metrics.horizontalAdvance(zoomText);
            const QRectF centred((w - zw) / 2, 16, zw, metrics.height());
            const QRectF readoutBox(origin, QSizeF(metrics.horizontalAdvance(readout), metrics.height()));
            // The zoom text is centred unless that would collide with the read-out; then both
            // become one string beside the mouse. With a ruler 800 wide and a text 200 wide, the
            // centred box covers 300 to 500, so a mouse at 350 joins them.
            if (centred.intersects(readoutBox))
                readout += zoomText;
            else
                DrawText(p, centred.topLeft(), zoomText, colour, ToQColor(PexaHelmarColorCategory::timelineCursFillColor()));
        }
        DrawText(p, origin, readout, colour, ToQColor(PexaHelmarColorCategory::timelineCursFillColor()));
    }

    // The playhead's handle at the bottom edge, pointing down into the rows.
    if (ph >= leftPix + 4 && ph <= rightPix - 4) {
        const double x = std::floor(ph) + 1;
        QPainterPath handle;
        handle.moveTo(x - kPlayheadImageWidth / 2, h - kPlayheadImageHeight);
        handle.lineTo(x + kPlayheadImageWidth / 2, h - kPlayheadImageHeight);
        handle.lineTo(x, h);
        handle.closeSubpath();
        p.setOpacity(0.75);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillPath(handle, head);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setOpacity(1);
    }
    DkTheme::frameRect(p, bounds, 11, true, 1, PexaHelmarColorCategory::darkStrokeColor());
    // Ends painting on the widget before the closing waitIfNeeded, rather than leaving that to the
    // painter's destructor.
    p.end();
    waitIfNeeded();
}

// ---- Pointer -------------------------------------------------------------------------------

void RulerView::sendAction() {
    // The call is synchronous and the target reads what() and tcValue() from inside it.
    // whatHappened_, endPt_ and scrubbing_ must therefore be set first, because tcValue() gives
    // endPt_ only while scrubbing_ is true.
    if (action_) action_(*this);
}

double RulerView::grabTolerance(double y) const {
    // The lower half holds the playhead's handle: it is easier to grab there.
    return y > height() / 2.0 ? 10 : 4;
}

// Common start of single and double presses. With Option held no action is sent: a double press
// recentres the view at the current scale, and otherwise the release decides between range zoom
// and step zoom. Without Option the press begins a scrub straight away.
void RulerView::pressAt(QPointF point, Qt::KeyboardModifiers modifiers, int clickCount) {
    update();
    startPt_ = endPt_ = setWithPix(point.x());
    trackingMouseDown_ = true;
    dragged_ = false;
    if (modifiers & Qt::AltModifier) {
        if (clickCount == 2) setNewView(startPt_.time.tcDouble, pixPerSecond_, true);
        return;
    }
    setCursor(Qt::SizeHorCursor);
    scrubbing_ = true;
    // Saved before any action is sent, since the target may move the playhead in response.
    scrubStartPlayhead_ = playhead_;
    std::int32_t key = 0;
    if (markerRectAt(point, &key)) {
        whatHappened_ = kRulerJumpToMarker;
        // Replaces the clicked point with the marker's own time, so the target gets that exact
        // time and not the one under a mouse a few pixels off.
        endPt_ = setWithTime(TCValWithInt(key).tcDouble);
        sendAction();
        return;
    }
    // Measured in pixels: times rounded to frames would put a playhead a
    // pixel or two away outside the grab at coarse scales.
    const double tol = grabTolerance(point.y());
    // A press near the playhead picks it up without a jump. With the playhead at 200, a press at
    // 193 grabs it in the lower half (7 < 10) but jumps in the upper half, where the limit is 4.
    // The negated comparison also turns a NaN distance into a jump.
    if (!(std::fabs(point.x() - playhead_.pix) < tol)) {
        whatHappened_ = kRulerJumpToClick;
        sendAction();
    }
}

void RulerView::mousePressEvent(QMouseEvent* event) {
    // On macOS Qt reports the Control key as MetaModifier, so a Control-click counts as a right
    // click here. No tracking starts, and the matching release then returns early.
    if (event->button() != Qt::LeftButton || (event->modifiers() & Qt::MetaModifier)) {
        platform::PlLog(platform::PlLogLevel::Debug, "RulerView - right click");
        return;
    }
    pressAt(event->position(), event->modifiers(), 1);
}

void RulerView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Qt delivers the second press of a double click to this handler instead of mousePressEvent,
    // so without this call that press would start neither a scrub nor an Option gesture.
    pressAt(event->position(), event->modifiers(), 2);
}

void RulerView::mouseMoveEvent(QMouseEvent* event) {
    // A move that does not change the point is no drag step.
    if (trackingMouseDown_ && (event->buttons() & Qt::LeftButton) && event->position().x() != endPt_.pix) {
        endPt_ = setWithPix(event->position().x());
        update();
        dragged_ = true;
        if (scrubbing_) {
            whatHappened_ = kRulerScrubStep;
            sendAction();
        } else {
            setCursor(VNSCursorCategory::zoomInCursor());
        }
    }
    // Runs during drags as well, so the read-out keeps up with the mouse while scrubbing.
    trackMouse(event->position());
}

void RulerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !trackingMouseDown_) return;
    trackingMouseDown_ = false;
    update();
    if (scrubbing_) {
        whatHappened_ = kRulerScrubEnded;
        // Must come before scrubbing_ is cleared; otherwise tcValue() would return the old click
        // position instead of the point where the scrub ended.
        sendAction();
        scrubbing_ = false;
        setCursor(Qt::ArrowCursor);
    } else if (dragged_ && std::fabs(startPt_.pix - endPt_.pix) >= 4) {
        // The ends are sorted because the drag may run leftwards. Below 4 pixels of travel the
        // gesture counts as a click and falls through to the step zoom.
        const double a = std::min(startPt_.time.tcDouble, endPt_.time.tcDouble);
        const double b = std::max(startPt_.time.tcDouble, endPt_.time.tcDouble);
        // Makes the dragged range fill the ruler, up to 2000 pixels per second. In a ruler 800
        // wide, 10 s to 14 s gives 200; a tenth of a second would give 8000 and is capped. If both
        // ends fall on the same time, the division gives infinity and the cap applies too.
        const double scale = std::min(boundsWidth() / (b - a), 2000.0);
        setNewView((a + b) / 2, scale, true);
    } else if (event->modifiers() & Qt::AltModifier) {
        // Option has to be held still at the release. If it was let go earlier, the branch below
        // just records the click and sends no action.
        zoom(event->modifiers() & Qt::ShiftModifier ? -1 : 1);
    } else {
        clickPosition_ = startPt_;
    }
}

void RulerView::wheelEvent(QWheelEvent* event) {
    const QPoint d = event->angleDelta();
    // One notch of a common wheel is 120 units, so -240 becomes -2. The axes are added because
    // some platforms report a vertical turn as horizontal while Alt is held, and Option zooming
    // has to work there too.
    scrollWheelDelta((d.x() + d.y()) / 120.0, event->modifiers() & Qt::AltModifier);
    event->accept();
}

// Shared by the ruler's own events and the tracking-area filter. Only x is checked against the
// ruler, because y may lie over the rows below. When drawing is not allowed it returns before
// changing any state.
void RulerView::trackMouse(QPointF point) {
    if (env_.isSafeToDraw && !env_.isSafeToDraw()) return;
    update();
    if (point.x() > boundsWidth() || point.x() < 0) {
        stopTracking();
        return;
    }
    double x = point.x();
    // Within 2 pixels the read-out locks to the playhead: with the playhead at 200, a mouse at
    // 201.5 is treated as 200.
    if (std::fabs(x - playhead_.pix) <= 2) x = playhead_.pix;
    const QPointF snapped(x, point.y());
    if (snapped != volatileTrackingCursorPt_ || !isTrackingCursor_) {
        volatileTrackingCursorPt_ = snapped;
        isTrackingCursor_ = true;
        flagsChanged(QApplication::keyboardModifiers());
        update();
    } else {
        // The point is unchanged, but a modifier key may not be, so the cursor shape is still
        // worked out again.
        flagsChanged(QApplication::keyboardModifiers());
    }
}

void RulerView::stopTracking() {
    if (!isTrackingCursor_) return;
    setCursor(Qt::ArrowCursor);
    isTrackingCursor_ = false;
    update();
}

// Picks the cursor from the modifiers and the last tracked point; key events call it too, so
// pressing Option changes the cursor without a mouse move. While a button is down outside a scrub
// the shape is left alone, which keeps the zoom cursor through an Option drag. Over the rows below
// the ruler it is not changed either.
void RulerView::flagsChanged(Qt::KeyboardModifiers modifiers) {
    update();
    if (scrubbing_) {
        setCursor(Qt::SizeHorCursor);
        return;
    }
    if (QApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)) return;
    const QPointF m = volatileTrackingCursorPt_;
    if (isTrackingCursor_ && rect().contains(m.toPoint())) {
        if (modifiers & Qt::AltModifier)
            setCursor(modifiers & Qt::ShiftModifier ? VNSCursorCategory::zoomOutCursor()
                                                    : VNSCursorCategory::zoomInCursor());
        else if (std::fabs(m.x() - playhead_.pix) <= grabTolerance(m.y()))
            setCursor(Qt::SizeHorCursor);
        else
            setCursor(Qt::ArrowCursor);
    }
}

// Mouse moves over a widget below the ruler, in ruler coordinates.
class RulerView::TrackingArea final : public QObject {
public:
    // Being a child of the ruler, the filter is destroyed with it, so ruler_ does not outlive its
    // target, and Qt then drops the filter from the widgets it was installed on.
    explicit TrackingArea(RulerView& ruler) : QObject(&ruler), ruler_(ruler) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::Enter: {
            const QPointF global = event->type() == QEvent::MouseMove
                                       ? static_cast<QMouseEvent*>(event)->globalPosition()
                                       : static_cast<QEnterEvent*>(event)->globalPosition();
            // Goes through global coordinates because the event's local position belongs to the
            // watched widget. Moves without a pressed button arrive only if that widget has mouse
            // tracking switched on.
            const QPointF p = ruler_.mapFromGlobal(global);
            if (p.y() <= ruler_.height() + kTrackingAreaBelow) ruler_.trackMouse(p);
            else ruler_.stopTracking();
            break;
        }
        case QEvent::Leave: ruler_.stopTracking(); break;
        default: break;
        }
        return false;
    }

private:
    RulerView& ruler_;
};

// Created on first use and then shared by the widgets it is installed on. The ruler owns it, so
// callers must not delete it.
QObject* RulerView::trackingAreaFilter() {
    if (!trackingArea_) trackingArea_ = new TrackingArea(*this);
    return trackingArea_;
}

void RulerView::enterEvent(QEnterEvent* event) { trackMouse(event->position()); }
void RulerView::leaveEvent(QEvent*) { stopTracking(); }
void RulerView::keyPressEvent(QKeyEvent* event) { flagsChanged(event->modifiers()); }
void RulerView::keyReleaseEvent(QKeyEvent* event) { flagsChanged(event->modifiers()); }

void RulerView::dragEnterEvent(QDragEnterEvent* event) {
    // Nothing can be dropped on the ruler.
    event->ignore();
}

void RulerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only flags the ladder. rightValue_ keeps the old width's time until the next paintEvent sees
    // the new width.
    fullRedrawNeeded_ = true;
}

// ---- Markers ---------------------------------------------------------------------------------

void RulerView::addMarker() {
    const TCVal t = playhead_.time;
    if (!TCValIsValid(t)) return;
    // Markers are stored as packed timecode integers, so duplicates are found by exact comparison,
    // and a second marker on the same value is dropped. They stay in the order they were added,
    // not in time order.
    if (std::find(markers_.begin(), markers_.end(), t.tcInt) == markers_.end()) markers_.push_back(t.tcInt);
    update();
}

bool RulerView::isSnappedToMarker(RulerType* marker) const {
    std::int32_t key = 0;
    // Asks for the mouse position at the time of the call, not the last tracked point. The marker
    // argument may be null and is written only on success.
    if (!markerRectAt(currentMouse(), &key)) return false;
    if (marker) *marker = setWithTime(TCValWithInt(key).tcDouble);
    return true;
}

QMenu* RulerView::menuForPoint(QPointF point) {
    std::int32_t key = 0;
    if (!markerRectAt(point, &key)) return nullptr;
    // The menu entries carry just a tag, so the marker they act on has to be remembered here for
    // menuAction. The tags 0 and 1 must match the ones tested there.
    rulerMarkerRightClickItem_ = key;
    auto* menu = new QMenu("Marker Options:", this);
    // The menu deletes itself once closed, so a caller should show it and not keep the pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction("Delete Marker");
    remove->setData(0);
    QAction* copy = menu->addAction("Copy timecode to pasteboard");
    copy->setData(1);
    QObject::connect(menu, &QMenu::triggered, this, [this](QAction* a) { menuAction(a->data().toInt()); });
    return menu;
}

void RulerView::menuAction(int tag) {
    const TCVal t = TCValWithInt(rulerMarkerRightClickItem_);
    if (tag == 1) {
        if (QClipboard* clipboard = QApplication::clipboard())
            clipboard->setText(QString::fromStdString(TCValToUserString(t).str()));
    } else if (tag == 0) {
        // If the marker has gone from the list since the menu opened, nothing is erased and the
        // call does no harm.
        markers_.erase(std::remove(markers_.begin(), markers_.end(), rulerMarkerRightClickItem_), markers_.end());
        update();
    }
}

void RulerView::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once, so the choice arrives later through the menu's triggered signal.
    // Away from a marker there is no menu at all.
    if (QMenu* menu = menuForPoint(event->pos())) menu->popup(event->globalPos());
}
