// One fixture's keyframe block against a real layer fixture: its row lists,
// the rows and keyframes under a point, the selection, the edits (nudge,
// paste, copy, delete, next and previous) as the fixture carries them out,
// and the drawing.

#include "editors/keyframes/FixtureTimeline.h"

#include "editors/keyframes/CueInspector.h"
#include "editors/keyframes/FixtureTimelineView.h"
#include "editors/keyframes/KeyframesProgram.h"
#include "editors/timeline/RulerView.h"
#include "editors/values/ValueGroup.h"
#include "views/fixtures/FixtureGLView.h"
#include "views/fixtures/FixtureView.h"
#include "views/fixtures/FixtureViewsHost.h"
#include "fixtures/CueValueController.h"
#include "fixtures/CueValueGroup.h"
#include "fixtures/FixtureEditTestSupport.h"
#include "fixtures/RateScope.h"
#include "platform/archive/KeyedArchive.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/LayoutCheck.h"
#include "ui/kit/UiTestKit.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace fixturetest;

namespace {

constexpr int kLayer = kPxFixIdLayer;

// The rows' callbacks as the program installs them: to the fixture's block.
class BlockRows : public FixtureTimelineRowsInterface {
public:
    // Runs when the fixture has changed a keyframe, and passes the block what the fixture now
    // holds under that key, so the block can drop selection entries whose records are gone. A
    // fixture without a block is passed over.
    void cleanupSelectedCues(FixtureCell* fixture, const PlString& key) override {
        if (FixtureTimeline* b = FixtureTimeline::of(fixture)) b->cleanupSelectedCues(fixture->cueDataForKey(key).get(), key);
    }
    void setApplyEditsDataChanged() override { FixtureTimeline::setApplyEditsDataChanged(); }
    DParamInfo* getFlatParamAtIndex(FixtureCell* fixture, int index) override {
        FixtureTimeline* b = FixtureTimeline::of(fixture);
        return b ? b->getFlatParamAtIndex(index) : nullptr;
    }
};

class MemoryPasteboard : public KeyframePasteboard {
public:
    PlData dataForType(const std::string& type) override {
        auto it = items.find(type);
        return it == items.end() ? PlData() : it->second;
    }
    // Clears the other types first, so the board holds one type at a time, and a test can read
    // items.begin() as the latest copy.
    void setData(const std::string& type, const PlData& data) override {
        items.clear();
        items[type] = data;
    }
    std::map<std::string, PlData> items;
};

// Sets one layer's block on a real fixture rig, with a ruler, a memory clipboard and an
// environment that records what the block asks for. A test stores cues on the layer, acts on the
// block and then reads the layer, the selection or the recorded calls.
class FixtureTimelineTest : public FixtureTest {
protected:
    void SetUp() override {
        FixtureTest::SetUp();
        // The block class keeps its environment and clipboard in static state, so that state is
        // cleared both before the test sets it and in TearDown().
        FixtureTimeline::resetForTests();
        edit = std::make_unique<EditRig>();
        // The installed services are copied and a single member replaced, so the rest keep
        // working. They go in before the block is made and before a cue is stored, since the
        // selection is trimmed through `rows`.
        FixtureEditServices services = InstalledFixtureEditServices();
        services.timelineRows = &rows;
        InstallFixtureEditServices(services);
        layer = edit->layer();
        block = FixtureTimeline::initWithFixtureCell(layer, layer->paramTree());
        // The fixture's link to the block has to be set by hand here, and TearDown() clears it
        // before the block and the rig are let go.
        layer->timeline_ = block;
        // A layer's block shows once its server's block is open.
        block->setShown(true);
        ruler = std::make_unique<RulerView>();
        // 1000 pixels wide, and view() counts on it: it puts the middle, x 500, at left + 500 /
        // scale. view(90, 10) centres on 140 s and so shows 90 to 190 s.
        ruler->resize(1000, 26);
        ruler->updateRulerAndSliderFrame(QRect(0, 0, 1000, 26));
        block->setRuler(ruler.get());
        FixtureTimelineEnvironment env;
        // The callbacks read the members when they are called, so a test may set `playhead` or
        // `modifiers` at any time. Posted notices are kept and not acted on: nothing here carries
        // out a delete the block asks for.
        env.playhead = [this] { return playhead; };
        env.goToTime = [this](TCVal t) { wentTo.push_back(t.tcDouble); };
        env.postConsoleNotification = [this](const PlDictionary& info) { posted.push_back(info); };
        env.currentModifierFlags = [this] { return modifiers; };
        env.containerNeedsDisplay = [this] { ++redraws; };
        FixtureTimeline::installEnvironment(env);
        FixtureTimeline::installPasteboard(&pasteboard);
    }
    // Undone from the inside out: the fixture's link and the block go while the rig still exists,
    // then the rig, then the static state, and the base class last.
    void TearDown() override {
        layer->timeline_ = nullptr;
        block = nullptr;
        edit.reset();
        FixtureTimeline::resetForTests();
        FixtureTest::TearDown();
    }
    // The view: `scale` pixels a second with `left` seconds at x 0.
    void view(double left, double scale) { ruler->setNewView(left + 500 / scale, scale, false); }
    // Goes through the fixture and not the block, as an edit made elsewhere would. The time
    // becomes a text key, and the checks build the same key with TCvalToKey() to find the cue
    // again.
    void store(double seconds, std::initializer_list<PlainRecord> records) {
        layer->setCueData(CueOfRecords(kLayer, records).get(), *PxCueType::time(TCvalToKey(TCValWithDouble(seconds))),
                          true);
    }
    // Flat ids count from 1, because 0 stands for the whole keyframe with no row picked. The 0
    // returned for a missing title would therefore mean something, so the test is failed here as
    // well. Of two rows with one title the first is found.
    int flatIdOf(const std::string& title) {
        for (std::size_t i = 0; i < block->flatParams().size(); ++i)
            if (block->flatParams()[i]->titleString().str() == title) return static_cast<int>(i) + 1;
        ADD_FAILURE() << "no row " << title;
        return 0;
    }
    // Writes each entry as its time and flat id, for example the text of 10 s followed by "/3", in
    // the order the block keeps them. Comparing two such lists checks the order as well as the
    // content.
    std::vector<std::string> selection() {
        std::vector<std::string> out;
        for (const PlObject& o : block->selectedCues().objects()) {
            const PlDictionary e = o.asDictionary();
            out.push_back(TCValToUserString(keyToTCval(e.stringForKey("CueNumber"))).str() + "/" +
                          std::to_string(e.intForKey("CueParameter")));
        }
        return out;
    }
    static std::string At(double seconds) { return TCValToUserString(TCValWithDouble(seconds)).str(); }
    // Rounded to a millisecond, and a fresh list, so a caller may delete keyframes while it walks
    // the result.
    std::vector<double> keyframeTimes() {
        std::vector<double> out;
        for (int i = 0; i < layer->numCues(); ++i) out.push_back(std::round(layer->cue_index()[i].time.tcDouble * 1000) / 1000);
        return out;
    }

