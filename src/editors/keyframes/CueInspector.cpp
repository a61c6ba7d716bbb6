/*
 * Shows the parameters stored in a cue item as a table beside a three-line label, and packs edits
 * back into the item. handleNotification picks the class and item, showData copies the item into
 * editedPreset_, and showCueData splits the binary data into rows_ for records it can display and
 * keptRecords_ for the rest. Edits change rows_ or labels_; commitChanges then rebuilds the data
 * or the title from them and stores the item if it differs from editedPreset_. Only a palette's
 * table is written back, while a preset's is for reading. The profile, storage and confirmation
 * steps go through env_, so they can be replaced.
 */
#include "editors/keyframes/CueInspector.h"

#include "editors/palettes/PxPaletteShowData.h"
#include "fixtures/CueRecord.h"
#include "foundation/VNSStringUtilCategory.h"
#include "fixtures/PxCueData.h"
#include "fixtures/PxCueDataWriter.h"
#include "fixtures/PxCueValuePacker.h"
#include "fixtures/UnpackedCue.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"
#include "profiles/PXProfiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

// Shared by all inspectors. deleteParameter ignores it for the last row, which is confirmed each
// time.
bool CueInspector::sSuppressDeleteAlert = false;

namespace {

constexpr int kTitleLineLength = 7;

// Copied byte by byte because a record may start at an odd address. The caller must have checked
// that offset + 2 lies within the data.
uint16_t Word(const uint8_t* p, std::size_t offset) {
    uint16_t w;
    std::memcpy(&w, p + offset, 2);
    return w;
}

std::string TypeName(int fixId) {
    switch (fixId) {
    case 36: return "Pexa Helmar";
    case 42: return "Show Controller";
    case 43: return "Serial Device";
    case 9186: return "Output Master";
    case 9187: return "Layer";
    case 9188: return "Global Master";
    default: return "N/A";
    }
}

std::string ClassName(int paletteClass) {
    switch (paletteClass) {
    case CueInspector::kPreset: return "Preset";
    case CueInspector::kPalette: return "Palette";
    default: return "Group";
    }
}

// A library and file typed as "library,file", each 0 to 255, as the value's
// word (library × 256 + file); none for any other text. Each number is read
// whole, so that one beyond an int is out of range rather than the library
// or file it would wrap to.
std::optional<int> LibraryFileGoal(const std::string& text) {
    const char* const first = text.c_str();
    char* end = nullptr;
    // Base 10 is given outright so that the leading zeros valueStringFromCue writes, as in
    // "001,010", are not taken for octal.
    const long long library = std::strtoll(first, &end, 10);
    if (end == first || *end != ',') return std::nullopt;
    const char* const second = end + 1;
    const long long file = std::strtoll(second, &end, 10);
    if (end == second || library < 0 || library > 255 || file < 0 || file > 255) return std::nullopt;
    // "1,5" gives 261. The largest result is 65535, which commitChanges can pass on as a float
    // without loss.
    return static_cast<int>(library * 256 + file);
}

// The table keeps this text and commitChanges reads it back, so a commit writes times in
// hundredths: 1.234 is shown, and then stored, as 1.23.
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%0.2f", s);
    return text;
}

} // namespace

CueInspector::CueInspector() : CueInspector(Environment{}) {}

CueInspector::CueInspector(Environment environment) : env_(std::move(environment)) {
    // Each hook left empty gets the program's own service, so the methods can call these without a
    // check. shownFixturePreset gets no default, and updatePresetDataIfNeeded tests for it.
    if (!env_.profileEntry)
        env_.profileEntry = [](int ident, int fixId) { return PXProfiles::instance().pxProfileDictForControlIdent(ident, fixId); };
    if (!env_.store)
        env_.store = [](const PlDictionary& item, int id, int cls) { PxPaletteShowData::instance().setShowData(item, id, cls); };
    if (!env_.storedItem)
        env_.storedItem = [](int id, int cls) { return PxPaletteShowData::instance().showDataForItemID(id, cls); };
    if (!env_.confirmRemoval)
        env_.confirmRemoval = [](const std::string& message, bool* suppress) {
            platform::PlAlertRequest request;
            request.title = message;
            request.buttons = {"OK", "Cancel"};
            request.style = platform::PlAlertStyle::Warning;
            // An index into the buttons above: Escape answers Cancel, and only button 0 confirms.
            request.escapeButton = 1;
            request.suppressionBox = true;
            const platform::PlAlertAnswer answer = platform::PlAlertService::shared().runModal(request);
            *suppress = answer.suppress;
            return answer.button == 0;
        };
}

