// The palette store: items, banks, undo, export and import, recall and the
// OSC trigger.

#include "editors/palettes/PxPaletteShowData.h"

#include "fixtures/CueRecord.h"
#include "fixtures/PxCueData.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/undo/UndoManager.h"

#include <algorithm>
#include <exception>
#include <set>

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

std::atomic<int> PxPaletteShowData::sStatusIncrement{0};

namespace {

constexpr const char* kVersionKey = "kPxPaletteShowDataVersion";
constexpr int kItemsPerBank = 100;
constexpr int kLayerFixId = 9187;
constexpr int kRecallFromPaletteBit = 0x800000;

void LogError(const PlString& text) {
    platform::PlLog(platform::PlLogLevel::Error, text.str());
}

const char* ClassKey(int paletteClass) {
    switch (paletteClass) {
    case kPaletteClassPreset: return "Presets";
    case kPaletteClassPalette: return "Palettes";
    case kPaletteClassGroup: return "Groups";
    default: return nullptr;
    }
}

// Show data read from a file may hold immutable containers anywhere; what the
// store writes into is swapped for a mutable copy in its parent first.
PlDictionary MutableDictionaryIn(const PlDictionary& parent, const char* key) {
    const PlObject o = parent.objectForKey(key);
    if (!o.isDictionary()) return {};
    if (o.isMutable()) return PlDictionary::cast(o);
    PlDictionary copy = PlDictionary::cast(o.deepMutableCopy());
    parent.setObject(copy, key);
    return copy;
}

PlArray MutableArrayIn(const PlDictionary& parent, const char* key) {
    const PlObject o = parent.objectForKey(key);
    if (!o.isArray()) return {};
    if (o.isMutable()) return PlArray::cast(o);
    PlArray copy = PlArray::cast(o.deepMutableCopy());
    parent.setObject(copy, key);
    return copy;
}

PlDictionary MutableDictionaryAt(const PlArray& array, std::size_t index) {
    const PlObject o = array.objectAtIndex(index);
    if (!o.isDictionary()) return {};
    if (o.isMutable()) return PlDictionary::cast(o);
    PlDictionary copy = PlDictionary::cast(o.deepMutableCopy());
    array.replaceObjectAtIndex(index, copy);
    return copy;
}

PlDictionary DeepMutable(const PlDictionary& d) {
    return d.isNil() ? PlDictionary::mutableDictionary() : PlDictionary::cast(d.deepMutableCopy());
}

PlDictionary NewClassDictionary() {
    PlDictionary c = PlDictionary::mutableDictionary();
    c.setObject(PlArray::mutableArray(), "Banks");
    return c;
}

PlString DefaultTitle(int itemID) {
    return PlString::stringWithFormat("%d\r\r\r", itemID);
}

void PostChanged() {
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kPxPaletteChangedNotification);
}

// Repairs the termination of every item's cue data of a store written before
// the records carried their own length (version 1 and older).
void RepairCueData(const PlArray& banks) {
    for (std::size_t b = 0; b < banks.count(); ++b) {
        const PlDictionary bank = MutableDictionaryAt(banks, b);
        if (bank.isNil()) continue;
        const PlArray contents = MutableArrayIn(bank, "Contents");
        if (contents.isNil()) continue;
        for (std::size_t i = 0; i < contents.count(); ++i) {
            const PlDictionary item = MutableDictionaryAt(contents, i);
            if (item.isNil()) continue;
            PlData data = item.dataForKey("SingleCueData");
            if (data.isNil()) continue;
            if (!data.isMutable()) {
                data = PlData::mutableDataWithData(data);
                item.setObject(data, "SingleCueData");
            }
            if (const auto cue = PxCueData::cueWithCueData(data)) cue->fixCueTermination();
        }
    }
}

} // namespace

PxPaletteShowData& PxPaletteShowData::instance() {
    static PxPaletteShowData* store = new PxPaletteShowData();
    return *store;
}