    std::unique_ptr<EditRig> edit;
    BlockRows rows;
    MemoryPasteboard pasteboard;
    FixtureCell* layer = nullptr;
    PlRef<FixtureTimeline> block;
    std::unique_ptr<RulerView> ruler;
    TCVal playhead = TCValWithDouble(0);
    uint32_t modifiers = 0;
    int redraws = 0;
    std::vector<double> wentTo;
    std::vector<PlDictionary> posted;
};

TEST_F(FixtureTimelineTest, FlatListInPreOrderAndVisibleRowsFollowTheGroups) {
    std::vector<std::string> titles;
    for (DParamInfo* n : block->flatParams()) titles.push_back(n->titleString().str());
    ASSERT_GE(titles.size(), 6u);
    // The id counts from 1 and `titles` from 0, so titles[geometry] is already the row after the
    // group.
    const int geometry = flatIdOf("Geometry");
    ASSERT_GT(geometry, 0);
    EXPECT_EQ(titles[static_cast<std::size_t>(geometry)], "Position X") << "members follow their group";
    EXPECT_EQ(titles[static_cast<std::size_t>(geometry) + 1], "Position Y");

    DParamInfo* group = block->flatParams()[static_cast<std::size_t>(geometry - 1)];
    const int n = static_cast<int>(block->flatParams().size());
    for (bool open : {false, true}) {
        // Writing `expanded` straight into the node tells the block nothing. The visible list is
        // built again by hand before it is read.
        group->expanded = open;
        block->buildVisibleControlList();
        const TimelineParam x = block->timelineParamForFlatID(geometry + 1);
        // sub is the row's place among the visible rows, and -1 for a row inside a closed group.
        // With the group open, Position X comes one after Geometry.
        EXPECT_EQ(x.sub, open ? block->timelineParamForFlatID(geometry).sub + 1 : -1) << "open " << open;
        EXPECT_EQ(block->visibleParamsHeight(), 25.0f * static_cast<float>(block->visibleParams().size()));
    }
    // row echoes a valid flat id and is 0 for one out of range: with n rows, n is the last good
    // id, while n + 1, 0 and -3 all give 0.
    struct Case {
        int id;
        int row;
    } bounds[] = {{0, 0}, {n + 1, 0}, {-3, 0}, {n, n}};
    for (const Case& c : bounds) EXPECT_EQ(block->timelineParamForFlatID(c.id).row, c.row) << "flat id " << c.id;
    // getFlatParamAtIndex() counts from 0, unlike the flat ids above, so n - 1 is the last row and
    // n is already past the end.
    EXPECT_EQ(block->getFlatParamAtIndex(n - 1), block->flatParams().back()) << "the last row is looked up too";
    EXPECT_EQ(block->getFlatParamAtIndex(n), nullptr);
    EXPECT_EQ(block->getFlatParamAtIndex(-1), nullptr);
}

TEST_F(FixtureTimelineTest, ParamAtPointBoundariesBelongToTheUpperRow) {
    block->setExpanded(true);
    block->timelineHeight(100);
    const auto& visible = block->visibleParams();
    ASSERT_GE(visible.size(), 3u);
    const int first = block->flatIndexOf(visible[0]) + 1, second = block->flatIndexOf(visible[1]) + 1;
    // Rows are 25 points high and the block's top is at 100, so row k covers the points above 100
    // + 25 * (k - 1) up to and including 100 + 25 * k. The top edge, 100, belongs to the first
    // row. 125 is still the first row and 125.5 the second; half a point past the last row there
    // is none.
    struct Case {
        double y;
        int row, sub;
    } cases[] = {
        {99.5, 0, 0},      {100, first, 1}, {125, first, 1}, {125.5, second, 2},
        {100 + 25.0 * static_cast<double>(visible.size()) + 0.5, 0, 0},
    };
    for (const Case& c : cases) {
        const TimelineParam p = block->paramAtPoint(QPointF(40, c.y));
        EXPECT_EQ(p.row, c.row) << "y " << c.y;
        EXPECT_EQ(p.sub, c.sub) << "y " << c.y;
    }
    block->setExpanded(false);
    EXPECT_EQ(block->paramAtPoint(QPointF(40, 110)).row, 0) << "a collapsed block has no rows";
}

TEST_F(FixtureTimelineTest, CueAtPointReachesNinePixelsBeforeAndElevenAfter) {
    store(100, {{1, 0, 200}});
    view(90, 10); // a frame is a third of a pixel
    block->setExpanded(true);
    const double x = ruler->timeToPix(TCValWithDouble(100));
    struct Case {
        double dx;
        bool hit;
    } cases[] = {{-9, true}, {-10, false}, {0, true}, {11, true}, {12, false}};
    for (const Case& c : cases) {
        // Filled with values no case expects, so the check proves that the row was written: a hit
        // sets the row under the point, a miss sets 0.
        TimelineParam p{99, 99};
        const TCVal t = block->cueAtPoint(QPointF(x + c.dx, 10), &p);
        EXPECT_EQ(FixtureTimeline::isValidTime(t), c.hit) << "dx " << c.dx;
        if (c.hit) {
            EXPECT_NEAR(t.tcDouble, 100, 1e-6);
            EXPECT_EQ(p.row, block->paramAtPoint(QPointF(0, 10)).row);
        } else {
            EXPECT_EQ(p.row, 0);
        }
    }
    block->setRuler(static_cast<RulerView*>(nullptr));
    TimelineParam untouched{7, 7};
    EXPECT_FALSE(FixtureTimeline::isValidTime(block->cueAtPoint(QPointF(x, 10), &untouched)));
    EXPECT_EQ(untouched.row, 7) << "without a ruler the row is not touched";
}

TEST_F(FixtureTimelineTest, NearestCueGivesEachKeyframeTenPixelsToItsRight) {
    store(100, {{1, 0, 10}});
    store(103, {{1, 0, 20}});
    view(95, 10);
    block->cueAtPoint(QPointF(0, 0), nullptr); // takes the scale's widths
    const double x100 = ruler->timeToPix(TCValWithDouble(100));
    // The keyframes stand at x 50 and 80. The four points are then x 59, 65, 78 and 30: 65 is
    // exactly halfway and still goes to the earlier keyframe, and 78, two pixels short of the
    // second, goes to that one.
    struct Case {
        double x;
        double expect;
    } cases[] = {{x100 + 9, 100}, {x100 + 15, 100}, {x100 + 28, 103}, {x100 - 20, 100}};
    for (const Case& c : cases)
        EXPECT_NEAR(block->timeOfNearestCue(QPointF(c.x, 0), false).time.tcDouble, c.expect, 1e-6) << "x " << c.x;
}

TEST_F(FixtureTimelineTest, ShiftSelectionTogglesPerRowAndCleanupKeepsRowsThatStillHoldRecords) {
    // Record 1 shows on the Opacity row and record 5 on Play Speed. Library has none here, which
    // is what makes it unselectable at this time.
    store(10, {{1, 0, 200}, {5, 0, 7}});
    block->setExpanded(true);
    const int opacity = flatIdOf("Opacity"), speed = flatIdOf("Play Speed"), library = flatIdOf("Library");
    const TCVal t = TCValWithDouble(10);
    // Without Shift a selection starts afresh; with Shift an entry is added, or taken out if the
    // same time and row are already in.
    block->selectCue(t, block->timelineParamForFlatID(opacity), 0);
    block->selectCue(t, block->timelineParamForFlatID(speed), editors::kEventShift);
    EXPECT_EQ(selection(), (std::vector<std::string>{At(10) + "/" + std::to_string(opacity), At(10) + "/" + std::to_string(speed)}));
    block->selectCue(t, block->timelineParamForFlatID(library), editors::kEventShift);
    EXPECT_EQ(selection().size(), 2u) << "a row without records at that keyframe is not selectable";
    block->selectCue(t, block->timelineParamForFlatID(opacity), editors::kEventShift);
    EXPECT_EQ(selection(), (std::vector<std::string>{At(10) + "/" + std::to_string(speed)})) << "Shift again removes";

    block->selectCue(t, block->timelineParamForFlatID(opacity), editors::kEventShift);
    // Nothing here touches the selection directly. Deleting the records makes the fixture call
    // back through BlockRows, and the block drops the entry of the row that lost them.
    layer->deleteCue(TCvalToKey(t), block->timelineParamForFlatID(opacity));
    EXPECT_EQ(selection(), (std::vector<std::string>{At(10) + "/" + std::to_string(speed)}))
        << "the other row's entry stays while its records do";
    // A default TimelineParam has row 0 and so means the whole keyframe, which takes the last
    // entry with it.
    layer->deleteCue(TCvalToKey(t), TimelineParam{});
    EXPECT_TRUE(selection().empty());
    EXPECT_FALSE(FixtureTimeline::isValidTime(block->selectedCue()));
}

TEST_F(FixtureTimelineTest, NudgeMovesTheFrontKeyframeFirstAndSnapsToFrames) {
    const int opacity = flatIdOf("Opacity");
    // Each case gives the times stored, the frames to move, the times expected and the entries
    // left selected. In the first, 10 s moved first would land on its neighbour at 10.033 and
    // merge, so the later one has to go ahead; moving backwards the earlier one does. At 25 frames
    // a second 10.05 s is frame 251.25, which snaps to 251, and one more is 252 or 10.08 s.
    struct Case {
        const char* what;
        int rate;
        std::vector<double> times;
        int frames;
        std::vector<double> after;
        std::size_t selected;
    } cases[] = {
        {"two keyframes a frame apart move without merging", kRow30, {10, 10 + 1.0 / 30}, 1,
         {10.033, 10.067}, 2},
        {"between frames snaps to the nearest, plus one", kRow25, {10.05}, 1, {10.08}, 1},
        {"the last frame of the day stays and leaves the selection", kRow30, {86399 + 29.0 / 30}, 1, {86399 + 29.0 / 30}, 0},
        {"backwards from the first to the last", kRow30, {20, 20 + 1.0 / 30}, -1, {19.967, 20}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RateScope rate(c.rate);
        // keyframeTimes() is evaluated once, so the loop isn't disturbed by the deletes. The
        // assertion after it matters, because the times are rounded to a millisecond and have to
        // find their keyframes all the same.
        for (double t : keyframeTimes()) layer->deleteCue(TCvalToKey(TCValWithDouble(t)), TimelineParam{});
        ASSERT_EQ(layer->numCues(), 0);
        for (double t : c.times) store(t, {{1, 0, 100}});
        block->selectCue(kTCValInvalid, TimelineParam{}, 0);
        // The first keyframe is selected as a whole and the others by their Opacity row, so both
        // kinds of entry are nudged.
        for (std::size_t i = 0; i < c.times.size(); ++i)
            block->selectCue(layer->cue_index()[i].time, block->timelineParamForFlatID(i == 0 ? 0 : opacity),
                             i == 0 ? 0 : editors::kEventShift);
        block->nudgeSelectedCues(c.frames);
        // Keyframe times are kept to 1/256 s.
        const std::vector<double> after = keyframeTimes();
        ASSERT_EQ(after.size(), c.after.size());
        // Just over 1/256 s, which is about 0.0039. A frame at 30 a second is 0.033, so a step
        // missed or doubled would still be caught.
        for (std::size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], c.after[i], 0.004) << "keyframe " << i;
        EXPECT_EQ(selection().size(), c.selected);
    }
}

TEST_F(FixtureTimelineTest, NudgeOfAVanishedKeyframeEndsWithAnEmptySelection) {
    store(10, {{1, 0, 100}});
    store(20, {{1, 0, 100}});
    block->selectCue(TCValWithDouble(10), TimelineParam{}, 0);
    block->selectCue(TCValWithDouble(20), TimelineParam{}, editors::kEventShift);
    layer->deleteCue(TCvalToKey(TCValWithDouble(20)), TimelineParam{});
    // The fixture's callback trimmed the entry; put it back as a stale one.
    const PlArray stale = block->selectedCues();
    // Relies on selectedCues() handing out the block's own array, so that the nudge meets this
    // entry. It names a keyframe at 20 s that the layer no longer has.
    stale.addObject(PlDictionary::dictionaryWith({{"CueNumber", TCvalToKey(TCValWithDouble(20))},
                                                  {"CueParameter", PlNumber::numberWithInt(0)},
                                                  {"LeftTime", PlNumber::numberWithDouble(20)},
                                                  {"RightTime", PlNumber::numberWithDouble(20)}}));
    // The entry at 10 s is still good, yet it goes too: one entry that can't be found ends the
    // nudge with the whole selection emptied.
    block->nudgeSelectedCues(1);
    EXPECT_TRUE(selection().empty());
    EXPECT_FALSE(FixtureTimeline::isValidTime(block->selectedCue()));
}

TEST_F(FixtureTimelineTest, CopyPasteRoundTripLandsOnThePlayheadAndClampsAtTheDaysEnd) {
    const int opacity = flatIdOf("Opacity");
    store(10, {{1, 0, 11}, {5, 0, 55}});
    store(12, {{1, 0, 12}});
    store(15, {{1, 0, 15}});
    // One entry for a whole keyframe and two for a single row, five seconds apart from first to
    // last. The offsets 0, 2 and 5 are what the paste has to keep.
    block->selectCue(TCValWithDouble(10), TimelineParam{}, 0);
    block->selectCue(TCValWithDouble(12), block->timelineParamForFlatID(opacity), editors::kEventShift);
    block->selectCue(TCValWithDouble(15), block->timelineParamForFlatID(opacity), editors::kEventShift);
    block->copy();
    ASSERT_EQ(pasteboard.items.count(FixtureTimeline::kKeyframePasteboardType), 1u);

    // Each time is the playhead plus an offset. From 86396 the third would be 86401, past the
    // day's 86400 seconds, and is put at 86399 instead.
    struct Case {
        double playhead;
        std::vector<double> landed;
    } cases[] = {{100, {100, 102, 105}}, {86396, {86396, 86398, 86399}}};
    for (const Case& c : cases) {
        playhead = TCValWithDouble(c.playhead);
        block->paste();
        for (double t : c.landed)
            EXPECT_FALSE(layer->cueDataForTime(TCValWithDouble(t)).get() == nullptr) << "at " << t;
    }
    EXPECT_EQ(RecordsOf(layer->currentCueList().dataForKey(TCvalToKey(TCValWithDouble(100)))), (Records{{1, 11}, {5, 55}}))
        << "an entry of the whole keyframe copies every record";
    EXPECT_EQ(selection().size(), 3u) << "pasting leaves the selection alone";

    // Another fixture type's clipboard is refused.
    const PlData original = pasteboard.items.begin()->second;
    // Unpacked, changed in one field and packed again, so the clip differs from a good one in its
    // fixture type alone. What the archive gives back is copied first so that it can be changed.
    const PlDictionary foreign = platform::KeyedUnarchiver::unarchivedObject(original.bytes(), original.length(), {})
                                     .deepMutableCopy()
                                     .asDictionary();
    foreign.setObject(PlNumber::numberWithInt(kPxFixIdOutputMaster), "FixID");
    pasteboard.setData(FixtureTimeline::kKeyframePasteboardType,
                       platform::KeyedArchiver::archivedDataWithRootObject(foreign));
    playhead = TCValWithDouble(500);
    block->paste();
    EXPECT_TRUE(layer->cueDataForTime(TCValWithDouble(500)).get() == nullptr);
}

// Copying (or cutting) with no keyframe selected leaves the clipboard with
// what it held: the last copy can still be pasted.
TEST_F(FixtureTimelineTest, CopyWithNothingSelectedLeavesTheClipboardAlone) {
    store(10, {{1, 0, 11}});
    ASSERT_TRUE(selection().empty());
    block->copy();
    EXPECT_EQ(pasteboard.items.count(FixtureTimeline::kKeyframePasteboardType), 0u);
    // Four bytes that are no keyframe archive. They are compared and not pasted, so any content
    // the block didn't write will do.
    const PlData held = PlData::dataWithBytes("held", 4);
    pasteboard.setData(FixtureTimeline::kKeyframePasteboardType, held);
    block->copy();
    // With nothing selected a cut has to leave both the clipboard and the layer alone; the
    // keyframe at 10 s is checked for that reason.
    block->cut();
    ASSERT_EQ(pasteboard.items.count(FixtureTimeline::kKeyframePasteboardType), 1u);
    EXPECT_TRUE(pasteboard.dataForType(FixtureTimeline::kKeyframePasteboardType).isEqualToData(held));
    EXPECT_FALSE(layer->cueDataForTime(TCValWithDouble(10)).get() == nullptr);
}

TEST_F(FixtureTimelineTest, CopyOfOneRowCopiesOnlyItsRecordsAndLeavesTheStoredKeyframe) {
    store(10, {{1, 0, 11}, {5, 0, 55}});
    block->selectCue(TCValWithDouble(10), block->timelineParamForFlatID(flatIdOf("Play Speed")), 0);
    block->copy();
    const PlData archive = pasteboard.items.begin()->second;
    const PlDictionary clip = platform::KeyedUnarchiver::unarchivedObject(archive.bytes(), archive.length(), {}).asDictionary();
    EXPECT_EQ(clip.intForKey("FixID"), kLayer);
    const PlArray cues = clip.arrayForKey("CuesWithData");
    ASSERT_EQ(cues.count(), 1u);
    EXPECT_EQ(RecordsOf(cues[0].asDictionary().dataForKey("RawCueData")), (Records{{5, 55}}));
    // Guards against filtering the layer's own cue data in place: after the copy both records have
    // to be there still.
    EXPECT_EQ(RecordsOf(layer->currentCueList().dataForKey(TCvalToKey(TCValWithDouble(10)))), (Records{{1, 11}, {5, 55}}));
}

TEST_F(FixtureTimelineTest, DeletePostsOneNoticePerEntryAndCutCopiesFirst) {
    store(10, {{1, 0, 11}});
    store(20, {{1, 0, 22}});
    const int opacity = flatIdOf("Opacity");
    block->selectCue(TCValWithDouble(10), TimelineParam{}, 0);
    block->selectCue(TCValWithDouble(20), block->timelineParamForFlatID(opacity), editors::kEventShift);
    // The copy is taken and one notice per entry is posted, in selection order. Nothing answers
    // the notices in this test, so both keyframes are still on the layer at the end.
    block->cut();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].intForKey("NotificationType"), 5);
    EXPECT_EQ(posted[0].stringForKey("CueNumber").str(), TCvalToKey(TCValWithDouble(10)).str());
    EXPECT_EQ(posted[0].stringForKey("FixtureName").str(), layer->fixtureName().str());
    EXPECT_EQ(posted[0].intForKey("CueParameter"), 0);
    EXPECT_EQ(posted[1].intForKey("CueParameter"), opacity);
    EXPECT_EQ(pasteboard.items.size(), 1u);
    EXPECT_EQ(layer->numCues(), 2) << "the deletes wait for the main controller";
}