void CueInspector::resetForTests() { sSuppressDeleteAlert = false; }

// The same ident is looked up per fixture type, so pxFixId_ must already be that of the data being
// shown.
PlDictionary CueInspector::profileEntry(int ident) const { return env_.profileEntry(ident, pxFixId_); }

// ---- Notifications ----

void CueInspector::handleNotification(const PlDictionary& info) {
    // A reload refers to the item on show, and one for another class closes the window. Any other
    // notification brings a new item.
    if (info.containsKey("ReloadFromShowData")) {
        if (info.intForKey("paletteClass") == paletteClass_)
            reloadFromShowData();
        else
            orderOut();
        notifyChanged();
        return;
    }
    const PlDictionary item = info.dictionaryForKey("CueInfo");
    paletteClass_ = info.intForKey("paletteClass");
    switch (paletteClass_) {
    case kPreset:
        tableShown_ = true;
        deleteButtonShown_ = false;
        break;
    case kPalette:
        tableShown_ = true;
        deleteButtonShown_ = true;
        break;
    default:
        tableShown_ = false;
        deleteButtonShown_ = false;
        break;
    }
    timeColumnsShown_ = paletteClass_ != kPreset;
    // paletteItemID_ changes only after this check and the next, so an ignored notification leaves
    // it on the previous item.
    if (paletteClass_ == kPalette && (item.isNil() || item.dataForKey("SingleCueData").isNil())) return;
    // A hidden window opens only on a nonzero Force; a visible one follows every selection.
    if (info.intForKey("Force") == 0 && !visible_) return;
    paletteItemID_ = info.intForKey("paletteItemID");
    // Needs the new paletteItemID_ and must come before showData, which takes a preset's data from
    // shownFixturePreset_.
    if (paletteClass_ == kPreset) updatePresetDataIfNeeded();
    showData(item.isNil() ? PlDictionary::mutableDictionary() : item, true);
    notifyChanged();
}

// Rebuilds the table only if the data or the title differs from what is shown. After an edit of
// its own, editedPreset_ already equals the stored item, so a reload keeps the rows and the
// selection.
void CueInspector::reloadFromShowData() {
    if (paletteItemID_ == 0 || !visible_) return;
    const PlDictionary item = env_.storedItem(paletteItemID_, paletteClass_);
    if (item.isNil()) return;
    bool changed = false;
    if (paletteClass_ == kPalette) {
        const PlData a = item.dataForKey("SingleCueData"), b = editedPreset_.dataForKey("SingleCueData");
        // Two nil values count as equal and nil against data as changed; the contents are compared
        // only when both exist.
        changed = a.isNil() != b.isNil() || (!a.isNil() && !a.isEqualToData(b));
    } else if (paletteClass_ == kPreset) {
        changed = updatePresetDataIfNeeded();
    }
    if (changed || !item.stringForKey("Title").isEqualToString(editedPreset_.stringForKey("Title"))) {
        showData(item, false);
        notifyChanged();
    }
}

// Fetches the shown fixture's part of the preset and returns whether its data or the fixture's
// name changed. A nil result removes the key, so data of the previous fixture cannot linger.
bool CueInspector::updatePresetDataIfNeeded() {
    if (shownFixturePreset_.isNil()) shownFixturePreset_ = PlDictionary::mutableDictionary();
    PlString name;
    const PlData data = env_.shownFixturePreset ? env_.shownFixturePreset(paletteItemID_, &name) : PlData();
    bool changed = false;
    const PlData had = shownFixturePreset_.dataForKey("SingleCueData");
    if (data.isNil() != had.isNil() || (!data.isNil() && !data.isEqualToData(had))) {
        if (data.isNil())
            shownFixturePreset_.removeObjectForKey("SingleCueData");
        else
            shownFixturePreset_.setObject(data, "SingleCueData");
        changed = true;
    }
    if (!name.isEqualToString(shownFixturePreset_.stringForKey("CurrentShownFixtureName"))) {
        if (name.isNil())
            shownFixturePreset_.removeObjectForKey("CurrentShownFixtureName");
        else
            shownFixturePreset_.setObject(name, "CurrentShownFixtureName");
        changed = true;
    }
    return changed;
}

