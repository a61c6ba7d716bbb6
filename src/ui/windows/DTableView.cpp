#include "ui/windows/DTableView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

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

void DTableView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int r = rowAt(p.y());
    const int c = columnAt(p.x());
    if (r != mouseHoverRow_ || c != mouseHoverColumn_) {
        markRowForRedraw(mouseHoverRow_);
        mouseHoverRow_ = r;
        mouseHoverColumn_ = c;
        markRowForRedraw(r);
    }
    if (hover_) hover_->showMouseHoverInfo(this, p);
    ui::DkHUDTableView::mouseMoveEvent(event);
}

void DTableView::leaveEvent(QEvent* event) {
    markRowForRedraw(mouseHoverRow_);
    mouseHoverRow_ = kNoRow;
    mouseHoverColumn_ = kNoRow;
    if (hover_) hover_->resetMouseHoverInfo(this);
    unsetCursor();
    ui::DkHUDTableView::leaveEvent(event);
}

void DTableView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (delete_ && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
        delete_->deleteKeyPressed(this, rows.isEmpty() ? kNoRow : rows.front().row());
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

void DTableView::contextMenuEvent(QContextMenuEvent* event) {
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

void DTableView::paintEvent(QPaintEvent* event) {
    ui::DkHUDTableView::paintEvent(event);
    customDrawFlashRow(event->rect());
}

void DTableView::customDrawFlashRow(const QRect& dirty) {
    if (!isRow(flashRow_)) return;
    const QRect cell(0, rowViewportPosition(flashRow_), viewport()->width(), rowHeight(flashRow_));
    if (!cell.intersects(dirty)) return;
    QColor colour = Qt::white;
    if (flashType_ == 1) {
        const bool wasSet = flashToggle_;
        flashToggle_ = !flashToggle_;
        if (wasSet) colour = Qt::yellow;
    }
    lastFlashColour_ = colour;
    QPainter p(viewport());
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(dirty.x(), cell.y(), dirty.width(), cell.height()).adjusted(0.5, 0.5, -0.5, -0.5));
}