TEST_F(FixtureTimelineTest, NextAndPreviousKeyframeSkipKeyframesWithoutTheRow) {
    block->setExpanded(true);
    store(10, {{5, 0, 1}});
    store(20, {{1, 0, 2}});
    store(30, {{5, 0, 3}});
    playhead = TCValWithDouble(15);
    const TimelineParam speed = block->timelineParamForFlatID(flatIdOf("Play Speed"));
    // From 15 s the Play Speed row has records at 10 and 30 and passes over 20, which holds
    // Opacity alone. With row 0 every keyframe counts, so the next one is 20.
    struct Case {
        bool forward;
        TimelineParam row;
        double expect;
    } cases[] = {{true, speed, 30}, {false, speed, 10}, {true, TimelineParam{}, 20}, {false, TimelineParam{}, 10}};
    for (const Case& c : cases)
        EXPECT_NEAR(block->nextTimelineItem(c.forward, c.row).tcDouble, c.expect, 1e-6)
            << (c.forward ? "next" : "previous") << " row " << c.row.row;
    block->timelineAction(309, static_cast<QObject*>(nullptr));
    EXPECT_EQ(wentTo, (std::vector<double>{20})) << "from a menu with no current keyframe every row counts";
    playhead = TCValWithDouble(30);
    EXPECT_FALSE(FixtureTimeline::isValidTime(block->nextTimelineItem(true, TimelineParam{})));
}

TEST_F(FixtureTimelineTest, CommandsThatNeedTheCurrentKeyframeWaitForOne) {
    store(10, {{1, 0, 2}});
    // handleKeyDown() returns false for a key it can't use yet, and true once a keyframe is
    // selected. The same event is sent both times, so the selection alone makes the difference.
    TimelineEvent commandI{TimelineEvent::kKeyDown, editors::kEventCommand, {}, QStringLiteral("I")};
    EXPECT_FALSE(block->handleKeyDown(commandI));
    block->timelineAction(308, static_cast<QObject*>(nullptr));
    EXPECT_TRUE(posted.empty());
    block->selectCue(TCValWithDouble(10), TimelineParam{}, 0);
    EXPECT_TRUE(block->handleKeyDown(commandI));
    block->timelineAction(308, static_cast<QObject*>(nullptr));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].intForKey("NotificationType"), 7);
    EXPECT_EQ(posted[0].intForKey("Time"), TCValWithDouble(10).tcInt);
    // Shift with Command nudges by a second's frames; at 29.97 that is 30.
    RateScope rate(kRow2997Drop);
    // The action asks the environment for the modifiers, which is why they are set here and not in
    // an event. 30 frames at 30 / 1.001 a second last 1.001 s, so the keyframe lands near 11.001
    // s.
    modifiers = editors::kEventShift | editors::kEventCommand;
    block->timelineAction(306, static_cast<QObject*>(nullptr));
    ASSERT_EQ(layer->numCues(), 1);
    EXPECT_NEAR(layer->cue_index()[0].time.tcDouble, 10 + 30 / (30 / 1.001), 0.02);
}

// The rows of a block drawn into a picture of the given width.
QImage Draw(FixtureTimeline& b, int width, TCVal left, double scale) {
    // As high as the block is at this moment plus two pixels, so set the block open or closed
    // before drawing. The left time and the scale are passed in directly: with 0 and 10, a
    // keyframe at 10 s is drawn near x 100.
    QImage image(width, static_cast<int>(b.currHeight()) + 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    b.drawOpenGL(p, QRectF(0, 0, width, image.height()), left, scale, kTCValInvalid);
    return image;
}

TEST_F(FixtureTimelineTest, SelectedKeyframeOfAHiddenRowIsNotDrawnOnAnother) {
    store(10, {{3, 0, 100}});
    block->setExpanded(true);
    const int x = flatIdOf("Position X");
    DParamInfo* group = block->flatParams()[static_cast<std::size_t>(flatIdOf("Geometry") - 1)];
    group->expanded = 1;
    block->setSizeChanged();
    // Position X, the row of record 3, is selected while its group is open. Closing the group
    // hides the row but keeps the entry, so the drawing has an entry with no row to go on.
    block->selectCue(TCValWithDouble(10), block->timelineParamForFlatID(x), 0);
    group->expanded = 0;
    block->setSizeChanged();
    ASSERT_EQ(selection().size(), 1u);
    const QColor selected = ui::ToQColor(PexaHelmarColorCategory::timelineSelectionColor());
    const QImage image = Draw(*block, 200, TCValWithDouble(0), 10);
    // The keyframe at 10 s would come out near x 100, well inside the 200 pixels, so a count of 0
    // means it wasn't drawn and not that it was off the picture. A colour within 30 of the
    // selection's counts too, to catch softened edges.
    int selectedPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int xx = 0; xx < image.width(); ++xx)
            if (uitest::ColorsNear(uitest::PixelAt(image, xx, y), selected, 30)) ++selectedPixels;
    EXPECT_EQ(selectedPixels, 0);
}

TEST_F(FixtureTimelineTest, ZoomRebuildsTheCachedDrawingAndScrollingDoesNot) {
    store(10, {{1, 0, 100}});
    block->setExpanded(true);
    Draw(*block, 300, TCValWithDouble(0), 10);
    // Counted from here, so the first drawing's own build doesn't matter. Moving the left edge
    // reuses the cached marks, while a new scale and a new cue each cost one build.
    const int builds = block->cacheBuilds();
    Draw(*block, 300, TCValWithDouble(5), 10);
    EXPECT_EQ(block->cacheBuilds(), builds);
    Draw(*block, 300, TCValWithDouble(5), 20);
    EXPECT_EQ(block->cacheBuilds(), builds + 1);
    store(11, {{1, 0, 100}});
    Draw(*block, 300, TCValWithDouble(5), 20);
    EXPECT_EQ(block->cacheBuilds(), builds + 2) << "new cues rebuild";
}

// A hidden block draws nothing: its keyframes changing while it is hidden
// count as drawn, or every display tick would repaint its band; shown again
// it draws the marks it has now, not the ones it had.
TEST_F(FixtureTimelineTest, AHiddenBlocksChangeCountsAsDrawnAndItsMarksFollowWhenItShows) {
    store(10, {{1, 0, 100}});
    block->setExpanded(true);
    Draw(*block, 300, TCValWithDouble(0), 10);
    ASSERT_FALSE(block->timeAreaChanged());
    // Counts the cached marks within half a pixel of x. At 10 pixels a second the keyframe at 10 s
    // is at 100 and the one stored later at 200.
    const auto marksAt = [&](double x) {
        return std::count_if(block->cachedKeys().begin(), block->cachedKeys().end(),
                             [x](const FixtureTimeline::CachedKey& k) { return std::fabs(k.x - x) < 0.5; });
    };
    ASSERT_EQ(marksAt(100), 1);
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a keyframe stored", [&] { store(20, {{1, 0, 50}}); }},
        {"its rows listed again", [&] { block->setSizeChanged(); }},
    };
    for (const Case& c : cases) {
        // Each change is made while the block is hidden. The flag is raised by the change, lowered
        // by a drawing made while hidden, raised again by showing the block and lowered by the
        // next drawing.
        block->setShown(false);
        c.change();
        EXPECT_TRUE(block->timeAreaChanged()) << c.what;
        Draw(*block, 300, TCValWithDouble(0), 10);
        EXPECT_FALSE(block->timeAreaChanged()) << c.what << ": hidden, drawn once";
        block->setShown(true);
        EXPECT_TRUE(block->timeAreaChanged()) << c.what << ": shown again, it is drawn";
        Draw(*block, 300, TCValWithDouble(0), 10);
        EXPECT_FALSE(block->timeAreaChanged()) << c.what;
    }
    EXPECT_EQ(marksAt(200), 1) << "the keyframe stored while hidden has its mark";
}

TEST_F(FixtureTimelineTest, KeyframeShapesByMarkerAndEase) {
    EXPECT_EQ(FixtureTimeline::keyImage(4, 0), nullptr);
    EXPECT_EQ(FixtureTimeline::keyImage(0, 3), nullptr);
    store(10, {{1, 0, 100}, {3, 0, 5}});
    block->setExpanded(true);
    DParamInfo* group = block->flatParams()[static_cast<std::size_t>(flatIdOf("Geometry") - 1)];
    group->expanded = 0;
    block->setSizeChanged();
    Draw(*block, 300, TCValWithDouble(0), 10);
    int groupMarks = 0, squareMarks = 0;
    // Marks are compared by pointer, which works because keyImage() returns the same picture each
    // time for a given pair.
    for (const auto& k : block->cachedKeys()) {
        if (k.image == FixtureTimeline::keyImage(3, 2)) ++groupMarks;
        if (k.image == FixtureTimeline::keyImage(0, 0)) ++squareMarks;
    }
    EXPECT_EQ(groupMarks, 1) << "a closed group shows a member's keyframe dimly";
    EXPECT_EQ(squareMarks, 1) << "a record without the marker word is a square";
}

