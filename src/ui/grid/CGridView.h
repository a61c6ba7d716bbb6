#pragma once
// A fixed grid of equal, labelled cells supplied by a data source (the
// palette grids and strips, the media picker's group strip). Cells are
// selected on click (sticking or momentary), dragged out by a delegate and
// dropped on or between with the cue-data drag type. Frames follow the
// design's y-up numbers: row 0 is the top row, leftover pixels go to the
// rightmost columns and to the rows just below the top row. Main thread only.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CGridView;
class QDrag;
class QMenu;
class QMimeData;

class CGridCell {
public:
    CGridCell();
    CGridCell(int32_t state, const QStringList& labels);
    static CGridCell* gridCellWithState(int32_t state, const QString& string);

    int32_t state() const { return state_; }
    void setState(int32_t state) { state_ = state; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool flag) { enabled_ = flag; }
    bool hidden() const { return hidden_; }
    void setHidden(bool flag) { hidden_ = flag; }
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    std::optional<QColor> textColor() const { return textColor_; }
    void setTextColor(std::optional<QColor> colour) { textColor_ = colour; }
    std::optional<QColor> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<QColor> colour) { backgroundColor_ = colour; }
    QString toolTip() const { return toolTip_; }
    void setToolTip(const QString& text) { toolTip_ = text; }
    bool yellowFocusRing() const { return yellowFocusRing_; }
    void setYellowFocusRing(bool flag) { yellowFocusRing_ = flag; }
    // 0 none, 1 insertion mark before, 2 insertion mark after, 3 drop on the cell.
    int32_t dragTargetType() const { return dragTargetType_; }
    void setDragTargetType(int32_t type) { dragTargetType_ = type; }

    // Three empty lines when none were set.
    QStringList& labels();
    // Keeps at most four lines; the given list loses the rest.
    void setLabels(QStringList& labels);
    void setLabelsWithString(const QString& string);
    void setLabelAtLine(int32_t line, const QString& string);

    QImage bulletImage(QRectF* rect) const;
    void setBulletImage(const QImage& image, const QRectF& rect);

private:
    bool enabled_ = true;
    bool hidden_ = false;
    int64_t tag_ = 0;
    int32_t state_ = 0;
    std::optional<QStringList> labels_;
    std::optional<QColor> textColor_;
    std::optional<QColor> backgroundColor_;
    QImage bulletImage_;
    QRectF bulletRect_;
    QString toolTip_;
    bool yellowFocusRing_ = false;
    int32_t dragTargetType_ = 0;
};

class CGridViewDataSource {
public:
    virtual ~CGridViewDataSource() = default;
    virtual int32_t numberOfRowsInGridView(CGridView& grid) = 0;
    virtual int32_t numberOfColumnsInGridView(CGridView& grid) = 0;
    virtual CGridCell* gridViewCellAtColumnRow(CGridView& grid, int32_t column, int32_t row) = 0;
    // Every cell; a cell's position here is its index for dragging and dropping.
    virtual std::vector<CGridCell*> cellsForGridView(CGridView& grid) = 0;
    virtual CGridCell* gridViewCellAtRawIndex(CGridView& grid, int32_t index) {
        const std::vector<CGridCell*> all = cellsForGridView(grid);
        return index >= 0 && size_t(index) < all.size() ? all[size_t(index)] : nullptr;
    }
};

class CGridViewDelegate {
public:
    virtual ~CGridViewDelegate() = default;
    // True starts the drag with what was written.
    virtual bool gridViewWriteItemsWithIndexes(CGridView& grid, const std::vector<int64_t>& indexes,
                                               QMimeData& pasteboard) = 0;
    // The drag operations allowed (0 refuses); the delegate may change the
    // grid's drop operation to ask for an insertion.
    virtual Qt::DropActions gridViewValidateDrop(CGridView& grid, const QMimeData& info,
                                                 int64_t proposedIndex, uint64_t proposedOperation) = 0;
    virtual bool gridViewAcceptDrop(CGridView& grid, const QMimeData& info, int64_t index,
                                    uint64_t operation) = 0;
    virtual QMenu* gridViewMenuForEvent(CGridView&, const QPoint&) { return nullptr; }
};

inline constexpr int64_t kGridNotFound = INT64_MAX;

class CGridView : public QWidget {
public:
    explicit CGridView(QWidget* parent = nullptr);

    // The private MIME type of the cue-data drag.
    static QString cueDataMimeType();

    int32_t numberOfRows();
    int32_t numberOfColumns();
    std::vector<CGridCell*> cells();
    CGridCell* cellAtRawIndex(int32_t index);
    CGridCell* cellAtColumnRow(int32_t column, int32_t row);
    // Frames in the design's y-up numbers (origin at the lower left).
    QRectF cellFrameAtColumnRow(int32_t column, int32_t row) const;
    QRectF cellFrameForCell(CGridCell* cell);
    bool getColumnRowOfCell(int32_t* column, int32_t* row, CGridCell* cell);
    bool getColumnRowForPoint(int32_t* column, int32_t* row, const QPointF& point);
    CGridCell* cellForPoint(const QPointF& point);
    // A y-up point of the grid for a widget position, and back.
    QPointF yUpPoint(const QPointF& widgetPoint) const;
    QRectF widgetRect(const QRectF& yUpRect) const;

