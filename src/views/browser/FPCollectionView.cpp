/*
 * Lays out a strip of items in one or more rows, paints them, and turns mouse, key and drag input
 * into selection changes, drops and requests to a target. Layout is lazy: setNeedsLayout() raises
 * a flag, and painting, a press or a release runs performLayout(), which feeds the items' wishes
 * to the pure function FPComputeLayout() and stores the frames. Those frames then serve hit
 * testing, scrolling and drawing. Selection and drop marks live in the items themselves, so index
 * lists are gathered from them on demand. User changes follow one pattern: take the old indexes,
 * change the items, then call report().
 */
#include "views/browser/FPCollectionView.h"

#include "platform/foundation/Foundation.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace browser {

namespace {

// One do-nothing target shared by the views that have none set. It lets the code call target()
// without testing for null.
FPCollectionViewTarget& DummyTarget() {
    static FPCollectionViewTarget target;
    return target;
}

}  // namespace

// Only marks the item and repaints it; the target hears nothing. A method whose change must be
// announced takes selectionIndexes() beforehand and calls report() afterwards. An item not yet in
// a view has no view_ and just keeps the flag.
void FPCollectionViewItem::setIsSelected(bool on) {
    if (selected_ == on) return;
    selected_ = on;
    if (view_) view_->update(frame_.toAlignedRect());
}

void FPCollectionViewItem::setDragTargetType(int kind) {
    if (dragTargetType_ == kind) return;
    dragTargetType_ = kind;
    // Repaints two pixels beyond the frame on each side, unlike a selection change, which repaints
    // the frame alone.
    if (view_) view_->update(frame_.toAlignedRect().adjusted(-2, -2, 2, 2));
}

// Works from its input alone and touches no view. The frames come back in item order, one for each
// desired size; with no items there are no frames and the scroll size passes through unchanged.
// The first item's size stands for the cell size wherever a single one is needed.
FPLayoutResult FPComputeLayout(const FPLayoutInput& in) {
    FPLayoutResult out;
    out.scrollSize = in.scrollSize;
    const std::size_t n = in.desired.size();
    if (n == 0) return out;
    const float cellW = static_cast<float>(in.desired.empty() ? 0 : in.desired.front().width());
    const float cellH = static_cast<float>(in.desired.front().height());
    const uint64_t rows = std::max<uint64_t>(in.maxRows, 1);
    // The break flags may be fewer than the items; an item without a flag stays in the current
    // row.
    auto newRow = [&](std::size_t i) { return i < in.startNewRow.size() && in.startNewRow[i]; };
    double width = 0, height = 0;
    uint64_t columns = 0;
    if (rows == 1) {
        int64_t sum = 0;
        // The running sum is cut to a whole number after each item, so widths of 10.6 and 10.6
        // give 10, then 20.
        for (const QSizeF& s : in.desired) sum = static_cast<int64_t>(static_cast<double>(sum) + s.width());
        width = static_cast<double>(sum);
        columns = n;
        // Before the scroll area has its height, one row of items.
        height = std::max(in.scrollSize.height(), static_cast<double>(cellH));
    } else {
        // Finds the widest row. The last row has no break after it to close it, so it is compared
        // once more after the loop.
        int64_t widest = 0, row = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (newRow(i) && i > 0) {
                if (row >= widest) widest = row;
                row = 0;
            }
            row = static_cast<int64_t>(static_cast<double>(row) + in.desired[i].width());
        }
        if (row >= widest) widest = row;
        width = static_cast<double>(widest);
        // The height is two cells for any row limit above one, however many breaks the items ask
        // for.
        height = 2.0 * cellH;
        columns = cellW > 0 ? static_cast<uint64_t>(width / cellW) : 0;
    }
    out.contentSize = QSizeF(std::max(in.minimumSize.width(), width), std::max(in.minimumSize.height(), height));
    // The column limit narrows the scroll area, not the content. With two rows, cells 80 wide, a
    // widest row of 400 and a limit of 4, the 5 columns become 4 and the scroll width 322, while
    // the content stays 400 wide. With one row the limit has no effect on the width.
    columns = std::min(columns, std::max<uint64_t>(in.maxColumns, 1));
    double scrollW = rows == 1 ? out.contentSize.width() + 2 : static_cast<float>(cellW * static_cast<float>(columns) + 2);
    scrollW = std::max(scrollW, in.minimumSize.width() + 2);
    double scrollH = in.scrollSize.height();
    // Adds a single cell instead of jumping to two. With cells 60 high, a scroll height of 60
    // becomes 120, and the next layout leaves it there because it is no longer below two cells.
    if (rows == 2 && scrollH < 2.0 * cellH) scrollH += cellH;
    out.scrollSize = QSizeF(scrollW, scrollH);

    float x = 0, y = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (newRow(i)) {
            // A new row moves down by the height of the item that starts it, not by the tallest
            // item of the row above.
            y += static_cast<float>(in.desired[i].height());
            x = 0;
        }
        out.frames.emplace_back(x, y, in.desired[i].width(), in.desired[i].height());
        x += static_cast<float>(in.desired[i].width());
    }
    return out;
}

