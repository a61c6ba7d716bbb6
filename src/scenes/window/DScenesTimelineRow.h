#pragma once
// The scene row of the show timeline in scene mode: every scene with a
// timecode drawn at its time as a bezel with its name, the timeline's own
// selection of scenes (apart from the table's), hit tests and nudges. The
// timeline container drives it like any other row. Main thread only.

#include "scenes/DScenesViewController.h"
#include "ui/timeline/TimelineRowProtocol.h"

class DScenesTimelineRow final : public TimelineRowProtocol {
public:
    static constexpr float kRowHeight = 50;
    // Below this many pixels a scene is still drawn (and hit) this wide.
    static constexpr double kMinBezelPixels = 10;
    static constexpr uint32_t kToggleFlag = 0x20000;

    explicit DScenesTimelineRow(DScenesViewController& editor) : editor_(editor) {}

    float drawOpenGL(QPainter& painter, const QRectF& rect, TCVal fromTime, double pixPerSecond,
                     TCVal currentTime) override;
    float timelineHeight(float) override { return kRowHeight; }
    TCVal cueAtPoint(QPointF point, TimelineParam* param) override;
    void selectCue(TCVal time, TimelineParam param, uint32_t flags) override;
    void inspectCue(TCVal time) override;
    TimelineNearestCue timeOfNearestCue(QPointF point, bool includeDuration) override;
    bool isSelectedInTimeline() override { return true; }
    void selectAllInTimeline() override;
    void nudgeSelectedCues(int frames) override;

    // The scale the row was last drawn at (what its hit tests read).
    void setScale(TCVal left, double pixPerSecond) {
        left_ = left;
        pixPerSecond_ = pixPerSecond;
    }

private:
    double timeAt(double x) const { return left_.tcDouble + (pixPerSecond_ > 0 ? x / pixPerSecond_ : 0); }
    double xAt(double seconds) const { return (seconds - left_.tcDouble) * pixPerSecond_; }

    DScenesViewController& editor_;
    TCVal left_{0, 0};
    double pixPerSecond_ = 0;
};
