/*
 * Runs one fixture's block of rows in the keyframe timeline: which parameter rows show, how tall
 * the block is, which keyframe lies under the pointer and which keyframes are selected. The
 * parameter tree is flattened once at creation; the list of shown rows is rebuilt from it on size
 * changes, and heights, row offsets and hit tests read that list. A pointer query starts in
 * cueAtPoint, which sets the pixel-based durations that nearestCueDelta measures with, and
 * paramAtPoint supplies the row. The selection is an array of dictionaries sorted by time, one per
 * keyframe and parameter. Environment, default ruler, margin width and hover flags are shared by
 * the whole class.
 */
#include "editors/keyframes/FixtureTimeline.h"

#include "editors/keyframes/FixtureTimelineView.h"
#include "editors/timeline/RulerView.h"
#include "editors/values/ValueGroup.h"
#include "views/fixtures/FixtureView.h"
#include "fixtures/CueValueController.h"
#include "fixtures/CueValueGroup.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/PxCueData.h"

#include "platform/foundation/PlFormat.h"
#include "platform/foundation/PlLog.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlRef;
using platform::PlString;

bool FixtureTimeline::sApplyEditsDataChanged = false;
bool FixtureTimeline::sMouseInside = false;
bool FixtureTimeline::sValuePresetTextViewIsKey = false;

namespace {

// Being a function-local static, it is built on first use, so it does not depend on the
// initialisation order of other statics. The reference lets installEnvironment and resetForTests
// replace it whole.
FixtureTimelineEnvironment& Env() {
    static FixtureTimelineEnvironment env;
    return env;
}

RulerView*& DefaultRulerSlot() {
    static RulerView* ruler = nullptr;
    return ruler;
}

// Debug lines of the block share the fixtures' budget of 20 a run.
void DebugLine(const char* text) {
    if (SafeDumpAllowed()) std::fprintf(stderr, "%s\n", text);
}

// Turns a selection key into the packed number the sort compares; a nil key becomes
// kTCValInvalidPacked instead of being parsed.
int32_t PackedOfKey(const PlObject& key) {
    const PlString text = key.stringValue();
    if (text.isNil()) return kTCValInvalidPacked;
    return keyToTCval(text).tcInt;
}

} // namespace

// ---- Class-wide ----

namespace {

// Qt by default reports the Command key as ControlModifier and the Control key as MetaModifier on
// macOS, hence the crossed mapping; elsewhere Ctrl takes the command role.
uint32_t FlagsOf(Qt::KeyboardModifiers m) {
    uint32_t f = 0;
    if (m & Qt::ShiftModifier) f |= editors::kEventShift;
    if (m & Qt::ControlModifier) f |= editors::kEventCommand;
    if (m & Qt::AltModifier) f |= editors::kEventOption;
    if (m & Qt::MetaModifier) f |= editors::kEventControl;
    return f;
}

} // namespace

// A null event gives a default TimelineEvent. Moves, double clicks, the middle button and a right
// release keep the default type but still carry modifiers and location.
TimelineEvent TimelineEvent::fromMouse(const QMouseEvent* e) {
    TimelineEvent t;
    if (!e) return t;
    t.modifierFlags = FlagsOf(e->modifiers());
    t.location = e->position();
    const bool left = e->button() == Qt::LeftButton;
    if (e->type() == QEvent::MouseButtonRelease && left) t.type = kLeftMouseUp;
    else if (e->type() == QEvent::MouseButtonPress && left) t.type = kLeftMouseDown;
    else if (e->type() == QEvent::MouseButtonPress && e->button() == Qt::RightButton) t.type = kRightMouseDown;
    return t;
}

TimelineEvent TimelineEvent::fromKey(const QKeyEvent* e) {
    TimelineEvent t;
    if (!e) return t;
    t.type = kKeyDown;
    t.modifierFlags = FlagsOf(e->modifiers());
    // Letters come from the key code, since text() holds a control character while Ctrl is down.
    // Key_A + 2 gives 'c' with or without Shift; other keys keep their text.
    t.charactersIgnoringModifiers = e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z
                                        ? QString(QChar('a' + (e->key() - Qt::Key_A)))
                                        : e->text();
    return t;
}