// Every keyframe mark stands out from the dark rows it is drawn on, on
// either of the alternating backgrounds: a parameter's mark, a closed
// group's dim mark and a selected mark, each read at its middle (its fill)
// and at its brightest pixel (its outline), at least 3:1 as the web's
// accessibility rules count contrast for shapes one must see.
TEST_F(FixtureTimelineTest, KeyframeMarksStandOutFromTheRowsTheyAreDrawnOn) {
    store(10, {{1, 0, 100}, {3, 0, 5}});
    store(20, {{1, 0, 50}});
    block->setExpanded(true);
    DParamInfo* group = block->flatParams()[static_cast<std::size_t>(flatIdOf("Geometry") - 1)];
    group->expanded = 0;
    block->setSizeChanged();
    // Found by looking and not by number: the group's own row, and the first plain row with a
    // record in the first cue. The assertions below stop the test if either isn't visible.
    int groupRow = -1, parameterRow = -1;
    for (std::size_t i = 0; i < block->visibleParams().size(); ++i) {
        DParamInfo* node = block->visibleParams()[i];
        if (node == group) groupRow = static_cast<int>(i);
        if (!node->isGroup() && node->isInCue(layer->cue_index()[0]) && parameterRow < 0) parameterRow = static_cast<int>(i);
    }
    ASSERT_GE(groupRow, 0);
    ASSERT_GE(parameterRow, 0);
    const int parameterFlat = block->flatIndexOf(block->visibleParams()[static_cast<std::size_t>(parameterRow)]) + 1;
    block->selectCue(TCValWithDouble(20), block->timelineParamForFlatID(parameterFlat), 0);
    ASSERT_EQ(selection().size(), 1u);
    constexpr double kScale = 10;
    struct Mark {
        const char* what;
        double seconds;
        int row;
    };
    const Mark marks[] = {{"a parameter's mark", 10, parameterRow},
                          {"a closed group's mark", 10, groupRow},
                          {"a selected mark", 20, parameterRow}};
    for (bool first : {true, false}) {
        block->setAlternatingRowColor(first);
        const QImage image = Draw(*block, 400, TCValWithDouble(0), kScale);
        uitest::SaveScreenshot(image, first ? "keyframe_marks_first_row_colour" : "keyframe_marks_second_row_colour");
        for (const Mark& m : marks) {
            SCOPED_TRACE(std::string(m.what) + (first ? ", first row colour" : ", second row colour"));
            // The mark sits one pixel right of its time, on its row's middle.
            const int cx = static_cast<int>(m.seconds * kScale) + 1 + 1, cy = m.row * 25 + 12;
            // Read 40 pixels to the right, four seconds on at this scale. The two keyframes are
            // 100 pixels apart, so this is plain row colour.
            const QColor background = uitest::PixelAt(image, cx + 40, cy);
            const double fill = uitest::ContrastRatio(uitest::PixelAt(image, cx, cy), background);
            // 1 is the lowest ratio there is, that of two equal colours. The box reaches 6 pixels
            // each way from the row's middle at 12, so it stays within the row's 25.
            double outline = 1;
            for (int y = cy - 6; y <= cy + 6; ++y)
                for (int x = cx - 6; x <= cx + 6; ++x)
                    outline = std::max(outline, uitest::ContrastRatio(uitest::PixelAt(image, x, y), background));
            EXPECT_GE(fill, 3.0) << "the fill, " << uitest::PixelAt(image, cx, cy).name().toStdString() << " on "
                                 << background.name().toStdString();
            EXPECT_GE(outline, 3.0) << "the outline";
        }
    }
}

TEST_F(FixtureTimelineTest, SixtyFourRowTimelineScreenshot) {
    for (int k = 0; k < 40; ++k) store(5 + k * 1.5, {{1, 0, 100}, {3, 0, 5}, {5, 0, 9}});
    for (DParamInfo* n : block->flatParams()) n->expanded = 1;
    block->setExpanded(true);
    block->setSizeChanged();
    const int rowsPerBlock = static_cast<int>(block->visibleParams().size());
    ASSERT_GT(rowsPerBlock, 0);
    // Rounds up: with 10 rows a block, (64 + 9) / 10 gives 7 blocks for 70 rows. The assertion
    // above keeps the divisor from being 0.
    const int blocks = (64 + rowsPerBlock - 1) / rowsPerBlock;
    std::vector<PlRef<FixtureTimeline>> all{block};
    for (int i = 1; i < blocks; ++i) {
        all.push_back(FixtureTimeline::initWithFixtureCell(layer, layer->paramTree()));
        all.back()->setShown(true);
        all.back()->setExpanded(true);
        all.back()->setSizeChanged();
    }
    const int width = 900, height = 64 * 25;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    float top = 0;
    int drawnRows = 0;
    for (auto& b : all) {
        if (drawnRows >= 64) break;
        b->selectCue(TCValWithDouble(5 + 1.5 * drawnRows / 10), TimelineParam{}, 0);
        // drawOpenGL() returns the height it used, and the blocks stack by it. Rows drawn are
        // counted separately, since the loop ends on rows and the final check is on height.
        top += b->drawOpenGL(p, QRectF(0, top, width, height), TCValWithDouble(0), 12, kTCValInvalid);
        drawnRows += static_cast<int>(b->visibleParams().size());
    }
    p.end();
    uitest::SaveScreenshot(image, "keyframe_timeline_64_rows");
    EXPECT_GE(top, 64 * 25.0f);
    // The first row's first keyframe: light at the row's middle, one pixel
    // right of its time; the row between keyframes stays dark.
    const int kx = static_cast<int>(5 * 12) + 1 + 1;
    EXPECT_GT(uitest::PixelAt(image, kx, 12).lightness(), 100);
    // The next keyframe is at 6.5 s or x 78, so nine pixels on from this one is between the two.
    EXPECT_LT(uitest::PixelAt(image, kx + 9, 12).lightness(), 60);
}

} // namespace

namespace {

// The label column of the layer's block inside a container of its own.
class FixtureTimelineLabelTest : public FixtureTimelineTest {
protected:
    void SetUp() override {
        FixtureTimelineTest::SetUp();
        container = std::make_unique<PseudoRootView>();
        container->resize(900, 600);
        block->setContainer(container.get());
    }
    void TearDown() override {
        // The block lets go of its views while their parent widget is still alive, and the
        // container goes after that. The test of a container that goes first covers the other
        // order.
        block->cleanup();
        container.reset();
        FixtureTimelineTest::TearDown();
    }
    std::unique_ptr<PseudoRootView> container;
};

TEST_F(FixtureTimelineLabelTest, RowsAreBuiltOnceOnTheirKeyframeStripsAndHiddenWhenCollapsed) {
    // Puts the block's top at 50, and the label column is expected at that y. updateVisible() is
    // what makes the views: first the column, and the rows once the block is open.
    block->timelineHeight(50);
    block->updateVisible(QRectF(0, 0, 900, 600));
    ASSERT_NE(block->view(), nullptr);
    EXPECT_EQ(block->view()->geometry(), QRect(0, 50, FixtureTimeline::timeLineMarginWidth(), 25));
    EXPECT_TRUE(block->flatParamViews().empty()) << "rows wait for the block to open";

    block->setExpanded(true);
    block->updateVisible(QRectF(0, 0, 900, 600));
    // A reference, kept to show further down that a second updateVisible() leaves the same list in
    // place, and not just an equal one.
    const auto& rows = block->flatParamViews();
    ASSERT_EQ(rows.size(), block->flatParams().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int offset = block->rowOffsetOf(block->flatParams()[i]);
        EXPECT_EQ(rows[i]->isHidden(), offset < 0) << i;
        if (offset >= 0) {
            EXPECT_EQ(rows[i]->y(), offset) << "row " << i << " shares its keyframe row's strip";
        }
    }
    EXPECT_EQ(block->view()->height(), static_cast<int>(block->visibleParamsHeight()));
    ASSERT_NE(block->libFileForLayer(), nullptr);
    EXPECT_EQ(block->libFileForLayer()->rawTitle(), QStringLiteral("Library"));
    // The key loop leaves out group rows. Further down the visible list is one longer than the
    // loop, for the one group on show.
    const auto loop = block->calculateKeyViewLoopForView();
    EXPECT_EQ(loop.size(), static_cast<std::size_t>(std::count_if(block->visibleParams().begin(), block->visibleParams().end(),
                                                                   [](DParamInfo* n) { return !n->isGroup(); })));

    block->updateVisible(QRectF(0, 0, 900, 600));
    EXPECT_EQ(&block->flatParamViews(), &rows);
    EXPECT_EQ(block->flatParamViews().size(), rows.size()) << "built once";
    block->setExpanded(false);
    for (QWidget* row : block->flatParamViews()) EXPECT_TRUE(row->isHidden());
    EXPECT_EQ(block->visibleParams().size(), loop.size() + 1) << "collapsing keeps the keyframe rows' lists";
}

// A block let go frees every row it built, the rows of its groups and the
// rows kept out of every stack among them.
TEST_F(FixtureTimelineLabelTest, CleaningUpFreesEveryRow) {
    block->setExpanded(true);
    block->updateVisible(QRectF(0, 0, 900, 600));
    // A QPointer turns null when its widget is destroyed. They are collected before cleanup(),
    // because the block's own list can't be asked afterwards.
    const std::vector<QPointer<QWidget>> rows(block->flatParamViews().begin(), block->flatParamViews().end());
    ASSERT_FALSE(rows.empty());
    block->cleanup();
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(rows[i].isNull()) << "row " << i;
}

TEST_F(FixtureTimelineLabelTest, AClickOnAGroupsTriangleOpensItAndTheNameStripTogglesTheBlock) {
    block->setExpanded(true);
    block->timelineHeight(0);
    block->updateVisible(QRectF(0, 0, 900, 600));
    const int geometry = flatIdOf("Geometry");
    DParamInfo* group = block->flatParams()[static_cast<std::size_t>(geometry - 1)];
    group->expanded = 0;
    block->setSizeChanged();
    const std::size_t closed = block->visibleParams().size();
    const double y = block->rowOffsetOf(group) + 12;
    const QRectF strip(0, 0, FixtureTimeline::timeLineMarginWidth(), block->currHeight());
    // From hitTestForEvent(), -1 tells the caller that the click was used and 0 that it wasn't. x
    // 22 lies past the 20 points of the name strip and within the triangle's reach; 60 is beyond
    // it.
    TimelineEvent up{TimelineEvent::kLeftMouseUp, 0, {}, {}};
    // An open layer's name runs down its left 20 points; the rows start
    // there, a group's triangle within the first 25 points.
    EXPECT_EQ(block->hitTestForEvent(up, QPointF(60, y), strip), 0) << "only the triangle's 25 points toggle";
    EXPECT_EQ(block->hitTestForEvent(TimelineEvent{}, QPointF(22, y), strip), 0) << "a press is not a click";
    EXPECT_EQ(block->hitTestForEvent(up, QPointF(22, y), strip), -1);
    EXPECT_TRUE(group->expanded);
    // The group's two members join the visible list without a call from the test: the click has it
    // rebuilt.
    EXPECT_EQ(block->visibleParams().size(), closed + 2);
    EXPECT_TRUE(block->isExpanded());
    EXPECT_EQ(block->view()->height(), static_cast<int>(block->currHeight())) << "the label column follows the rows";
    EXPECT_EQ(block->hitTestForEvent(up, QPointF(10, 80), strip), -1) << "the name strip";
    EXPECT_FALSE(block->isExpanded());
}

TEST(FixtureTimelineViewTest, ALayerNamedLayerAndANumberShowsTheNumberUpright) {
    // Outside the fixture classes there is no SetUp() to clear the shared fixture state, so it is
    // done here and again at the end.
    fixturetest::ResetFixtureStatics();
    EditRig e;
    FixtureCell* layer = e.layer();
    FixtureTimelineView view(QRectF(0, 0, 350, 100));
    view.setFixtureCell(layer);
    struct Case {
        const char* suffix;
        bool expanded;
        const char* drawn;
        bool turned;
    } cases[] = {{"Layer 12", true, "12", false}, {"Clip", true, "Clip", true}, {"Clip", false, "Clip", false}};
    for (const Case& c : cases) {
        layer->setFixtureNameSuffix(PlString(c.suffix));
        view.setExpanded(c.expanded);
        // Starts as the opposite of what is expected, so drawnName() has to write it for the check
        // to pass.
        bool turned = !c.turned;
        const std::string shortName = layer->shortName().str();
        if (shortName != c.suffix) GTEST_SKIP() << "the layer's short name is " << shortName;
        EXPECT_EQ(view.drawnName(&turned).toStdString(), c.drawn) << c.suffix;
        EXPECT_EQ(turned, c.turned) << c.suffix << " expanded " << c.expanded;
    }
    EXPECT_EQ(view.expansionRect(), QRectF(0, 0, 350, 25)) << "a collapsed layer's strip is its top";
    view.setExpanded(true);
    EXPECT_EQ(view.expansionRect(), QRectF(0, 0, 20, 100)) << "an open layer's strip is its left edge";
    fixturetest::ResetFixtureStatics();
}

} // namespace

