#pragma once

// The thin overview bar under the ruler: the current sequence with a margin
// on each side, a thumb over the stretch the ruler shows, and the playhead.
// Dragging the thumb scrolls the ruler, pressing beside it pages the ruler;
// the slider keeps no view of its own and reports to its target.

#include "editors/timeline/RulerTypes.h"

#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>

class TimeSlider : public QWidget {
public:
    explicit TimeSlider(QWidget* parent = nullptr);

    void setTarget(TimeSliderProtocol* target) { toTarget_ = target; }
    // The millisecond clock that paces paging (the process clock by default).
    void setMillisClock(std::function<std::uint64_t()> clock) { millis_ = std::move(clock); }

    // ---- From the ruler ------------------------------------------------------
    void setMinTime(double minSeconds, double maxSeconds);
    void calcPixPerSecond();
    void calcThumbRect();
    void setThumbMin(TCVal left, TCVal right, TCVal playhead, double minMaxTimeMargin);
    void setPlayheadTime(TCVal time);

    // ---- Read by the ruler -----------------------------------------------------
    RulerType sliderTrackRange() const { return sliderTrackRange_; }
    RulerType sliderTrackMin() const { return sliderTrackMin_; }
    RulerType sliderTrackMax() const { return sliderTrackMax_; }
    RulerType thumbMin() const { return thumbMin_; }
    RulerType thumbMax() const { return thumbMax_; }
    RulerType thumbRange() const { return thumbRange_; }
    RulerType playhead() const { return playhead_; }
    RulerType minTime() const { return minTime_; }
    RulerType maxTime() const { return maxTime_; }
    double pixPerSecond() const { return pixPerSecond_; }
    double sliderLeftValue() const { return sliderLeftValue_; }
    double sliderRightValue() const { return sliderRightValue_; }
    QRectF thumbRect() const { return thumbRect_; }
    bool timelineInitialized() const { return timelineInitialized_; }
    // On the slider's axis: setWithTime rounds to the nearest frame, setWithPix does not.
    RulerType setWithTime(double seconds) const;
    RulerType setWithPix(double pixels) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pressAt(QPointF point);
    void dragTo(QPointF point);
    int playheadColumn() const;

    TimeSliderProtocol* toTarget_ = nullptr;
    std::function<std::uint64_t()> millis_;
    double controlWidth_ = 0;
    QRectF thumbRect_;
    double pixPerSecond_ = 0;
    double trackThumbMinStartPix_ = 0;
    bool trackingMouse_ = false;
    bool dragged_ = false;
    QPointF startPt_;
    RulerType minTime_, maxTime_;
    TCVal rulerViewLeftValue_{}, rulerViewRightValue_{};
    double sliderLeftValue_ = 0, sliderRightValue_ = 0;
    RulerType sliderTrackMin_, sliderTrackMax_, sliderTrackRange_;
    RulerType thumbMin_, thumbMax_, thumbRange_;
    RulerType playhead_;
    double minMaxTimeMargin_ = 0;
    bool timelineInitialized_ = false;
    bool drawingRect_ = false;
    std::uint64_t prevDragTime_ = 0;
};