FPCollectionView::FPCollectionView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(false);
}

FPCollectionView::~FPCollectionView() = default;

// Never answers null, so callers may use the result directly.
FPCollectionViewTarget* FPCollectionView::target() const { return target_ ? target_ : &DummyTarget(); }

// Destroys the former items, so pointers obtained from item() must not be kept across this call.
// The new ones need the back pointer for their setters to repaint. No selection change is
// reported, and the frames are not valid until the next layout.
void FPCollectionView::setItems(std::vector<std::unique_ptr<FPCollectionViewItem>> items) {
    items_ = std::move(items);
    ++layoutGeneration_;
    for (auto& item : items_) item->setCollectionView(this);
    setNeedsLayout();
}

// Null for an index out of range, which lets callers pass on the -1 of itemAtPoint() and test only
// the pointer.
FPCollectionViewItem* FPCollectionView::item(int index) const {
    return (index >= 0 && index < count()) ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

void FPCollectionView::setMaxNumberOfRows(uint64_t rows) {
    // Zero counts as one, here and for the columns.
    maxRows_ = rows == 0 ? 1 : rows;
    setNeedsLayout();
}

void FPCollectionView::setMaxNumberOfColumns(uint64_t columns) {
    maxColumns_ = columns == 0 ? 1 : columns;
    setNeedsLayout();
}

// Only the first request schedules a repaint; later ones merge into it until performLayout()
// lowers the flag.
void FPCollectionView::setNeedsLayout() {
    if (!needsLayout_) update();
    needsLayout_ = true;
}

// Answers whether the scroll size changed. An empty view answers false and keeps its widget size
// and scroll size.
bool FPCollectionView::performLayout() {
    ++layoutGeneration_;
    // Lowered before the work, so that a request raised while the layout runs, for instance by the
    // target, survives for the next one.
    needsLayout_ = false;
    FPLayoutInput in;
    for (const auto& item : items_) {
        in.desired.push_back(item->desiredSize());
        in.startNewRow.push_back(item->startNewRow());
    }
    in.maxRows = maxRows_;
    in.maxColumns = maxColumns_;
    in.minimumSize = minimum_;
    in.scrollSize = scrollSize_;
    const FPLayoutResult r = FPComputeLayout(in);
    if (items_.empty()) return false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->frame() != r.frames[i]) {
            items_[i]->setFrame(r.frames[i]);
            update(r.frames[i].toAlignedRect());
        }
    }
    if (static_cast<int64_t>(maxColumns_) < count() && maxRows_ == 1)
        platform::PlLog(platform::PlLogLevel::Debug, "collection view: more items than its column limit");
    const QSize content = r.contentSize.toSize();
    if (size() != content) resize(content);
    // Compared before the new size is stored, and the target is called after it, so that the
    // target already finds the new scroll size in place.
    const bool changed = r.scrollSize != scrollSize_;
    scrollSize_ = r.scrollSize;
    if (changed) target()->performAdditionalLayout(this);
    return changed;
}

