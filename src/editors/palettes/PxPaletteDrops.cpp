// The palette window's item grid as a drag source and drop target: items
// dragged out as cue-data drags, and fixtures' cue data, media items and
// other items dropped onto a cell stored into the palette store.

#include "editors/palettes/PxPaletteController.h"

#include "editors/palettes/PxPaletteShowData.h"
#include "fixtures/CueRecord.h"
#include "fixtures/PxCueData.h"
#include "fixtures/PxCueDragData.h"
#include "platform/foundation/PlLog.h"

#include <QByteArray>
#include <QMimeData>

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// The drag dictionary of a pasteboard, nil when it holds no cue-data drag
// of this process.
PlDictionary DragOf(const QMimeData& info) {
    // Both the drop check and the drop itself start here, so each takes a nil dictionary as a
    // refusal before reading any key.
    if (!info.hasFormat(CGridView::cueDataMimeType())) return {};
    const QByteArray bytes = info.data(CGridView::cueDataMimeType());
    return PxCueDragData::decode(PlData::dataWithBytes(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The bytes of cue data a drag or an item carries (PxCueData or plain data).
PlData CueBytes(const PlObject& value) {
    // Either form comes back as plain mutable data. Anything else, a missing value included, gives
    // nil data, so callers test for both nil and zero length.
    if (const auto cue = value.as<PxCueData>()) return PlData::mutableDataWithData(cue->data());
    if (value.isData()) return PlData::mutableDataWithData(value.asData());
    return {};
}

// Data shorter than the cue header answers 0 without being walked, since the walker needs a whole
// header to read the type from.
uint16_t FixtureTypeOf(const PlData& data) {
    if (data.isNil() || data.length() < kCueHeaderSize) return 0;
    return CueRecordWalker(data.bytes(), data.length()).fixtureType();
}

// Callers edit the result freely: a nil dictionary becomes a new empty one, and anything else is
// deep-copied so that the edits stay out of the drag's or the store's own dictionary.
PlDictionary DeepMutableOrEmpty(const PlDictionary& d) {
    return d.isNil() ? PlDictionary::mutableDictionary() : PlDictionary::cast(d.deepMutableCopy());
}

void Status(const std::string& text, QColor colour) {
    if (PxPaletteController::services().statusText) PxPaletteController::services().statusText(text, colour);
}

// Nil both when the service is not installed and when the drag did not start at a fixture; callers
// treat the two alike.
PlString SourceFixture() {
    const PxPaletteWindowServices& s = PxPaletteController::services();
    return s.dragSourceFixtureName ? s.dragSourceFixtureName() : PlString();
}

// The fixture names a drag of cue data names, in selection order.
std::vector<PlString> FixtureNamesOfDrag(const PlDictionary& drag) {
    // Three sources are tried in turn: the ordered key list, the keys of the cue data by name, and
    // last the drag's source fixture. A list that is present but empty still ends the search.
    const PxPaletteWindowServices& s = PxPaletteController::services();
    const PlDictionary byName = s.dragDictWithCueDataByFixName ? s.dragDictWithCueDataByFixName(drag) : drag;
    std::vector<PlString> names;
    const PlArray ordered = byName.isNil() ? PlArray() : byName.arrayForKey("CueDataByFixNameOrderedKeys");
    const PlDictionary cues = byName.isNil() ? PlDictionary() : byName.dictionaryForKey("CueDataByFixName");
    if (!ordered.isNil()) {
        for (const PlObject& n : ordered.objects())
            if (n.isString()) names.push_back(n.asString());
    } else if (!cues.isNil()) {
        // Without the ordered list the names come in the dictionary's own key order, so the
        // selection order is not kept on this path.
        for (const std::string& k : cues.keys()) names.push_back(PlString(k));
    } else if (const PlString source = SourceFixture(); !source.isNil() && drag.containsKey("SingleCueData")) {
        // The source fixture stands in only when the drag carries cue data of its own.
        names.push_back(source);
    }
    std::vector<PlString> resolved;
    for (const PlString& n : names) {
        // Names the show does not know resolve to nil and are dropped, so the result can be
        // shorter than the drag's list, or empty. With no resolver the names pass unchanged.
        const PlString r = s.resolveFixtureName ? s.resolveFixtureName(n) : n;
        if (!r.isNil()) resolved.push_back(r);
    }
    return resolved;
}

} // namespace

bool PxPaletteController::gridViewWriteItemsWithIndexes(CGridView& grid, const std::vector<int64_t>& indexes,
                                                       QMimeData& pasteboard) {
    if (&grid != presetGrid_ || indexes.empty()) return false;
    // Only the first index is dragged; further ones are ignored.
    const int64_t index = indexes.front();
    if (!gridViewCellAtRawIndex(grid, static_cast<int32_t>(index))) return false;
    const int itemID = getTargetPresetID(static_cast<int>(index));
    if (itemID < 0) return false;
    const int k = activeClassFromStrip();
    const PlDictionary item = PxPaletteShowData::instance().showDataForItemID(itemID, k);
    PlDictionary drag = PlDictionary::mutableDictionary();
    drag.setObject(item, "paletteItem");
    drag.setObject(PlNumber::numberWithInt(itemID), "paletteItemID");
    drag.setObject(PlNumber::numberWithInt(k), "paletteClass");
    int kind = 0;
    // The media test comes before the class tests, so an item holding both keys travels as a media
    // drag whatever its class. On a drop it then goes straight to storePalette and not through
    // copy.
    if (item.objectForKey("RawMediaLibItem").isDictionary() && item.objectForKey("kMediaTabCueValName").isString()) {
        kind = kCueDragMediaItem;
        drag.setObject(item.objectForKey("kMediaTabCueValName"), "kMediaTabCueValName");
    } else if (k == kPaletteClassPreset) {
        kind = kCueDragPreset;
    } else if (k == kPaletteClassPalette) {
        kind = kCueDragPalette;
    } else if (k == kPaletteClassGroup) {
        kind = kCueDragGroup;
    } else {
        return false;
    }
    // The drop side switches on this number; paletteClass and paletteItemID alone would not tell a
    // media item from an ordinary palette.
    drag.setObject(PlNumber::numberWithInt(kind), "PxDragDataType");
    const PlData payload = PxCueDragData::encode(drag);
    // The pasteboard is written only after encoding has succeeded, so a failed drag leaves it
    // untouched.
    if (payload.isNil()) return false;
    pasteboard.setData(CGridView::cueDataMimeType(),
                       QByteArray(reinterpret_cast<const char*>(payload.bytes()), static_cast<int>(payload.length())));
    return true;
}

Qt::DropActions PxPaletteController::gridViewValidateDrop(CGridView& grid, const QMimeData& info,
                                                          int64_t proposedIndex, uint64_t) {
    if (!grid.acceptsDrop()) return {};
    const PlDictionary drag = DragOf(info);
    if (drag.isNil()) return {};
    const int k = activeClassFromStrip();
    const int d = drag.intForKey("PxDragDataType");
    // With no cell under the pointer the target is −1, an ID no dragged item has, since items
    // below 0 are refused when the drag is written. gridViewAcceptDrop turns such a drop away by
    // its index.
    const int target = proposedIndex == kGridNotFound ? -1 : getTargetPresetID(static_cast<int>(proposedIndex));
    // Items move only within their class and never onto themselves: palette 12 is refused over
    // cell 12 and over any preset or group cell, but accepted over palette cell 13.
    const bool sameClassOtherItem =
        drag.intForKey("paletteClass") == k && drag.intForKey("paletteItemID") != target;
    bool accepted = false;
    // Tested ahead of the class switches because the rule is the same in each class: a drag of
    // several fixtures needs a source fixture, which the palette branch of the drop may fall back
    // on for its data.
    if (d == kCueDragSeveralFixtures) {
        accepted = !SourceFixture().isNil();
    } else if (k != kPaletteClassGroup) {
        switch (d) {
        case kCueDragOneFixture: accepted = true; break;
        case kCueDragKeyframes:
        case kCueDragOneScene:
        case kCueDragScenes: accepted = false; break;
        // Groups are handled in the other branch, so of the three classes only Palette takes a
        // media item.
        case kCueDragMediaItem: accepted = k != kPaletteClassPreset; break;
        case kCueDragPreset:
        case kCueDragPalette:
        case kCueDragGroup: accepted = sameClassOtherItem; break;
        default:
            // An unknown type is logged and stays refused, because accepted is still false.
            platform::PlLog(platform::PlLogLevel::Debug, "unrecognized source drag type " + std::to_string(d) + " (with dest drop timeline)");
            break;
        }
    } else {
        switch (d) {
        case kCueDragOneFixture: accepted = true; break;
        case kCueDragGroup: accepted = sameClassOtherItem; break;
        case kCueDragKeyframes:
        case kCueDragMediaItem:
        case kCueDragPreset:
        case kCueDragPalette:
        case kCueDragOneScene:
        case kCueDragScenes: break;
        default:
            platform::PlLog(platform::PlLogLevel::Debug, "unrecognized source drag type " + std::to_string(d) + " (with dest drop timeline)");
            break;
        }
    }
    return accepted ? Qt::DropActions(Qt::CopyAction | Qt::MoveAction) : Qt::DropActions();
}

bool PxPaletteController::gridViewAcceptDrop(CGridView& grid, const QMimeData& info, int64_t index,
                                             uint64_t operation) {
    // Done before any early return, so the grid's drag target is cleared on refused drops too.
    grid.setDragTarget(nullptr);
    const PlDictionary drag = DragOf(info);
    if (drag.isNil() || index == kGridNotFound) return false;
    const PlString source = SourceFixture();
    // The source name goes into the drag itself, so it reaches updatePresetOfFixture along with
    // the rest of the drag.
    if (!source.isNil()) drag.setObject(source, "Source");
    const int k = activeClassFromStrip();
    const int d = drag.intForKey("PxDragDataType");
    const int target = getTargetPresetID(static_cast<int>(index));
    PxPaletteShowData& store = PxPaletteShowData::instance();
    const PxPaletteWindowServices& services = PxPaletteController::services();
    switch (d) {
    case kCueDragOneFixture:
    case kCueDragSeveralFixtures: {
        if (k == kPaletteClassGroup) {
            // Dropping on a group adds to it: the stored item is copied and extended, keeping its
            // other keys. A group of A and B that receives B and C becomes A, B, C, with the
            // existing order first and no name twice.
            PlDictionary item = DeepMutableOrEmpty(store.__showDataForItemID(target, k));
            PlArray names = item.arrayForKey("FixtureNames");
            names = names.isNil() ? PlArray::mutableArray() : PlArray::mutableArrayWithArray(names);
            for (const PlString& n : FixtureNamesOfDrag(drag))
                if (names.indexOfObject(n) == platform::kPlNotFound) names.addObject(n);
            item.setObject(names, "FixtureNames");
            storePalette(item, index, operation);
            return true;
        }
        if (k == kPaletteClassPalette) {
            PlData data = CueBytes(drag.objectForKey("SingleCueData"));
            PlString description = drag.stringForKey("CueDescription");
            // Only a drag of several fixtures may fall back on the source fixture's stored cue
            // data; a single fixture that brings no data is refused further down. The fixture's
            // name serves as description when the drag has none.
            if (d == kCueDragSeveralFixtures && data.isNil() && !source.isNil()) {
                data = services.storedCueDataOfFixture ? services.storedCueDataOfFixture(source) : PlData();
                if (description.isNil()) description = source;
                if (data.isNil() || data.length() == 0) {
                    // The warning is given only for a source with children; a plain fixture
                    // without stored data is refused silently.
                    if (services.fixtureHasChildren && services.fixtureHasChildren(source)) {
                        const std::string warning =
                            "Warning: Cannot store palette data for an entire server (" + source.str() + ")";
                        platform::PlLog(platform::PlLogLevel::Warning, warning);
                        Status(warning, QColor(Qt::yellow));
                    }
                    return false;
                }
            }
            if (data.isNil() || data.length() == 0) return false;
            PlDictionary item = PlDictionary::mutableDictionary();
            item.setObject(data, "SingleCueData");
            // DoAutoTitle marks a title derived from the description and not typed by the user.
            // storePalette reads the mark when it merges, to decide whether the title may be
            // replaced.
            if (!description.isNil() && description.length() > 0) {
                item.setObject(PlNumber::numberWithInt(1), "DoAutoTitle");
                item.setObject(description, "ToolTip");
                const QString desc = QString::fromStdString(description.str());
                const QString title = services.threeLineLabel ? services.threeLineLabel(desc) : desc;
                item.setObject(PlString(title.toStdString()), "Title");
            }
            storePalette(item, index, operation);
            if (d == kCueDragSeveralFixtures) {
                const std::string note = "Multiple fixtures selected.  Storing palette data from the drag source "
                                         "fixture (" + (source.isNil() ? std::string() : source.str()) + ")";
                platform::PlLog(platform::PlLogLevel::Info, note);
                Status(note, QColor(Qt::green));
            }
            return true;
        }
        // Presets live in the fixtures: each named fixture stores the drag.
        const std::vector<PlString> names = FixtureNamesOfDrag(drag);
        // The block captures locals by reference, so withEditLock has to run it before returning.
        // Fixtures are updated first, then the store is given a nil item for the preset.
        const auto storeAll = [&] {
            if (services.updatePresetOfFixture)
                for (const PlString& n : names) services.updatePresetOfFixture(n, target, d, drag);
            store.storePaletteItem(PlDictionary(), target, kPaletteClassPreset);
        };
        if (services.withEditLock)
            services.withEditLock(storeAll);
        else
            storeAll();
        // This path does not pass through storePalette, so it refreshes the grid itself.
        updatePresetGrid();
        return true;
    }
    case kCueDragOneScene:
    case kCueDragScenes:
        return true;
    case kCueDragKeyframes:
        return false;
    case kCueDragMediaItem: {
        // The other classes report the drop as handled without storing anything;
        // gridViewValidateDrop has already refused media items there.
        if (k != kPaletteClassPalette) return true;
        PlDictionary item = DeepMutableOrEmpty(drag.dictionaryForKey("paletteItem"));
        // The name in the drag wins over the one in the copied item, and without a string in the
        // drag the item's own entry is removed, so the two cannot disagree.
        if (drag.objectForKey("kMediaTabCueValName").isString())
            item.setObject(drag.objectForKey("kMediaTabCueValName"), "kMediaTabCueValName");
        else
            item.removeObjectForKey("kMediaTabCueValName");
        storePalette(item, index, operation);
        return true;
    }
    case kCueDragPreset:
    case kCueDragPalette:
    case kCueDragGroup: {
        const int m = drag.intForKey("paletteItemID");
        // The class is checked again because this method relies only on the drag and the strip as
        // they are now. Item ID 0 is refused as well.
        if (drag.intForKey("paletteClass") != k || m == 0) return false;
        copy(m, index, DeepMutableOrEmpty(drag.dictionaryForKey("paletteItem")), operation);
        return true;
    }
    default:
        platform::PlLog(platform::PlLogLevel::Error, "ERROR: unrecognized source drag type " + std::to_string(d) + " (with dest drop timeline)");
        return true;
    }
}

// Stores a dropped item in the cell and selects it. Only operation 0 stores, and a bank must be
// selected, as the cell's index is turned into an item ID through it.
void PxPaletteController::storePalette(const PlDictionary& dropped, int64_t rawIndex, uint64_t dropOperation) {
    if (dropOperation != 0 || dropped.isNil() || selectedBankIndex() < 0) return;
    if (!gridViewCellAtRawIndex(*presetGrid_, static_cast<int32_t>(rawIndex))) return;
    const int target = getTargetPresetID(static_cast<int>(rawIndex));
    const int k = activeClassFromStrip();
    PxPaletteShowData& store = PxPaletteShowData::instance();
    const PxPaletteWindowServices& services = PxPaletteController::services();
    // The title of an item nobody has named: its number and three carriage returns, so item 12
    // gets "12\r\r\r". copy compares against this same form, so the two must stay alike.
    const PlString defaultTitle = PlString::stringWithFormat("%d\r\r\r", target);
    if (k == kPaletteClassGroup || k == kPaletteClassPreset) {
        // Groups and presets replace what the store holds; only palettes are merged. For a group
        // the caller has already added the old names.
        store.storePaletteItem(dropped, target, k);
    } else if (k == kPaletteClassPalette) {
        PlDictionary item = DeepMutableOrEmpty(dropped);
        const PlDictionary existing = store.__showDataForItemID(target, k);
        const PlData oldData = existing.isNil() ? PlData() : CueBytes(existing.objectForKey("SingleCueData"));
        PlData newData = CueBytes(item.objectForKey("SingleCueData"));
        // Merging needs bytes on both sides. If either is empty, the dropped item is stored as it
        // came, apart from the title and reference steps below.
        if (!oldData.isNil() && oldData.length() > 0 && !newData.isNil() && newData.length() > 0) {
            const uint16_t type = FixtureTypeOf(newData);
            // Cue data of different fixture types cannot be merged, so the drop ends here with the
            // stored item and the selection unchanged.
            if (FixtureTypeOf(oldData) != type) {
                Status("Warning: Fixture Types don't match.  Can't merge Master palette data with Layer palette data",
                       QColor(Qt::yellow));
                return;
            }
            const PlData merged = services.mergeCueData ? services.mergeCueData(type, oldData, newData) : PlData();
            // A nil merge, from a missing service or no fixture of the type, leaves the dropped
            // data to replace the old.
            if (!merged.isNil()) {
                // Compared with the dropped data, not the old. If 40 bytes were dropped and the
                // merge has 64, the old data contributed, so a title describing just the drop no
                // longer fits and the number title is used. If the merge also has 40, the dropped
                // title stays.
                const bool grew = merged.length() != newData.length();
                newData = merged;
                item.setObject(newData, "SingleCueData");
                if (existing.boolForKey("DoAutoTitle")) {
                    if (grew && item.boolForKey("DoAutoTitle")) {
                        item.removeObjectForKey("DoAutoTitle");
                        item.removeObjectForKey("ToolTip");
                        item.setObject(defaultTitle, "Title");
                    }
                } else {
                    // The existing title was not automatic, so it survives the merge, and the
                    // dropped item's tooltip and automatic mark are removed with its title.
                    item.removeObjectForKey("DoAutoTitle");
                    const PlString title = existing.stringForKey("Title");
                    item.setObject(title.isNil() ? defaultTitle : title, "Title");
                    item.removeObjectForKey("ToolTip");
                }
            }
        }
        // Runs after the merge, so references from both the old and the dropped data are covered.
        // A nil answer leaves the item's data as it is.
        if (!newData.isNil() && newData.length() > 0 && services.removePresetReferences) {
            const PlData clean = services.removePresetReferences(newData);
            if (!clean.isNil()) item.setObject(clean, "SingleCueData");
        }
        // An item still without a title gets its number, marked as automatic so that a later drop
        // with a description may retitle it.
        if (item.stringForKey("Title").isNil()) {
            item.setObject(PlNumber::numberWithInt(1), "DoAutoTitle");
            item.setObject(defaultTitle, "Title");
        }
        store.setShowData(item, target, k);
    } else {
        return;
    }
    // The stored cell becomes the only one selected before the click handler runs. Rows hold ten
    // items, so raw index 37 is column 7, row 3.
    presetGrid_->deselectAllCells();
    presetGrid_->selectCellAtColumnRow(static_cast<int32_t>(rawIndex % 10), static_cast<int32_t>(rawIndex / 10));
    presetGridClicked(nullptr);
}

// Copies an item onto another cell of the same class; gridViewAcceptDrop has checked the class.
// The caller passes its own deep copy, and a drop onto the source itself does nothing.
void PxPaletteController::copy(int sourceItemID, int64_t rawIndex, const PlDictionary& dropped,
                               uint64_t dropOperation) {
    const int target = getTargetPresetID(static_cast<int>(rawIndex));
    if (target < 0 || target == sourceItemID) return;
    PlDictionary item = DeepMutableOrEmpty(dropped);
    const PlString title = item.stringForKey("Title");
    // Only an untouched number title is changed: item 12 titled "12\r\r\r" arrives as "12
    // copy\r\r\r", so its old number is not taken for the new cell's. A title the user typed is
    // kept.
    if (!title.isNil() && title.isEqualToString(PlString::stringWithFormat("%d\r\r\r", sourceItemID)))
        item.setObject(PlString::stringWithFormat("%d copy\r\r\r", sourceItemID), "Title");
    // A preset's cue data is not in the dropped item but in the fixtures, so the store is given
    // both IDs to copy between. The drop operation is not looked at on this path.
    if (activeClassFromStrip() == kPaletteClassPreset) {
        PxPaletteShowData::instance().copyPresetItem(item, sourceItemID, target);
        updatePresetGrid();
    } else {
        // A palette copied onto a cell with cue data is therefore merged with it or refused by
        // fixture type, like any other drop, while a group is replaced.
        storePalette(item, rawIndex, dropOperation);
    }
}