void CueInspector::showData(const PlDictionary& item, bool focus) {
    // A deep copy, so edits stay in the inspector until storeEdited hands them on.
    editedPreset_ = item.deepMutableCopy().asDictionary();
    PlData data;
    if (paletteClass_ == kPalette) data = editedPreset_.dataForKey("SingleCueData");
    // A preset's table comes from the shown fixture and not from the item, which supplies only the
    // title here.
    if (paletteClass_ == kPreset && !shownFixturePreset_.isNil()) data = shownFixturePreset_.dataForKey("SingleCueData");
    helpText_ = paletteItemID_ == 0 ? "Label:" : ClassName(paletteClass_) + " " + std::to_string(paletteItemID_) + " Label:";
    presetCaption_.clear();
    if (paletteClass_ == kPreset)
        presetCaption_ = "Preset Data for '" +
                         (shownFixturePreset_.isNil() ? std::string() : shownFixturePreset_.stringForKey("CurrentShownFixtureName").str()) +
                         "' only";
    readLabel(focus);
    // Groups and unknown classes have a label but no table.
    if (paletteClass_ == kGroup || (paletteClass_ != kPalette && paletteClass_ != kPreset)) {
        setRoot({});
        visible_ = true;
        return;
    }
    showCueData(data);
}

// Splits the title at its line ends into at most three labels: "Blue\rWash\r" fills the first two
// and leaves the third empty. Further lines are not shown.
void CueInspector::readLabel(bool) {
    for (std::string& l : labels_) l.clear();
    const std::string title = editedPreset_.stringForKey("Title").str();
    std::vector<std::string> lines;
    std::string current;
    for (char c : title) {
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) lines.push_back(current);
    for (std::size_t i = 0; i < lines.size() && i < 3; ++i) {
        PlString line(lines[i]);
        if (lines[i].size() > kTitleLineLength) line = VNSStringUtilCategory::trimToLength(line, kTitleLineLength);
        std::string s = line.str();
        // size() counts bytes, and the trimmed text may still have more than seven; it is then cut
        // to six, so a label never exceeds kTitleLineLength.
        if (s.size() > kTitleLineLength) s = s.substr(0, kTitleLineLength - 1);
        labels_[i] = s;
    }
}

// ---- The table ----

PlString CueInspector::valueStringFromCue(const uint8_t* r, std::size_t length, const PlDictionary& entry) {
    // A nil string means the record cannot be shown as text. showCueData relies on this to keep
    // such a record in raw form; an empty text value is not nil and gets a row.
    if (!r || length < kCueValueMinLength || entry.isNil()) return PlString();
    const int type = entry.intForKey("Type");
    if (type == 15) {
        // The text runs from the fifth word to the record's end at most.
        std::string text;
        for (std::size_t i = 8; i < length && r[i] != 0; ++i) text += static_cast<char>(r[i]);
        return PlString(text);
    }
    const uint16_t value = Word(r, 8);
    char out[16];
    // High byte and low byte as library and file: 261 is 0x0105 and reads "001,005", which
    // LibraryFileGoal turns back into 261.
    if (type == 10)
        std::snprintf(out, sizeof out, "%03d,%03d", value >> 8, value & 0xFF);
    else
        std::snprintf(out, sizeof out, "%d", value);
    return PlString(out);
}

// The data starts with a word for its total length and one for the fixture type. From byte 4 on
// come records that each begin with their own length, up to a length of 0.
void CueInspector::showCueData(const PlData& data) {
    if (paletteClass_ == kPreset) tableShown_ = !data.isNil();
    keptRecords_.clear();
    const std::size_t length = data.isNil() ? 0 : data.length();
    // The order matters: length is tested before each word is read, so neither read passes the
    // end. A wrong total or an empty record list shows an empty table.
    if (length < 4 || Word(data.bytes(), 0) != length || (length >= 6 && Word(data.bytes(), 4) == 0) || length < 6) {
        setRoot({});
        return;
    }
    const uint8_t* bytes = data.bytes();
    // Must be set before the loop, because profileEntry looks up each record's control under this
    // type.
    pxFixId_ = Word(bytes, 2);
    std::vector<PlDictionary> rows;
    for (std::size_t pos = 4; pos + 2 < length;) {
        const uint16_t recordLength = Word(bytes, pos);
        // A length of 0 ends the list and would otherwise loop for ever; a record reaching past
        // the data ends it as well, before any of its bytes are read.
        if (recordLength == 0 || pos + recordLength > length) break;
        const uint8_t* r = bytes + pos;
        PlString text;
        PlDictionary entry;
        UnpackedCue decoded;
        if (recordLength >= kCueValueMinLength) {
            decoded.Unpack(r, 0);
            entry = profileEntry(CueRecordControlIdent(r));
            text = valueStringFromCue(r, recordLength, entry);
        }
        if (!text.isNil()) {
            rows.push_back(PlDictionary::mutableDictionaryWith(
                {{"Name", entry.stringForKey("Name")},
                 {"Value", text},
                 {"Time", PlString(Seconds(decoded.timing.time))},
                 {"Delay", PlString(Seconds(decoded.timing.delay))},
                 {"EaseInEaseOut", PlNumber::numberWithInt(decoded.timing.curve)},
                 {"Class", PlNumber::numberWithInt(CueRecordClass(r))},
                 {"controlIdent", PlNumber::numberWithInt(CueRecordControlIdent(r))}}));
        } else {
            // Copied whole so that commitChanges can put the record back unchanged although the
            // table has no line for it.
            keptRecords_.emplace_back(r, r + recordLength);
        }
        pos += recordLength;
    }
    windowTitle_ = "Inspector: " + TypeName(pxFixId_);
    // Comes after the title is set because it resets the title to the plain "Inspector" when no
    // record produced a row.
    setRoot(std::move(rows));
    visible_ = true;
}

