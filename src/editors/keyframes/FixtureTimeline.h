#pragma once
// One fixture's block of the keyframe timeline: a row per visible parameter
// or group of the fixture's parameter tree, the fixture's keyframes drawn on
// the rows that hold records of them, the keyframe selection and the current
// keyframe, the keyframe edits (drag, copy, cut, paste, nudge, delete,
// locate, next and previous), and the label column in the container's left
// margin. The fixture creates and owns the block; the timeline container
// drives it through the row protocol.
//
// The block changes no show data itself: every store, move and delete is an
// operation of the fixture, which takes the play-thread lock and registers
// its own undo step; deleting the selection goes through the console
// notification to the main controller.
//
// Sources: FixtureTimeline.cpp (lists, heights, hit tests, selection),
// FixtureTimelineDrawing.cpp (keyframe images and the rows' drawing),
// FixtureTimelineEditing.cpp (the edits and keyframe commands),
// FixtureTimelineView.cpp (the label column). Main thread only.

#include "editors/keyframes/FixtureTimelineView.h"
#include "editors/timeline/RulerTypes.h"
#include "editors/values/ValueEditor.h"
#include "fixtures/DFuncFilter.h"
#include "fixtures/FixtureServices.h"
#include "ui/cells/CellControls.h"
#include "ui/timeline/TimelineRowProtocol.h"

#include <QString>

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CueValueGroup;
class DParamInfo;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class FixtureTimelineView;
class RulerView;

namespace editors {
class ValueGroup;
} // namespace editors

// Where the keyframe clipboard lives: the general pasteboard by default.
class KeyframePasteboard {
public:
    virtual ~KeyframePasteboard() = default;
    // The bytes stored for the type, nil when there are none.
    virtual platform::PlData dataForType(const std::string& type) = 0;
    // Declares the type alone and stores the bytes for it.
    virtual void setData(const std::string& type, const platform::PlData& data) = 0;
};

// A pointer or key event as the block reads it: what happened, the
// modifier flags (Shift 0x20000, Control 0x40000, Option 0x80000, Command
// 0x100000), the point in container coordinates and, for keys, the
// characters without modifiers.
struct TimelineEvent {
    enum Type : int { kOther = 0, kLeftMouseDown, kLeftMouseUp, kRightMouseDown, kKeyDown };
    Type type = kOther;
    uint32_t modifierFlags = 0;
    QPointF location;
    QString charactersIgnoringModifiers;
    static TimelineEvent fromMouse(const QMouseEvent* event);
    static TimelineEvent fromKey(const QKeyEvent* event);
};

// One keyframe of a keyframe clipboard: its time and its checked cue data.
struct KeyframeClip {
    TCVal time;
    platform::PlData cueData;
};
// Reads a keyframe clipboard of the fixture type: the keyframes with a
// valid time and whole cue data of that type, in clipboard order. False
// (and nothing read) for a clipboard that does not read, is larger than
// any fixture's day of keyframes, or comes from another fixture type.
bool ReadKeyframeClipboard(const platform::PlData& archive, uint16_t pxFixId, std::vector<KeyframeClip>* out);

// What the blocks ask of the rest of the program; each member is optional.
struct FixtureTimelineEnvironment {
    // The playhead (the main controller's by default).
    std::function<TCVal()> playhead;
    // Moves the playhead (play-thread command 9).
    std::function<void(TCVal)> goToTime;
    // Posts a console notification with this user information.
    std::function<void(const platform::PlDictionary&)> postConsoleNotification;
    // The modifier flags of the application's current event.
    std::function<uint32_t()> currentModifierFlags;
    // The container: redraw, re-lay out, select one keyframe and clear the
    // other blocks' selections, the browser's selected-fixture update.
    std::function<void()> containerNeedsDisplay;
    std::function<void()> containerSizeChanged;
    std::function<void(FixtureCell*, TCVal, TimelineParam)> selectFixtureCue;
    std::function<void(FixtureCell*)> updateSelectedFixture;
    // The browser's channel selection for the label rows' refresh.
    std::function<DSelection()> browserSelection;
    // A label row's media picker button: the picker for the row's fixture
    // and parameter, placed (the first time) by the block's proposed frame.
    std::function<void(FixtureCell*, const QString& rawTitle, const std::function<QRect(QWidget*)>& placingFrame)>
        showMediaLibraryWindow;
};

