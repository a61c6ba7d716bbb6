#pragma once
// The label column of one fixture's block in the timeline's left margin:
// the fixture's name over the block's background and, when the block is
// expanded, one row per visible parameter and group, each on the 25-point
// strip of its keyframe row. A layer's or master's name is drawn turned
// down the left strip while its block is open and follows the top of the
// visible part as the container scrolls.

#include "ui/pseudo/PseudoView.h"

#include <QColor>
#include <QRectF>
#include <QString>

class FixtureCell;
class DParamInfo;

class FixtureTimelineView final : public PseudoView {
public:
    explicit FixtureTimelineView(const QRectF& frame, QWidget* parent = nullptr);

    void setFixtureCell(FixtureCell* fixture) { fixtureCell_ = fixture; }
    FixtureCell* fixtureCell() const { return fixtureCell_; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return isExpanded_; }
    void setAlternatingRowColor(const QColor& colour);
    const QColor& alternatingRowColor() const { return alternatingRowColor_; }
    // The clickable strip: the left 20 points of an open layer or master,
    // else the top 25 points.
    QRectF expansionRect() const;
    // The container's visible rectangle: the turned name keeps to its top.
    void updateVisibleRect(const QRectF& visibleInContainer);
    const QRectF& prevVisibleRect() const { return prevVisibleRect_; }
    // The name as drawn and whether it is turned.
    QString drawnName(bool* turned) const;
    // The background and the name over the rectangle (view coordinates).
    void drawLabel(QPainter& painter, const QRectF& dirty);
    bool isFlippedView() const override { return true; }
    // The name and background, then the rows.
    void drawRect(QPainter& painter, const QRect& rect) override;

private:
    bool isChildFixture() const;

    FixtureCell* fixtureCell_ = nullptr;
    bool isExpanded_ = false;
    QColor alternatingRowColor_{38, 38, 38};
    QRectF prevVisibleRect_;
};