    int32_t stateForColumnRow(int32_t column, int32_t row);
    void setStateAtColumnRow(int32_t state, int32_t column, int32_t row);
    void setLabelsWithStringAtColumnRow(const QString& string, int32_t column, int32_t row);
    QStringList labelsForColumnRow(int32_t column, int32_t row);

    void selectCellAtColumnRow(int32_t column, int32_t row);
    bool selectedCellColumnRow(int32_t* column, int32_t* row) const;
    CGridCell* selectedCell();
    void deselectAllCells();
    void reloadData() { update(); }

    // `fill` is the colour the cell was filled with, for a check of the
    // text's contrast (none when the caller does not know it).
    static void drawCell(QPainter& p, CGridCell& cell, const QRectF& frame, const QColor& color,
                         int32_t maxCharsPerLine, bool dimFirstTextLine, const QColor& fill = QColor());
    static float calculateFontSizeForString(const QString& string, const QRectF& bounds);
    void drawCellAtColumnRow(QPainter& p, int32_t column, int32_t row);

    // Dragging and dropping.
    virtual void startDrag(CGridCell* cell);
    QImage dragImageForIndexes(const std::vector<int64_t>& indexes, QPointF* dragPoint);
    Qt::DropActions draggingSourceOperationMaskForLocal(bool local) const {
        return local ? Qt::MoveAction : Qt::LinkAction;
    }
    // The steps of a drag over the grid, for a widget position; the answer
    // is the operation allowed (0 refuses).
    Qt::DropActions draggingUpdated(const QMimeData& info, const QPointF& widgetPoint, int64_t dragSequence,
                                    bool fromThisProcess);
    void draggingExited();
    bool prepareForDragOperation(const QMimeData& info);
    bool performDragOperation(const QMimeData& info, int64_t dragSequence);
    int64_t indexFromDragTarget(CGridCell* cell);
    void setDragTarget(CGridCell* cell);
    void setIndexIsDragTarget(int64_t index, bool flag);
    int64_t dragTargetIndex();

    // Settings.
    int32_t maxCharsPerLine = 7;
    double doubleClickDelay = 0;
    bool secondClickDeselects = false;
    bool dimFirstTextLine = false;
    bool borderHighlight = false;
    // 1 sticking (a clicked cell stays selected), 0 momentary.
    int32_t clickMode = 1;
    std::function<void(CGridView&)> action;
    std::function<void(CGridView&)> doubleAction;

    QColor backgroundColor();
    QColor foregroundColor();
    QColor dimForegroundColor();
    QColor gridColor();
    void setBackgroundColor(const QColor& c) { backgroundColor_ = c; }
    void setForegroundColor(const QColor& c) { foregroundColor_ = c; }
    void setDimForegroundColor(const QColor& c) { dimForegroundColor_ = c; }
    void setGridColor(const QColor& c) { gridColor_ = c; }

    CGridViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(CGridViewDataSource* source) { dataSource_ = source; }
    // Stays idle until the palette grids and the media picker's strip are
    // built on the grid; without a delegate no drag starts and no drop is taken.
    void setPasteboardDelegate(CGridViewDelegate* delegate) { pasteboardDelegate_ = delegate; }
    uint64_t dropOperation() const { return dropOperation_; }
    void setDropOperation(uint64_t operation) { dropOperation_ = operation; }
    bool isDraggable() const { return isDraggable_; }
    void setIsDraggable(bool flag);
    bool acceptsDrop() const { return acceptsDrop_; }
    void setAcceptsDrop(bool flag);
    bool registeredForDrags() const { return registered_; }

    bool trackingMouse() const { return trackingMouse_; }
    bool draggedMouse() const { return draggedMouse_; }

    // The time source of the drop guard (seconds); tests drive their own.
    static void setClockForTesting(std::function<double()> clock);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void frameMetrics(int* w, int* rw, int* h, int* rh, int* cols, int* rows) const;

    int32_t lastClickedRow_ = -1;
    int32_t lastClickedCol_ = -1;
    std::optional<QColor> backgroundColor_, foregroundColor_, dimForegroundColor_, gridColor_;
    CGridViewDataSource* dataSource_ = nullptr;
    CGridViewDelegate* pasteboardDelegate_ = nullptr;
    bool trackingMouse_ = false;
    bool draggedMouse_ = false;
    bool isDraggable_ = false;
    bool acceptsDrop_ = false;
    bool registered_ = false;
    uint64_t dropOperation_ = 0;
    QPointF startPt_, endPt_;
    int64_t dragSequence_ = 0;
};