void FixtureTimeline::installEnvironment(FixtureTimelineEnvironment environment) { Env() = std::move(environment); }

const FixtureTimelineEnvironment& FixtureTimeline::environment() { return Env(); }

void FixtureTimeline::setDefaultRuler(RulerView* ruler) { DefaultRulerSlot() = ruler; }

RulerView* FixtureTimeline::defaultRuler() { return DefaultRulerSlot(); }

int FixtureTimeline::timeLineMarginWidth() { return gTimeLineMarginWidth; }

// The margin can grow here but not shrink: with 100 set, raising to 80 leaves 100. resetForTests
// puts the starting width back.
void FixtureTimeline::raiseTimeLineMarginWidth(int width) { gTimeLineMarginWidth = std::max(gTimeLineMarginWidth, width); }

bool FixtureTimeline::keyModActionsShown() { return sMouseInside && !sValuePresetTextViewIsKey; }

// Null for a null fixture, and for one whose timeline is missing or of another class, so callers
// test the result instead of casting themselves.
FixtureTimeline* FixtureTimeline::of(FixtureCell* fixture) {
    return fixture ? dynamic_cast<FixtureTimeline*>(fixture->timeline()) : nullptr;
}

void FixtureTimeline::resetForTests() {
    Env() = {};
    installPasteboard(nullptr);
    DefaultRulerSlot() = nullptr;
    gTimeLineMarginWidth = FixtureView::kSequenceMarginWidth;
    sApplyEditsDataChanged = false;
    sMouseInside = false;
    sValuePresetTextViewIsKey = false;
}

// Both forms of the time must be in range. The packed bound is inclusive and the seconds bound
// exclusive, so 86400.0 seconds fails. The scans over a cue index stop at the first entry that
// fails this test.
bool FixtureTimeline::isValidTime(TCVal t) {
    return t.tcInt >= 0 && t.tcInt <= 0x175959FF && t.tcDouble >= 0 && t.tcDouble < 86400;
}

// ---- Creation ----

FixtureTimeline::FixtureTimeline(FixtureCell* fixture, CueValueGroup* paramInfo)
    : fixtureCell_(fixture), paramInfo_(paramInfo), ruler_(defaultRuler()), selectedCues_(PlArray::mutableArray()) {}

PlRef<FixtureTimeline> FixtureTimeline::initWithFixtureCell(FixtureCell* fixture, CueValueGroup* paramInfo) {
    PlRef<FixtureTimeline> block(new FixtureTimeline(fixture, paramInfo));
    FixtureTimeline& b = *block;
    // A child starts hidden until its parent expands.
    b.isShown_ = !(fixture && fixture->isChild());
    // A parent fixture, or one without parameters, keeps empty lists and hasFlatParams_ false;
    // paramAtPoint then finds no row and the expanded height is 0.
    if (!fixture || fixture->isParent() || !paramInfo) return block;
    b.hasFlatParams_ = true;
    // The flat list has to exist before the visible one, because addControlsToList looks up each
    // shown node's flat index to record its row offset.
    b.buildFlatParams(paramInfo, -1);
    b.buildVisibleControlList();
    return block;
}

FixtureTimeline::~FixtureTimeline() { cleanup(); }

std::string FixtureTimeline::description() const {
    return PlBase::description() + " " + (fixtureCell_ ? fixtureCell_->fixtureName().str() : std::string());
}

