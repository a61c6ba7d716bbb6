#pragma once
// The text cell of the scene list's trigger column: vertically centred text
// and, at its right edge, a button area for a gear with a down arrow that
// shows on the selected row and lights up while the mouse is over it. The
// host view may move the cell's frame before it is drawn or edited.

#include "ui/cells/DkCell.h"

#include <QColor>

#include <functional>

namespace ui {

class TriggerCell : public DkCell {
public:
    // The host view's frame adjustment (frame in, frame out); without one
    // the frame stays as given.
    using AdjustCellFrame = std::function<QRectF(const QRectF&)>;

    TriggerCell();

    static void setHighlightingButton(bool on);
    static bool highlightingButton();
    // Whether the point is over the button of a cell in the rectangle: its x
    // between the right edge minus 20 and the right edge, both included.
    static bool isMouseOverUpdateButton(const QRectF& cellRect, const QPointF& point);
    // The gear picture, loaded on first use and kept.
    static const QImage& gearWithDownArrow();

    void doInit();
    bool centersVertically() const { return centred_; }
    void setAdjustCellFrame(AdjustCellFrame adjust) { adjust_ = std::move(adjust); }
    QRectF adjustedFrame(const QRectF& frame) const { return adjust_ ? adjust_(frame) : frame; }

    QRectF buttonRectForBounds(const QRectF& bounds) const;
    QRectF titleRectForBounds(const QRectF& bounds) const;
    QRectF drawingRectForBounds(const QRectF& bounds) const { return titleRectForBounds(bounds); }

    void drawWithFrame(QPainter& p, const QRectF& frame, const CellView& view);
    void drawInteriorWithFrame(QPainter& p, const QRectF& frame, const CellView& view);
    // The gear, on a highlighted (selected) row only; answers where it went.
    QRectF drawArrowsInRect(QPainter& p, const QRectF& rect);
    // Where an editor goes for the frame: the drawing rectangle of the
    // adjusted frame, so that it never covers the button.
    QRectF editWithFrame(const QRectF& frame) const;
    QRectF selectWithFrame(const QRectF& frame) const { return editWithFrame(frame); }
    // Light text on a dark ground.
    int backgroundStyle() const { return 1; }
    int interiorBackgroundStyle() const { return 1; }
    // What the host paints under the cell, when it knows (a layout check
    // holds the title's colour against it).
    void setBackgroundColour(const QColor& colour) { background_ = colour; }

private:
    bool centred_ = false;
    QColor background_;
    AdjustCellFrame adjust_;
};

} // namespace ui
