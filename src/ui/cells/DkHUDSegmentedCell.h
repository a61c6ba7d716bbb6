#pragma once
// The cell of the segmented controls in the dark look: rounded or small
// square segments, the bezel in its theme's colours, the selected segment in
// the pushed gradient or a chosen colour, dividers between segments, each
// segment's image and label laid out by the cell. The bezel and each
// segment's face are skins shared by every control in the same state.

#include "ui/cells/DkCell.h"
#include "ui/cells/SkinCache.h"

#include <cstdint>
#include <vector>

namespace ui {

class DkHUDSegmentedCell;

struct SegCellState {
    int64_t segmentStyle = 0;
    int64_t segment = -1; // -1: the whole control's bezel
    int64_t isSelected = 0;
    int64_t segmentCount = 0;
    bool isEnabled = false;
    bool operator==(const SegCellState&) const = default;
};

struct SegCellImage {
    SegCellState bstate;
    platform::PlRef<StretchImage> img;

    // Nothing for a rectangle narrower or lower than 5 points.
    static SegCellImage* imageForCell(const DkHUDSegmentedCell& cell, int segment, const QRectF& frame);
    static SkinCache<SegCellImage>& cache();
};

class DkHUDSegmentedCell : public DkCell {
public:
    enum SegmentStyle : int { kStyleAutomatic = 0, kStyleRounded = 1, kStyleTextured = 2, kStyleSmallSquare = 6 };

    DkHUDSegmentedCell();

    int segmentStyle() const { return style_; }
    // Only rounded and small square are taken; every other style is ignored.
    void setSegmentStyle(int style);

    int segmentCount() const { return static_cast<int>(segments_.size()); }
    void setSegmentCount(int count);
    QString labelForSegment(int segment) const;
    void setLabel(const QString& label, int segment);
    QImage imageForSegment(int segment) const;
    using DkCell::setImage;
    void setImage(const QImage& image, int segment);
    int imageScalingForSegment(int segment) const;
    void setImageScaling(int scaling, int segment);
    qreal widthForSegment(int segment) const;
    void setWidth(qreal width, int segment); // 0: an equal share
    int selectedSegment() const { return selected_; }
    void setSelectedSegment(int segment);
    bool hasText() const;

    const platform::PlColorRef& selectedTextColor() const { return selectedTextColor_; }
    void setSelectedTextColor(platform::PlColorRef c) { selectedTextColor_ = std::move(c); }
    const platform::PlColorRef& selectedBgColor() const { return selectedBgColor_; }
    void setSelectedBgColor(platform::PlColorRef c) { selectedBgColor_ = std::move(c); }
    const std::vector<platform::PlColorRef>& segmentTextColors() const { return segmentTextColors_; }
    // True: the control must redraw (always, as the colours may differ).
    bool setSegmentTextColors(std::vector<platform::PlColorRef> colors);

    // The segment's rectangle within the inner frame.
    QRectF rectForSegment(int segment, const QRectF& inner) const;
    // The inner frame the segments are laid out in.
    static QRectF innerFrame(const QRectF& frame) { return Adjusted(frame, 1.5, 0.5, -3, -3); }
    // The segment under the point, -1 when none.
    int segmentAtPoint(const QPointF& point, const QRectF& frame) const;

    void drawWithFrame(QPainter& p, const QRectF& frame, const CellView& view);
    void drawSegment(QPainter& p, int segment, const QRectF& inner, const CellView& view);
    void drawInteriorForSegment(QPainter& p, int segment, const QRectF& r);
    // The selected-face path of a segment (empty for unselected segments).
    QPainterPath segmentPath(int segment, const QRectF& inner) const;
    // Where the segment's image and label go in r.
    struct InteriorLayout {
        QRectF image;
        QRectF label;
    };
    InteriorLayout interiorLayout(int segment, const QRectF& r) const;

    // Tracking: the pressed segment highlights while the mouse stays on it;
    // releasing on it selects it (answers true).
    bool startTracking(const QPointF& point, const QRectF& frame) override;
    bool continueTracking(const QPointF& point, const QRectF& frame) override;
    bool stopTracking(const QPointF& point, const QRectF& frame) override;
    int trackedSegment() const { return tracked_; }

private:
    struct Segment {
        QString label;
        QImage image;
        int scaling = kScaleProportionallyDown;
        qreal width = 0;
    };
    AttributedString labelText(int segment) const;

    int style_ = kStyleRounded;
    std::vector<Segment> segments_;
    int selected_ = -1;
    int tracked_ = -1;
    platform::PlColorRef selectedTextColor_;
    platform::PlColorRef selectedBgColor_;
    std::vector<platform::PlColorRef> segmentTextColors_;
};

} // namespace ui
