#pragma once
// What every row of the show timeline promises the container that stacks
// them: a fixture's keyframe row or the scene row. The container owns no
// cue data; it finds the row under the pointer, turns points into times and
// hands clicks, drags, keys, menus, drops and clipboard commands to the row.
// Points handed to a row are in the time area's coordinates (x minus the
// label margin, y growing downwards). Main thread only.

#include "fixtures/FixtureCell.h"
#include "fixtures/TCVal.h"

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class QEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class QObject;
class QPainter;
class QWidget;

// The keyframe nearest a point: where it is drawn and its time.
struct TimelineNearestCue {
    float x = 0;
    TCVal time{0, 0};
};

class TimelineRowProtocol;

// The rows whose time area changed since the container last looked, each
// once, in the order they changed. The container owns it; a row holds it
// weakly, so that either may go first.
struct TimelineRowJournal {
    std::vector<TimelineRowProtocol*> rows;
    // Hands the rows over and forgets them.
    std::vector<TimelineRowProtocol*> take();
};

class TimelineRowProtocol {
public:
    virtual ~TimelineRowProtocol() { leaveJournal(); }

    // Draws the row's time area into the underlay from `rect`'s top; answers
    // the height drawn. A repaint of a few columns (the playhead's strips)
    // clips the painter to them: a row may leave out what lies outside its
    // clip, as long as it draws everything that meets it.
    virtual float drawOpenGL(QPainter& painter, const QRectF& rect, TCVal fromTime, double pixPerSecond,
                             TCVal currentTime) = 0;
    virtual void updateOpenGLDragging() {}
    // Whether the row's time area would draw otherwise than at its last
    // drawing at the same place and scale (its keyframes, selection,
    // height). A row that cannot tell answers true: it is drawn again on
    // every display tick.
    virtual bool timeAreaChanged() { return true; }
    // The height its next drawing would answer while timeAreaChanged() is
    // false, without drawing; negative when it cannot tell (it is then
    // drawn whenever the container paints).
    virtual float standingHeight() const { return -1; }
    // A row that notes every change timeAreaChanged() would answer (its
    // keyframes, selection, height, rows, colour, showing) in the journal
    // it is given is looked at on a display tick only after it did; the
    // others are asked on every tick.
    virtual bool notesTimeAreaChanges() const { return false; }
    void setTimeAreaJournal(const std::shared_ptr<TimelineRowJournal>& journal) {
        if (journal_.lock() == journal) return;
        leaveJournal();
        journal_ = journal;
    }
    // The row's height with its top (a negative top only asks); 0 when the
    // row is hidden.
    virtual float timelineHeight(float top) = 0;
    // A click in the label margin: 0, -1 when the row's expansion changed,
    // -2 when the row wants the press to drag its parameter's value.
    virtual int hitTestForEvent(QMouseEvent* /*event*/, QPointF /*point*/, const QRectF& /*rect*/) { return 0; }
    // The keyframe under a point, or the invalid time.
    virtual TCVal cueAtPoint(QPointF point, TimelineParam* param) = 0;
    virtual TimelineParam paramAtPoint(QPointF /*point*/) { return {}; }
    virtual void dragParamValue(QPointF /*point*/) {}
    virtual void dragFromTimeline(TCVal /*time*/, TimelineParam /*param*/, QPointF /*from*/, QMouseEvent* /*event*/,
                                  QWidget* /*view*/) {}
    virtual void cut() {}
    virtual void copy() {}
    virtual void paste() {}
    // An invalid time clears the row's selection; flag 0x20000 toggles.
    virtual void selectCue(TCVal time, TimelineParam param, uint32_t flags) = 0;
    virtual void inspectCue(TCVal /*time*/) {}
    virtual TimelineNearestCue timeOfNearestCue(QPointF /*point*/, bool /*includeDuration*/) { return {}; }
    virtual void setDropTarget(bool /*on*/, TimelineParam /*param*/) {}
    virtual bool isSelectedInTimeline() { return false; }
    virtual void selectAllInTimeline() {}
    virtual void nudgeSelectedCues(int /*frames*/) {}
    virtual bool handleTimelineDeleteKeyEvent(QKeyEvent* /*event*/) { return false; }
    virtual bool handleKeyDownEvent(QKeyEvent* /*event*/) { return false; }
    virtual void menuAction(int /*tag*/) {}
    virtual void timelineAction(int /*tag*/, QObject* /*item*/) {}

    // The rest of what the container asks of a fixture's keyframe row.
    virtual FixtureCell* getFixtureCell() { return nullptr; }
    virtual bool isFixtureRow() { return getFixtureCell() != nullptr; }
    virtual void updateVisible(const QRectF& /*rect*/) {}
    virtual void setAlternatingRowColor(bool /*first*/) {}
    // The row's own context menu (null: none); `onTimeline` for the time area.
    virtual QMenu* rightClickMenu(bool /*onTimeline*/) { return nullptr; }
    // The scene row's menu for a click (null: none).
    virtual QMenu* menuForEvent(QMouseEvent* /*event*/) { return nullptr; }
    virtual TCVal nextTimelineItem(bool /*forward*/, TimelineParam /*param*/) { return kTCValInvalid; }
    virtual void selectFixture(bool /*selected*/, bool /*force*/) {}
    // The row's label view in the margin (hidden in scene mode), or null.
    virtual QWidget* labelView() { return nullptr; }
    // The pointer went into or out of the container.
    virtual void mouseInsideChanged(bool /*inside*/) {}

protected:
    // Called by the row on every change of its time area.
    void noteTimeAreaChange() {
        if (noted_) return;
        if (std::shared_ptr<TimelineRowJournal> journal = journal_.lock()) {
            journal->rows.push_back(this);
            noted_ = true;
        }
    }

private:
    friend struct TimelineRowJournal;
    void leaveJournal() {
        if (!noted_) return;
        noted_ = false;
        if (std::shared_ptr<TimelineRowJournal> journal = journal_.lock())
            journal->rows.erase(std::remove(journal->rows.begin(), journal->rows.end(), this), journal->rows.end());
    }
    std::weak_ptr<TimelineRowJournal> journal_;
    bool noted_ = false;
};

inline std::vector<TimelineRowProtocol*> TimelineRowJournal::take() {
    std::vector<TimelineRowProtocol*> taken;
    taken.swap(rows);
    for (TimelineRowProtocol* row : taken) row->noted_ = false;
    return taken;
}