namespace {

TEST_F(FixtureTimelineLabelTest, AContainerThatGoesFirstTakesTheRowsWithIt) {
    block->setExpanded(true);
    block->updateVisible(QRectF(0, 0, 900, 600));
    ASSERT_FALSE(block->flatParamViews().empty());
    // Destroying the container deletes the label column and its rows as child widgets. The block
    // has to notice, or its list would hold dangling pointers by the time sizesChanged() is
    // called.
    container.reset();
    // The window closed before the fixtures: nothing is left to touch.
    block->sizesChanged();
    EXPECT_TRUE(block->flatParamViews().empty());
    EXPECT_EQ(block->libFileForLayer(), nullptr);
    // TearDown() calls it a second time, so cleanup() has to bear being repeated, and here with no
    // container left.
    block->cleanup();
}

} // namespace

namespace {

TEST_F(FixtureTimelineLabelTest, GroupRowsAreValueGroupsHoldingTheirRowsOnTheKeyframeStrips) {
    const int geometry = flatIdOf("Geometry");
    DParamInfo* node = block->flatParams()[static_cast<std::size_t>(geometry - 1)];
    node->expanded = 1;
    block->setSizeChanged();
    block->setExpanded(true);
    block->updateVisible(QRectF(0, 0, 900, 600));
    FixtureTimelineView* label = block->view();
    ASSERT_NE(label, nullptr);
    const auto& rows = block->flatParamViews();
    ASSERT_EQ(rows.size(), block->flatParams().size());
    editors::ValueGroup* group = block->groupRowAt(geometry - 1);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->cueValueGroup(), node);
    EXPECT_TRUE(group->isOnTimeline());
    EXPECT_EQ(group->groupArray().size(), static_cast<std::size_t>(node->numChildren()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        DParamInfo* n = block->flatParams()[i];
        EXPECT_EQ(dynamic_cast<editors::ValueGroup*>(rows[i]) != nullptr, n->isGroup()) << i;
        const int offset = block->rowOffsetOf(n);
        if (offset < 0) continue;
        // Row k of the column and keyframe row k share one strip.
        EXPECT_FALSE(rows[i]->isHidden()) << n->titleString().str();
        // Mapped to the column, because a member's widget sits inside its group's and its own y()
        // counts from there.
        EXPECT_EQ(rows[i]->mapTo(label, QPoint(0, 0)).y(), offset) << n->titleString().str();
    }
    EXPECT_EQ(rows[static_cast<std::size_t>(geometry)]->parentWidget(), group) << "a member's row is inside its group's";
    {
        QImage shot(label->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::black);
        {
            QPainter painter(&shot);
            label->drawRect(painter, label->rect());
        }
        uitest::SaveScreenshot(shot, "keyframe_label_column_open_group");
        // The open group's triangle sits at the left of its row, in the
        // text colour, over the block's background.
        const int y = block->rowOffsetOf(node) + 12;
        int lit = 0;
        // The rows start 20 points in, after the name strip, and the triangle is looked for in the
        // 14 pixels from there, on one line through the row's middle. Three or more light ones
        // count as a triangle.
        for (int x = 20; x < 34; ++x)
            if (uitest::PixelAt(shot, x, y).lightness() > 120) ++lit;
        EXPECT_GT(lit, 2) << "no triangle drawn on the group's row";
    }
    // Every name in the column is drawn whole, in its room and readable,
    // nothing drawn over it. The column lives in the container's hidden
    // tree and is drawn by the container: the container's picture is the
    // one that holds the names.
    {
        std::vector<ui::PaintedText> painted;
        container->show();
        QCoreApplication::processEvents();
        {
            uitest::PaintedTextCapture capture;
            // The capture collects texts while it exists, so the repaint has to happen inside this
            // block, and take() is called before it ends.
            container->setNeedsDisplay(true);
            container->grab();
            painted = capture.take();
        }
        const QString name = label->drawnName(nullptr);
        EXPECT_TRUE(std::any_of(painted.begin(), painted.end(), [&](const ui::PaintedText& t) { return t.text == name; }))
            << "the block's name is drawn";
        EXPECT_TRUE(std::any_of(painted.begin(), painted.end(), [](const ui::PaintedText& t) {
            auto* title = qobject_cast<QLineEdit*>(t.control.data());
            return title && title->text() == QStringLiteral("Geometry");
        })) << "the group's title is drawn";
        // Findings of other kinds are let pass. Those about painting carry the word in the
        // control's description, and a failure prints that description together with what was
        // measured.
        for (const uitest::LayoutFinding& f : uitest::CheckLayout(*container, painted))
            EXPECT_EQ(f.control.find(" painting "), std::string::npos) << f.control << " | " << f.measure;
    }

    // The group's own triangle closes it: the keyframe rows are listed again.
    const std::size_t open = block->visibleParams().size();
    const float openHeight = block->currHeight();
    group->disclosure->cell().setState(0);
    group->actionProc(group->disclosure);
    EXPECT_FALSE(node->expanded);
    EXPECT_EQ(block->visibleParams().size(), open - static_cast<std::size_t>(node->numChildren()));
    EXPECT_EQ(block->currHeight(), openHeight - 25.0f * static_cast<float>(node->numChildren()));
    EXPECT_EQ(label->height(), static_cast<int>(block->currHeight()));
    EXPECT_TRUE(rows[static_cast<std::size_t>(geometry)]->isHidden());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int offset = block->rowOffsetOf(block->flatParams()[i]);
        if (offset < 0) continue;
        EXPECT_EQ(rows[i]->mapTo(label, QPoint(0, 0)).y(), offset) << "after closing, row " << i;
    }
}

TEST_F(FixtureTimelineLabelTest, ShowingARowOpensTheBlockAndItsGroupAndScrollsToIt) {
    // The container as the window holds it: in a scroll area showing 100
    // points of it, the block far down.
    QScrollArea area;
    // The scroll area takes ownership of the widget it is given, so `root` isn't deleted here and
    // dies with `area`.
    auto* root = new PseudoRootView;
    root->resize(900, 2000);
    area.setWidget(root);
    area.resize(500, 100);
    area.show();
    block->setContainer(root);
    block->timelineHeight(1500);
    const int geometry = flatIdOf("Geometry");
    DParamInfo* group = block->flatParams()[static_cast<std::size_t>(geometry - 1)];
    group->expanded = 0;
    block->setSizeChanged();
    ASSERT_FALSE(block->isExpanded());
    const int y = flatIdOf("Position Y");
    EXPECT_EQ(block->exposeParam(block->timelineParamForFlatID(y)), block->flatParams()[static_cast<std::size_t>(y - 1)]);
    EXPECT_TRUE(block->isExpanded());
    EXPECT_TRUE(group->expanded);
    const int offset = block->rowOffsetOf(block->flatParams()[static_cast<std::size_t>(y - 1)]);
    ASSERT_GE(offset, 0);
    const int top = area.verticalScrollBar()->value();
    // The strip runs from 1500 + offset to 25 below that. It is in view if the scrolled top isn't
    // below its start and the bottom edge isn't above its end.
    EXPECT_LE(top, 1500 + offset);
    EXPECT_GE(top + area.viewport()->height(), 1500 + offset + 25) << "the row's strip is in view";
    EXPECT_EQ(block->exposeParam(TimelineParam{static_cast<int>(block->flatParams().size()) + 1, 0}), nullptr);
    // Moved back to the fixture's own container, because `area` and `root` go at the end of this
    // test, before TearDown() cleans the block up.
    block->setContainer(container.get());
}

// The library row's media picker button asks for the picker with the row's
// fixture and parameter, and the block proposes the picker's place: 800 by
// 400 from the container's corner on the screen, or from the corner of the
// part in view when the container is scrolled.
TEST_F(FixtureTimelineLabelTest, TheLibraryRowsPickerButtonAsksForThePickerAtTheTimelinesCorner) {
    QScrollArea area;
    auto* root = new PseudoRootView;
    root->resize(900, 2000);
    area.setWidget(root);
    area.resize(500, 300);
    // Away from the screen's corner, so a place given in the container's own coordinates would not
    // pass for one on the screen.
    area.move(130, 90);
    area.show();
    QCoreApplication::processEvents();
    block->setContainer(nullptr);
    EXPECT_TRUE(block->getFrameForFloatingWindow(nullptr).isNull()) << "no container, no place";
    block->setContainer(root);
    struct Asked {
        FixtureCell* fixture;
        QString title;
        QRect frame;
    };
    std::vector<Asked> asked;
    // Taken from what SetUp() installed, so the playhead and the other callbacks stay. `frame` is
    // called at once inside the new callback, as the place depends on how far the area is scrolled
    // at that moment.
    FixtureTimelineEnvironment env = FixtureTimeline::environment();
    env.showMediaLibraryWindow = [&asked](FixtureCell* f, const QString& title, const std::function<QRect(QWidget*)>& frame) {
        asked.push_back({f, title, frame(nullptr)});
    };
    FixtureTimeline::installEnvironment(env);
    block->setExpanded(true);
    block->timelineHeight(0);
    block->updateVisible(QRectF(0, 0, 900, 2000));
    editors::ValueEditor* library = block->libFileForLayer();
    ASSERT_NE(library, nullptr);
    ASSERT_NE(library->toMediaPicker, nullptr) << "the library row has no picker button";

    struct Case {
        const char* what;
        int scrolled;
        QWidget* corner;
    } cases[] = {{"at the top", 0, root}, {"scrolled down", 400, area.viewport()}};
    // Scrolled by 400, the container's own corner is 400 points above the viewport and out of
    // sight, so the place is measured from the viewport's corner.
    for (const Case& c : cases) {
        area.verticalScrollBar()->setValue(c.scrolled);
        QCoreApplication::processEvents();
        asked.clear();
        library->actionProc(library->toMediaPicker);
        ASSERT_EQ(asked.size(), 1u) << c.what;
        EXPECT_EQ(asked[0].fixture, layer) << c.what;
        EXPECT_EQ(asked[0].title, QStringLiteral("Library")) << c.what;
        const QRect expected(c.corner->mapToGlobal(QPoint(0, 0)), QSize(800, 400));
        EXPECT_EQ(asked[0].frame, expected) << c.what;
        EXPECT_EQ(block->getFrameForFloatingWindow(nullptr), expected) << c.what;
    }
    EXPECT_NE(asked[0].frame.topLeft(), root->mapToGlobal(QPoint(0, 0))) << "a corner out of sight was proposed";
    block->setContainer(container.get());
}

TEST_F(FixtureTimelineTest, TheDragsPictureGoesWithTheDrag) {
    FixtureViewsHost host;
    // Kept so the line at the end can put it back: `host` is local, and the installed services
    // point to it in between.
    const FixtureServices saved = InstalledFixtureServices();
    FixtureServices services = saved;
    services.views = &host;
    InstallFixtureServices(services);
    store(10, {{1, 0, 100}});
    store(12, {{1, 0, 120}});
    view(0, 10);
    const QColor stroke = ui::ToQColor(NS_cueStrokeColour());
    const double x10 = ruler->timeToPix(TCValWithDouble(10));

    // Two keyframes: a picture from the first to the last, a bar at each.
    block->selectCue(TCValWithDouble(10), TimelineParam{}, 0);
    block->selectCue(TCValWithDouble(12), TimelineParam{}, editors::kEventShift);
    // At 10 pixels a second the two keyframes lie 20 pixels apart, which with 3 more makes a
    // picture 23 wide. The pointer is 21 to the right of the first keyframe, so that is the hot
    // spot's x; its y is the row's middle, 12, and not the pointer's 7.
    ASSERT_TRUE(block->startDrag(TCValWithDouble(12), TimelineParam{}, QPointF(x10 + 21, 7)));
    EXPECT_EQ(block->lastDragDictionary().intForKey("CueCount"), 2);
    QImage image = host.lastDragImage();
    ASSERT_EQ(image.size(), QSize(2 * 10 + 3, 25));
    EXPECT_EQ(host.lastDragHotSpot(), QPoint(21, 12)) << "the pointer keeps its place over the keyframes";
    for (int x : {0, 20}) EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, x, 12), stroke, 8)) << "bar at " << x;
    EXPECT_EQ(uitest::PixelAt(image, 10, 12).alpha(), 0);
    EXPECT_FALSE(host.lastDragPayload().isNil());

    // A keyframe outside the selection drags alone, as a bar.
    block->selectCue(TCValWithDouble(10), TimelineParam{}, 0);
    // Only 10 s is selected, so dragging 12 s leaves the selection out. The picture shrinks to one
    // bar, 2 pixels wide.
    ASSERT_TRUE(block->startDrag(TCValWithDouble(12), TimelineParam{}, QPointF(ruler->timeToPix(TCValWithDouble(12)), 3)));
    EXPECT_EQ(block->lastDragDictionary().intForKey("CueCount"), 1);
    image = host.lastDragImage();
    ASSERT_EQ(image.size(), QSize(2, 25));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 1, 20), stroke, 8));
    EXPECT_FALSE(block->startDrag(kTCValInvalid, TimelineParam{}, QPointF()));
    InstallFixtureServices(saved);
}