void FixtureTimeline::setFixtureView(const PlObject& fixtureView) {
    fixtureView_ = fixtureView;
    // A backup's view is hidden and the rest skipped, so a backup does not become shown through an
    // expanded parent here.
    if (isBackup()) {
        if (view()) view()->hide();
        return;
    }
    if (isShown_ && view() && view()->isHidden()) view()->show();
    // The parent may have been expanded before this child got its view; the child then catches up
    // and the container lays out again.
    FixtureCell* parent = fixtureCell_ && fixtureCell_->isChild() ? fixtureCell_->parentCell() : nullptr;
    FixtureTimeline* parentBlock = of(parent);
    if (parentBlock && parentBlock->isExpanded() && !isShown_) {
        setShown(true);
        containerSizeChanged();
    }
}

void FixtureTimeline::setRuler(RulerView* ruler) { ruler_ = ruler; }

void FixtureTimeline::setNeedsDisplay() {
    if (view()) view()->update();
    containerNeedsDisplay();
}

bool FixtureTimeline::isBackup() const { return fixtureCell_ && fixtureCell_->isBackup(); }

void FixtureTimeline::containerNeedsDisplay() const {
    if (Env().containerNeedsDisplay) Env().containerNeedsDisplay();
}

void FixtureTimeline::containerSizeChanged() const {
    if (Env().containerSizeChanged) Env().containerSizeChanged();
}

// ---- Parameter lists ----

void FixtureTimeline::buildFlatParams(DParamInfo* node, int parentIndex) {
    // Walks the tree depth first, a node before its children. A group G with children a and b,
    // followed by a control c, gives indexes 0, 1, 2, 3 with parents -1, 0, 0, -1. The three
    // vectors grow together, so one index addresses the same node in each.
    for (int i = 0; i < node->numChildren(); ++i) {
        DParamInfo* c = node->child(i);
        if (!c) continue;
        // Taken before the push, so it is the node's own index and can be handed to its children
        // as their parent.
        const int index = static_cast<int>(flatParams_.size());
        flatParams_.push_back(c);
        rowOffsets_.push_back(-1);
        flatParents_.push_back(parentIndex);
        if (c->numChildren() > 0) buildFlatParams(c, index);
    }
}

void FixtureTimeline::buildVisibleControlList() {
    ++shownRowsGeneration_;
    // Offsets go back to -1 first, so that a row which was shown earlier and is now hidden or
    // inside a closed group does not keep its old place.
    std::fill(rowOffsets_.begin(), rowOffsets_.end(), -1);
    visibleParams_.clear();
    visibleParamsHeight_ = 0;
    visibleFilter_.Clear();
    if (hasFlatParams_ && paramInfo_) addControlsToList(paramInfo_);
    // With no row to show, the block still takes one cell, so an expanded fixture whose parameters
    // are hidden does not collapse to nothing.
    if (visibleParamsHeight_ <= 0) visibleParamsHeight_ = kCellHeight;
    noteTimeAreaChange();
}

void FixtureTimeline::addControlsToList(DParamInfo* group) {
    for (int i = 0; i < group->numChildren(); ++i) {
        DParamInfo* c = group->child(i);
        // A hidden node takes its whole subtree with it, because the recursion is not reached.
        if (!c || c->hidden) continue;
        visibleParams_.push_back(c);
        if (c->isGroup()) {
            // The group adds the filter of its members even while closed, so the visible filter
            // still covers parameters whose own rows are folded away.
            visibleFilter_ = visibleFilter_ | static_cast<CueValueGroup*>(c)->memberFilter;
        } else {
            const int ident = static_cast<CueValueController*>(c)->controlIdent;
            // An identifier outside 0 to 255 gets its row but no place in the filter.
            if (ident >= 0 && ident <= 255) visibleFilter_.SetParam(ident);
        }
        const int index = flatIndexOf(c);
        // The offset is the height so far, that is the row's top edge. An open group with two
        // children records 0, one cell and two cells.
        if (index >= 0) rowOffsets_[static_cast<std::size_t>(index)] = static_cast<int>(visibleParamsHeight_);
        visibleParamsHeight_ += kCellHeight;
        if (c->numChildren() > 0 && c->expanded) addControlsToList(c);
    }
}