void CueInspector::setRoot(std::vector<PlDictionary> rows) {
    rows_ = std::move(rows);
    selectedRow_ = -1;
    if (rows_.empty()) {
        windowTitle_ = "Inspector";
        // An empty palette table does not open a hidden window; any other class shows it even
        // without rows.
        if (paletteClass_ != kPalette) visible_ = true;
    } else {
        visible_ = true;
    }
}

// ---- Commits ----

void CueInspector::storeEdited() {
    // Item 0 means that no item is selected, so there is nowhere to store.
    if (paletteItemID_ == 0) return;
    env_.store(editedPreset_, paletteItemID_, paletteClass_);
    platform::PlLog(platform::PlLogLevel::Debug,
                    platform::PlFormat("cue inspector stored item %d of class %d", paletteItemID_, paletteClass_));
}

// Mode 1 takes over the label and mode 2 the table, the latter for palettes only. Nothing is
// stored if the result equals what editedPreset_ holds, but closing and notifying happen either
// way.
void CueInspector::commitChanges(int mode, bool close) {
    if (mode == 1) {
        // Each line ends in a carriage return, empty ones too, so a single label "Blue" is stored
        // as "Blue\r\r\r".
        const PlString title(labels_[0] + "\r" + labels_[1] + "\r" + labels_[2] + "\r");
        if (!title.isEqualToString(editedPreset_.stringForKey("Title"))) {
            // A title typed by hand ends automatic titling; with the flag left in, the next change
            // to the table would overwrite it.
            editedPreset_.removeObjectForKey("DoAutoTitle");
            editedPreset_.setObject(title, "Title");
            storeEdited();
        }
    } else if (mode == 2 && paletteClass_ == kPalette) {
        const platform::PlRef<PxCueDataWriter> writer = PxCueDataWriter::writerWithPxFixId(pxFixId_);
        for (const PlDictionary& row : rows_) {
            const PlDictionary entry = profileEntry(row.intForKey("controlIdent"));
            const platform::PlRef<PxCueValuePacker> packer = PxCueValuePacker::packerWithProfileDict(entry);
            if (!packer) continue;
            const std::string text = row.stringForKey("Value").str();
            int goal = 0;
            switch (packer->valtype()) {
            // The operator's text read saturated, as the platform reads a
            // number: one too large for an int is the largest, not one it
            // wraps to.
            case 14:
                // An on/off value: any number but 0 counts as on, and text without a number as
                // off.
                goal = row.stringForKey("Value").intValue() != 0 ? 1 : 0;
                break;
            case 11: goal = 0; break;
            case 10:
                // Text that is not a valid pair falls back to library 0, file 0.
                goal = LibraryFileGoal(text).value_or(0);
                break;
            default:
                goal = row.stringForKey("Value").intValue();
                break;
            }
            FadeTiming timing;
            timing.curve = row.intForKey("EaseInEaseOut") != 0 ? 1 : 0;
            // A time past what a double holds reads as infinite, which the
            // timing takes as no fade.
            timing.time = std::strtod(row.stringForKey("Time").str().c_str(), nullptr);
            timing.delay = std::strtod(row.stringForKey("Delay").str().c_str(), nullptr);
            writer->write(*packer, 0x2000, static_cast<float>(goal), timing, row.stringForKey("Value"), 0);
        }
        const platform::PlRef<PxCueData> written = writer->terminate();
        // The records without a line go back in after the table's.
        std::vector<uint8_t> bytes;
        // The four closing bytes come off so that the kept records can follow directly. If no row
        // was written, a header is made here with the length left at 0 and the type's low byte
        // first.
        if (written) bytes.assign(written->bytes(), written->bytes() + written->length() - 4);
        else if (!keptRecords_.empty()) bytes = {0, 0, static_cast<uint8_t>(pxFixId_), static_cast<uint8_t>(pxFixId_ >> 8)};
        // The total length must fit the 16-bit word at the start, so a record that would take the
        // data, with its four closing bytes, past 65535 is left out.
        for (const std::vector<uint8_t>& r : keptRecords_)
            if (bytes.size() + r.size() + 4 <= 0xFFFF) bytes.insert(bytes.end(), r.begin(), r.end());
        PlData fresh;
        if (!bytes.empty()) {
            bytes.insert(bytes.end(), {0, 0, 0, 0});
            // Only now is the final size known. Data of 24 bytes from the writer loses 4, gains a
            // kept record of 12 and the 4 closing bytes, and so carries 36 in its first word.
            const uint16_t total = static_cast<uint16_t>(bytes.size());
            std::memcpy(bytes.data(), &total, 2);
            fresh = PlData::dataWithBytes(bytes.data(), bytes.size());
        }
        const PlData had = editedPreset_.dataForKey("SingleCueData");
        if (fresh.isNil() != had.isNil() || (!fresh.isNil() && !fresh.isEqualToData(had))) {
            if (!fresh.isNil()) {
                editedPreset_.setObject(fresh, "SingleCueData");
                if (editedPreset_.boolForKey("DoAutoTitle")) {
                    // The automatic title is made once, on the first change of the data: item 12
                    // becomes "12\r\r\r". The labels are read again, or a later mode 1 commit
                    // would put the old ones back.
                    editedPreset_.removeObjectForKey("DoAutoTitle");
                    editedPreset_.setObject(PlString(std::to_string(paletteItemID_) + "\r\r\r"), "Title");
                    readLabel(true);
                }
            } else {
                // Neither rows nor kept records remain, so an empty dictionary is stored in place
                // of the item and the window closes.
                editedPreset_ = PlDictionary::mutableDictionary();
                orderOut();
            }
            storeEdited();
        }
    }
    if (close) orderOut();
    notifyChanged();
}