class FixtureTimeline final : public FixtureTimelineInterface,
                              public TimelineRowProtocol,
                              public editors::FixtureProtocol {
public:
    static constexpr float kCellHeight = 25;
    static constexpr const char* kKeyframePasteboardType = "kKeyframePasteboardType";

    // ---- Class-wide ----
    // Start-up installs the program's (InstallFixtureTimelineEnvironment);
    // a member left empty falls back to the main controller's playhead,
    // go-to, console notification and event flags, or does nothing.
    static void installEnvironment(FixtureTimelineEnvironment environment);
    static const FixtureTimelineEnvironment& environment();
    // The pasteboard the edits use; null goes back to the general one.
    static void installPasteboard(KeyframePasteboard* pasteboard);
    static KeyframePasteboard& pasteboard();
    // The ruler new blocks start with (the main window's).
    static void setDefaultRuler(RulerView* ruler);
    static RulerView* defaultRuler();
    // The label margin's width (the container's): 132 in scene mode, 350 in
    // sequence mode, raised (never lowered here) by a block whose rows need
    // more room.
    static int timeLineMarginWidth();
    static void raiseTimeLineMarginWidth(int width);
    // Glyphs show while the pointer is over a block and no preset field
    // has the keyboard (the same answer for every block).
    bool shouldDrawKeyModActions() override { return keyModActionsShown(); }
    static bool keyModActionsShown();
    static void setApplyEditsDataChanged() { sApplyEditsDataChanged = true; }
    static bool applyEditsDataChanged() { return sApplyEditsDataChanged; }
    static void resetApplyEditsDataChanged() { sApplyEditsDataChanged = false; }
    // The block of a fixture, when it has one of this kind.
    static FixtureTimeline* of(FixtureCell* fixture);
    // Back to a run that has made no block (tests).
    static void resetForTests();
    // The time validity the timeline code uses (stricter than a key's).
    static bool isValidTime(TCVal time);

    // ---- Creation and wiring ----
    static platform::PlRef<FixtureTimeline> initWithFixtureCell(FixtureCell* fixture, CueValueGroup* paramInfo);
    ~FixtureTimeline() override;
    void cleanup() override;
    std::string description() const override;
    std::string className() const override { return "FixtureTimeline"; }
    void setFixtureView(const platform::PlObject& view) override;
    void setRuler(RulerView* ruler);
    RulerView* ruler() const { return ruler_; }
    void setCuesChanged(bool changed) override {
        cuesChanged_ = changed;
        if (changed) noteTimeAreaChange();
    }
    bool cuesChanged() const { return cuesChanged_; }
    void setNeedsDisplay() override;
    FixtureCell* getFixtureCell() override { return fixtureCell_; }
    // The node at a flat index (0-based); null outside the list and for a
    // fixture with child fixtures, which has no list.
    DParamInfo* getFlatParamAtIndex(int index) const;
    TimelineParam timelineParamForFlatID(int flatID) const;
    int flatIndexOf(const DParamInfo* node) const;
    // The node's row offset: 25 × its row index, −1 when not shown.
    int rowOffsetOf(const DParamInfo* node) const;
    const std::vector<DParamInfo*>& flatParams() const { return flatParams_; }
    const std::vector<DParamInfo*>& visibleParams() const { return visibleParams_; }
    const DFuncFilter& visibleFilter() const { return visibleFilter_; }
    bool hasFlatParams() const { return hasFlatParams_; }

    // ---- Lists and heights ----
    void buildVisibleControlList();
    void setCurrHeight();
    // A group row expanded or collapsed: the rows are listed again.
    void setSizeChanged() override;
    float currHeight() const { return currHeight_; }
    float cellTop() const { return cellTop_; }
    float visibleParamsHeight() const { return visibleParamsHeight_; }
    bool isShown() const { return isShown_; }
    void setShown(bool shown);
    bool isExpanded() const { return isExpanded_; }
    void setIsExpanded(bool expanded) {
        if (expanded == isExpanded_) return;
        isExpanded_ = expanded;
        noteTimeAreaChange();
    }
    void setExpanded(bool expanded);
    void setAlternatingRowColor(const QColor& colour);
    const QColor& alternatingRowColor() const { return alternatingRowColor_; }

    // ---- TimelineRowProtocol ----
    float timelineHeight(float top) override;
    float drawOpenGL(QPainter& painter, const QRectF& rect, TCVal fromTime, double pixPerSecond,
                     TCVal currentTime) override;
    bool timeAreaChanged() override;
    float standingHeight() const override;
    bool notesTimeAreaChanges() const override { return true; }
    // The selection differs from the one last drawn.
    bool drawnSelectionDiffers() const;
    void updateVisible(const QRectF& visibleRect) override;
    QWidget* labelView() override;
    int hitTestForEvent(QMouseEvent* event, QPointF at, const QRectF& inRect) override;
    int hitTestForEvent(const TimelineEvent& event, QPointF at, const QRectF& inRect);
    TCVal cueAtPoint(QPointF point, TimelineParam* param) override;
    TimelineParam paramAtPoint(QPointF point) override;
    TimelineNearestCue timeOfNearestCue(QPointF point, bool includeDuration) override;
    // The same with the ruler's full answer.
    RulerDelta nearestCueDelta(QPointF point, bool includeDuration);
    void selectCue(TCVal time, TimelineParam param, uint32_t modifierFlags) override;
    void selectCue(TCVal time, int param, int flags) override;
    // The block's own list: an edit made through it rather than through the
    // block is drawn only with the block's next change.
    platform::PlArray selectedCues() { return selectedCues_; }
    bool isSelectedInTimeline() override { return isSelectedInTimeline_; }
    void selectFixture(bool selected, bool force) override;
    void selectAllInTimeline() override;
    void setDropTarget(bool on, TimelineParam param) override;
    bool isDropTarget() const { return isDropTarget_; }
    void inspectCue(TCVal time) override;
    void dragFromTimeline(TCVal time, TimelineParam param, QPointF point, QMouseEvent* event, QWidget* view) override;
    // Answers whether a drag was started; the point is where the mouse went
    // down, in keyframe-area pixels.
    bool startDrag(TCVal time, TimelineParam param, QPointF point = {});
    void cut() override;
    void copy() override;
    void paste() override;
    void nudgeSelectedCues(int frames) override;
    bool handleTimelineDeleteKeyEvent(QKeyEvent* event) override;
    bool deleteSelection();
    bool handleKeyDownEvent(QKeyEvent* event) override;
    bool handleKeyDown(const TimelineEvent& event);
    void menuAction(int tag) override;
    void timelineAction(int tag, QObject* sender) override;
    void setAlternatingRowColor(bool first) override;
    QMenu* rightClickMenu(bool onTimeline) override;
    TCVal nextTimelineItem(bool forward, TimelineParam param) override;

    TCVal selectedCue() const { return selectedCue_; }
    TimelineParam selectedCueParam() const { return selectedCueParam_; }
    // The fixture stored cue data at, or deleted, the keyframe of that key.
    void cleanupSelectedCues(const PxCueData* rest, const platform::PlString& tcKey);
    DParamInfo* exposeParam(TimelineParam param);
    // The fixture became the one the browser shows: its block opens (and
    // its server's, so that it is shown) and comes into view. The rows
    // stay as the operator leaves them afterwards.
    void exposeFixture();
    // The time of the keyframe nearest to a time on this block's rows.
    TCVal nearestKeyframe(TCVal time) const;

    // ---- FixtureProtocol (the label column's editor rows) ----
    bool isOnTimeline() override { return true; }
    bool isTimelineRow() override { return true; }
    void timelineAction(int tag, editors::ValueEditor* row) override;
    void refreshLayerProgress() override;
    std::vector<editors::ValueEditor*> calculateKeyViewLoopForView();
    std::vector<editors::ValueEditor*> calculateKeyViewLoopForView(editors::ValueEditor*) override {
        return calculateKeyViewLoopForView();
    }
    editors::ValueEditor* libFileForLayer() const { return libFileForLayer_; }
    // Where a floating window of a label row (the media picker) goes: 800 by
    // 400 from the container's top-left corner on the screen, kept to the
    // part of it in view. Null without a container.
    QRect getFrameForFloatingWindow(QWidget* window) override;
    void showMediaLibraryWindow(editors::ValueEditor* row) override;
    // The pointer went into or out of the timeline; the hover actions only
    // show in preset mode, so only then does the container redraw.
    void mouseInsideChanged(bool inside) override;
    void setValuePresetTextViewIsKey(bool isKey) override;

    // ---- Label column ----
    FixtureTimelineView* view() { return toFixtureTimelineView_.data(); }
    void updateVisibleParams(const QRectF& visibleRect);
    void sizesChanged() override;
    // The row under a point of the label view (the label view itself where
    // no row is); null outside it.
    QWidget* valueAtPoint(QPointF point);
    // One row per flat node, same order: a value group for a group, an
    // editor row for a parameter.
    const std::vector<QWidget*>& flatParamViews() const { return flatParamViews_; }
    // The group row of a flat node; null for a parameter or before the rows.
    editors::ValueGroup* groupRowAt(int flatIndex) const;
    // The rows of the root's direct children, stacked in the label view.
    const std::vector<QWidget*>& members() const { return members_; }
    ui::DkHUDButton* disclosure() const { return disclosure_; }
    // The disclosure button (tag 141) opens or closes the block.
    void actionProc(QObject* sender);
    void setContainer(QWidget* container) { container_ = container; }
    QWidget* container() const { return container_; }

    // ---- Drawing ----
    // The keyframe image of a shape (0 to 3) and colour (0 to 2); null for
    // any other.
    static const QImage* keyImage(int shape, int colour);
    // The cached drawing's entries (x in pixels of the day at the cached
    // scale, row, image) and how often it was rebuilt.
    struct CachedKey {
        double x;
        int row;
        const QImage* image;
    };
    const std::vector<CachedKey>& cachedKeys() const { return cache_; }
    int cacheBuilds() const { return cacheBuilds_; }
    // What the last drag handed the fixture, and the image of a drag of
    // several keyframes (null for one).
    const platform::PlDictionary& lastDragDictionary() const { return lastDragDictionary_; }
    const QImage& lastDragImage() const { return lastDragImage_; }

private:
    FixtureTimeline(FixtureCell* fixture, CueValueGroup* paramInfo);
    void buildFlatParams(DParamInfo* node, int parentIndex);
    void addControlsToList(DParamInfo* group);
    bool isBackup() const;
    int shapeForKeyframe(DParamInfo* node, int position, std::vector<uint8_t>& cached);
    void rebuildCache(double pixPerSecond);
    void logMarks(double pixPerSecond) const;
    void drawKeyframe(QPainter& painter, const QImage* image, int row, double x) const;
    void containerNeedsDisplay() const;
    void containerSizeChanged() const;
    void postDeleteCue(const platform::PlDictionary& entry);
    void buildEditorRows();
    void logRows() const;
    void logMediaPickerButton();
    void forgetRowsIfGone();
    // The label column's place in the container, before and after a
    // change, is drawn again on screen.
    void labelColumnNeedsDisplay(const QRect& before) const;
    void sortSelection();
    // Every edit of the selection goes through here: a display tick then
    // compares the selection with the one drawn only after it changed.
    void selectionEdited();

    static bool sApplyEditsDataChanged;
    static bool sMouseInside;
    static bool sValuePresetTextViewIsKey;

    FixtureCell* fixtureCell_ = nullptr;
    CueValueGroup* paramInfo_ = nullptr;
    platform::PlObject fixtureView_;
    RulerView* ruler_ = nullptr;
    QPointer<QWidget> container_;
    bool hasFlatParams_ = false;
    std::vector<DParamInfo*> flatParams_;
    std::vector<int> rowOffsets_;  // parallel to flatParams_
    std::vector<int> flatParents_; // flat index of each node's group, -1 for the root's
    std::vector<DParamInfo*> visibleParams_;
    DFuncFilter visibleFilter_;
    float visibleParamsHeight_ = kCellHeight;
    float currHeight_ = kCellHeight;
    float cellTop_ = 0;
    bool isShown_ = true;
    bool isExpanded_ = false;
    bool expansionChanged_ = true;
    bool cuesChanged_ = true;
    double prevPixPerSecond_ = 0;
    QColor alternatingRowColor_{38, 38, 38};
    platform::PlArray selectedCues_;
    std::uint64_t selectionEdits_ = 0;
    // What the last drawing of the time area showed, beside the cue and
    // expansion flags it clears.
    struct DrawnTimeArea {
        bool valid = false;
        float height = 0;
        bool shown = false;
        bool expanded = false;
        QRgb colour = 0;
        std::size_t rows = 0;
        std::vector<platform::PlObject> selection;
        std::uint64_t selectionEdits = 0;
    } drawn_;
    TCVal selectedCue_ = kTCValInvalid;
    TimelineParam selectedCueParam_;
    double minBezDur_ = 0;
    double onePixelDur_ = 0;
    bool isSelectedInTimeline_ = false;
    bool isDropTarget_ = false;
    TimelineParam dropParameter_;
    std::vector<CachedKey> cache_;
    int cacheBuilds_ = 0;
    platform::PlDictionary lastDragDictionary_;
    QImage lastDragImage_;

    // Label column.
    QPointer<FixtureTimelineView> toFixtureTimelineView_;
    QPointer<ui::DkHUDButton> disclosure_;
    std::vector<QWidget*> flatParamViews_;
    std::vector<int> drawnChangeCounts_;
    std::vector<QWidget*> members_;
    editors::ValueEditor* libFileForLayer_ = nullptr;
    QPoint loggedPickerButton_{-1, -1};
    // The rows a tick brings up to date: those whose strips are in view,
    // found again only when the view, the block's place, its shown rows or
    // the rows themselves change, not by a walk over every parameter of the
    // block on every tick; and the rows of hidden nodes, kept hidden.
    struct RowsInViewKey {
        QRectF visible;
        float top = 0;
        std::uint64_t shownRows = 0, built = 0;
        bool operator==(const RowsInViewKey&) const = default;
    };
    std::optional<RowsInViewKey> rowsInViewKey_;
    std::vector<std::pair<std::size_t, editors::ValueProtocol*>> rowsInView_;
    std::vector<std::size_t> hiddenRows_;
    std::uint64_t shownRowsGeneration_ = 0;
    std::uint64_t rowsBuilt_ = 0;
    // The screen's geometry count and the row when the picker button's
    // place was last read.
    std::uint64_t pickerButtonGeometry_ = 0;
    const void* pickerButtonRow_ = nullptr;
    // Set while the rows are made: a group row told its node's state then
    // must not re-lay out the half-built column.
    bool buildingRows_ = false;
};