// The indexes come out in ascending order. Callers rely on it: front() is the lowest selected item
// and back() the highest.
std::vector<int> FPCollectionView::selectionIndexes() const {
    std::vector<int> out;
    for (int i = 0; i < count(); ++i)
        if (items_[static_cast<std::size_t>(i)]->isSelected()) out.push_back(i);
    return out;
}

// Sets the marks without telling the target and without scrolling. Indexes that match no item are
// ignored.
void FPCollectionView::mirrorSelection(const std::vector<int>& indexes) {
    for (int i = 0; i < count(); ++i)
        items_[static_cast<std::size_t>(i)]->setIsSelected(std::find(indexes.begin(), indexes.end(), i) != indexes.end());
}

void FPCollectionView::setSelectionIndexes(const std::vector<int>& indexes) {
    if (items_.empty()) return;
    const std::vector<int> old = selectionIndexes();
    mirrorSelection(indexes);
    // Scrolls to the first item that was not selected before: going from {1, 2} to {2, 4, 5}
    // scrolls to 4. The marks are read back instead of using the argument, which drops repeats and
    // indexes out of range.
    for (int i : selectionIndexes())
        if (std::find(old.begin(), old.end(), i) == old.end()) {
            scrollToItem(i);
            break;
        }
    if (selectionIndexes() != old) target()->selectionChanged(this, selectionIndexes(), old);
}

void FPCollectionView::selectAll() {
    const std::vector<int> old = selectionIndexes();
    for (auto& item : items_) item->setIsSelected(true);
    report(old);
}

// Expects the indexes taken before the change. Equal lists stay silent, so an action that ends
// where it began sends nothing.
void FPCollectionView::report(const std::vector<int>& old) {
    const std::vector<int> now = selectionIndexes();
    if (now != old) target()->selectionChanged(this, now, old);
}

// A point on an edge counts as inside, so on the border between two items the lower index wins.
// Answers -1 over empty space.
int FPCollectionView::itemAtPoint(QPointF p) const {
    for (int i = 0; i < count(); ++i)
        if (items_[static_cast<std::size_t>(i)]->frame().contains(p)) return i;
    return -1;
}

void FPCollectionView::redrawItem(int index) {
    if (FPCollectionViewItem* it = item(index)) update(it->frame().toAlignedRect());
}

// Selects the whole span from the lowest to the highest of the old selection and the new index,
// filling gaps and never shrinking. With {2, 5} selected, item 3 gives 2 to 5 and item 8 gives 2
// to 8. The index must be valid, as the items are used unchecked.
void FPCollectionView::growSelectionToItem(int index) {
    const std::vector<int> sel = selectionIndexes();
    const int first = sel.empty() ? index : sel.front();
    const int last = sel.empty() ? index : sel.back();
    for (int i = std::min(first, index); i <= std::max(last, index); ++i) item(i)->setIsSelected(true);
}

// Runs on release, not on press. Control toggles the item and may leave nothing selected, Shift
// grows the span, and a plain click selects the item alone. Control wins when both keys are held.
void FPCollectionView::itemClicked(int index, Qt::KeyboardModifiers modifiers, int clickCount, QPointF pos) {
    FPCollectionViewItem* it = item(index);
    if (!it) return;
    const std::vector<int> old = selectionIndexes();
    if (modifiers & Qt::ControlModifier) {
        it->setIsSelected(!it->isSelected());
    } else if (modifiers & Qt::ShiftModifier) {
        growSelectionToItem(index);
    } else if (old.size() == 1 && old.front() == index) {
        // Nothing changes here, so report() would stay silent; the target gets a call of its own
        // to notice the click.
        target()->reselectItem(this, index, pos);
        return;
    } else {
        for (auto& other : items_) other->setIsSelected(false);
        it->setIsSelected(true);
        // The double-click action runs before report(), so the target has not yet been told of the
        // new selection at that point.
        if (clickCount == 2) target()->performDoubleClickActionForIndex(index);
    }
    scrollToItem(index);
    report(old);
}