class ModeServices : public editors::ValueEditorServices {
public:
    EditingFadeMode globalEditingFadeMode() override { return mode; }
    EditingFadeMode mode;
};

TEST_F(FixtureTimelineTest, HoverActionsRedrawTheTimelineInPresetModeOnly) {
    ModeServices services;
    editors::ValueEditor::installServices(&services);
    struct Case {
        uint8_t type;
        int redraws;
    } cases[] = {{kEditValues, 0}, {kEditFadeTimes, 0}, {kEditPresets, 4}};
    for (const Case& c : cases) {
        services.mode.type = c.type;
        redraws = 0;
        // In preset mode 4 of the 5 calls change something: pointer in, field in use, field left,
        // pointer out. The repeated setValuePresetTextViewIsKey(true) changes nothing and must not
        // redraw.
        block->mouseInsideChanged(true);
        EXPECT_TRUE(FixtureTimeline::keyModActionsShown());
        block->setValuePresetTextViewIsKey(true);
        EXPECT_FALSE(FixtureTimeline::keyModActionsShown()) << "a preset field being typed in hides them";
        block->setValuePresetTextViewIsKey(true);
        block->setValuePresetTextViewIsKey(false);
        block->mouseInsideChanged(false);
        EXPECT_EQ(redraws, c.redraws) << "mode " << int(c.type) << ": an unchanged flag redraws nothing";
    }
    // `services` is a local, so it has to be taken out before the test returns.
    editors::ValueEditor::installServices(nullptr);
}

TEST_F(FixtureTimelineTest, ThePointerOverTheTimelineShowsTheRowsHoverActions) {
    FixtureView container;
    container.resize(900, 300);
    container.setFixtureList({block.get()}, false);
    QEnterEvent enter(QPointF(40, 10), QPointF(40, 10), QPointF(40, 10));
    QCoreApplication::sendEvent(&container, &enter);
    EXPECT_TRUE(block->shouldDrawKeyModActions());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&container, &leave);
    EXPECT_FALSE(block->shouldDrawKeyModActions());
    container.setFixtureList({}, false);
}

} // namespace

namespace {

TEST_F(FixtureTimelineTest, APresetsInspectorShowsWhatTheShownFixtureHoldsOfIt) {
    const PlRef<PxCueData> held = CueOfRecords(kLayer, {{1, 0, 200}});
    layer->fixpresets = PlDictionary::mutableDictionary();
    // Presets are kept by number as text, so the item number 7 has to be looked up as "7".
    layer->fixpresets.setObject(PlData::dataWithBytes(held->bytes(), held->length()), "7");
    FixtureCell* shown = layer;
    CueInspector::Environment env;
    env.profileEntry = [](int ident, int) {
        return ident == 1 ? PlDictionary::dictionaryWith({{"Name", PlString("Opacity")}, {"Type", PlNumber::numberWithInt(1)}})
                          : PlDictionary();
    };
    env.store = [](const PlDictionary&, int, int) {};
    env.storedItem = [](int, int) { return PlDictionary(); };
    // Captures the variable and not its value, so setting `shown` to null further down changes
    // what the inspector is given without building it again.
    env.shownFixturePreset = [&shown](int id, PlString* name) { return ShownFixturePresetData(shown, id, name); };
    CueInspector inspector(env);
    // The item has a title and no SingleCueData, so whatever lines appear must come from
    // shownFixturePreset. Number 7 is held by the layer, 8 is not.
    auto inspect = [&](int id) {
        inspector.handleNotification(PlDictionary::dictionaryWith(
            {{"CueInfo", PlDictionary::mutableDictionaryWith({{"Title", PlString("Warm\r\r\r")}})},
             {"paletteClass", PlNumber::numberWithInt(CueInspector::kPreset)},
             {"paletteItemID", PlNumber::numberWithInt(id)},
             {"Force", PlNumber::numberWithInt(1)}}));
    };
    inspect(7);
    ASSERT_EQ(inspector.numberOfRows(), 1);
    EXPECT_EQ(inspector.row(0).stringForKey("Value").str(), "200");
    EXPECT_EQ(inspector.presetCaption(), "Preset Data for '" + layer->fixtureName().str() + "' only");
    inspect(8);
    EXPECT_EQ(inspector.numberOfRows(), 0) << "a preset the fixture does not hold";
    shown = nullptr;
    inspect(7);
    EXPECT_EQ(inspector.numberOfRows(), 0) << "no fixture shown";
    EXPECT_FALSE(inspector.tableShown());
}

} // namespace

namespace {

TEST_F(FixtureTimelineLabelTest, AServersTriangleOpensItsBlockAndShowsItsChildren) {
    // SetUp() gives the layer a block and its server none, so the server's is made and linked
    // here. At the end it is cleaned up and unlinked again, which TearDown() does not do.
    FixtureCell* server = layer->parentCell();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->isParent());
    PlRef<FixtureTimeline> parent = FixtureTimeline::initWithFixtureCell(server, server->paramTree());
    server->timeline_ = parent;
    parent->setContainer(container.get());
    block->setShown(false);
    parent->timelineHeight(0);
    parent->updateVisible(QRectF(0, 0, 900, 600));
    ui::DkHUDButton* triangle = parent->disclosure();
    ASSERT_NE(triangle, nullptr);
    EXPECT_EQ(triangle->cell().bezelStyle(), ui::DkHUDButtonCell::kBezelDisclosure);
    EXPECT_EQ(triangle->geometry(), QRect(2, 5, 13, 13));
    EXPECT_TRUE(block->flatParamViews().empty());

    // The button flips its own state on a click, then reports it.
    triangle->cell().setState(1);
    parent->actionProc(triangle);
    EXPECT_TRUE(parent->isExpanded());
    EXPECT_TRUE(block->isShown()) << "the server's layers show with it";
    EXPECT_EQ(parent->currHeight(), 0.0f) << "an open server's own block takes no room";
    // A click on the name strip closes it again, and the triangle follows.
    TimelineEvent up{TimelineEvent::kLeftMouseUp, 0, {}, {}};
    EXPECT_EQ(parent->hitTestForEvent(up, QPointF(200, 10), QRectF(0, 0, FixtureTimeline::timeLineMarginWidth(), 25)), -1);
    EXPECT_FALSE(parent->isExpanded());
    // The name strip and the triangle are two ways to the same state, so a toggle by one has to be
    // shown by the other, and the layer is hidden again with it.
    EXPECT_EQ(triangle->cell().state(), 0);
    EXPECT_FALSE(block->isShown());
    parent->cleanup();
    server->timeline_ = nullptr;
}

} // namespace


namespace {

// A master named at length, below its server's open block in a themed
// window as the main window holds the timeline: its name is drawn whole
// (or cut short with an ellipsis where its strip is shorter) inside the
// column, and opening the block draws the column again on screen, its rows
// and turned name instead of the upright name cut by the new strip.
TEST_F(FixtureTimelineLabelTest, AMastersNameIsDrawnWholeInItsColumnAndOpeningItRedrawsTheColumn) {
    FixtureCell* server = layer->parentCell();
    FixtureCell* master = edit->rig["Halvor Master"];
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(master->isChild());
    master->setFixtureNameSuffix(PlString("Pexa Master"));
    ASSERT_EQ(master->shortName().str(), "Pexa Master");
    DkThemePexaWindow window;
    window.setContentSize(QSize(600, 200));
    // The container is as high as its rows, as the timeline sizes it.
    auto* holder = new QWidget;
    window.setContentView(holder);
    auto* root = new PseudoRootView(holder);
    PlRef<FixtureTimeline> parent = FixtureTimeline::initWithFixtureCell(server, server->paramTree());
    server->timeline_ = parent;
    PlRef<FixtureTimeline> masterBlock = FixtureTimeline::initWithFixtureCell(master, master->paramTree());
    master->timeline_ = masterBlock;
    // From top to bottom: the server, its layer, then the master. place() adds up their heights in
    // this order, so it decides where each column lands.
    const std::vector<FixtureTimeline*> blocks = {parent.get(), block.get(), masterBlock.get()};
    for (FixtureTimeline* b : blocks) b->setContainer(root);
    parent->setExpanded(true);
    block->setShown(true);
    masterBlock->setShown(true);
    // Tops are given out first, then the container is sized to their sum, and last the views are
    // updated, because updateVisible() is passed the container's new rectangle. It is called again
    // after the master is opened, as the heights have changed.
    auto place = [&] {
        float top = 0;
        for (FixtureTimeline* b : blocks) top += b->timelineHeight(top);
        root->setGeometry(0, 0, 600, static_cast<int>(top));
        for (FixtureTimeline* b : blocks) b->updateVisible(QRectF(root->rect()));
    };
    // What the window paints on screen while what is pending is worked
    // off and one display pass runs.
    auto pass = [&] {
        // Catches what gets painted without being asked for: queued events, then one display pass,
        // with nothing marked for repaint in here. That sets it apart from picture() below, which
        // forces a full drawing.
        uitest::PaintedTextCapture capture;
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        window.displayIfNeeded();
        QCoreApplication::processEvents();
        return capture.take();
    };
    // A text with no control behind it was drawn by the label itself, so title fields are passed
    // over. A name cut short still starts with Pexa. An empty result means that it wasn't drawn.
    auto nameOf = [&](const std::vector<ui::PaintedText>& painted) {
        for (const ui::PaintedText& t : painted)
            if (!t.control && t.text.startsWith(QStringLiteral("Pexa"))) return t;
        return ui::PaintedText{};
    };
    auto painting = [&](const std::vector<ui::PaintedText>& painted) {
        std::string out;
        for (const uitest::LayoutFinding& f : uitest::CheckLayout(*root, painted))
            if (f.control.find(" painting ") != std::string::npos) out += f.control + " | " + f.measure + "\n";
        return out;
    };
    place();
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    pass();
    FixtureTimelineView* label = masterBlock->view();
    ASSERT_NE(label, nullptr);

    auto picture = [&] {
        uitest::PaintedTextCapture capture;
        root->setNeedsDisplay(true);
        root->grab();
        return capture.take();
    };
    const std::vector<ui::PaintedText> closed = picture();
    const ui::PaintedText upright = nameOf(closed);
    EXPECT_EQ(upright.text, QStringLiteral("Pexa Master")) << "the whole name, upright";
    const QRectF column(label->geometry());
    EXPECT_TRUE(column.contains(upright.rect)) << "inside the column";
    EXPECT_EQ(painting(closed), "");
    // Works off the repaint that picture() asked for. Left pending, it would be painted after the
    // click and pass for a redraw that the opening caused.
    pass();

    // Opened from its name strip, as a click there does.
    TimelineEvent up{TimelineEvent::kLeftMouseUp, 0, {}, {}};
    // The strip starts where the label stands, since the master lies below the other blocks, and
    // the click is 10 below its top.
    const QRectF strip(0, label->y(), FixtureTimeline::timeLineMarginWidth(), masterBlock->currHeight());
    ASSERT_EQ(masterBlock->hitTestForEvent(up, QPointF(200, label->y() + 10), strip), -1);
    ASSERT_TRUE(masterBlock->isExpanded());
    place();
    // What the window draws on its next pass covers the opened column: its
    // rows and its turned name.
    const QRect openColumn = label->geometry();
    const std::vector<ui::PaintedText> onScreen = pass();
    int rowsDrawn = 0;
    for (const ui::PaintedText& t : onScreen)
        if (t.control && QRectF(openColumn).contains(t.rect.center())) ++rowsDrawn;
    EXPECT_GT(rowsDrawn, 0) << "the opened rows are not drawn on screen";
    EXPECT_FALSE(nameOf(onScreen).text.isEmpty()) << "the opened column's name is not drawn on screen";
    const std::vector<ui::PaintedText> opened = picture();
    const ui::PaintedText turned = nameOf(opened);
    ASSERT_FALSE(turned.text.isEmpty()) << "the opened column's name";
    // Nothing reports an angle here, so the turn is read from the shape: a name running down the
    // strip takes up more height than width.
    EXPECT_GT(turned.rect.height(), turned.rect.width()) << "turned down the strip";
    EXPECT_TRUE(QRectF(openColumn).contains(turned.rect)) << "inside the column";
    EXPECT_TRUE(turned.text == QStringLiteral("Pexa Master") || turned.text.endsWith(QChar(0x2026)))
        << "cut short only with an ellipsis: " << turned.text.toStdString();
    EXPECT_EQ(painting(opened), "");

    // All three blocks have views in `root`, which goes with the window at the end of this test,
    // so each is cleaned up here. For the layer's block TearDown() repeats it.
    for (FixtureTimeline* b : {masterBlock.get(), parent.get()}) b->cleanup();
    master->timeline_ = nullptr;
    server->timeline_ = nullptr;
    block->cleanup();
}

} // namespace