void PxPaletteShowData::changed() {
    PostChanged();
    ++sStatusIncrement;
}

PlDictionary PxPaletteShowData::classDictionary(int paletteClass) const {
    const char* key = ClassKey(paletteClass);
    if (!key || showDataDict_.isNil()) return {};
    return MutableDictionaryIn(showDataDict_, key);
}

PlDictionary PxPaletteShowData::pxPaletteShowData() const {
    return classDictionary(kPaletteClassPalette);
}

// ---- Loading and upgrading ---------------------------------------------------

void PxPaletteShowData::loadPxPaletteShowData(const PlDictionary& store) {
    showDataDict_ = store.isNil() ? PlDictionary::mutableDictionary() : store;
    // An older store is upgraded the way an import upgrades it: replacing it
    // by the default library would throw the show's palettes away.
    const int version = showDataDict_.objectForKey(kVersionKey).intValue();
    bool edited = upgradeShowData(showDataDict_);
    if (version < kPaletteShowDataVersion) {
        showDataDict_.setObject(PlNumber::numberWithInt(kPaletteShowDataVersion), kVersionKey);
        edited = true;
    }
    if (edited && host_) host_->markDocumentEdited();
    bootstrapMissingPaletteClasses(showDataDict_);
    changed();
}

void PxPaletteShowData::resetToDefaultShowData() {
    PlDictionary library = host_ ? host_->defaultLibrary() : PlDictionary();
    if (library.isNil() || !library.isMutable())
        library = library.isNil() ? PlDictionary::mutableDictionary() : DeepMutable(library);
    library.setObject(PlNumber::numberWithInt(kPaletteShowDataVersion), kVersionKey);
    showDataDict_ = library;
    bootstrapMissingPaletteClasses(library);
    if (host_) host_->setPalettesShowData(library);
    changed();
}

bool PxPaletteShowData::upgradeShowData(const PlDictionary& store) {
    if (store.isNil()) return false;
    const int version = store.objectForKey(kVersionKey).intValue();
    const PlDictionary palettes = MutableDictionaryIn(store, "Palettes");
    bool upgraded = false;
    if (!palettes.isNil() && palettes.objectForKey("Banks").isArray()) {
        if (version <= 1) {
            RepairCueData(MutableArrayIn(palettes, "Banks"));
            upgraded = true;
        }
    } else {
        if (!palettes.isNil() && palettes.objectForKey("Pages").isArray())
            palettes.setObject(palettes.objectForKey("Pages"), "Banks");
        upgraded = true;
    }
    if (!palettes.isNil()) palettes.setObject(PlNumber::numberWithInt(kPaletteShowDataVersion), kVersionKey);
    return upgraded;
}

void PxPaletteShowData::bootstrapMissingPaletteClasses(const PlDictionary& store) {
    if (store.isNil()) return;
    bool added = false;
    // A store without its palette class (or with something else under its
    // key) gets an empty one too, so that nothing below meets a hole.
    for (const char* key : {"Presets", "Groups", "Palettes"}) {
        if (store.objectForKey(key).isDictionary()) continue;
        store.setObject(NewClassDictionary(), key);
        added = true;
    }
    if (added && host_) host_->markDocumentEdited();
}

PlDictionary PxPaletteShowData::createDefaultBank(const PlArray& banks, int bankIndex) {
    if (banks.isNil() || bankIndex < 0 || static_cast<std::size_t>(bankIndex) >= banks.count()) return {};
    PlDictionary bank = PlDictionary::mutableDictionary();
    bank.setObject(PlString("{60, 50}"), "CellSize");
    bank.setObject(PlString::stringWithFormat("%d", bankIndex + 1), "Title");
    bank.setObject(PlArray::mutableArray(), "Contents");
    banks.replaceObjectAtIndex(static_cast<std::size_t>(bankIndex), bank);
    return bank;
}

// ---- Lookups -------------------------------------------------------------------

