#pragma once

// The timeline's ruler: the horizontal time axis over the keyframe rows. It
// owns the one mapping between time and pixel that every timeline view
// uses, and decides which stretch of the day is visible: the view's edges
// and scale, zooming, scrolling, a history of zoom steps, following the
// playhead while timecode plays and the coupling with the time slider under
// it. It shows the playhead the play thread reports and never moves the
// show's playhead itself: it records what the operator did (`what`) and
// calls its action, which the main controller turns into play-thread
// commands.

#include "editors/timeline/RulerTypes.h"
#include "editors/timeline/TimeSlider.h"

#include <QPointF>
#include <QPointer>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QMenu;
class QSlider;
class TimeSlider;

// Codes of the last pointer interaction, read by the target through what().
enum RulerInteraction : int {
    kRulerJumpToClick = 1,
    kRulerScrubStep = 2,
    kRulerScrubEnded = 3,
    kRulerJumpToMarker = 4,
};

// What the ruler asks of the rest of the program; each is optional.
struct RulerEnvironment {
    // Millisecond clock (the process clock by default).
    std::function<std::uint64_t()> millis;
    // Timecode plays and playback is locked to it: the view follows.
    std::function<bool()> followingTimecode;
    // Timecode plays from the time of day (the off-view playhead says so).
    std::function<bool()> followingTimeOfDay;
    std::function<bool()> isSafeToDraw;
    // The keyframe nearest a time, from the keyframe rows (invalid: none).
    std::function<TCVal(TCVal)> nearestCue;
    // The drop time at a ruler point and whether it snapped to a keyframe.
    std::function<std::pair<TCVal, bool>(QPointF)> dropTimeForMouse;
    // The mouse in ruler coordinates, read outside the event stream
    // (the cursor's position by default).
    std::function<QPointF()> mouseLocation;
};

struct RulerOutlets {
    TimeSlider* timeSlider = nullptr;
    QAbstractButton* prevView = nullptr;
    QAbstractButton* nextView = nullptr;
    QSlider* zoomSlider = nullptr;
};

class RulerView : public QWidget, public TimeSliderProtocol {
public:
    using Environment = RulerEnvironment;
    using Outlets = RulerOutlets;

    explicit RulerView(QWidget* parent = nullptr, Outlets outlets = {}, Environment environment = {});
    ~RulerView() override;

    // ---- Target and action -------------------------------------------------------
    void setTag(int tag) { theTag_ = tag; }
    int tag() const { return theTag_; }
    void setAction(std::function<void(RulerView&)> action) { action_ = std::move(action); }
    int what() const { return whatHappened_; }
    TCVal tcValue() const { return scrubbing_ ? endPt_.time : clickPosition_.time; }

    // ---- Conversions -------------------------------------------------------------
    RulerType setWithTime(double seconds) const;
    RulerType setWithPix(double pixels) const;
    TCVal pixToTime(float pixels) const;
    float timeToPix(TCVal time) const;
    RulerDelta deltaFromMouse(QPointF mouse, TCVal time) const;
    TCVal left() const { return leftValue_.time; }
    TCVal right() const { return rightValue_.time; }
    TCVal playHeadTime() const { return playhead_.time; }
    double pixPerSecond() const { return pixPerSecond_; }
    static bool animateScroll();
    TimeSlider* timeSlider() const { return outlets_.timeSlider; }
    QSlider* zoomSlider() const { return outlets_.zoomSlider; }

    // ---- View management -------------------------------------------------------------
    void setNewView(double centreSeconds, double scale, bool save);
    void setMaxView(bool save);
    void zoom(double x);
    void zoomIn() { zoom(1); }
    void zoomOut() { zoom(-1); }
    void zoomInToFrames() { zoom(600); }
    void resetZoom() { setMaxView(false); }
    // The zoom slider moved to v (0..1); `dragging` while the mouse drags it.
    void zoomSliderMoved(double v, bool dragging);
    void updateZoomSlider();
    double zoomSliderValue() const { return zoomSliderValue_; }
    double fitScale() const;
    double smallestScale() const;
    // A wheel step: d = the sum of the deltas; with Option it zooms.
    void scrollWheelDelta(double d, bool option) override;
    void scrollToTime(TCVal time, float maxRightMargin);
    void revealInTimeline(TCVal time, double truncMaxCueTime);
    void showPlayhead() { scrollToTime(playhead_.time, 0.5f); }
    void playheadScrubbed(TCVal time);
    void prevView();
    void nextView();
    // The history buttons: tag 1 previous, tag 2 next.
    void actionProc(int senderTag);
    void updatePrevNextEnables();
    bool prevViewEnabled() const { return currentView_ > 0; }
    bool nextViewEnabled() const { return currentView_ + 1 < static_cast<int>(views_.size()); }
    int historyCount() const { return static_cast<int>(views_.size()); }
    int currentViewIndex() const { return currentView_; }
    // The main controller's 60 Hz tick hands in the playhead.
    void updatePlayheadTime(TCVal time);
    void setPlayheadTime(TCVal time);
    void setMinTime(double minSeconds, double maxSeconds);
    double minTime() const { return minTime_; }
    double maxTime() const { return maxTime_; }
    void updateTimeSlider();
    void updateRulerAndSliderFrame(const QRect& frame);
    void notifyInitDone();
    int initStage() const { return initDone_; }