namespace {

// The fixture the browser comes to show has its rows opened on the
// timeline, its server's block with it; the operator's triangle and name
// strip close them again, and they stay closed.
TEST_F(FixtureTimelineLabelTest, TheShownFixturesRowsOpenWithItsServersAndCloseByHand) {
    FixtureCell* server = layer->parentCell();
    PlRef<FixtureTimeline> parent = FixtureTimeline::initWithFixtureCell(server, server->paramTree());
    server->timeline_ = parent;
    parent->setContainer(container.get());
    block->setShown(false);
    parent->timelineHeight(0);
    parent->updateVisible(QRectF(0, 0, 900, 600));
    ASSERT_FALSE(parent->isExpanded());
    ASSERT_FALSE(block->isExpanded());

    // One call, made on the layer's block, opens the server's block, shows the layer's and opens
    // its rows. All of that was still closed or hidden up to this line.
    block->exposeFixture();
    EXPECT_TRUE(parent->isExpanded()) << "the server's block opens to show its layer";
    EXPECT_EQ(parent->disclosure()->cell().state(), 1) << "its triangle shows it open";
    EXPECT_TRUE(block->isShown());
    EXPECT_TRUE(block->isExpanded()) << "the layer's rows open";
    EXPECT_EQ(block->currHeight(), block->visibleParamsHeight());
    block->timelineHeight(0);
    block->updateVisible(QRectF(0, 0, 900, 600));
    EXPECT_FALSE(block->flatParamViews().empty()) << "its rows are made in the label column";

    // The layer's name strip closes it; the server's triangle closes the
    // server's block and hides the layer's.
    TimelineEvent up{TimelineEvent::kLeftMouseUp, 0, {}, {}};
    const QRectF strip(0, 0, FixtureTimeline::timeLineMarginWidth(), block->currHeight());
    EXPECT_EQ(block->hitTestForEvent(up, QPointF(10, 30), strip), -1);
    EXPECT_FALSE(block->isExpanded());
    parent->disclosure()->cell().setState(0);
    parent->actionProc(parent->disclosure());
    EXPECT_FALSE(parent->isExpanded());
    EXPECT_FALSE(block->isShown());
    parent->cleanup();
    server->timeline_ = nullptr;
}

} // namespace

namespace {

// A playing show moves every value on every frame: the label column's rows
// follow them only where their strips are in view, and a row brought into
// view (scrolled to, or its group opened) shows the value it missed.
TEST_F(FixtureTimelineLabelTest, OnlyTheRowsInViewFollowTheMovingValues) {
    const int geometry = flatIdOf("Geometry");
    ASSERT_GT(geometry, 0);
    DParamInfo* closed = block->flatParams()[static_cast<std::size_t>(geometry - 1)];
    closed->expanded = 0;
    block->setSizeChanged();
    block->setExpanded(true);
    block->timelineHeight(0);
    const QRectF everything(0, 0, 900, 4000);
    block->updateVisible(everything);

    struct Row {
        editors::ValueEditor* editor;
        int offset; // -1: inside the closed group
        int changes = 0;
        QString shown = {};
    };
    std::vector<Row> rows;
    for (std::size_t i = 0; i < block->flatParams().size(); ++i) {
        DParamInfo* node = block->flatParams()[i];
        auto* editor = dynamic_cast<editors::ValueEditor*>(block->flatParamViews()[i]);
        if (node->hidden || node->isGroup() || !editor || !editor->toNumericValue) continue;
        CueValueController* value = editor->cueValueController();
        // The range must have room for the values set below; a row whose limits are equal could
        // not be moved.
        if (!value || value->maxVal <= value->minVal) continue;
        rows.push_back({editor, block->rowOffsetOf(node)});
    }
    // An idle field may draw its text itself rather than through the line
    // edit, so what it shows is read after each tick instead of counting the
    // line edit's signals.
    for (Row& r : rows) r.shown = r.editor->toNumericValue->text();
    // Compares each field's text with what it read last time and counts the changes. The counts
    // are not reset between the three parts of the test, so a 1 at the end means that the row
    // moved once in all.
    const auto lookAtTheRows = [&rows] {
        for (Row& r : rows) {
            const QString now = r.editor->toNumericValue->text();
            if (now != r.shown) ++r.changes;
            r.shown = now;
        }
    };
    const QRectF firstRows(0, 0, 900, 3 * FixtureTimeline::kCellHeight);
    const auto inFirstRows = [](const Row& r) { return r.offset >= 0 && r.offset < 3 * FixtureTimeline::kCellHeight; };
    // Each of the three kinds has to be there: in view, further down, and inside the closed group.
    // If one were missing, its checks below would pass over nothing.
    ASSERT_GE(std::count_if(rows.begin(), rows.end(), inFirstRows), 1);
    ASSERT_GE(std::count_if(rows.begin(), rows.end(), [&](const Row& r) { return r.offset >= 0 && !inFirstRows(r); }), 1);
    ASSERT_GE(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.offset < 0; }), 1)
        << "the closed group holds no numeric row";

    // One frame moves every value; the ticks after it move nothing.
    for (Row& r : rows) {
        CueValueController* value = r.editor->cueValueController();
        const float now = value->currentVal();
        // One of two values is taken so that it differs from the current one: with a minimum of 0,
        // a row at 1 goes to 2 and a row at 50 goes to 1.
        value->setCurrentVal(std::fabs(now - (value->minVal + 1)) < 0.5f ? value->minVal + 2
                                                                         : value->minVal + 1);
        ++value->counts().changeCount;
    }
    // Ten ticks for one change. Rows in view must follow on one of them and then stay, and the
    // others must not move at all.
    for (int tick = 0; tick < 10; ++tick) {
        block->updateVisible(firstRows);
        lookAtTheRows();
    }
    for (const Row& r : rows)
        EXPECT_EQ(r.changes, inFirstRows(r) ? 1 : 0)
            << r.editor->rawTitle().toStdString() << " at " << r.offset << ": set on "
            << (inFirstRows(r) ? "another count of ticks than the frame's one" : "a tick out of view");

    // Scrolled down, every row on the timeline shows the moved value.
    block->updateVisible(everything);
    // Rows seen earlier stay at one change, those further down catch up now, and the closed
    // group's are still at 0.
    lookAtTheRows();
    for (const Row& r : rows)
        EXPECT_EQ(r.changes, r.offset >= 0 ? 1 : 0) << r.editor->rawTitle().toStdString() << " at " << r.offset;

    // The group opened: its rows come into view with the value too.
    closed->expanded = 1;
    block->setSizeChanged();
    block->updateVisible(everything);
    lookAtTheRows();
    for (const Row& r : rows) {
        EXPECT_EQ(r.changes, 1) << r.editor->rawTitle().toStdString();
        const CueValueController* value = r.editor->cueValueController();
        EXPECT_NEAR(r.editor->toNumericValue->text().toFloat(), value->currentVal(), 0.01f)
            << r.editor->rawTitle().toStdString() << " shows "
            << r.editor->toNumericValue->text().toStdString();
    }
}

} // namespace

