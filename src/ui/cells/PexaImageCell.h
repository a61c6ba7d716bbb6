#pragma once
// A picture cell that is redrawn often but changes little: it keeps its
// picture in an image of its own size, made of parts (rectangles with a
// dirty flag and a tool tip). A subclass draws the unchanging structure
// once per size and afterwards only the parts marked dirty; every display
// paints the cached image into the cell's frame. The base answers which part
// lies under a point and which tool tip belongs there. Main thread only.
//
// Part rectangles are in cell coordinates counted from the bottom-left, as
// the hit tests expect; the hooks draw into a painter that runs from the top
// unless flipHandledElsewhere is set (the owner flips), when it runs from
// the bottom.

#include "ui/cells/DkHUDButtonCell.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace ui {

class CellRect {
public:
    QRectF rect;
    int64_t index = 0;
    int64_t part = 0;
    bool dirty = true;
    QString toolTip;
    void makeDirty() { dirty = true; }
    // The text form of the rectangle.
    QString description() const;
};

class PexaImageCell : public DkHUDButtonCell {
public:
    PexaImageCell() = default;
    ~PexaImageCell() override = default;

    // ---- Parts ----
    CellRect& addCellRect(const QRectF& rect, const QString& toolTip = QString());
    CellRect* cellRectAtindex(int64_t index);
    int64_t partCount() const { return static_cast<int64_t>(rectlist_.size()); }
    // The code of the first part under a point of the view (made relative to
    // the frame; y mirrored in a flipped view); 0 when none.
    virtual int clickedPart(const QPointF& pointInView, bool viewIsFlipped = true) const;
    // Code < 1: the whole cell; else the first part with the code; else empty.
    virtual QRectF cellRectForPart(int code) const;
    // The tool tip of the last-added part under a point in cell coordinates.
    QString toolTipAtPoint(const QPointF& point) const;
    QString toolTip() const;
    void setToolTip(const QString& text);

    // ---- Drawing ----
    void drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* view);
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, QWidget* view);
    void makeDirty() { dirty_ = true; }
    bool isDirty() const { return dirty_; }
    // Marks the cell and its parts dirty and redisplays the frame when the
    // state changed (at once during a mouse-down loop).
    void setState(int state);
    void displayInView(QWidget* view);
    const QImage& layer() const { return layer_; }
    virtual QSizeF size() const { return currSize_; }
    // The cached picture's size; empty until the next drawing after a reset.
    QSizeF cachedSize() const { return currSize_; }

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame) { frame_ = frame; }
    QWidget* view() const { return view_; }
    void setView(QWidget* view) { view_ = view; }
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    bool flipHandledElsewhere() const { return flipHandledElsewhere_; }
    void setFlipHandledElsewhere(bool on) { flipHandledElsewhere_ = on; }

protected:
    // Subclass hooks; empty here. buildRectList adds the parts for the
    // current size (the list is empty when a draw calls it); drawStructure
    // draws what does not change; drawDirtyParts draws the dirty parts and
    // clears their flags.
    virtual void buildRectList() {}
    virtual void drawStructure(QPainter&) {}
    virtual void drawDirtyParts(QPainter&) {}
    std::vector<std::unique_ptr<CellRect>>& parts() { return rectlist_; }
    const std::vector<std::unique_ptr<CellRect>>& parts() const { return rectlist_; }
    // Forgets the cached picture: the next drawing builds the parts and the
    // structure again.
    void resetCachedSize() {
        currSize_ = QSizeF();
        layer_ = QImage();
    }

private:
    void redisplay(QWidget* view);

    QSizeF currSize_;
    bool dirty_ = false;
    QImage layer_;
    std::vector<std::unique_ptr<CellRect>> rectlist_;
    QRectF frame_;
    QPointer<QWidget> view_;
    int64_t tag_ = 0;
    bool flipHandledElsewhere_ = false;
};

}  // namespace ui