bool PxPaletteShowData::isValidItem(int itemID, int paletteClass) {
    return itemID >= kPaletteMinItem && itemID <= kPaletteMaxItem && ClassKey(paletteClass) != nullptr;
}

PlDictionary PxPaletteShowData::__showDataForItemID(int itemID, int paletteClass) const {
    if (!isValidItem(itemID, paletteClass)) return {};
    const PlDictionary c = classDictionary(paletteClass);
    if (c.isNil()) return {};
    const PlArray banks = c.arrayForKey("Banks");
    const std::size_t b = static_cast<std::size_t>((itemID - 1) / kItemsPerBank);
    const std::size_t p = static_cast<std::size_t>((itemID - 1) % kItemsPerBank);
    if (banks.isNil() || banks.count() < b + 1) return {};
    const PlObject bank = banks.objectAtIndex(b);
    if (!bank.isDictionary()) return {};
    const PlArray contents = bank.asDictionary().arrayForKey("Contents");
    if (contents.isNil() || contents.count() < p + 1) return {};
    const PlObject item = contents.objectAtIndex(p);
    return item.isDictionary() ? item.asDictionary() : PlDictionary();
}

PlDictionary PxPaletteShowData::showDataForItemID(int itemID, int paletteClass) const {
    return DeepMutable(__showDataForItemID(itemID, paletteClass));
}

PlString PxPaletteShowData::titleForItemID(int itemID, int paletteClass) const {
    const PlDictionary item = __showDataForItemID(itemID, paletteClass);
    if (item.isNil()) return {};
    const PlString title = item.stringForKey("Title");
    return title.isNil() ? PlString() : PlString(title.str());
}

PlString PxPaletteShowData::nameForClass(int paletteClass) {
    switch (paletteClass) {
    case kPaletteClassPreset: return "Preset";
    case kPaletteClassPalette: return "Palette";
    case kPaletteClassGroup: return "Group";
    default: return "";
    }
}

// ---- Storing -------------------------------------------------------------------

bool PxPaletteShowData::setShowData(const PlDictionary& item, int itemID, int paletteClass) {
    if (itemID < kPaletteMinItem || itemID > kPaletteMaxItem) {
        LogError(PlString::stringWithFormat("ERROR: out of range palette ID %d", itemID));
        return false;
    }
    if (item.isNil()) {
        LogError(PlString::stringWithFormat("ERROR: ignoring invalid palette %d show data", itemID));
        return false;
    }
    const PlDictionary copy = DeepMutable(item);
    const PlDictionary c = classDictionary(paletteClass);
    if (c.isNil()) return false;
    PlArray banks = MutableArrayIn(c, "Banks");
    if (banks.isNil()) {
        banks = PlArray::mutableArray();
        c.setObject(banks, "Banks");
    }
    const int b = (itemID - 1) / kItemsPerBank;
    if (banks.count() <= static_cast<std::size_t>(b)) {
        while (banks.count() <= static_cast<std::size_t>(b)) banks.addObject(PlDictionary::mutableDictionary());
        createDefaultBank(banks, b);
    }
    PlDictionary bank = MutableDictionaryAt(banks, static_cast<std::size_t>(b));
    if (bank.isNil() || !bank.objectForKey("Contents").isArray()) bank = createDefaultBank(banks, b);
    const PlArray contents = MutableArrayIn(bank, "Contents");
    const std::size_t p = static_cast<std::size_t>((itemID - 1) % kItemsPerBank);
    while (contents.count() <= p) contents.addObject(PlDictionary::mutableDictionary());
    const PlObject old = contents.objectAtIndex(p);
    addPaletteUndo(20, copy, old.isDictionary() ? old.asDictionary() : PlDictionary::mutableDictionary(), itemID,
                   paletteClass);
    contents.replaceObjectAtIndex(p, copy);
    changed();
    return true;
}