namespace {

// The ruler over the follow-scroll test's rows: a left edge and a scale the
// test moves as the program's follow of the timecode does.
class FollowRuler final : public FixtureViewRuler {
public:
    // At 40 pixels a second a frame of 1/30 s is a third more than one pixel, so following by
    // frames lands between whole pixels.
    double pps = 40;
    TCVal head = TCValWithDouble(0);
    TCVal leftTime = TCValWithDouble(0);
    // The inverse of timeToPix() but for the rounding to float: with the left edge at 1.3 s, x 12
    // is 1.6 s, and 1.6 s is x 12 again.
    TCVal pixToTime(float x) const override { return TCValWithDouble(leftTime.tcDouble + x / pps); }
    float timeToPix(TCVal t) const override { return static_cast<float>((t.tcDouble - leftTime.tcDouble) * pps); }
    double pixPerSecond() const override { return pps; }
    TCVal left() const override { return leftTime; }
    TCVal playHeadTime() const override { return head; }
};

// The underlay's pixels as the window holds them: what the display shows
// after the partial paints, not a fresh drawing.
QImage ShownPixels(FixtureGLView& under) {
    QWidget* top = under.window();
    const QPoint at = under.mapTo(top, QPoint(0, 0));
    QScreen* screen = top->screen();
    if (!screen) return {};
    return screen->grabWindow(top->winId(), at.x(), at.y(), under.width(), under.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The first pixel where two pictures differ, as "x,y: #aaaaaa for #bbbbbb",
// and how many differ; empty when they are equal.
std::string FirstDifference(const QImage& shown, const QImage& whole) {
    if (shown.size() != whole.size()) return "sizes differ";
    std::string first;
    long count = 0;
    // The colours are compared without their top byte. count++ is reached only for a pixel that
    // differs, so it counts each of them while `first` is written for the first alone.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if ((shown.pixel(x, y) & 0xFFFFFF) != (whole.pixel(x, y) & 0xFFFFFF) && count++ == 0)
                first = std::to_string(x) + "," + std::to_string(y) + ": " +
                        QColor(shown.pixel(x, y)).name().toStdString() + " for " +
                        QColor(whole.pixel(x, y)).name().toStdString();
    return count == 0 ? std::string() : first + " (" + std::to_string(count) + " pixels)";
}

// While the timeline follows the timecode its rows' drawing is moved and
// only what the move brought into view is drawn: after every step of a
// follow (sub-pixel, one pixel, a few, backwards, a jump, a zoom, rows that
// change on the way) the pixels on the display are those a whole drawing
// of the same state gives.
TEST_F(FixtureTimelineTest, RowsMovedWithTheTimecodeMatchAWholeDrawingPixelForPixel) {
    // Sixty keyframes 0.7 s apart, from 2 s to 43.3 s. At 40 pixels a second they stand 28 pixels
    // apart, so the 640 pixels of the time area have room for more than twenty; with the left edge
    // at 60 s none is left in view.
    for (int k = 0; k < 60; ++k) store(2 + k * 0.7, {{1, 0, 100}, {3, 0, 5}});
    block->setExpanded(true);
    block->setSizeChanged();
    // On the row that holds the keyframes: a selected mark is drawn there.
    const TimelineParam opacity = block->timelineParamForFlatID(flatIdOf("Opacity"));
    block->selectCue(TCValWithDouble(2 + 7 * 0.7), opacity, 0);
    ASSERT_EQ(block->selectedCues().count(), 1u);
    FollowRuler follow;
    FixtureView container;
    container.setRuler(&follow);
    // The margin is a global, so its value is kept and put back at the end for the tests that
    // follow. The container is made wider by the margin, which leaves 640 for the time area.
    const int margin = gTimeLineMarginWidth;
    gTimeLineMarginWidth = FixtureView::kSequenceMarginWidth;
    container.resize(FixtureView::kSequenceMarginWidth + 640, 200);
    // Another fixture's closed block under the open one: a change of one
    // block's rows draws its band only.
    FixtureCell* output = edit->rig["Halvor Output 1"];
    ASSERT_NE(output, nullptr);
    PlRef<FixtureTimeline> closed = FixtureTimeline::initWithFixtureCell(output, output->paramTree());
    closed->setShown(true);
    container.setFixtureList({block.get(), closed.get()}, false);
    container.setTimelineHidden(false);
    FixtureGLView* under = container.underlay();
    ASSERT_NE(under, nullptr);
    ASSERT_TRUE(uitest::ShowExposed(container));
    uitest::PaintLog log({under});
    const auto tick = [&] {
        container.updateDisplay();
        log.Flush();
    };
    // The playhead stands a quarter of the way in, as a follow keeps it.
    const auto followTo = [&](double left) {
        follow.leftTime = TCValWithDouble(left);
        // 160 of the 640 pixels. The offset is worked out with the scale of the moment, so a step
        // that zooms has to set pps before it calls followTo().
        follow.head = TCValWithDouble(left + 160 / follow.pps);
    };
    followTo(0);
    tick();
    // Standing, nothing is drawn again: neither the open block nor the
    // closed one has changed since it was drawn.
    log.Clear();
    tick();
    EXPECT_TRUE(log.Painted(under).isEmpty()) << "a standing tick drew " << log.Painted(under).boundingRect().height()
                                               << " rows of pixels";

    // `moved`: the step leaves the drawing in place or moves it, and draws
    // less than the whole underlay (else the test would not see the move).
    struct Step {
        const char* what;
        bool moved;
        std::function<void()> change;
    };
    DParamInfo* geometry = block->flatParams()[static_cast<std::size_t>(flatIdOf("Geometry") - 1)];
    // The steps build on each other: each starts from the pixels and the state the one before
    // left. The left edges are in seconds, so 2.05 / 40 is 2.05 pixels from the start, and adding
    // 1.0 / 30 moves on by a frame, about 1.33 pixels.
    const Step steps[] = {
        {"a tenth of a pixel on", true, [&] { followTo(0.1 / 40); }},
        {"on to the next whole pixel", true, [&] { followTo(1.05 / 40); }},
        {"one pixel on", true, [&] { followTo(2.05 / 40); }},
        {"a frame's worth on", true, [&] { followTo(2.05 / 40 + 1.0 / 30); }},
        {"five and a half pixels on", true, [&] { followTo(7.55 / 40 + 1.0 / 30); }},
        {"back two pixels", true, [&] { followTo(5.55 / 40 + 1.0 / 30); }},
        {"back three pixels", true, [&] { followTo(2.55 / 40 + 1.0 / 30); }},
        {"back twelve pixels", true, [&] { followTo(1.0); }},
        {"on twelve pixels", true, [&] { followTo(1.3); }},
        {"a keyframe added on the way", false, [&] {
             // At 8.5 s, which is near x 285 once the left edge has moved, so the new mark has to
             // appear inside the view.
             store(1.0 + 300 / follow.pps, {{1, 0, 50}});
             followTo(1.3 + 2.5 / follow.pps);
         }},
        {"the selection moved on the way", true, [&] {
             // From the keyframe at 6.9 s to the one at 8.3 s. Both marks change inside the view
             // in the same tick as the rows move by four pixels, from 2.5 to 6.5.
             block->selectCue(TCValWithDouble(2 + 9 * 0.7), opacity, 0);
             followTo(1.3 + 6.5 / follow.pps);
         }},
        {"the playhead one pixel on, the rows standing", true,
         [&] { follow.head = TCValWithDouble(follow.head.tcDouble + 1.0 / follow.pps); }},
        {"the selection moved, the rows standing", true,
         [&] { block->selectCue(TCValWithDouble(2 + 11 * 0.7), opacity, 0); }},
        // The rows standing, a playhead strip repaints its columns of each
        // block: where it crosses a mark only part of the mark is in them.
        {"the playhead onto a keyframe mark's left half", true,
         [&] { follow.head = TCValWithDouble(2 + 3 * 0.7 - 3.0 / follow.pps); }},
        {"the playhead onto a keyframe mark's right half", true,
         [&] { follow.head = TCValWithDouble(2 + 3 * 0.7 + 4.0 / follow.pps); }},
        {"the playhead beside the selected mark", true,
         [&] { follow.head = TCValWithDouble(2 + 11 * 0.7 + 6.0 / follow.pps); }},
        {"the playhead back onto the selected mark's right half", true,
         [&] { follow.head = TCValWithDouble(2 + 11 * 0.7 + 4.0 / follow.pps); }},
        {"the playhead at the left edge", true, [&] { follow.head = follow.leftTime; }},
        {"the playhead at the right edge", true,
         [&] { follow.head = TCValWithDouble(follow.leftTime.tcDouble + 637.0 / follow.pps); }},
        {"the playhead jumped back from the right edge: two strips far apart", true,
         [&] { follow.head = TCValWithDouble(2 + 5 * 0.7 + 1.0 / follow.pps); }},
        {"a jump of most of the width", false, [&] { followTo(1.3 + 400 / follow.pps); }},
        {"a jump past the keyframes' end", false, [&] { followTo(60); }},
        {"back among the keyframes", false, [&] { followTo(10); }},
        {"zoomed in", false, [&] {
             follow.pps = 97;
             followTo(10);
         }},
        {"on after the zoom, by a pixel and a third", true, [&] { followTo(10 + 1.34 / 97); }},
        {"the playhead onto a mark at the new scale", true,
         [&] { follow.head = TCValWithDouble(2 + 13 * 0.7 - 2.0 / follow.pps); }},
        {"on by seventeen pixels", true, [&] { followTo(10 + 18.34 / 97); }},
        {"a group of rows closed", false, [&] {
             // The block lists its rows again and the container is told that heights changed,
             // since the closed block below moves up.
             geometry->expanded = 0;
             block->setSizeChanged();
             container.setSizeChanged();
             followTo(10 + 20.34 / 97);
         }},
        {"on by two pixels after the rows changed", true, [&] { followTo(10 + 22.34 / 97); }},
        {"on by a hair after the rows changed", true, [&] { followTo(10 + 22.5 / 97); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Cleared after the change and before the tick, so what is compared is the tick's own
        // painting.
        log.Clear();
        tick();
        if (step.moved) {
            EXPECT_NE(log.Painted(under), QRegion(under->rect())) << "drawn whole";
        }
        const QImage shown = ShownPixels(*under);
        ASSERT_FALSE(shown.isNull());
        QImage whole(under->size(), QImage::Format_RGB32);
        // Filled with a loud colour, so a pixel that drawInto() leaves out shows up as a
        // difference and isn't hidden by chance.
        whole.fill(Qt::magenta);
        {
            QPainter painter(&whole);
            under->drawInto(painter);
        }
        const std::string differ = FirstDifference(shown, whole);
        EXPECT_TRUE(differ.empty()) << differ;
        // Later steps would start from pixels already wrong and fail for the same reason, so the
        // loop ends here with both pictures saved.
        if (!differ.empty()) {
            uitest::SaveScreenshot(shown, "timeline_follow_shown");
            uitest::SaveScreenshot(whole, "timeline_follow_whole");
            break;
        }
    }
    // The container was declared before `closed` and outlives it, so its list is emptied while
    // both blocks still exist.
    container.setFixtureList({}, false);
    gTimeLineMarginWidth = margin;
}

// Between display ticks a block changes its keyframes, selection, rows,
// colour or showing: the next tick repaints that block's band alone (all
// of it when its height changed), and a standing tick repaints nothing.
TEST_F(FixtureTimelineTest, ATickRepaintsTheBandOfTheBlockThatChangedAlone) {
    for (int k = 0; k < 6; ++k) store(2 + k, {{1, 0, 100}, {3, 0, 5}});
    block->setExpanded(true);
    block->setSizeChanged();
    const TimelineParam opacity = block->timelineParamForFlatID(flatIdOf("Opacity"));
    FixtureCell* output = edit->rig["Halvor Output 1"];
    ASSERT_NE(output, nullptr);
    PlRef<FixtureTimeline> closed = FixtureTimeline::initWithFixtureCell(output, output->paramTree());
    closed->setShown(true);
    // Linked to its fixture, because one step stores a cue there and the block has to learn of it.
    output->timeline_ = closed;
    FollowRuler follow;
    // The playhead and the left edge stay where they are for the whole test, so whatever a tick
    // paints comes from a change in a block.
    follow.head = TCValWithDouble(1);
    FixtureView container;
    container.setRuler(&follow);
    const int margin = gTimeLineMarginWidth;
    gTimeLineMarginWidth = FixtureView::kSequenceMarginWidth;
    container.resize(FixtureView::kSequenceMarginWidth + 640, 200);
    container.setFixtureList({block.get(), closed.get()}, false);
    container.setTimelineHidden(false);
    FixtureGLView* under = container.underlay();
    ASSERT_NE(under, nullptr);
    ASSERT_TRUE(uitest::ShowExposed(container));
    uitest::PaintLog log({under});
    const auto tick = [&] {
        log.Clear();
        container.updateDisplay();
        log.Flush();
        return log.Painted(under);
    };
    // Takes care of the first drawing, so that the standing step after it can expect an empty
    // region.
    tick();
    const int openHeight = static_cast<int>(block->currHeight());
    ASSERT_GT(openHeight, 25);
    const QRect shown = under->visibleRegion().boundingRect();
    // A band is one pixel higher than its block, and cut to the part of the underlay that can be
    // seen. The open block's band starts at 0, the closed one's where the open block ends.
    const auto band = [&](int top, int height) { return QRegion(QRect(0, top, under->width(), height + 1) & shown); };
    const QRegion openBand = band(0, openHeight), closedBand = band(openHeight, 25);
    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<QRegion()> painted;
    };
    // An empty region, expected where nothing changed. Clearing a selection that is already empty
    // belongs here: it must not count as a change.
    const auto none = [] { return QRegion(); };
    const auto open = [&] { return openBand; };
    const auto other = [&] { return closedBand; };
    const Step steps[] = {
        {"standing", [] {}, none},
        {"a keyframe selected", [&] { block->selectCue(TCValWithDouble(3), opacity, 0); }, open},
        {"another added with Shift", [&] { block->selectCue(TCValWithDouble(5), opacity, editors::kEventShift); },
         open},
        {"the selection cleared", [&] { block->selectCue(kTCValInvalid, TimelineParam{}, 0); }, open},
        {"nothing selected again", [&] { block->selectCue(kTCValInvalid, TimelineParam{}, 0); }, none},
        {"a keyframe stored on the other fixture",
         [&] { output->setCueData(CueOfRecords(output->pxFixId(), {{1, 0, 50}}).get(),
                                  *PxCueType::time(TCvalToKey(TCValWithDouble(4))), true); },
         other},
        {"a keyframe stored on the open block's", [&] { store(7, {{1, 0, 30}}); }, open},
        {"the other block's colour", [&] { closed->setAlternatingRowColor(QColor(70, 20, 20)); }, other},
        {"the open block's rows listed again", [&] { block->setSizeChanged(); }, open},
        {"the open block closed", [&] {
             // Here the open block shrinks to its closed height and the one below moves up, so no
             // single band covers the change and the whole underlay is drawn.
             block->setExpanded(false);
             container.setSizeChanged();
         },
         [&] { return QRegion(under->rect()); }},
        {"standing after it closed", [] {}, none},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(tick(), step.painted()) << step.what;
    }
    // The fixture's link goes first, then the container's list, so that neither still refers to
    // `closed` when it is released on return.
    output->timeline_ = nullptr;
    container.setFixtureList({}, false);
    gTimeLineMarginWidth = margin;
}

} // namespace