void CueInspector::setObjectValue(const std::string& column, int row, const std::string& text) {
    if (paletteClass_ != kPalette || row < 0 || row >= numberOfRows()) return;
    if (column != "Value" && column != "Delay" && column != "Time") return;
    // The row keeps the text as typed; commitChanges reads the numbers from it and packs the whole
    // table again.
    rows_[static_cast<std::size_t>(row)].setObject(PlString(text), column);
    commitChanges(2, false);
}

void CueInspector::setTitleLine(int line, const std::string& text) {
    if (line < 0 || line > 2) return;
    // Changes only the label on screen; the title is stored by a later commitChanges in mode 1.
    labels_[line] = text.substr(0, kTitleLineLength);
}

void CueInspector::deleteParameter(int selected) {
    if (selected < 0 || selected >= numberOfRows()) return;
    const bool last = numberOfRows() == 1;
    bool remove = true;
    // Suppression skips the question only while other rows remain.
    if (!(sSuppressDeleteAlert && !last)) {
        const std::string message = last ? "Deleting the last parameter will delete this palette item and close this window."
                                         : "Remove '" + rows_[static_cast<std::size_t>(selected)].stringForKey("Name").str() + "' from Cue?";
        bool suppress = false;
        remove = env_.confirmRemoval ? env_.confirmRemoval(message, &suppress) : false;
        // Taken over even if the removal itself was cancelled.
        if (suppress) sSuppressDeleteAlert = true;
    }
    if (!remove) return;
    rows_.erase(rows_.begin() + selected);
    commitChanges(2, false);
    // The row that moved up into the gap is selected, or the new last row: deleting index 2 of
    // three rows selects index 1.
    selectedRow_ = rows_.empty() ? -1 : std::min(selected, numberOfRows() - 1);
    // commitChanges has already notified, but before the selection was moved, so listeners need a
    // second call to see it.
    notifyChanged();
}