DParamInfo* FixtureTimeline::getFlatParamAtIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(flatParams_.size())) return nullptr;
    return flatParams_[static_cast<std::size_t>(index)];
}

int FixtureTimeline::flatIndexOf(const DParamInfo* node) const {
    auto it = std::find(flatParams_.begin(), flatParams_.end(), node);
    return it == flatParams_.end() ? -1 : static_cast<int>(it - flatParams_.begin());
}

int FixtureTimeline::rowOffsetOf(const DParamInfo* node) const {
    const int index = flatIndexOf(node);
    return index < 0 ? -1 : rowOffsets_[static_cast<std::size_t>(index)];
}

// Flat IDs start at 1 so that 0 can mean no parameter; the index is therefore flatID - 1. The
// second number is the place among the shown rows, also from 1: an offset of two cells gives 3,
// and a row not shown gives -1.
TimelineParam FixtureTimeline::timelineParamForFlatID(int flatID) const {
    if (flatID < 1 || flatID > static_cast<int>(flatParams_.size())) return {};
    const int offset = rowOffsets_[static_cast<std::size_t>(flatID - 1)];
    return {flatID, offset < 0 ? -1 : offset / static_cast<int>(kCellHeight) + 1};
}

// ---- Heights and visibility ----

void FixtureTimeline::setCurrHeight() {
    noteTimeAreaChange();
    currHeight_ = kCellHeight;
    // A backup stops at one cell and does not announce a size. For the others, closed means one
    // cell and open means the height of the shown rows.
    if (isBackup()) return;
    // The label column is sized from the new height, so it is known first.
    if (isExpanded_) currHeight_ = hasFlatParams_ ? visibleParamsHeight_ : 0;
    sizesChanged();
}

void FixtureTimeline::setSizeChanged() {
    // Size changes raised while the rows are being built are ignored, which keeps the row list
    // from being rebuilt underneath that work.
    if (buildingRows_) return;
    // The order matters: the height is read from the rebuilt list, and the container lays out from
    // the new height.
    buildVisibleControlList();
    setCurrHeight();
    containerSizeChanged();
    expansionChanged_ = true;
    if (!flatParamViews_.empty() && toFixtureTimelineView_) logRows();
}

// Besides answering the height, this places the block: a top of 0 or more is stored and moves the
// view, while a negative top just asks. A hidden block or a backup returns 0 before that and keeps
// its old cellTop_.
float FixtureTimeline::timelineHeight(float top) {
    if (!isShown_ || isBackup()) return 0;
    if (top >= 0 && top != cellTop_) {
        cellTop_ = top;
        if (view()) view()->move(view()->x(), static_cast<int>(top));
    }
    return currHeight_;
}

void FixtureTimeline::setShown(bool shown) {
    // Blocks that are not children have no hidden state, so a request to hide one leaves it shown.
    if (!(fixtureCell_ && fixtureCell_->isChild())) {
        isShown_ = true;
        return;
    }
    if (shown == isShown_) return;
    isShown_ = shown;
    noteTimeAreaChange();
    if (view()) view()->setVisible(shown);
}

void FixtureTimeline::setExpanded(bool expanded) {
    if (expanded == isExpanded_) return;
    isExpanded_ = expanded;
    // The geometry is taken before anything resizes, because the label column has to be repainted
    // over the area the block used to cover.
    const QRect before = view() ? view()->geometry() : QRect();
    if (view()) view()->setExpanded(expanded);
    if (disclosure_) {
        disclosure_->cell().setState(expanded ? 1 : 0);
        disclosure_->update();
    }
    // Own height and children's visibility are both settled before the container is told, so its
    // layout sees the final state in one pass.
    setCurrHeight();
    if (fixtureCell_)
        for (int i = 0; i < fixtureCell_->numChildren(); ++i)
            if (FixtureTimeline* child = of(fixtureCell_->child(i))) child->setShown(expanded);
    containerSizeChanged();
    labelColumnNeedsDisplay(before);
    expansionChanged_ = true;
    noteTimeAreaChange();
    // A script that drives the timeline by pointer reads here whether its
    // click opened or closed the block.
    platform::PlLog(platform::PlLogLevel::Debug,
                    platform::PlFormat("keyframe block of '%s' %s", fixtureCell_ ? fixtureCell_->fixtureName().UTF8String() : "",
                                       expanded ? "opened" : "closed"));
}