bool PxPaletteShowData::storePaletteItem(const PlDictionary& item, int itemID, int paletteClass) {
    PlDictionary toStore = item.isNil() ? showDataForItemID(itemID, paletteClass) : item;
    if (toStore.objectForKey("Title").isNil()) {
        toStore = DeepMutable(toStore);
        toStore.setObject(DefaultTitle(itemID), "Title");
    }
    return setShowData(toStore, itemID, paletteClass);
}

// ---- Undo ----------------------------------------------------------------------

void PxPaletteShowData::addPaletteUndo(int type, const PlDictionary& forPalette, const PlDictionary& origPalette,
                                       int itemID, int paletteClass) {
    platform::UndoManager* undo = host_ ? host_->undoManager() : nullptr;
    PlString name;
    if (type == 21) {
        name = "Import Palettes from file";
    } else if (type == 20 && itemID >= kPaletteMinItem && itemID <= kPaletteMaxItem) {
        name = PlString::stringWithFormat("%@ %d", nameForClass(paletteClass), itemID);
    } else {
        LogError(PlString::stringWithFormat("Invalid palette undo type %d or item id %d", type, itemID));
        return;
    }
    if (!undo) return;
    PlDictionary record = PlDictionary::mutableDictionary();
    record.setObject(PlNumber::numberWithInt(type), "type");
    record.setObject(DeepMutable(forPalette), "firstPalette");
    record.setObject(DeepMutable(origPalette), "secondPalette");
    record.setObject(PlNumber::numberWithInt(itemID), "paletteItemID");
    record.setObject(PlNumber::numberWithInt(paletteClass), "paletteClass");
    // The registration opens the event's group; the name goes to that group.
    undo->registerUndo(this, [this, record] { undoPalette(record); });
    undo->setActionName(name.str());
    ++sStatusIncrement;
}

void PxPaletteShowData::undoPalette(const PlDictionary& record) {
    const int type = record.intForKey("type");
    const int itemID = record.intForKey("paletteItemID");
    const PlDictionary first = record.dictionaryForKey("firstPalette");
    const PlDictionary second = record.dictionaryForKey("secondPalette");
    if (type == 21 && !first.isNil() && !second.isNil() && !showDataDict_.isNil()) {
        showDataDict_.setObject(DeepMutable(second), "Palettes");
        addPaletteUndo(21, second, first, 0, kPaletteClassPalette);
    } else if (type == 20 && itemID != 0 && !second.isNil()) {
        setShowData(second, itemID, record.intForKey("paletteClass"));
    } else {
        return;
    }
    changed();
}

// ---- Deleting and copying presets ------------------------------------------------

void PxPaletteShowData::deletePaletteItemID(int itemID, int paletteClass, bool selectedOnly) {
    if (!host_) return;
    platform::UndoManager* undo = host_->undoManager();
    if (undo) undo->beginUndoGrouping();
    const PlDictionary item = showDataForItemID(itemID, paletteClass);
    std::vector<PxPaletteFixtureRef> selected;
    if (selectedOnly) selected = host_->selectedFixtures();
    const std::vector<PxPaletteFixtureRef>* list = selectedOnly ? &selected : nullptr;
    const bool isPreset = paletteClass == kPaletteClassPreset;
    if (isPreset && host_->warnIfPresetUsed(static_cast<uint16_t>(itemID), list)) {
        if (undo) undo->endUndoGrouping();
        return;
    }
    host_->applyEdits(PlString::stringWithFormat("Delete %@ %d", nameForClass(paletteClass), itemID), [&] {
        if (isPreset) {
            const std::vector<PxPaletteFixtureRef> all = host_->presetFixtures();
            const PlString key = PlString::stringWithFormat("%d", itemID);
            for (const PxPaletteFixtureRef& f : list ? *list : all)
                if (f) f->deletePreset(key);
            for (const PxPaletteFixtureRef& f : all) {
                if (f && f->hasPreset(static_cast<uint16_t>(itemID))) {
                    PostChanged();
                    return;
                }
            }
        }
        if (item.count() > 0) setShowData(PlDictionary::mutableDictionary(), itemID, paletteClass);
    });
    if (undo) undo->endUndoGrouping();
}

