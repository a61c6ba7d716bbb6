#pragma once

// The scene table: the rows of the scene list with their separator strips
// above and link strips below, the preview cell with its camera button and
// countdown, the trigger cell, the marks of the multi-selection, of the
// timeline selection, of the flashing row and of the link destination, and
// the floating "<deselect>" strip at the bottom. The editor drives it
// through DScenesTableView; clicks go through the editor's proposed
// selection, the delete keys through the list operations, row drags out as
// scene drags and drops in as fixture data or scenes. Main thread only.

#include "app/window/PxEditCommands.h"
#include "scenes/DScenesTableView.h"
#include "scenes/window/DScenesListOperations.h"
#include "scenes/window/DScenesTableDataSource.h"
#include "ui/windows/DTableView.h"

#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <optional>
#include <set>

class DScenesView;

// The overwrite-style timecode entry: each typed digit replaces the next
// digit of hh:mm:ss:ff, the colons are stepped over.
class DScenesTimecodeEditor : public QLineEdit {
public:
    explicit DScenesTimecodeEditor(QWidget* parent = nullptr);
    // Which of the four two-digit fields the next digit goes to.
    int currField() const { return cursorPosition() / 3; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A field laid over the table to edit a separator's text or a loop count
// in place: Return (or leaving it) keeps the text, Escape abandons it.
class DScenesInPlaceField : public QLineEdit {
public:
    explicit DScenesInPlaceField(QWidget* parent);
    // Answers whether the text was taken; a refused text keeps the field.
    std::function<bool(const QString&)> commit;
    std::function<void()> finished;
    // Shows the field over the rectangle for the row.
    void begin(const QRect& where, const QString& text, int row);
    int row() const { return row_; }
    // Ends the edit keeping the text when the field takes it.
    void finish();
    // Ends the edit, dropping the text.
    void end();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Commit();
    int row_ = -1;
    bool editing_ = false;
};

class DScenesCellDelegate : public QStyledItemDelegate {
public:
    explicit DScenesCellDelegate(DScenesView& view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    DScenesView& view_;
};

class DScenesView : public DTableView,
                    public DScenesTableView,
                    public PxEditCommandTarget,
                    public MouseHoverProtocol,
                    public DeleteKeyDelegate {
public:
    DScenesView(DScenesViewController& editor, DScenesListOperations& ops, QWidget* parent = nullptr);
    ~DScenesView() override;

    DScenesTableDataSource& dataSource() { return dataSource_; }
    DScenesViewController& editor() { return editor_; }

    // ---- DScenesTableView ----
    void reloadData() override;
    std::set<std::int64_t> sceneSelectedRows() const override { return sceneSelectedRows_; }
    void setSceneSelectedRows(const std::set<std::int64_t>& rows) override;
    std::int64_t selectedRow() const override { return selectedRow_; }
    void selectRowAlone(std::int64_t row) override;
    void deselectAll() override;
    void setFlashRow(std::int64_t row, double seconds) override;
    void setRegularSelectionHighlight() override {}
    void scrollRowToVisibleTwoThirds(std::int64_t row) override;
    std::int64_t firstVisibleRow() const override;
    std::int64_t visibleRowCount() const override;
    bool isLeftMouseDownSelecting() const override { return isLeftMouseDownSelecting_; }
    void clearLeftMouseDownSelecting() override { isLeftMouseDownSelecting_ = false; }
    void setAutoFollowTimeLeft(int seconds) override;

    // Whether the table is its window's focus widget, as the keys reaching
    // it say, even while the window system is still making the window
    // active (hasFocus() answers no until then).
    bool isFirstResponder() const { return window() && window()->focusWidget() == this; }

    // ---- Marks ----
    void setTimelineSelectedRows(const std::set<std::int64_t>& rows) override;
    const std::set<std::int64_t>& timelineSelectedRows() const { return timelineSelectedRows_; }
    void setIsChoosingLinkDestination(bool choosing);
    bool isChoosingLinkDestination() const { return isChoosingLinkDestination_; }
    void setLinkDestinationRow(std::int64_t row);
    std::int64_t linkDestinationRow() const { return linkDestinationRow_; }
    int autoFollowTimeLeft() const { return autoFollowTimeLeft_; }
    std::int64_t rightClickTargetRow() const { return rightClickTargetRow_; }
    void setRightClickTargetRow(std::int64_t row) { rightClickTargetRow_ = row; }

    // The part of a row's rectangle the cells use: below a separator strip,
    // above a link strip.
    QRect adjustCellFrame(const QRect& rowPart, int row) const;
    bool rowHasSeparator(int row) const;
    bool rowHasLink(int row) const;
    // The floating strip at the bottom of the visible area.
    QRect deselectRect() const;
    int baseRowHeight() const { return baseRowHeight_; }
    // Whether the preview column is wide enough for the camera button and
    // the point lies on it (more than 20, less than 40 px from the left).
    static bool isMouseOverUpdateButton(const QRect& cell, const QPoint& point);

    // What a dragged scene looks like under the pointer: its picture at half
    // strength, else its name ("scene" when it has none).
    static QImage imageForDragging(const DScene& scene);

    // The countdown text of the preview cell ("75" s gives "1m").
    static QString countdownText(int seconds);
    // Called with the event of a context click (row, or -1).
    std::function<void(const QPoint& globalPos, int row)> contextMenuRequested;
    // The hover help for the window's info bar (empty text: clear it).
    std::function<void(const QString& text, bool warning)> hoverInfo;
    // What the pointer over a point of the viewport explains (empty: nothing).
    std::pair<QString, bool> hoverInfoAt(const QPoint& point) const;
    // Whether the pointer lights the selected row's camera button, or the
    // deselect strip.
    bool previewButtonLit() const { return previewLit_; }
    bool deselectLit() const { return deselectLit_; }
    // The in-place editors of the selected row's separator text and loop
    // count (null until first used).
    DScenesInPlaceField* separatorField() const { return separatorField_; }
    DScenesInPlaceField* loopField() const { return loopField_; }
    // Where a click on the row opens them: the separator strip less 60
    // pixels each side, and the 100 pixels at the right of the link strip.
    QRect separatorEditRect(int row) const;
    QRect loopEditRect(int row) const;
    // A click on the selected row's trigger button (the window pops up the
    // trigger menu there).
    std::function<void(const QPoint& globalPos, int row)> triggerMenuRequested;
    bool isOverTriggerButton(int row, const QPoint& point) const;
    // After the selection or the rows changed (the separator buttons follow).
    std::function<void()> rowsChanged;
    // A key the window takes first (the clipboard's); true when used.
    std::function<bool(QKeyEvent*)> windowKey;

    // ---- The Edit menu's Cut, Copy and Paste ----
    // While the table has the keys they are the scene clipboard's, enabled
    // as the window's clipboard says; their keys come to the table (not to
    // the menu's shortcuts), so a key and the menu take the same path.
    static std::optional<PxEditCommand> clipboardCommandForKey(const QKeyEvent* event);
    std::function<bool(PxEditCommand)> editCommandAllowed;
    std::function<void(PxEditCommand)> editCommand;
    bool editCommandEnabled(PxEditCommand command) override { return editCommandAllowed && editCommandAllowed(command); }
    void performEditCommand(PxEditCommand command) override {
        if (editCommand && editCommandEnabled(command)) editCommand(command);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Separator and link strips, the timeline's and the multi-selection's marks.
    void drawRow(QPainter& p, int row, const QRect& rowRect) override;
    // With the flash row among several selected scenes, every selected row
    // is framed.
    void customDrawFlashRow(const QRect& dirty) override;
    // The scene editor builds the menu for the row under the mouse.
    void menuForEvent(QContextMenuEvent* event) override;
    // The table chooses its row itself; the item view's own keys and clicks
    // leave the selection alone, so the highlight stays on the chosen row.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    // The info bar and the lit buttons follow the pointer; the delete keys
    // delete the selected scenes.
    void showMouseHoverInfo(DTableView*, QPoint point) override { ShowHover(point); }
    void resetMouseHoverInfo(DTableView*) override { ShowHover(QPoint(-1, -1)); }
    void deleteKeyPressed(DTableView*, int row) override;
    // The strips of the multi-selected rows, which a flash frames too.
    void MarkSceneSelectedRows();
    void ApplyRowHeights();
    int TimecodeColumnWidth(bool anchored) const;
    void StartRowDrag();
    // Where a drop lands: the row, and whether onto it (else above it).
    std::pair<int, bool> DropTarget(const QPoint& viewportPoint) const;
    void DrawSeparator(QPainter& p, int row, const QRect& rowRect);
    void DrawLink(QPainter& p, int row, const QRect& rowRect);
    // A click on the selected row may open one of the in-place fields
    // (true: the click is taken).
    bool CheckEditingLoopCount(int row, const QPoint& point);
    bool CheckEditingSeparator(int row, const QPoint& point);
    void RowsChanged() {
        if (rowsChanged) rowsChanged();
    }

    DScenesViewController& editor_;
    DScenesListOperations& ops_;
    DScenesTableDataSource dataSource_;
    DScenesCellDelegate delegate_;
    std::set<std::int64_t> sceneSelectedRows_;
    std::set<std::int64_t> timelineSelectedRows_;
    std::int64_t selectedRow_ = -1;
    std::int64_t linkDestinationRow_ = kSceneNotFound;
    std::int64_t rightClickTargetRow_ = kSceneNotFound;
    bool hoverShown_ = false;
    bool previewLit_ = false;
    bool triggerLit_ = false;
    bool deselectLit_ = false;
    void ShowHover(const QPoint& point);
    int autoFollowTimeLeft_ = 0;
    std::int64_t autoFollowRow_ = -1;
    bool isLeftMouseDownSelecting_ = false;
    bool isChoosingLinkDestination_ = false;
    bool draggingActive_ = false;
    bool mouseDragged_ = false;
    QPoint startPt_;
    int pressedRow_ = -1;
    // The row whose camera button the press went down on (-1: none).
    std::int64_t cameraPressRow_ = -1;
    int baseRowHeight_ = 18;
    QTimer flashTimer_;
    DScenesInPlaceField* separatorField_ = nullptr;
    DScenesInPlaceField* loopField_ = nullptr;
};