void FPCollectionView::scrollToItem(int index) {
    const FPCollectionViewItem* it = item(index);
    // A widget in a QScrollArea is a child of the viewport, whose parent is the area. In any other
    // place the method does nothing.
    auto* scroll = parentWidget() ? qobject_cast<QScrollArea*>(parentWidget()->parentWidget()) : nullptr;
    if (!it || !scroll || scroll->widget() != this) return;
    const QRectF f = it->frame();
    // The visible part in the view's own coordinates: a scrolled view sits at a negative position
    // in the viewport.
    const QRectF visible(-pos(), scroll->viewport()->size());
    const QPointF lowerRight(f.right() - 1, f.bottom() - 1);
    if (visible.contains(QPointF(f.left() + 1, f.top() + 1)) && visible.contains(lowerRight)) return;
    // Aligns to the top edge if the lower right corner already shows, else to the bottom edge. In
    // a viewport 100 high scrolled to the top, an item from 180 to 240 gives 240 - 1 - 100 = 139.
    const double y = visible.contains(lowerRight) ? f.top() + 1 : f.bottom() - 1 - visible.height();
    // The scroll bars keep the position within the content.
    scroll->horizontalScrollBar()->setValue(static_cast<int>(f.left()));
    scroll->verticalScrollBar()->setValue(static_cast<int>(std::max(0.0, y)));
}

// Acts only when nothing is selected. The index is clamped, so the place before the first item,
// -1, selects item 0.
void FPCollectionView::maintainNonEmptySelection(int index) {
    if (!avoidsEmptySelection_ || items_.empty() || !selectionIndexes().empty()) return;
    const std::vector<int> old = selectionIndexes();
    item(std::clamp(index, 0, count() - 1))->setIsSelected(true);
    report(old);
}

void FPCollectionView::removeItemsAtIndexes(const std::vector<int>& indexes) {
    // Goes from the back so that an erase does not shift the indexes still to come: for {1, 3},
    // item 3 goes first. The list must therefore be ascending. Reporting the changed selection is
    // left to the caller.
    for (auto i = indexes.rbegin(); i != indexes.rend(); ++i)
        if (*i >= 0 && *i < count()) items_.erase(items_.begin() + *i);
    ++layoutGeneration_;
    setNeedsLayout();
    performLayout();
    update();
}

void FPCollectionView::moveSelection(bool up, bool extend) {
    const std::vector<int> sel = selectionIndexes();
    if (items_.empty() || sel.empty()) return;
    // Starts from the outer end of the selection. With {2, 4}, moving down reaches 5, which ends
    // up alone, or as {2, 4, 5} when extending. At either end of the strip nothing changes.
    const int to = up ? sel.front() - 1 : sel.back() + 1;
    if (to < 0 || to >= count()) return;
    if (!extend)
        for (auto& other : items_) other->setIsSelected(false);
    item(to)->setIsSelected(true);
    scrollToItem(to);
    report(sel);
}

// The drop place is kept only as marks on the items, at most one at a time: 3 for a drop on the
// item, 1 for a drop at its index, and 2 on the last item for the place past the end.
// dragTargetIndex() turns them back into the index.
void FPCollectionView::setDragTarget(int index) {
    if (index == dragTargetIndex()) return;
    for (int i = 0; i < count(); ++i) item(i)->setDragTargetType(0);
    if (index < 0) return;
    if (dropOperation_ == 0) {
        if (FPCollectionViewItem* it = item(index)) it->setDragTargetType(3);
    } else if (index == count() && count() > 0) {
        item(count() - 1)->setDragTargetType(2);
    } else if (FPCollectionViewItem* it = item(index)) {
        it->setDragTargetType(1);
    }
}

int FPCollectionView::indexFromDragTarget(int index, QPointF location) const {
    const FPCollectionViewItem* it = item(index);
    if (!it) return -1;
    // Only a drop between items moves on to the next place; a drop on an
    // item lands on the item under the pointer, whichever row it is in.
    if (dropOperation_ != 0 && maxRows_ >= 2 && location.y() < it->frame().height() / 2)
        return std::min(index + 1, count() - 1);
    return index;
}

