#pragma once
// The program's table, on the themed table: follows the mouse and tells its
// delegate and cells which cell lies under it (redrawing only the rows
// concerned), frames one row to draw the eye (steady white, or yellow and
// white in turn), selects the row under the mouse before its context menu
// opens, and reports Delete keys and double-clicks to delegates that take
// them. In-cell edits each get an undo stack of their own (each edit gets a
// new cell editor). The lists derived from it add their own row drawing,
// flash frame and menu through the hooks below. Main thread only.

#include "ui/cells/DkHUDTableView.h"

#include <cstdint>

class QEnterEvent;
class QMouseEvent;
class QPainter;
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
    // The lists built on the table set it (the scene table is its own);
    // without one keys and clicks take the table's own course.
    template <class T>
    void setTableDelegate(T* delegate) {
        hover_ = dynamic_cast<MouseHoverProtocol*>(delegate);
        delete_ = dynamic_cast<DeleteKeyDelegate*>(delegate);
        doubleClick_ = dynamic_cast<DoubleClickTableDelegate*>(delegate);
        selection_ = dynamic_cast<TableSelectionDelegate*>(delegate);
    }

    int mouseHoverRow() const { return mouseHoverRow_; }
    int mouseHoverColumn() const { return mouseHoverColumn_; }
    // What a cell's delegate asks while it paints: whether it is the one
    // under the mouse.
    bool isMouseHoverCell(const QModelIndex& index) const {
        return index.isValid() && index.row() == mouseHoverRow_ && index.column() == mouseHoverColumn_;
    }
    int flashRow() const { return flashRow_; }
    void setFlashRow(int row);
    int32_t flashType() const { return flashType_; }
    void setFlashType(int32_t type) { flashType_ = type; }
    // The key being handled while the delete-key delegate is told (its
    // modifiers, as the application's current event would give them).
    const QKeyEvent* currentKeyEvent() const { return currentKey_; }
    // The table's geometry as the cells ask for it while the table draws:
    // taken once per drawing, so that cells asking many times stay cheap.
    // Offsets are in the window's coordinates, top down as the window's own.
    struct ConvertRectCache {
        QRect visRect;        // the visible part, in the table's (viewport's) coordinates
        int visRectIncrement = 0;
        QPoint rootOffset;    // the table's origin in the window
        QRect docRect;        // all the rows and columns, in the table's coordinates
        QRect clipBounds;     // the visible part of them, counted from their first row and column
    };
    const ConvertRectCache& convertRectCache();
    // While the table draws, answered from the cache; otherwise as the
    // widgets answer them. "Window" is the table's top-level window.
    QRect visibleRect();
    QRect convertRectToWindow(const QRect& rect);
    QPoint convertPointToWindow(const QPoint& point);
    QRect convertRectFromWindow(const QRect& rect);
    // Raised at every drawing of any of these tables.
    static int visRectIncrement() { return sVisRectIncrement; }
    // The colour the last flash frame was drawn in (invalid when none was drawn).
    QColor lastFlashColour() const { return lastFlashColour_; }

protected:
    // The band of a row is marked for redrawing (tests watch it).
    virtual void markRowForRedraw(int row);
    // The hover pair follows a point of the viewport; the delegate hears of
    // every move. A derived list that handles the mouse itself calls it
    // from its own move handling.
    void mouseHoverMoved(const QPoint& viewportPoint);
    // The context menu of a click: by default the row under the mouse is
    // selected alone (as the selection delegate allows) and the table's
    // actions are offered. A list whose owner builds the menu takes it over.
    virtual void menuForEvent(QContextMenuEvent* event);
    // A list's own drawing of a visible row, over the cells, before the
    // flash frame.
    virtual void drawRow(QPainter&, int /*row*/, const QRect& /*rowRect*/) {}
    // The frame around the flash row at the end of every drawing.
    virtual void customDrawFlashRow(const QRect& dirty);
    bool isRow(int row) const;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void RefreshConvertRectCache();
    void PaintRowsAndFlash(QPaintEvent* event);
    static int sVisRectIncrement;
    static bool sDoingDrawRect;

    ConvertRectCache rectCache_;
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
    const QKeyEvent* currentKey_ = nullptr;
};
