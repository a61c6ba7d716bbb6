#pragma once
// The program's own collection view: a row (or two) of items, each standing
// for one represented object and drawn by its owner, with single, toggled
// and extended selection by mouse and keyboard, drags out after a 20-point
// move, and drop marks on items. The owner (its target) answers selection
// changes, reselection, drags and drops. Main thread only.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMimeData;
class QPainter;

namespace browser {

class FPCollectionView;

// One item: its size and the marks the view keeps for it.
class FPCollectionViewItem {
public:
    virtual ~FPCollectionViewItem() = default;
    bool isSelected() const { return selected_; }
    void setIsSelected(bool on);
    // 0 none, 1 insertion before, 2 insertion after (the last), 3 on it.
    int dragTargetType() const { return dragTargetType_; }
    void setDragTargetType(int kind);
    bool startNewRow() const { return startNewRow_; }
    void setStartNewRow(bool on) { startNewRow_ = on; }
    QSizeF defaultSize() const { return defaultSize_; }
    QSizeF desiredSize() const { return desiredSize_; }
    void setDesiredSize(QSizeF size) { desiredSize_ = size; }
    // The item's frame in the view (y down).
    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame) { frame_ = frame; }
    FPCollectionView* collectionView() const { return view_; }
    void setCollectionView(FPCollectionView* view) { view_ = view; }
    void setDefaultSize(QSizeF size) {
        defaultSize_ = size;
        desiredSize_ = size;
    }
    virtual QString toolTip() const { return {}; }

private:
    bool selected_ = false;
    int dragTargetType_ = 0;
    bool startNewRow_ = false;
    QSizeF defaultSize_;
    QSizeF desiredSize_;
    QRectF frame_;
    FPCollectionView* view_ = nullptr;
};

// What the view asks of its owner; every answer has a harmless default.
class FPCollectionViewTarget {
public:
    virtual ~FPCollectionViewTarget() = default;
    virtual bool writeItemsWithIndexes(FPCollectionView*, const std::vector<int>&, QMimeData&) { return false; }
    // Around a drag that was written: the pressed item's index, then its end.
    virtual void dragStarted(FPCollectionView*, int /*pressIndex*/) {}
    virtual void dragEnded(FPCollectionView*) {}
    // Qt::CopyAction or Qt::IgnoreAction.
    virtual Qt::DropAction validateDrop(FPCollectionView*, const QMimeData&, QObject* /*source*/, int /*index*/) {
        return Qt::IgnoreAction;
    }
    virtual bool acceptDrop(FPCollectionView*, const QMimeData&, QObject* /*source*/, int /*index*/) { return false; }
    virtual bool shouldRemoveItemsAtIndexes(const std::vector<int>&) { return false; }
    virtual void performDoubleClickActionForIndex(int) {}
    virtual void reselectItem(FPCollectionView*, int /*index*/, QPointF /*pos*/) {}
    virtual void performAdditionalLayout(FPCollectionView*) {}
    virtual void selectionChanged(FPCollectionView*, const std::vector<int>& /*now*/, const std::vector<int>& /*old*/) {}
    virtual void contextMenu(FPCollectionView*, int /*index*/, QPoint /*globalPos*/) {}
    virtual void drawItem(FPCollectionView*, int /*index*/, QPainter&, const QRectF&) {}
};

// The layout of a set of items, worked out apart from any widget.
struct FPLayoutInput {
    std::vector<QSizeF> desired;
    std::vector<bool> startNewRow;
    uint64_t maxRows = 1;
    uint64_t maxColumns = 1;
    QSizeF minimumSize;
    // The enclosing scroll area's size.
    QSizeF scrollSize;
};
struct FPLayoutResult {
    QSizeF contentSize;
    QSizeF scrollSize;
    std::vector<QRectF> frames;
};
FPLayoutResult FPComputeLayout(const FPLayoutInput& in);

class FPCollectionView : public QWidget {
public:
    explicit FPCollectionView(QWidget* parent = nullptr);
    ~FPCollectionView() override;

    void setTarget(FPCollectionViewTarget* target) { target_ = target; }
    FPCollectionViewTarget* target() const;

    // The items, one per represented object; the view owns them.
    void setItems(std::vector<std::unique_ptr<FPCollectionViewItem>> items);
    int count() const { return static_cast<int>(items_.size()); }
    FPCollectionViewItem* item(int index) const;

    uint64_t maxNumberOfRows() const { return maxRows_; }
    uint64_t maxNumberOfColumns() const { return maxColumns_; }
    void setMaxNumberOfRows(uint64_t rows);
    void setMaxNumberOfColumns(uint64_t columns);
    void setMinimumSizeHint(QSizeF size) { minimum_ = size; }
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays the items out; answers whether the scroll size changed.
    bool performLayout();
    // The size the enclosing scroll area should take.
    QSizeF scrollSize() const { return scrollSize_; }
    // Moves whenever the items or their frames may have changed.
    uint64_t layoutGeneration() const { return layoutGeneration_; }

    std::vector<int> selectionIndexes() const;
    // Selects exactly these; the target hears of a change.
    void setSelectionIndexes(const std::vector<int>& indexes);
    // Same, without telling the target (the owner mirrors its own model).
    void mirrorSelection(const std::vector<int>& indexes);
    void selectAll();
    int itemAtPoint(QPointF p) const;
    void redrawItem(int index);

    // A click as the operator makes it (modifiers: Qt's).
    void itemClicked(int index, Qt::KeyboardModifiers modifiers, int clickCount, QPointF pos);
    void moveSelection(bool up, bool extend);
    // Scrolls the enclosing scroll area until the item's frame is in view.
    void scrollToItem(int index);
    // Removes the items (their objects stay with the owner) and lays out again.
    void removeItemsAtIndexes(const std::vector<int>& indexes);
    // With no item selected, selects the one at the index (clamped), when
    // the view keeps a selection at all.
    void maintainNonEmptySelection(int index);
    void setAvoidsEmptySelection(bool on) { avoidsEmptySelection_ = on; }

    // The tile pressed to start the drag in progress (its fixture is the
    // drag's source), or -1.
    int dragPressIndex() const { return dragPressIndex_; }

    // 0: drops land on an item; otherwise between items.
    uint64_t dropOperation() const { return dropOperation_; }
    void setDropOperation(uint64_t operation) { dropOperation_ = operation; }
    // Drop marking (index -1: none). Between items, an index equal to the
    // item count marks the place after the last item.
    void setDragTarget(int index);
    int dragTargetIndex() const;
    // The index a drag at this point (view coordinates, y down) over the
    // item at `index` proposes.
    int indexFromDragTarget(int index, QPointF location) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

private:
    void report(const std::vector<int>& old);
    void startDrag(int index);
    void growSelectionToItem(int index);

    FPCollectionViewTarget* target_ = nullptr;
    bool avoidsEmptySelection_ = false;
    std::vector<std::unique_ptr<FPCollectionViewItem>> items_;
    uint64_t maxRows_ = 1;
    uint64_t maxColumns_ = 1;
    QSizeF minimum_;
    QSizeF scrollSize_;
    bool needsLayout_ = false;
    uint64_t layoutGeneration_ = 0;
    QPointF mouseDownPos_;
    bool trackingMouse_ = false;
    bool doubleClickPending_ = false;
    int dragPressIndex_ = -1;
    uint64_t dropOperation_ = 0;
};

}  // namespace browser
