// The keyframe edits of a block: drag, copy, cut and paste through the
// keyframe clipboard, nudging the selection by whole frames, deleting it,
// and the keyframe commands of the editor rows and the timeline menus.

#include "editors/keyframes/FixtureTimeline.h"

#include "app/PxOController.h"
#include "editors/keyframes/FixtureTimelineView.h"
#include "editors/timeline/RulerView.h"
#include "editors/values/ValueGroup.h"
#include "views/fixtures/FixtureView.h"
#include "views/fixtures/FixtureViewsHost.h"
#include "fixtures/CueValueController.h"
#include "fixtures/CueValueGroup.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/PxCueData.h"
#include "fixtures/PxCueType.h"
#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "ui/draw/Drawing.h"
#include "ui/fixturemenu/FixtureContextMenu.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QAction>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <cmath>

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlRef;
using platform::PlString;

namespace {

// The general pasteboard: the type as a private MIME type.
class GeneralPasteboard final : public KeyframePasteboard {
public:
    static QString mimeType(const std::string& type) { return QString::fromStdString("application/x-" + type); }
    // A missing clipboard or format gives nil data. ReadKeyframeClipboard refuses nil, so a paste
    // with nothing of ours on the clipboard ends there without touching the fixture.
    PlData dataForType(const std::string& type) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
        if (!mime || !mime->hasFormat(mimeType(type))) return PlData();
        const QByteArray bytes = mime->data(mimeType(type));
        return PlData::dataWithBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    void setData(const std::string& type, const PlData& data) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Nil data leaves the clipboard with what it held, rather than emptying it.
        if (!clipboard || data.isNil()) return;
        auto* mime = new QMimeData;
        mime->setData(mimeType(type),
                      QByteArray(reinterpret_cast<const char*>(data.bytes()), static_cast<qsizetype>(data.length())));
        // The clipboard takes ownership of the QMimeData here, so it must not be deleted or used
        // afterwards.
        clipboard->setMimeData(mime);
    }
};

// Not owned: whoever installs a pasteboard keeps it alive for as long as it is installed. Null
// selects the general one.
KeyframePasteboard* gPasteboard = nullptr;

// A clipboard larger than this is not read: a day of keyframes of one
// fixture is far smaller.
constexpr std::size_t kMaxClipboardBytes = std::size_t(16) << 20;

// The environment's hook wins over the controller when it is set. With neither there is no
// playhead, and the result is kTCValInvalid, which paste tests for before it writes.
TCVal Playhead() {
    if (FixtureTimeline::environment().playhead) return FixtureTimeline::environment().playhead();
    PxOController* controller = PxOController::instance();
    return controller ? controller->safeReadPlayHeadTime() : kTCValInvalid;
}

uint32_t ModifierFlags() {
    if (FixtureTimeline::environment().currentModifierFlags) return FixtureTimeline::environment().currentModifierFlags();
    return editors::CurrentEventModifierFlags();
}

void PostConsoleNotification(const PlDictionary& info) {
    if (FixtureTimeline::environment().postConsoleNotification) {
        FixtureTimeline::environment().postConsoleNotification(info);
        return;
    }
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotification, PlObject(), info);
}

void GoToTime(TCVal t) {
    if (FixtureTimeline::environment().goToTime) {
        FixtureTimeline::environment().goToTime(t);
        return;
    }
    if (PxOController* controller = PxOController::instance()) controller->goToTime(t, kPlayThreadGoToTime);
}

// Cue data good enough to hand to the fixture: a header whose length word
// is the data's length and whose type is the fixture's.
bool IsWholeCueOfType(const PlData& data, uint16_t fixId) {
    // The header takes two little-endian 16-bit words, length first and then type: bytes 2C 01
    // give 0x2C + 0x100 = 300, so the data must be 300 bytes long. Anything over 0xFFFF could not
    // be described by the length word and is refused at once.
    if (data.isNil() || data.length() < 8 || data.length() > 0xFFFF) return false;
    const uint8_t* b = data.bytes();
    const uint16_t length = static_cast<uint16_t>(b[0] | b[1] << 8);
    const uint16_t type = static_cast<uint16_t>(b[2] | b[3] << 8);
    return length == data.length() && type == fixId;
}

} // namespace

void FixtureTimeline::installPasteboard(KeyframePasteboard* pasteboard) { gPasteboard = pasteboard; }

