#include "ui/windows/DTableView.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

int DTableView::sVisRectIncrement = 1;
bool DTableView::sDoingDrawRect = false;

DTableView::DTableView(QWidget* parent) : ui::DkHUDTableView(parent) {
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

bool DTableView::isRow(int row) const {
    return model() && row >= 0 && row < model()->rowCount(rootIndex());
}

void DTableView::markRowForRedraw(int row) {
    if (!isRow(row)) return;
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

void DTableView::mouseHoverMoved(const QPoint& p) {
    const int r = rowAt(p.y());
    const int c = columnAt(p.x());
    if (r != mouseHoverRow_ || c != mouseHoverColumn_) {
        markRowForRedraw(mouseHoverRow_);
        mouseHoverRow_ = r;
        mouseHoverColumn_ = c;
        markRowForRedraw(r);
    }
    if (hover_) hover_->showMouseHoverInfo(this, p);
}

void DTableView::mouseMoveEvent(QMouseEvent* event) {
    // A move with a button down is a drag, which the hover does not follow.
    if (event->buttons() == Qt::NoButton) mouseHoverMoved(event->position().toPoint());
    ui::DkHUDTableView::mouseMoveEvent(event);
}

void DTableView::enterEvent(QEnterEvent* event) {
    // The pointer may come in over the header or a scroller; the hover
    // starts where it stands over the rows.
    const QPoint p = viewport()->mapFromGlobal(event->globalPosition()).toPoint();
    if (p.x() < 0 || p.x() > viewport()->width())
        leaveEvent(event);
    else
        mouseHoverMoved(p);
    ui::DkHUDTableView::enterEvent(event);
}

void DTableView::leaveEvent(QEvent* event) {
    markRowForRedraw(mouseHoverRow_);
    mouseHoverRow_ = kNoRow;
    mouseHoverColumn_ = kNoRow;
    if (hover_) hover_->resetMouseHoverInfo(this);
    if (event->type() == QEvent::Leave) viewport()->unsetCursor();
    ui::DkHUDTableView::leaveEvent(event);
}

void DTableView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (delete_ && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
        currentKey_ = event;
        delete_->deleteKeyPressed(this, rows.isEmpty() ? kNoRow : rows.front().row());
        currentKey_ = nullptr;
        return;
    }
    ui::DkHUDTableView::keyPressEvent(event);
}

void DTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    ui::DkHUDTableView::mouseDoubleClickEvent(event);
    if (!doubleClick_ || !model()) return;
    const QPoint p = event->position().toPoint();
    const int r = rowAt(p.y());
    const int c = columnAt(p.x());
    if (c < 0 || c >= model()->columnCount(rootIndex()) || !isRow(r)) return;
    const QModelIndexList rows = selectionModel()->selectedRows();
    const bool multi = rows.size() > 1 && selectionModel()->isRowSelected(r, rootIndex());
    if (multi)
        doubleClick_->doubleClickMultiRows(this, *event, c, r);
    else
        doubleClick_->doubleClickSingleRow(this, *event, c, r);
}

void DTableView::contextMenuEvent(QContextMenuEvent* event) { menuForEvent(event); }

void DTableView::menuForEvent(QContextMenuEvent* event) {
    const int r = rowAt(event->pos().y());
    if (r >= 0 && selectionModel()) {
        QList<int> rows{r};
        if (selection_) {
            rows = selection_->selectionIndexesForProposedSelection(this, rows);
            if (rows == QList<int>{r} && !selection_->shouldSelectRow(this, r)) rows.clear();
        }
        if (!rows.isEmpty() || !selection_) {
            QItemSelection chosen;
            for (int row : rows)
                chosen.select(model()->index(row, 0, rootIndex()),
                              model()->index(row, model()->columnCount(rootIndex()) - 1, rootIndex()));
            selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        }
    }
    if (contextMenuPolicy() == Qt::ActionsContextMenu && !actions().isEmpty()) {
        QMenu::exec(actions(), event->globalPos(), nullptr, this);
        return;
    }
    ui::DkHUDTableView::contextMenuEvent(event);
}

void DTableView::setFlashRow(int row) {
    markRowForRedraw(flashRow_);
    flashRow_ = row;
    markRowForRedraw(row);
}

void DTableView::RefreshConvertRectCache() {
    rectCache_.visRect = viewport()->rect();
    rectCache_.rootOffset = viewport()->mapTo(window(), QPoint(0, 0));
    const QPoint scrolled(horizontalOffset(), verticalOffset());
    const QSize content(horizontalHeader()->length(), verticalHeader()->length());
    rectCache_.docRect = QRect(-scrolled, content);
    rectCache_.clipBounds = QRect(scrolled, viewport()->size());
    rectCache_.visRectIncrement = sVisRectIncrement;
}

const DTableView::ConvertRectCache& DTableView::convertRectCache() {
    if (rectCache_.visRectIncrement != sVisRectIncrement) RefreshConvertRectCache();
    return rectCache_;
}

QRect DTableView::visibleRect() {
    return sDoingDrawRect ? convertRectCache().visRect : viewport()->rect();
}

QRect DTableView::convertRectToWindow(const QRect& rect) {
    if (!sDoingDrawRect) return QRect(viewport()->mapTo(window(), rect.topLeft()), rect.size());
    return rect.translated(convertRectCache().rootOffset);
}

QPoint DTableView::convertPointToWindow(const QPoint& point) {
    if (!sDoingDrawRect) return viewport()->mapTo(window(), point);
    return point + convertRectCache().rootOffset;
}

QRect DTableView::convertRectFromWindow(const QRect& rect) {
    if (!sDoingDrawRect) return QRect(viewport()->mapFrom(window(), rect.topLeft()), rect.size());
    return rect.translated(-convertRectCache().rootOffset);
}

void DTableView::paintEvent(QPaintEvent* event) {
    // The geometry the cells ask for holds for this drawing only.
    ++sVisRectIncrement;
    const bool outer = !sDoingDrawRect;
    sDoingDrawRect = true;
    PaintRowsAndFlash(event);
    if (outer) sDoingDrawRect = false;
}

void DTableView::PaintRowsAndFlash(QPaintEvent* event) {
    ui::DkHUDTableView::paintEvent(event);
    const QRect dirty = event->rect();
    const int first = rowAt(dirty.top());
    if (first >= 0) {
        QPainter p(viewport());
        const int rows = model()->rowCount(rootIndex());
        for (int r = first; r < rows; ++r) {
            const int top = rowViewportPosition(r);
            if (top > dirty.bottom()) break;
            drawRow(p, r, QRect(0, top, viewport()->width(), rowHeight(r)));
        }
    }
    customDrawFlashRow(dirty);
}

void DTableView::customDrawFlashRow(const QRect& dirty) {
    if (!isRow(flashRow_)) return;
    const QRect band(0, rowViewportPosition(flashRow_), viewport()->width(), rowHeight(flashRow_));
    if (!band.intersects(dirty)) return;
    QColor colour = Qt::white;
    if (flashType_ == 1) {
        const bool wasSet = flashToggle_;
        flashToggle_ = !flashToggle_;
        if (wasSet) colour = Qt::yellow;
    }
    lastFlashColour_ = colour;
    // Around the whole band, clipped to what is redrawn: a frame drawn
    // around the redrawn part alone would leave its sides standing in the
    // middle of the row when only one cell of it is redrawn.
    QPainter p(viewport());
    p.setClipRect(dirty);
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(band).adjusted(0.5, 0.5, -0.5, -0.5));
}