void FixtureTimeline::setAlternatingRowColor(bool first) {
    setAlternatingRowColor(ui::ToQColor(DkThemePexa::instance()->alternatingRowColor(!first)));
}

void FixtureTimeline::setAlternatingRowColor(const QColor& colour) {
    if (colour == alternatingRowColor_) return;
    alternatingRowColor_ = colour;
    expansionChanged_ = true;
    noteTimeAreaChange();
    if (view()) view()->setAlternatingRowColor(colour);
    for (std::size_t i = 0; i < flatParamViews_.size(); ++i)
        if (editors::ValueGroup* group = groupRowAt(static_cast<int>(i))) group->setAlternatingRowColor(colour);
}

// ---- Hit tests ----

TimelineParam FixtureTimeline::paramAtPoint(QPointF point) {
    if (!isShown_ || isBackup() || !isExpanded_ || !hasFlatParams_) return {};
    if (fixtureCell_ && fixtureCell_->isParent()) return {};
    // The point is in the container's coordinates, so the block's top as last stored by
    // timelineHeight is taken off; a point above the block belongs to no row.
    const double d = point.y() - cellTop_;
    if (d < 0) return {};
    // Rows have equal height, and the first whose lower edge reaches the point wins. At 1.5 cells
    // the first row's edge (1) is too short and the second's (2) matches; exactly 1.0 still
    // belongs to the first. Below the last row the answer is empty.
    for (std::size_t k = 0; k < visibleParams_.size(); ++k)
        if (d <= kCellHeight * static_cast<double>(k + 1))
            return {flatIndexOf(visibleParams_[k]) + 1, static_cast<int>(k) + 1};
    return {};
}

// Finds the keyframe nearest to the pointer, treating each as a bar minBezDur_ long. That length
// and onePixelDur_ are set by cueAtPoint from the ruler's scale, so they hold the scale of its
// last call.
RulerDelta FixtureTimeline::nearestCueDelta(QPointF pt, bool inc) {
    RulerDelta none;
    none.time = kTCValInvalid;
    if (!ruler_ || !fixtureCell_) return none;
    const TimelineParam p = paramAtPoint(pt);
    // Outside the rows the index is -1 and the filter null, and then keyframes count whatever
    // parameters they hold.
    DParamInfo* filter = getFlatParamAtIndex(p.row - 1);
    const double m = ruler_->setWithPix(pt.x()).time.tcDouble;
    double best = kTCValInvalidSeconds;
    TCVal bestTime = kTCValInvalid;
    double end = -1;
    TCVal hit = kTCValInvalid;
    const cue_index_rec* index = fixtureCell_->cue_index();
    for (int i = 0; i < fixtureCell_->numCues(); ++i) {
        const cue_index_rec& e = index[i];
        if (!isValidTime(e.time)) break;
        const double t = e.time.tcDouble;
        if (std::fabs(t - m) < std::fabs(best - m)) {
            // A bar is cut half a pixel before the next keyframe starts. With a pixel of 0.1 s, a
            // bar from 2 s that would end at 2.95 ends at 2.45 when another keyframe starts at
            // 2.5.
            if (end >= t) end = t - onePixelDur_ / 2;
            bool take = true;
            // A later keyframe does not win just because its start is closer. With 2 s as best,
            // its bar ending at 2.95 and the pointer at 2.9, a keyframe at 3.5 is closer by start
            // (0.6 against 0.9), but the pointer is still on the earlier bar, so 2 s stays.
            if (best != kTCValInvalidSeconds && t > m && (m <= end || std::fabs(end - m) <= std::fabs(t - m)))
                take = false;
            // The keyframe must hold the parameter of the row under the pointer. This comes after
            // the cut above, so a rejected keyframe still shortens the bar before it.
            if (take && filter && !filter->isInCue(e)) take = false;
            if (take) {
                best = t;
                bestTime = e.time;
                end = t + minBezDur_ - onePixelDur_ / 2;
            }
        }
        // Tracked apart from the nearest one: no row filter applies, and where bars overlap the
        // last one in the index remains.
        if (t <= m && m <= t + minBezDur_) hit = e.time;
    }
    RulerDelta result = ruler_->deltaFromMouse(pt, bestTime);
    if (end > 0) {
        // The distance is measured to whichever edge of the bar is closer, but the time in the
        // result stays that of the keyframe's start.
        const RulerDelta d2 = ruler_->deltaFromMouse(pt, TCValWithDouble(end));
        if (std::fabs(d2.deltaPix) < std::fabs(result.deltaPix)) {
            result.deltaPix = d2.deltaPix;
            result.deltaTime = d2.deltaTime;
        }
    }
    // Here the covering bar replaces the nearest keyframe; if no bar covers the pointer, the ruler
    // is given kTCValInvalid.
    if (inc) result = ruler_->deltaFromMouse(pt, hit);
    result.flag = false;
    return result;
}

