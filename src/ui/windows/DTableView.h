#pragma once
// The program's table, on the themed table: follows the mouse and tells its
// delegate which cell lies under it (redrawing only the rows concerned), frames one row to draw
// the eye (steady white, or yellow and white in turn), selects the row under
// the mouse before its context menu opens, and reports Delete keys and
// double-clicks to delegates that take them. In-cell edits each get an undo
// stack of their own (the cell editor's). Main thread only.

#include "ui/cells/DkHUDTableView.h"

#include <cstdint>

class QMouseEvent;
class DTableView;

class MouseHoverProtocol {
public:
    virtual ~MouseHoverProtocol() = default;
    virtual void showMouseHoverInfo(DTableView* table, QPoint point) = 0;
    virtual void resetMouseHoverInfo(DTableView* table) = 0;
};

class DeleteKeyDelegate {
public:
    virtual ~DeleteKeyDelegate() = default;
    // row: the selected row, −1 for none.
    virtual void deleteKeyPressed(DTableView* table, int row) = 0;
};

class DoubleClickTableDelegate {
public:
    virtual ~DoubleClickTableDelegate() = default;
    virtual void doubleClickSingleRow(DTableView* table, QMouseEvent& event, int column, int row) = 0;
    virtual void doubleClickMultiRows(DTableView* table, QMouseEvent& event, int column, int row) = 0;
};

// What a delegate may say about the row a right-click selects.
class TableSelectionDelegate {
public:
    virtual ~TableSelectionDelegate() = default;
    // The rows to select for the proposal (answered as is when not overridden).
    virtual QList<int> selectionIndexesForProposedSelection(DTableView*, QList<int> proposal) { return proposal; }
    virtual bool shouldSelectRow(DTableView*, int) { return true; }
};

class DTableView : public ui::DkHUDTableView {
public:
    static constexpr int kNoRow = -1;

    explicit DTableView(QWidget* parent = nullptr);

    // One object may take any of the delegate roles (found by their interfaces).
    // Stays idle until the lists built later set their delegates; without one
    // keys and clicks take the table's own course.
    template <class T>
    void setTableDelegate(T* delegate) {
        hover_ = dynamic_cast<MouseHoverProtocol*>(delegate);
        delete_ = dynamic_cast<DeleteKeyDelegate*>(delegate);
        doubleClick_ = dynamic_cast<DoubleClickTableDelegate*>(delegate);
        selection_ = dynamic_cast<TableSelectionDelegate*>(delegate);
    }

    int mouseHoverRow() const { return mouseHoverRow_; }
    int mouseHoverColumn() const { return mouseHoverColumn_; }
    int flashRow() const { return flashRow_; }
    void setFlashRow(int row);
    int32_t flashType() const { return flashType_; }
    void setFlashType(int32_t type) { flashType_ = type; }
    // The colour the last flash frame was drawn in (invalid when none was drawn).
    QColor lastFlashColour() const { return lastFlashColour_; }

protected:
    // The band of a row is marked for redrawing (tests watch it).
    virtual void markRowForRedraw(int row);
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isRow(int row) const;
    void customDrawFlashRow(const QRect& dirty);

    MouseHoverProtocol* hover_ = nullptr;
    DeleteKeyDelegate* delete_ = nullptr;
    DoubleClickTableDelegate* doubleClick_ = nullptr;
    TableSelectionDelegate* selection_ = nullptr;
    int mouseHoverRow_ = kNoRow;
    int mouseHoverColumn_ = kNoRow;
    int flashRow_ = kNoRow;
    int32_t flashType_ = 0;
    bool flashToggle_ = false;
    QColor lastFlashColour_;
};