void PxPaletteShowData::copyPresetItem(const PlDictionary& item, int srcID, int destID) {
    if (!host_ || !isValidItem(srcID, kPaletteClassPreset) || !isValidItem(destID, kPaletteClassPreset)) return;
    const std::set<int> scenes = host_->scenesUsingPreset(static_cast<uint16_t>(destID));
    const std::vector<PxPaletteFixtureRef> fixtures = host_->presetFixtures();
    bool held = false;
    for (const PxPaletteFixtureRef& f : fixtures) held = held || (f && f->hasPreset(static_cast<uint16_t>(destID)));
    bool merge = false;
    if (!scenes.empty()) {
        const int answer = host_->runAlert(
            "Preset Referenced!",
            PlString::stringWithFormat("Preset %d is referenced by %d scene(s)", destID, static_cast<int>(scenes.size())),
            {"Merge", "Cancel"});
        if (answer != 0) return;
        merge = true;
    } else if (held) {
        const int answer = host_->runAlert(
            "Preset already exists",
            PlString::stringWithFormat("Would you like to merge into preset %d?\n\nOR\n\nDelete first, then Copy?", destID),
            {"Merge", "Delete & Copy", "Cancel"});
        if (answer == 2 || answer < 0) return;
        merge = answer == 0;
    }
    host_->applyEdits(
        PlString::stringWithFormat("%@ from Preset %d to %d", PlString(merge ? "Merge" : "Copy"), srcID, destID), [&] {
            const PlString key = PlString::stringWithFormat("%d", destID);
            for (const PxPaletteFixtureRef& f : fixtures) {
                if (!f) continue;
                if (!merge) f->deletePreset(key);
                f->copyPreset(srcID, destID, merge);
            }
            storePaletteItem(item, destID, kPaletteClassPreset);
        });
}

// ---- Export and import ---------------------------------------------------------------

bool PxPaletteShowData::exportToFile(const PlString& path, std::string* error) {
    if (showDataDict_.isNil()) return false;
    std::string why;
    const bool ok = platform::PlPropertyList::writeToFile(showDataDict_, path, platform::PlPropertyListFormat::XML, &why);
    if (!ok) LogError(PlString::stringWithFormat("ERROR: cannot export palettes to %@: %@", path, PlString(why)));
    if (error) *error = why;
    return ok;
}

PlString PxPaletteShowData::checkImport(const PlObject& file, PlDictionary* store, PlDictionary* palettes) {
    const PlString invalid("Valid palette data not found in file");
    if (!file.isDictionary()) return invalid;
    const PlDictionary f = PlDictionary::cast(file.deepMutableCopy());
    PlDictionary s = f;
    if (!f.containsKey("Palettes")) {
        const PlDictionary data = f.dictionaryForKey("Data");
        s = data.isNil() ? PlDictionary() : data.dictionaryForKey("Palettes");
    }
    if (s.isNil()) return invalid;
    const PlObject c = s.objectForKey("Palettes");
    if (!c.isDictionary()) return invalid;
    const PlDictionary classDict = c.asDictionary();
    if (classDict.objectForKey(kVersionKey).intValue() > kPaletteShowDataVersion)
        return "Incompatible show data version in file";
    const PlArray banks = classDict.arrayForKey("Banks");
    if (banks.isNil() || banks.count() == 0) return invalid;
    bool bad = false;
    bool found = false;
    for (std::size_t b = 0; b < banks.count() && !bad; ++b) {
        PlDictionary bank = MutableDictionaryAt(banks, b);
        if (bank.isNil() || !bank.containsKey("Contents")) bank = createDefaultBank(banks, static_cast<int>(b));
        const PlObject contents = bank.objectForKey("Contents");
        if (!contents.isArray()) return invalid;
        for (const PlObject& item : contents.asArray().objects()) {
            if (!item.isDictionary()) {
                bad = true;
                break;
            }
            found = true;
        }
    }
    if (bad || !found) return invalid;
    if (classDict.objectForKey(kVersionKey).intValue() <= 1) upgradeShowData(s);
    *store = s;
    *palettes = MutableDictionaryIn(s, "Palettes");
    return {};
}