int FPCollectionView::dragTargetIndex() const {
    for (int i = 0; i < count(); ++i) {
        const int kind = items_[static_cast<std::size_t>(i)]->dragTargetType();
        if (kind == 3 || kind == 1) return i;
        if (kind == 2) return i + 1;
    }
    return -1;
}

void FPCollectionView::paintEvent(QPaintEvent* event) {
    // Items may have been replaced since the last layout; drawing needs their new frames.
    if (needsLayout_) performLayout();
    QPainter painter(this);
    const QRect dirty = event->rect();
    for (int i = 0; i < count(); ++i) {
        const FPCollectionViewItem& it = *items_[static_cast<std::size_t>(i)];
        if (!it.frame().intersects(dirty)) continue;
        painter.save();
        // Keeps the target's drawing inside the item. The drop mark is drawn after the restore and
        // is not clipped.
        painter.setClipRect(it.frame());
        target()->drawItem(this, i, painter, it.frame());
        painter.restore();
        switch (it.dragTargetType()) {
        case 0:
            break;
        case 3:
            painter.setPen(QPen(Qt::white, 1));
            painter.setBrush(Qt::NoBrush);
            // The half-pixel inset puts the one-pixel line on pixel centres, inside the frame.
            painter.drawRect(it.frame().adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        case 1:
            painter.fillRect(QRectF(it.frame().x(), it.frame().y() + it.frame().height() - 2, it.frame().width(), 2),
                             Qt::black);
            break;
        default:
            painter.fillRect(QRectF(it.frame().x(), it.frame().y(), it.frame().width(), 2), Qt::black);
            break;
        }
    }
}

// Only remembers the point. The selection waits for the release, because the press may still
// become a drag of the items selected now.
void FPCollectionView::mousePressEvent(QMouseEvent* event) {
    if (needsLayout_) performLayout();
    trackingMouse_ = false;
    if (event->button() != Qt::LeftButton || (event->modifiers() & Qt::MetaModifier)) return;
    mouseDownPos_ = event->position();
    trackingMouse_ = true;
}

void FPCollectionView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    if (!trackingMouse_) {
        // With no press being tracked, tracking begins at this point, and the drag distance is
        // counted from here.
        mouseDownPos_ = event->position();
        trackingMouse_ = true;
        return;
    }
    const QPointF d = event->position() - mouseDownPos_;
    const float distance = std::sqrt(static_cast<float>(d.x() * d.x() + d.y() * d.y()));
    // The distance is a straight line and must exceed 20: a move of 12 by 16 is exactly 20 and
    // does not start a drag yet.
    if (distance > 20.0f) {
        // Cleared first, so that a release after the drag is not taken for a click.
        trackingMouse_ = false;
        startDrag(itemAtPoint(mouseDownPos_));
    }
}

void FPCollectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (needsLayout_) performLayout();
    const bool wasTracking = trackingMouse_;
    trackingMouse_ = false;
    if (event->button() != Qt::LeftButton || !wasTracking) return;
    const int clicks = doubleClickPending_ ? 2 : 1;
    doubleClickPending_ = false;
    itemClicked(itemAtPoint(event->position()), event->modifiers(), clicks, event->position());
}

void FPCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Qt sends this event in place of the second press, so it must also do the work of a press.
    // The release that follows uses up the flag and passes a click count of 2.
    doubleClickPending_ = true;
    trackingMouse_ = true;
    mouseDownPos_ = event->position();
}

void FPCollectionView::keyPressEvent(QKeyEvent* event) {
    const std::vector<int> sel = selectionIndexes();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!sel.empty()) target()->performDoubleClickActionForIndex(sel.front());
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        // Backspace deletes backward, Delete forward: the selection goes to
        // the item before the removed ones, or to the one now in their place.
        if (sel.empty() || !target()->shouldRemoveItemsAtIndexes(sel)) return;
        const std::vector<int> old = sel;
        removeItemsAtIndexes(sel);
        // The target first hears of the emptied selection, then, if the view avoids an empty one,
        // of the replacement. With {2, 3} removed from five items, Backspace selects 1 and Delete
        // selects 2, formerly item 4.
        report(old);
        maintainNonEmptySelection(event->key() == Qt::Key_Backspace ? sel.front() - 1 : sel.front());
        setFocus(Qt::OtherFocusReason);
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Left:
        moveSelection(true, event->modifiers() & Qt::ShiftModifier);
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        moveSelection(false, event->modifiers() & Qt::ShiftModifier);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void FPCollectionView::contextMenuEvent(QContextMenuEvent* event) {
    // A release after the menu must not count as a click. The index handed on is -1 over empty
    // space.
    trackingMouse_ = false;
    target()->contextMenu(this, itemAtPoint(event->pos()), event->globalPos());
}

