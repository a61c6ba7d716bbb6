#pragma once

// What the scene editor asks of its table: the one-row selection, the set of
// selected scenes (the multi-selection), flashing, scrolling and the
// auto-follow countdown. The window's table implements it; until a window
// shows the scenes, DScenesTableModel keeps the same state without drawing,
// so selection and recall work the same with or without a window.

#include <cstdint>
#include <set>

class DScenesTableView {
public:
    virtual ~DScenesTableView() = default;

    virtual void reloadData() = 0;
    // The multi-selection: rows of the selected scenes.
    virtual std::set<std::int64_t> sceneSelectedRows() const = 0;
    virtual void setSceneSelectedRows(const std::set<std::int64_t>& rows) = 0;
    // The table's own selection, never more than one row; -1 for none.
    virtual std::int64_t selectedRow() const = 0;
    virtual void selectRowAlone(std::int64_t row) = 0;
    virtual void deselectAll() = 0;
    // Flashes a row for that many seconds; -1 ends the flash.
    virtual void setFlashRow(std::int64_t row, double seconds) = 0;
    virtual void setRegularSelectionHighlight() = 0;
    virtual void scrollRowToVisibleTwoThirds(std::int64_t row) = 0;
    virtual std::int64_t firstVisibleRow() const = 0;
    virtual std::int64_t visibleRowCount() const = 0;
    // Whether the selection change under way came from a left mouse-down in
    // the table; clearing forgets it.
    virtual bool isLeftMouseDownSelecting() const = 0;
    virtual void clearLeftMouseDownSelecting() = 0;
    virtual void setAutoFollowTimeLeft(int seconds) = 0;
    // Marks the rows whose scenes are selected in the timeline.
    virtual void setTimelineSelectedRows(const std::set<std::int64_t>& /*rows*/) {}
};

// The table's state without a window.
class DScenesTableModel final : public DScenesTableView {
public:
    void reloadData() override { ++reloads; }
    std::set<std::int64_t> sceneSelectedRows() const override { return selected_; }
    void setSceneSelectedRows(const std::set<std::int64_t>& rows) override { selected_ = rows; }
    std::int64_t selectedRow() const override { return row_; }
    void selectRowAlone(std::int64_t row) override { row_ = row; }
    void deselectAll() override { row_ = -1; }
    void setFlashRow(std::int64_t row, double seconds) override {
        flashRow = row;
        flashSeconds = seconds;
    }
    void setRegularSelectionHighlight() override {}
    void scrollRowToVisibleTwoThirds(std::int64_t row) override { scrolledTo = row; }
    std::int64_t firstVisibleRow() const override { return 0; }
    std::int64_t visibleRowCount() const override { return 1 << 20; }
    bool isLeftMouseDownSelecting() const override { return mouseDown; }
    void clearLeftMouseDownSelecting() override { mouseDown = false; }
    void setAutoFollowTimeLeft(int seconds) override { autoFollowTimeLeft = seconds; }

    std::int64_t flashRow = -1;
    double flashSeconds = 0;
    std::int64_t scrolledTo = -1;
    bool mouseDown = false;
    int autoFollowTimeLeft = 0;
    int reloads = 0;

private:
    std::set<std::int64_t> selected_;
    std::int64_t row_ = -1;
};