bool PxPaletteShowData::importFromFile(const PlString& path) {
    PlString refusal;
    PlDictionary store;
    PlDictionary palettes;
    try {
        std::string error;
        const PlObject file =
            platform::PlPropertyList::readFromFile(path, platform::PlMutability::MutableContainersAndLeaves, nullptr, &error);
        refusal = checkImport(file, &store, &palettes);
    } catch (const std::exception&) {
        LogError(PlString::stringWithFormat("Error importing palettes from URL %@", path));
        refusal = "Valid palette data not found in file";
    }
    if (refusal.isNil() && showDataDict_.isNil()) refusal = "Valid palette data not found in file";
    if (!refusal.isNil()) {
        if (host_) host_->runAlert("Cannot import file", refusal, {"OK"});
        return false;
    }
    addPaletteUndo(21, palettes, pxPaletteShowData(), 0, kPaletteClassPalette);
    showDataDict_.setObject(palettes, "Palettes");
    changed();
    if (host_) host_->runAlert("Imported file", "", {"OK"});
    return true;
}

// ---- Recall ---------------------------------------------------------------------------

void PxPaletteShowData::recallPaletteItemID(int itemID, int paletteClass, int pbmode, const DFuncFilter* filter,
                                            int pxFixId) {
    if (!host_) return;
    if (paletteClass == kPaletteClassGroup) {
        const PlDictionary item = __showDataForItemID(itemID, paletteClass);
        if (item.isNil()) return;
        std::vector<PxPaletteFixtureRef> fixtures;
        const PlArray names = item.arrayForKey("FixtureNames");
        for (const PlObject& name : names.isNil() ? std::vector<PlObject>() : names.objects()) {
            if (!name.isString()) continue;
            if (PxPaletteFixtureRef f = host_->fixtureWithName(name.asString())) fixtures.push_back(std::move(f));
        }
        host_->selectGroup(fixtures, itemID, false);
    } else if (paletteClass == kPaletteClassPalette) {
        const PlDictionary item = __showDataForItemID(itemID, paletteClass);
        if (item.isNil()) return;
        const std::vector<PxPaletteFixtureRef> selected = host_->selectedFixtures();
        const PlData data = item.dataForKey("SingleCueData");
        if (!data.isNil() && data.length() >= kCueHeaderSize) {
            const uint16_t type =
                CueRecordWalker(static_cast<const uint8_t*>(data.bytes()), data.length()).fixtureType();
            host_->applyEdits(PlString::stringWithFormat("Manual Change Recall Palette %d", itemID), [&] {
                for (const PxPaletteFixtureRef& f : selected)
                    if (f && f->pxFixId() == type) f->recallPaletteItem(item, PlString(), pbmode | kRecallFromPaletteBit);
            });
        } else if (item.objectForKey("RawMediaLibItem").isDictionary() &&
                   item.objectForKey("kMediaTabCueValName").isString()) {
            const PlString cueValName = item.stringForKey("kMediaTabCueValName");
            host_->applyEdits(PlString::stringWithFormat("Manual Change Recall (Raw) Palette %d", itemID), [&] {
                for (const PxPaletteFixtureRef& f : selected)
                    if (f && f->pxFixId() == kLayerFixId) f->recallPaletteItem(item, cueValName, 6);
            });
        }
    } else if (paletteClass == kPaletteClassPreset) {
        if (itemID < kPaletteMinItem || itemID > kPaletteMaxItem) return;
        const std::vector<PxPaletteFixtureRef> selected = host_->selectedFixtures();
        host_->applyEdits(PlString::stringWithFormat("Manual Change Recall Preset %d", itemID), [&] {
            for (const PxPaletteFixtureRef& f : selected)
                if (f && (pxFixId == 0 || f->pxFixId() == pxFixId)) f->recallPreset(itemID, pbmode, filter);
        });
    }
}