void FPCollectionView::startDrag(int index) {
    FPCollectionViewItem* it = item(index);
    if (!it) return;
    // Dragging a selected item takes the whole selection along; dragging an unselected one takes
    // it alone and leaves the selection as it is.
    std::vector<int> dragged = it->isSelected() ? selectionIndexes() : std::vector<int>{index};
    auto* mime = new QMimeData;
    // Set before the target writes the data and kept until the drag has ended, so that it can be
    // read throughout. Both ways out reset it to -1.
    dragPressIndex_ = index;
    if (!target()->writeItemsWithIndexes(this, dragged, *mime)) {
        dragPressIndex_ = -1;
        // No QDrag owns the data yet, so it must be freed here; after setMimeData() the drag owns
        // it.
        delete mime;
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // As large as the view, so that the item frames and the press point can be used as picture
    // coordinates without conversion.
    QPixmap picture(size());
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setOpacity(0.5);
        for (int i : dragged) {
            FPCollectionViewItem* d = item(i);
            const bool was = d->isSelected();
            // Drawn without the selection look, then restored. These changes are not reported.
            d->setIsSelected(false);
            target()->drawItem(this, i, painter, d->frame());
            d->setIsSelected(was);
        }
    }
    drag->setPixmap(picture);
    drag->setHotSpot(mouseDownPos_.toPoint());
    target()->dragStarted(this, index);
    // Blocks until the drag ends and handles events meanwhile, so this view's own drag and drop
    // handlers may run inside the call.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    target()->dragEnded(this);
    dragPressIndex_ = -1;
}

void FPCollectionView::dragEnterEvent(QDragEnterEvent* event) {
    const int index = indexFromDragTarget(itemAtPoint(event->position()), event->position());
    const Qt::DropAction action =
        index < 0 ? Qt::IgnoreAction : target()->validateDrop(this, *event->mimeData(), event->source(), index);
    if (action == Qt::IgnoreAction) {
        setDragTarget(-1);
        // Entering accepts so that moves over other tiles are still asked.
        event->acceptProposedAction();
        return;
    }
    setDragTarget(index);
    event->setDropAction(action);
    event->accept();
}

void FPCollectionView::dragMoveEvent(QDragMoveEvent* event) {
    const int index = indexFromDragTarget(itemAtPoint(event->position()), event->position());
    const Qt::DropAction action =
        index < 0 ? Qt::IgnoreAction : target()->validateDrop(this, *event->mimeData(), event->source(), index);
    if (action == Qt::IgnoreAction) {
        // Clearing the mark matters beyond the looks: dropEvent() refuses a drop when no mark is
        // set.
        setDragTarget(-1);
        event->ignore();
        return;
    }
    setDragTarget(index);
    event->setDropAction(action);
    event->accept();
}

void FPCollectionView::dragLeaveEvent(QDragLeaveEvent*) { setDragTarget(-1); }

void FPCollectionView::dropEvent(QDropEvent* event) {
    // Must be read before the next line clears the marks that hold it. The target thus gets the
    // place last shown to the user, not one worked out anew from the drop position.
    const int index = dragTargetIndex();
    setDragTarget(-1);
    if (index < 0) {
        event->ignore();
        return;
    }
    if (target()->acceptDrop(this, *event->mimeData(), event->source(), index))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool FPCollectionView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const FPCollectionViewItem* it = item(itemAtPoint(help->pos()));
        const QString text = it ? it->toolTip() : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Handled even without a text, when any tip still showing is hidden, so QWidget's own tool
        // tip handling does not run.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace browser