TimelineNearestCue FixtureTimeline::timeOfNearestCue(QPointF point, bool includeDuration) {
    const RulerDelta d = nearestCueDelta(point, includeDuration);
    return {static_cast<float>(d.timePix), d.time};
}

TCVal FixtureTimeline::cueAtPoint(QPointF pt, TimelineParam* out) {
    if (!ruler_ || !fixtureCell_) return kTCValInvalid;
    const TCVal t0 = ruler_->pixToTime(static_cast<float>(pt.x() - 1));
    const TCVal t1 = ruler_->pixToTime(static_cast<float>(pt.x() + 9));
    const double s = ruler_->pixPerSecond();
    // A keyframe is taken as 10 pixels wide at the current scale: at 50 pixels a second that is
    // 0.2 s, and one pixel is 0.02 s. Both must be set before nearestCueDelta is called.
    minBezDur_ = 10 / s;
    onePixelDur_ = 1 / s;
    const RulerDelta near = nearestCueDelta(pt, false);
    const cue_index_rec* entry = nullptr;
    // Where keyframes crowd together the selected one is favoured: it wins if it is the nearest or
    // within a pixel. Otherwise a neighbour within a pixel wins, and failing that the smaller
    // distance decides, so 4 pixels to the selected one beats 6 to the neighbour.
    if (isValidTime(selectedCue_)) {
        const RulerDelta d = ruler_->deltaFromMouse(pt, selectedCue_);
        bool current;
        if (near.time.tcInt == selectedCue_.tcInt || std::fabs(d.deltaPix) <= 1)
            current = true;
        else if (near.time.tcInt == ruler_->setWithPix(pt.x()).time.tcInt || std::fabs(near.deltaPix) <= 1)
            current = false;
        else
            current = std::fabs(near.deltaPix) > std::fabs(d.deltaPix);
        entry = fixtureCell_->cueIndexRecForTime(current ? selectedCue_ : near.time);
        // The selected time may have no record in this fixture; the nearest keyframe then stands
        // in.
        if (!entry && current) entry = fixtureCell_->cueIndexRecForTime(near.time);
    } else {
        entry = fixtureCell_->cueIndexRecForTime(near.time);
    }
    TCVal answer = kTCValInvalid;
    // The bar has to overlap the span from 1 pixel left to 9 right of the pointer. At 10 pixels a
    // second and a pointer at 5.0 s that is 4.9 to 5.9: a keyframe at 4.0 reaches 5.0 and counts,
    // one at 3.8 ends at 4.8 and does not.
    if (entry && entry->time.tcDouble + minBezDur_ >= t0.tcDouble && t1.tcDouble >= entry->time.tcDouble)
        answer = entry->time;
    if (out) *out = isValidTime(answer) ? paramAtPoint(pt) : TimelineParam{};
    return answer;
}