// The general pasteboard is made on first use and lives until the program ends, so the reference
// stays good. Installing null goes back to it.
KeyframePasteboard& FixtureTimeline::pasteboard() {
    static GeneralPasteboard general;
    return gPasteboard ? *gPasteboard : general;
}

// ---- Drag ----

void FixtureTimeline::dragFromTimeline(TCVal t, TimelineParam p, QPointF from, QMouseEvent*, QWidget*) {
    startDrag(t, p, from);
}

// Builds the drag's dictionary and picture, keeps both as the last drag, and hands the dictionary
// to the fixture, whose answer is returned. A selection of two or more travels as its list of
// entries; a single keyframe travels as its own cue data.
bool FixtureTimeline::startDrag(TCVal t, TimelineParam p, QPointF from) {
    if (!isValidTime(t) || !fixtureCell_) return false;
    double left = 0, right = 0;
    int n = 0;
    const std::size_t count = selectedCues_.count();
    // Finds the time span of the whole selection, and whether the grabbed keyframe belongs to it.
    // n stays 0 unless an entry matches both the packed time and the row, so grabbing an
    // unselected keyframe drags that one alone, however many others are selected.
    for (std::size_t i = 0; i < count; ++i) {
        const PlDictionary e = selectedCues_[i].asDictionary();
        const double l = e.doubleForKey("LeftTime"), r = e.doubleForKey("RightTime");
        if (i == 0 || l < left) left = l;
        if (i == 0 || r > right) right = r;
        if (keyToTCval(e.stringForKey("CueNumber")).tcInt == t.tcInt && e.intForKey("CueParameter") == p.row)
            n = static_cast<int>(count);
    }
    const PlDictionary dict = PlDictionary::mutableDictionary();
    // A selection of just the grabbed keyframe gives n = 1 and takes the single path as well.
    const bool several = n >= 2;
    if (several) {
        const float s = ruler_ ? static_cast<float>(ruler_->pixPerSecond()) : 1;
        const int height = kCellHeight > 10 ? static_cast<int>(kCellHeight) : 30;
        // The 3 extra pixels leave room for the two-pixel bar at the last time. With left 10 s,
        // right 12 s and 50 pixels per second the image is 103 wide and the last bar covers 100 to
        // 101. The lower bound of 1 keeps the image from being null.
        QImage image(std::max(1, static_cast<int>((right - left) * s + 3)), height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QColor fill = ui::ToQColor(NS_cueFillColour());
        fill.setAlphaF(0.75f);
        const QColor stroke = ui::ToQColor(NS_cueStrokeColour());
        for (std::size_t i = 0; i < count; ++i) {
            const PlDictionary e = selectedCues_[i].asDictionary();
            const double x = (e.doubleForKey("LeftTime") - left) * s;
            const double w = (e.doubleForKey("RightTime") - e.doubleForKey("LeftTime")) * s;
            // An entry whose left and right times are equal has no body to fill; it gets just the
            // bar drawn below.
            if (w != 0) {
                painter.fillRect(QRectF(x + 1, 0, w - 2, height), fill);
                painter.fillRect(QRectF((e.doubleForKey("RightTime") - left) * s, 0, 2, height), stroke);
            }
            painter.fillRect(QRectF(x, 0, 2, height), stroke);
        }
        painter.end();
        lastDragImage_ = image;
        dict.setObject(selectedCues_, "SelectedCues");
        dict.setObject(PlNumber::numberWithInt(n), "CueCount");
    } else {
        PlRef<PxCueData> data = fixtureCell_->cueDataForTime(t);
        // One keyframe drags as a bar of the cue stroke colour a row high.
        lastDragImage_ = QImage(2, static_cast<int>(kCellHeight), QImage::Format_ARGB32_Premultiplied);
        lastDragImage_.fill(ui::ToQColor(NS_cueStrokeColour()));
        // Told before the data is looked at, so the hook hears of the grabbed keyframe even when
        // the drag then fails for want of cue data.
        if (environment().selectFixtureCue) environment().selectFixtureCue(fixtureCell_, t, p);
        // Row 0 stands for the whole keyframe, so nothing is filtered; any other row narrows the
        // data to that parameter. copy() follows the same rule.
        if (data && p.row != 0) data = fixtureCell_->filterCueForParam(data.get(), p.row, 0);
        if (!data) return false;
        dict.setObject(PlObject(data), "SingleCueData");
        dict.setObject(PlNumber::numberWithInt(1), "CueCount");
    }
    // These keys are set for both kinds of drag. PivotTime is the grabbed keyframe's time, not the
    // start of the selection.
    dict.setObject(PlNumber::numberWithInt(p.row), "CueParameter");
    dict.setObject(TCvalToKey(t), "CueNumber");
    dict.setObject(PlNumber::numberWithDouble(t.tcDouble), "PivotTime");
    lastDragDictionary_ = dict;
    // The picture starts at the first keyframe's time, the pointer where it
    // went down, half-way up the picture.
    if (auto* host = dynamic_cast<FixtureViewsHost*>(InstalledFixtureServices().views)) {
        // Several keyframes start at the earliest left time, one at its own time. If that lies at
        // pixel 200 and the pointer went down at 203, the hot spot is 3 pixels in. Without a ruler
        // the difference is 0 and the picture hangs from its left edge.
        const double start = ruler_ ? ruler_->timeToPix(several ? TCValWithDouble(left) : t) : from.x();
        host->setNextDragImage(lastDragImage_,
                               QPoint(static_cast<int>(std::lround(from.x() - start)), lastDragImage_.height() / 2));
    }
    return fixtureCell_->dragCopyOfCue(dict, several);
}

// ---- Clipboard ----

void FixtureTimeline::copy() {
    // Nothing selected, nothing copied: the clipboard keeps what it holds.
    if (!fixtureCell_ || selectedCues_.isNil() || selectedCues_.count() == 0) return;
    const PlArray cues = PlArray::mutableArray();
    for (std::size_t i = 0; i < selectedCues_.count(); ++i) {
        // A deep copy, because RawCueData is added to the entry below and must not end up in the
        // live selection.
        const PlDictionary entry = selectedCues_[i].deepMutableCopy().asDictionary();
        PlRef<PxCueData> data = fixtureCell_->cueDataForTime(keyToTCval(entry.stringForKey("CueNumber")));
        // Its own bytes, so that filtering leaves the stored keyframe alone.
        if (data) data = data->mutableCopy();
        const int row = entry.intForKey("CueParameter");
        if (data && row != 0) data = fixtureCell_->filterCueForParam(data.get(), row, 0);
        // An entry without data still goes on the list, but without this key;
        // ReadKeyframeClipboard passes over such entries.
        if (data) entry.setObject(PlData::dataWithBytes(data->bytes(), data->length()), "RawCueData");
        cues.addObject(entry);
    }
    // The fixture type goes along with the keyframes so that a paste onto another type can be
    // refused as a whole.
    const PlDictionary clip = PlDictionary::dictionaryWith(
        {{"CuesWithData", cues}, {"FixID", PlNumber::numberWithInt(fixtureCell_->pxFixId())}});
    const PlData archive = platform::KeyedArchiver::archivedDataWithRootObject(clip);
    if (!archive.isNil()) pasteboard().setData(kKeyframePasteboardType, archive);
}

void FixtureTimeline::cut() {
    // The copy must come first: it reads the cue data from the fixture, which the delete requests
    // that follow may remove.
    copy();
    deleteSelection();
}

// Returns false, with an empty list, when the archive as a whole is unusable: nil, too large,
// malformed or of another fixture type. Bad entries inside a good archive are skipped one by one,
// so true can also come with an empty list. `out` must not be null.
bool ReadKeyframeClipboard(const PlData& bytes, uint16_t fixId, std::vector<KeyframeClip>* out) {
    out->clear();
    if (bytes.isNil() || bytes.length() > kMaxClipboardBytes) return false;
    const PlObject root = platform::KeyedUnarchiver::unarchivedObject(bytes.bytes(), bytes.length(), {});
    if (root.kind() != platform::PlKind::Dictionary) return false;
    const PlDictionary clip = root.asDictionary();
    // The kind is tested before the number is read, so that a missing or odd FixID is refused
    // rather than compared as some default value.
    const PlObject type = clip.objectForKey("FixID");
    if (type.kind() != platform::PlKind::Number || clip.intForKey("FixID") != fixId) return false;
    const PlObject cues = clip.objectForKey("CuesWithData");
    if (cues.kind() != platform::PlKind::Array) return false;
    for (const PlObject& o : cues.asArray().objects()) {
        if (o.kind() != platform::PlKind::Dictionary) continue;
        const PlDictionary e = o.asDictionary();
        const PlObject key = e.objectForKey("CueNumber");
        const PlObject raw = e.objectForKey("RawCueData");
        if (key.kind() != platform::PlKind::String || raw.kind() != platform::PlKind::Data) continue;
        const TCVal t = keyToTCval(key.stringValue());
        // What another program put there is checked before a fixture sees it.
        if (!FixtureTimeline::isValidTime(t) || !IsWholeCueOfType(raw.asData(), fixId)) continue;
        out->push_back({t, raw.asData()});
    }
    return true;
}

// Puts the earliest copied keyframe on the playhead and keeps the spacing of the rest: clips at 10
// s and 12.5 s pasted at 100 s land at 100 s and 102.5 s. Backup blocks take no paste.
void FixtureTimeline::paste() {
    if (!fixtureCell_ || isBackup()) return;
    std::vector<KeyframeClip> clips;
    if (!ReadKeyframeClipboard(pasteboard().dataForType(kKeyframePasteboardType), fixtureCell_->pxFixId(), &clips)) return;
    // Starts from the last whole second of the day, so the loop brings it down to the earliest
    // clip.
    double m = 86399;
    for (const KeyframeClip& c : clips) m = std::min(m, c.time.tcDouble);
    const TCVal playhead = Playhead();
    if (!isValidTime(playhead)) return;
    for (const KeyframeClip& c : clips) {
        TCVal at = playhead;
        at.SafeAdd(c.time.tcDouble - m);
        const PlRef<PxCueData> cue = PxCueData::dataWithBytes(c.cueData.bytes(), c.cueData.length());
        fixtureCell_->setCueData(cue.get(), *PxCueType::time(TCvalToKey(at)), true);
    }
    platform::PlLog(platform::PlLogLevel::Debug,
                    platform::PlFormat("pasted %d keyframes onto '%s' at %s", static_cast<int>(clips.size()),
                                       fixtureCell_->fixtureName().UTF8String(), TCvalToKey(playhead).UTF8String()));
}

// ---- Nudge and delete ----

void FixtureTimeline::nudgeSelectedCues(int k) {
    if (k == 0 || !fixtureCell_) return;
    std::vector<PlObject> work = selectedCues_.objects();
    // Moving later, the last keyframe goes first, so none lands on a selected neighbour that has
    // yet to move: for frames 10 and 11 moved by 1, 11 goes to 12 before 10 goes to 11. This
    // relies on the selection standing in time order, which is why it is sorted again at the end.
    if (k > 0) std::reverse(work.begin(), work.end());
    TCVal current = selectedCue_;
    const TimelineParam currentParam = selectedCueParam_;
    selectedCues_.removeAllObjects();
    selectionEdited();
    selectedCue_ = kTCValInvalid;
    selectedCueParam_ = {};
    std::vector<PlObject> moved;
    const double d = gFPS.frameDuration;
    const double r = gFPS.frameCount;
    for (const PlObject& o : work) {
        const PlDictionary e = o.asDictionary();
        const int f = e.intForKey("CueParameter");
        const TCVal t = keyToTCval(e.stringForKey("CueNumber"));
        const cue_index_rec* entry = isValidTime(t) ? fixtureCell_->cueIndexRecForTime(t) : nullptr;
        if (!entry) return;
        const double seconds = entry->time.tcDouble;
        const double whole = std::trunc(seconds);
        // Half a frame is added before truncating, which rounds to the nearest frame. At 25 frames
        // a second, 3.4799 s gives (0.02 + 0.4799) * 25 = 12.4975, so frame 12; a nudge by 1 then
        // aims at 3 + 13 * 0.04 = 3.52 s. Counting from the whole second also lets frame -1 fall
        // into the second before.
        const int frame = static_cast<int>(std::trunc((d / 2 + (seconds - whole)) * r));
        const TCVal to = TCValWithDouble(whole + (frame + k) * d);
        // A keyframe that would leave the valid range stays where it is, and the others still
        // move.
        if (!isValidTime(to)) continue;
        const bool ok = fixtureCell_->moveCue(TCvalToKey(t), timelineParamForFlatID(f), TCvalToKey(to));
        // The new entry is read back from the index, so the selection records the time the fixture
        // really holds and not the one asked for.
        const cue_index_rec* landed = fixtureCell_->cueIndexRecForTime(to);
        if (!ok || !landed) return;
        moved.push_back(PlDictionary::dictionaryWith({{"CueNumber", TCvalToKey(to)},
                                                      {"CueParameter", PlNumber::numberWithInt(f)},
                                                      {"LeftTime", PlNumber::numberWithDouble(landed->time.tcDouble)},
                                                      {"RightTime", PlNumber::numberWithDouble(landed->time.tcDouble)}}));
        // The current keyframe follows its own move. Because of the order of the moves, its new
        // time is not met again as another entry's old time, which would carry it along twice.
        if (current.tcInt == t.tcInt) current = to;
    }
    for (const PlObject& o : moved) selectedCues_.addObject(o);
    selectedCue_ = current;
    selectedCueParam_ = currentParam;
    sortSelection();
    platform::PlLog(platform::PlLogLevel::Debug,
                    platform::PlFormat("nudged %d keyframes of '%s' by %d frames", static_cast<int>(moved.size()),
                                       fixtureCell_->fixtureName().UTF8String(), k));
}

// Removes nothing itself: it names the keyframe, fixture and row to the console and leaves the
// deletion to whoever handles the notification. The caller must have checked fixtureCell_.
void FixtureTimeline::postDeleteCue(const PlDictionary& entry) {
    PostConsoleNotification(PlDictionary::dictionaryWith(
        {{"NotificationType", PlNumber::numberWithInt(5)},
         {"CueNumber", PlString(entry.stringForKey("CueNumber").str())},
         {"FixtureName", PlString(fixtureCell_->fixtureName().str())},
         {"CueParameter", PlNumber::numberWithInt(entry.intForKey("CueParameter"))}}));
}

bool FixtureTimeline::handleTimelineDeleteKeyEvent(QKeyEvent*) { return deleteSelection(); }

// Answers true even with no fixture or an empty selection, so the delete key counts as handled in
// each case. The selection list itself is not changed here.
bool FixtureTimeline::deleteSelection() {
    if (!fixtureCell_) return true;
    for (const PlObject& o : selectedCues_.objects()) {
        if (o.kind() != platform::PlKind::Dictionary) continue;
        const PlDictionary e = o.asDictionary();
        if (e.containsKey("CueParameter") && e.containsKey("CueNumber")) postDeleteCue(e);
    }
    return true;
}

// ---- Keyframe commands ----

bool FixtureTimeline::handleKeyDownEvent(QKeyEvent* event) { return handleKeyDown(TimelineEvent::fromKey(event)); }

bool FixtureTimeline::handleKeyDown(const TimelineEvent& e) {
    if ((e.modifierFlags & editors::kEventCommand) && e.charactersIgnoringModifiers.compare(QStringLiteral("i"), Qt::CaseInsensitive) == 0 &&
        isValidTime(selectedCue_)) {
        inspectCue(selectedCue_);
        return true;
    }
    return false;
}

void FixtureTimeline::inspectCue(TCVal t) { selectedCue_ = t; }

void FixtureTimeline::menuAction(int tag) {
    // The leading :: is needed: without it the name would find this member function, not the free
    // one that takes the fixture.
    if (fixtureCell_) ::menuAction(*fixtureCell_, tag);
}

QMenu* FixtureTimeline::rightClickMenu(bool) {
    return fixtureCell_ ? ::rightClickMenu(*fixtureCell_, 0, container_) : nullptr;
}

// The cast picks the QObject overload; without it this function would call itself forever.
void FixtureTimeline::timelineAction(int tag, editors::ValueEditor* row) { timelineAction(tag, static_cast<QObject*>(row)); }

void FixtureTimeline::timelineAction(int tag, QObject* sender) {
    if (!fixtureCell_) return;
    TimelineParam row;
    // Done before the row views are searched, since the list below is compared with the sender by
    // pointer.
    forgetRowsIfGone();
    auto* view = qobject_cast<QWidget*>(sender);
    if (view) {
        // Flat IDs count from 1, so the view at position 2 of the list is row 3. A widget that is
        // not in the list leaves the default row, as does a menu action while no keyframe is
        // current.
        auto it = std::find(flatParamViews_.begin(), flatParamViews_.end(), view);
        if (it != flatParamViews_.end()) row = timelineParamForFlatID(static_cast<int>(it - flatParamViews_.begin()) + 1);
    } else if (isValidTime(selectedCue_)) {
        row = selectedCueParam_;
    }
    const uint32_t m = ModifierFlags();
    const bool current = isValidTime(selectedCue_);
    switch (tag) {
    case 202: {
        // Accepted from an editor row alone, as the row to delete from is the sender's own. It
        // acts at the playhead, not on the selected keyframe, and does nothing when the fixture
        // has no entry there.
        if (!dynamic_cast<editors::ValueEditor*>(sender)) return;
        const cue_index_rec* entry = fixtureCell_->cueIndexRecForTime(Playhead());
        if (entry) fixtureCell_->deleteCue(TCvalToKey(entry->time), row);
        return;
    }
    case 301:
        if (!current) return;
        selectCue(selectedCue_, selectedCueParam_, m);
        if (ruler_) ruler_->scrollToTime(selectedCue_, 0.96f);
        return;
    case 305:
    case 306:
    case 307: {
        if (!current) return;
        // Tag 305 steps back, the other two forward. The menu item's text is looked at first and
        // the modifiers count when it says neither word: at 25 frames a second, Shift with Command
        // on 305 gives -25, Shift alone -10. Changing the wording of those items therefore changes
        // how far they move.
        int step = tag == 305 ? -1 : 1;
        const int fps = static_cast<int>(gFPS.frameCount);
        auto* item = qobject_cast<QAction*>(sender);
        if (item && item->text().contains(QStringLiteral("second")))
            step *= fps;
        else if (item && item->text().contains(QStringLiteral("frames")))
            step *= 10;
        else if ((m & editors::kEventShift) && (m & editors::kEventCommand))
            step *= fps;
        else if (m & editors::kEventShift)
            step *= 10;
        nudgeSelectedCues(step);
        // nudgeSelectedCues has moved selectedCue_ along with its keyframe, so this reveals the
        // new place.
        if (ruler_) ruler_->revealInTimeline(selectedCue_, 0);
        return;
    }
    case 308: {
        if (!current) return;
        const cue_index_rec* entry = fixtureCell_->cueIndexRecForTime(selectedCue_);
        if (!entry) return;
        // Normally the packed time goes out as the index stores it; with Shift it is worked out
        // afresh from the time in seconds.
        const int32_t packed = (m & editors::kEventShift) ? doubleToTCvalue(entry->time.tcDouble) : entry->time.tcInt;
        PostConsoleNotification(PlDictionary::dictionaryWith(
            {{"NotificationType", PlNumber::numberWithInt(7)}, {"Time", PlNumber::numberWithInt(packed)}}));
        return;
    }
    case 309:
    case 310: {
        const TCVal t = nextTimelineItem(tag == 309, row);
        if (!isValidTime(t)) return;
        GoToTime(t);
        if (ruler_) ruler_->revealInTimeline(t, 0);
        return;
    }
    default: return;
    }
}

// Finds the nearest keyframe before or after the playhead, or an invalid time when there is none.
// Asking has a visible effect: exposeParam opens and scrolls to the row. When p names no row, the
// search covers the parameters now visible.
TCVal FixtureTimeline::nextTimelineItem(bool forward, TimelineParam p) {
    if (!fixtureCell_) return kTCValInvalid;
    DParamInfo* node = exposeParam(p);
    if (!node && visibleParams_.empty()) return kTCValInvalid;
    const int32_t head = Playhead().tcInt;
    const int count = fixtureCell_->numCues();
    const cue_index_rec* index = fixtureCell_->cue_index();
    auto holds = [&](const cue_index_rec& e) {
        if (node) return node->isInCue(e);
        for (DParamInfo* v : visibleParams_) {
            if (v->isGroup()) continue;
            // Groups have no control of their own and are passed over. The filter is asked about
            // identifiers from 0 to 255 and no others.
            const int ident = static_cast<CueValueController*>(v)->controlIdent;
            if (ident >= 0 && ident <= 255 && e.filter.HasParam(ident)) return true;
        }
        return false;
    };
    for (int k = 0; k < count; ++k) {
        // The index ascends in time, so walking it from the front or the back makes the first
        // match the nearest. With 5 entries, a backward search visits 4, 3, 2, 1, 0.
        const cue_index_rec& e = index[forward ? k : count - 1 - k];
        // A keyframe exactly at the playhead is passed over; otherwise repeating the command would
        // stay on it.
        if (forward ? e.time.tcInt <= head : e.time.tcInt >= head) continue;
        if (holds(e)) return e.time;
    }
    return kTCValInvalid;
}

namespace {

// The scroll area whose document is the container, when there is one.
QScrollArea* ScrollAreaOf(QWidget* container) {
    // The area must have this very container as its widget: an outer scroll area around some
    // larger page would take the coordinates for those of another document.
    for (QWidget* w = container ? container->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() == container) return area;
    return nullptr;
}

} // namespace

// Opens whatever hides the row, scrolls it into view and returns its node, or null when the row
// does not exist. p.row counts from 1 and the flat lists from 0, so row 0 gives index -1 and no
// node.
DParamInfo* FixtureTimeline::exposeParam(TimelineParam p) {
    DParamInfo* node = getFlatParamAtIndex(p.row - 1);
    if (!node || !fixtureCell_) return nullptr;
    const int index = p.row - 1;
    if (!isShown_ || !isExpanded_ || rowOffsetOf(node) < 0) {
        FixtureCell* parent = fixtureCell_->isChild() ? fixtureCell_->parentCell() : nullptr;
        if (FixtureTimeline* parentBlock = of(parent)) parentBlock->setExpanded(true);
        setExpanded(true);
        // Open the groups that enclose the row, outermost last as the rows'
        // chain runs; each tells the block, which lists the rows again.
        bool opened = false;
        // flatParents_ holds the index of each row's enclosing group, and a negative one ends the
        // walk. A group with an editor row is opened through it, so that the row shows the change;
        // one without gets its flag set directly.
        for (int g = flatParents_[static_cast<std::size_t>(index)]; g >= 0; g = flatParents_[static_cast<std::size_t>(g)]) {
            DParamInfo* group = flatParams_[static_cast<std::size_t>(g)];
            if (group->expanded) continue;
            if (editors::ValueGroup* row = groupRowAt(g))
                row->setExpanded(true);
            else
                group->expanded = 1;
            opened = true;
        }
        // The rows must be listed again before the offset is read below, as the offset of a row in
        // a closed group is negative.
        if (opened) setSizeChanged();
    }
    // The row's strip in the container, scrolled into view.
    const int offset = rowOffsetOf(node);
    QWidget* container = container_ ? container_.data() : FixtureView::instance();
    if (offset >= 0 && container) {
        if (QScrollArea* area = ScrollAreaOf(container)) {
            const QRect strip(0, static_cast<int>(cellTop_) + offset, timeLineMarginWidth(), static_cast<int>(kCellHeight));
            const QPoint centre = strip.center();
            // The margin of half a row plus one pixel around the centre brings the whole strip
            // into view: for a row 20 high, 11 pixels either way.
            area->ensureVisible(centre.x(), centre.y(), 0, strip.height() / 2 + 1);
        }
    }
    return node;
}

void FixtureTimeline::exposeFixture() {
    if (!fixtureCell_ || isBackup()) return;
    FixtureCell* parent = fixtureCell_->isChild() ? fixtureCell_->parentCell() : nullptr;
    if (FixtureTimeline* parentBlock = of(parent)) parentBlock->setExpanded(true);
    // Taken before setExpanded changes it, so the log speaks of blocks that really were closed.
    const bool opened = !isExpanded_;
    setExpanded(true);
    if (opened)
        platform::PlLog(platform::PlLogLevel::Debug,
                        platform::PlFormat("keyframe rows of '%s' opened for the selection",
                                           fixtureCell_->fixtureName().UTF8String()));
    QWidget* container = container_ ? container_.data() : FixtureView::instance();
    QScrollArea* area = ScrollAreaOf(container);
    if (!area) return;
    // The rows are laid out again and the scroll range follows the
    // container's new height once the events now queued are handled: the
    // block's top strip is scrolled to after them, from its place then.
    QPointer<QScrollArea> guard(area);
    // The queued call holds a reference, so the block outlives the wait even if its last other
    // owner lets go. The scroll area is just watched: the guard turns null if it is destroyed.
    platform::PlRef<FixtureTimeline> self(this);
    QMetaObject::invokeMethod(
        area,
        [guard, self] {
            // The block may have lost its fixture while the call was queued, so that is asked
            // again here.
            if (!guard || !self->fixtureCell_) return;
            const QRect strip(0, static_cast<int>(self->cellTop_), timeLineMarginWidth(), static_cast<int>(kCellHeight));
            guard->ensureVisible(strip.center().x(), strip.center().y(), 0, strip.height() / 2 + 1);
        },
        Qt::QueuedConnection);
}