    // ---- Time slider ---------------------------------------------------------------
    void timeSliderDragged(TimeSlider& slider, QPointF point) override;
    void timeSliderClicked(TimeSlider& slider, QPointF point) override;

    // ---- Drawing helpers -------------------------------------------------------------
    static double roundDropFrameToNearestSecond(double seconds);
    static std::string rangeString(double seconds, double viewSpan);
    std::string rangeString(double seconds) const;
    bool fullRedrawNeeded() const { return fullRedrawNeeded_; }
    bool isScrubbing() const { return scrubbing_; }
    bool isTrackingCursor() const { return isTrackingCursor_; }
    // The read-out follows the mouse over the rows under the ruler too: the
    // tracking area reaches this far below the ruler. Install the filter on
    // each widget laid out there; it passes every event on.
    static constexpr int kTrackingAreaBelow = 1000;
    QObject* trackingAreaFilter();
    std::uint64_t timeSinceZoom() const { return timeSinceZoom_; }

    // ---- Markers ---------------------------------------------------------------------
    void addMarker();
    const std::vector<std::int32_t>& markers() const { return markers_; }
    bool isSnappedToMarker(RulerType* marker) const;
    // The context menu for a ruler point: only on a marker.
    QMenu* menuForPoint(QPointF point);
    void menuAction(int tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct HistoryEntry {
        double centre;
        double scale;
    };

    void sendAction();
    double boundsWidth() const;
    int playheadColumn() const;
    // What the playhead covers at a column: its line, shadow and handle.
    QRect playheadStrip(int column) const;
    RulerType focusPt() const;
    QPointF currentMouse() const;
    std::optional<QRectF> markerRectAt(QPointF point, std::int32_t* key) const;
    QRectF markerRect(std::int32_t key) const;
    double grabTolerance(double y) const;
    void trackMouse(QPointF point);
    void stopTracking();
    void flagsChanged(Qt::KeyboardModifiers modifiers);
    void drawTickLadder(QPainter& p, const QRectF& bounds);
    void pressAt(QPointF point, Qt::KeyboardModifiers modifiers, int clickCount);

    class TrackingArea;
    TrackingArea* trackingArea_ = nullptr;
    Outlets outlets_;
    // The slider may go first when both are children of one window.
    QPointer<TimeSlider> sliderGuard_;
    Environment env_;
    std::function<void(RulerView&)> action_;
    int theTag_ = 0;
    int whatHappened_ = 0;
    RulerType playhead_;
    bool scrubbing_ = false;
    RulerType scrubStartPlayhead_;
    RulerType clickPosition_, startPt_, endPt_;
    RulerType leftValue_, rightValue_;
    double minTime_ = 0, maxTime_ = 0, minMaxTimeMargin_ = 0;
    double currWidth_ = 0;
    double pixPerSecond_ = 1;
    std::uint64_t timeSinceZoom_ = 0;
    bool zoomSliderMoving_ = false;
    double zoomSliderValue_ = 0.5;
    bool settingZoomSlider_ = false;
    int initDone_ = 0; // 0 before waking, 1 awake, 2 the show is loaded
    bool useMouseFocusPt_ = false;
    RulerType mouseFocusPt_;
    std::vector<HistoryEntry> views_;
    int currentView_ = 0;
    bool trackingMouseDown_ = false;
    bool dragged_ = false;
    bool isTrackingCursor_ = false;
    QPointF volatileTrackingCursorPt_;
    std::vector<std::int32_t> markers_;
    std::int32_t rulerMarkerRightClickItem_ = kTCValInvalidPacked;
    bool fullRedrawNeeded_ = true;
    QImage cachedDrawRect_;
    // The frame rate the cached ladder was drawn at.
    double drawnFrameCount_ = 0;
    std::uint8_t drawnSlowRate_ = 0, drawnDropFrame_ = 0;
};