TCVal FixtureTimeline::nearestKeyframe(TCVal time) const {
    if (!fixtureCell_ || isBackup()) return kTCValInvalid;
    TCVal best = kTCValInvalid;
    const cue_index_rec* index = fixtureCell_->cue_index();
    for (int i = 0; i < fixtureCell_->numCues(); ++i) {
        const TCVal t = index[i].time;
        if (!isValidTime(t)) break;
        // The strict comparison leaves a tie with the entry found first: between keyframes at 2 s
        // and 4 s, a time of 3 s gives 2 s if that comes first in the index.
        if (!isValidTime(best) || std::fabs(t.tcDouble - time.tcDouble) < std::fabs(best.tcDouble - time.tcDouble))
            best = t;
    }
    return best;
}

// ---- Selection ----

namespace {

// Selection entries in ascending keyframe time; anything that is not an
// entry goes first.
int SortByCueNumber(const PlObject& a, const PlObject& b) {
    const bool da = a.kind() == platform::PlKind::Dictionary, db = b.kind() == platform::PlKind::Dictionary;
    if (!da) return -1;
    if (!db) return 1;
    const int32_t pa = PackedOfKey(a.asDictionary().objectForKey("CueNumber"));
    const int32_t pb = PackedOfKey(b.asDictionary().objectForKey("CueNumber"));
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

} // namespace

void FixtureTimeline::selectionEdited() {
    ++selectionEdits_;
    noteTimeAreaChange();
}

void FixtureTimeline::sortSelection() {
    selectionEdited();
    const PlArray& selection = selectedCues_;
    // The entries are copied out because the same array is emptied and refilled. The sort is
    // stable, so entries of one keyframe for different parameters keep their order.
    std::vector<PlObject> items = selection.objects();
    std::stable_sort(items.begin(), items.end(),
                     [](const PlObject& a, const PlObject& b) { return SortByCueNumber(a, b) < 0; });
    selection.removeAllObjects();
    for (const PlObject& o : items) selection.addObject(o);
}

void FixtureTimeline::selectCue(TCVal t, int param, int flags) {
    selectCue(t, param == 0 ? TimelineParam{} : timelineParamForFlatID(param), static_cast<uint32_t>(flags));
}

void FixtureTimeline::selectCue(TCVal t, TimelineParam p, uint32_t flags) {
    // Stored before the checks below, so selectedCue_ can hold a time whose keyframe was then
    // refused; cueAtPoint looks its record up again for that reason.
    selectedCue_ = t;
    selectedCueParam_ = p;
    if (!isValidTime(t)) {
        selectedCues_.removeAllObjects();
        sortSelection();
        return;
    }
    if (isBackup()) {
        DebugLine("shouldnt selectCue if has primaryServer");
        return;
    }
    const cue_index_rec* entry = fixtureCell_ ? fixtureCell_->cueIndexRecForTime(t) : nullptr;
    // Row 0 means the whole keyframe and needs no check. For a single parameter the keyframe must
    // hold it, otherwise the existing selection is left as it is.
    if (entry && p.row != 0 && !fixtureCell_->filterCueForParam(entry->data, p.row, 0)) entry = nullptr;
    if (entry) {
        const PlDictionary item = PlDictionary::dictionaryWith({{"CueNumber", TCvalToKey(t)},
                                                                {"CueParameter", PlNumber::numberWithInt(p.row)},
                                                                {"LeftTime", PlNumber::numberWithDouble(entry->time.tcDouble)},
                                                                {"RightTime", PlNumber::numberWithDouble(entry->time.tcDouble)}});
        // Shift toggles one entry, matched by keyframe and parameter together: the whole keyframe
        // (0) and its parameter 3 are separate entries, and picking one leaves the other. Without
        // Shift the new entry replaces the selection.
        if (flags & editors::kEventShift) {
            std::size_t found = platform::kPlNotFound;
            for (std::size_t i = 0; i < selectedCues_.count(); ++i) {
                const PlDictionary e = selectedCues_[i].asDictionary();
                if (e.stringForKey("CueNumber").isEqualToString(item.stringForKey("CueNumber")) &&
                    e.intForKey("CueParameter") == p.row)
                    found = i;
            }
            if (found != platform::kPlNotFound)
                selectedCues_.removeObjectAtIndex(found);
            else
                selectedCues_.addObject(item);
        } else {
            selectedCues_.removeAllObjects();
            selectedCues_.addObject(item);
        }
    }
    sortSelection();
}

// Drops selection entries that an edit of the keyframe at `key` left without data; `rest` is what
// remains of its cue and may be null.
void FixtureTimeline::cleanupSelectedCues(const PxCueData* rest, const PlString& key) {
    if (isBackup()) return;
    const TCVal keyTime = keyToTCval(key);
    if (!isValidTime(selectedCue_) || selectedCue_.tcInt == keyTime.tcInt) selectedCue_ = kTCValInvalid;
    const bool empty = !rest || rest->length() <= 8;
    // Runs backwards so that removing an entry does not shift the ones still to be visited.
    for (std::size_t i = selectedCues_.count(); i-- > 0;) {
        const PlDictionary e = selectedCues_[i].asDictionary();
        if (!e.stringForKey("CueNumber").isEqualToString(key)) continue;
        const int row = e.intForKey("CueParameter");
        // A whole-keyframe entry goes whatever remains. A parameter's entry stays while `rest`
        // still holds that parameter, and `empty` is tested first so that a null `rest` does not
        // reach the filter.
        if (row == 0 || empty || !fixtureCell_->filterCueForParam(rest, row, 0)) selectedCues_.removeObjectAtIndex(i);
    }
    selectionEdited();
    containerNeedsDisplay();
}

void FixtureTimeline::selectFixture(bool sel, bool force) {
    // Without `force` the passed `sel` is ignored and the state flips; with it, `sel` is applied,
    // and asking for the present state redraws nothing.
    if (!force) sel = !isSelectedInTimeline_;
    if (sel == isSelectedInTimeline_) return;
    isSelectedInTimeline_ = sel;
    containerNeedsDisplay();
}

// A block has no selection of its own besides its keyframes, which are
// picked one by one: there is nothing to select here, and nothing to log.
void FixtureTimeline::selectAllInTimeline() {}

void FixtureTimeline::setDropTarget(bool on, TimelineParam p) {
    // Dragging within the same row changes nothing, so repeated drag moves do not cause a redraw
    // each time.
    if (on == isDropTarget_ && p.row == dropParameter_.row) return;
    isDropTarget_ = on;
    dropParameter_ = p;
    containerNeedsDisplay();
}

// The block's rows redraw the layer's progress on their own ticks; a row that
// asks for a refresh needs nothing more, and the log is no place for it.
void FixtureTimeline::refreshLayerProgress() {}

namespace {

// The rows draw their hover actions in preset mode only.
bool InPresetMode() { return editors::ValueEditor::services().globalEditingFadeMode().type == kEditPresets; }

} // namespace

void FixtureTimeline::mouseInsideChanged(bool inside) {
    // Kept up to date outside preset mode too, so keyModActionsShown answers correctly once the
    // mode changes.
    sMouseInside = inside;
    if (InPresetMode()) containerNeedsDisplay();
}

void FixtureTimeline::setValuePresetTextViewIsKey(bool isKey) {
    if (isKey == sValuePresetTextViewIsKey) return;
    sValuePresetTextViewIsKey = isKey;
    if (InPresetMode()) containerNeedsDisplay();
}