// ---- OSC ------------------------------------------------------------------------------

PlString PxPaletteShowData::oscMessage(const PlDictionary& message, const PlString& controlName) {
    const PlString path = message.stringForKey("path");
    const PlString lower = path.isNil() ? PlString("") : path.lowercaseString();
    const int paletteClass = lower.containsString("group")    ? kPaletteClassGroup
                             : lower.containsString("preset") ? kPaletteClassPreset
                                                              : kPaletteClassPalette;
    int number = 0;
    PlString shown = controlName;
    if (!controlName.isNil()) {
        number = PlObject(controlName).intValue();
    } else {
        const PlArray values = message.arrayForKey("values");
        if (!values.isNil() && values.count() > 0) {
            number = values.objectAtIndex(0).intValue();
            shown = PlString::stringWithFormat("%d", number);
        }
        if (number == 0) return "no palette number in OSC message";
    }
    // One range everywhere: a number the store cannot keep is refused here
    // rather than reported as triggered.
    if (number < kPaletteMinItem || number > kPaletteMaxItem)
        return PlString::stringWithFormat("invalid palette number '%@'", shown);
    if (!host_) return PlString("'/wy/palette' commands are not available in this program");
    PlDictionary trigger = PlDictionary::mutableDictionaryWithDictionary(message);
    trigger.setObject(PlNumber::numberWithInt(paletteClass), "paletteClass");
    trigger.setObject(PlNumber::numberWithInt(number), "ID");
    host_->oscWaitIncrement();
    host_->performOnMainThread([this, trigger] { triggerPalette(trigger); });
    return PlString::stringWithFormat("trigger palette %d", number);
}

void PxPaletteShowData::triggerPalette(const PlDictionary& message) {
    const int itemID = message.intForKey("ID");
    const PlString path = message.stringForKey("path");
    const std::string p = path.isNil() ? std::string() : path.str();
    const int pbmode = p.find("timingonly") != std::string::npos ? 78 : p.find("timing") != std::string::npos ? 14 : 6;
    recallPaletteItemID(itemID, message.intForKey("paletteClass"), pbmode, nullptr, 0);
    if (host_) host_->oscWaitDecrement();
}

// ---- Groups ----------------------------------------------------------------------------

void PxPaletteShowData::updateGroupsWithOldNames(const PlArray& oldNames, const PlArray& newNames) {
    if (oldNames.isNil() || newNames.isNil() || oldNames.count() == 0) return;
    const std::size_t pairs = std::min(oldNames.count(), newNames.count());
    for (int itemID = kPaletteMinItem; itemID <= kPaletteMaxItem; ++itemID) {
        const PlDictionary stored = __showDataForItemID(itemID, kPaletteClassGroup);
        if (stored.isNil() || !stored.objectForKey("FixtureNames").isArray()) continue;
        const PlDictionary item = DeepMutable(stored);
        const PlArray names = PlArray::mutableArrayWithArray(item.arrayForKey("FixtureNames"));
        bool replaced = false;
        for (std::size_t i = 0; i < pairs; ++i) {
            const std::size_t at = names.indexOfObject(oldNames.objectAtIndex(i));
            if (at == platform::kPlNotFound) continue;
            names.replaceObjectAtIndex(at, newNames.objectAtIndex(i));
            replaced = true;
        }
        if (!replaced) continue;
        item.setObject(names, "FixtureNames");
        setShowData(item, itemID, kPaletteClassGroup);
    }
}
