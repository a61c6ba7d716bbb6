#include "control/midi/MidiPatch.h"

#include "fixtures/FixtureCell.h"
#include "fixtures/MidiProtocol.h"
#include "foundation/VLog.h"
#include "foundation/VSystemLog.h"
#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/runloop/RecursiveLock.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

PlObject N(int v) {
    return PlNumber::numberWithInt(v);
}

PlDictionary Item(int control, int channel, const char* object, const char* parameter) {
    return PlDictionary::mutableDictionaryWith({{"Control", N(control)},
                                                {"MidiChannelIdx", N(channel)},
                                                {"Object", PlString(object)},
                                                {"Parameter", PlString(parameter)}});
}

std::string Format(const char* format, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// A number the item carries, or `fallback` for a missing or non-numeric one;
// 64-bit so that a huge number never wraps into range.
std::int64_t Number(const PlDictionary& item, const char* key, std::int64_t fallback) {
    const PlObject o = item.objectForKey(key);
    if (!o.isNumber()) return fallback;
    return o.integerValue();
}

// A patch file is a few thousand small items at most.
const platform::PlReadLimits kPatchFileLimits{std::size_t(16) << 20, 32, std::size_t(1) << 20};

bool IsFixtureKind(const std::string& object) {
    return object == "FixtureWithIndex" || object == "FixtureWithName";
}

bool IsBrowser(const std::string& object) {
    return object == "BrowserController" || object == "SelectedFixtures";
}

} // namespace

// ---- Built-in items -------------------------------------------------------------

PlArray MidiTimecodePatch() {
    struct Row {
        int control;
        const char* parameter;
        const char* comment;
    };
    static const Row rows[] = {
        {107, "Timecode Hour", "Set HH:mm:ss:ff."},
        {108, "Timecode Minute", "Set hh:MM:ss:ff"},
        {109, "Timecode Second", "Set hh:mm:SS:ff"},
        {110, "Timecode Frame", "Set hh:mm:ss:FF"},
        {111, "Timecode Enable",
         "Latch On.  Must be non-zero value to accept the current HH:MM:SS:FF values in the 4 MIDI Control Changes "
         "above.  Helmar feeds back the last values it received, not the playhead values.  You must program your MIDI "
         "Controller manually."},
    };
    PlArray items = PlArray::mutableArray();
    for (const Row& r : rows) {
        PlDictionary item = Item(r.control, 0, "PexaTimeCodeInput", r.parameter);
        item.setObject(PlString(r.comment), "Comment");
        items.addObject(item);
    }
    PlDictionary resend = Item(117, 0, "PxHotkeyMgr", "Resend ALL MIDI & OSC Feedback");
    resend.setObject(PlString("Tells Helmar to resend all MIDI feedback values.  Useful for MIDI controllers that allow "
                              "you to specify an action to take when you change pages."),
                     "Comment");
    items.addObject(resend);
    return items;
}

PlArray MidiSelectedFixturesPatch() {
    static const char* const parameters[8][2] = {
        {"Audio Volume", "Master Volume"}, {"Red", "Red"}, {"Green", "Green"}, {"Blue", "Blue"},
        {"Play Speed", "Pix Intensity"},   {"Scale", ""},  {"X Position", ""}, {"Y Position", ""},
    };
    PlArray items = PlArray::mutableArray();
    for (int i = 1; i <= 8; ++i) {
        PlDictionary item = Item(i, 0, "SelectedFixtures", parameters[i - 1][0]);
        item.setObject(N(32 + i), "ControlChangeReset");
        item.setObject(PlString(parameters[i - 1][1]), "MasterParameter");
        item.setObject(PlString("Top encoders for Behringer BCF2000 Preset 1.  Turn encoder to change value.\nPress "
                                "down on encoder to reset value\nTo 'Learn' the reset trigger, hit Helmar's clear "
                                "button for a parameter"),
                       "Comment");
        items.addObject(item);
    }
    auto fader = [&](int control, int child) {
        PlDictionary item = Item(control, 0, "SelectedFixtures", "Opacity");
        item.setObject(N(child), "ChildIndex");
        item.setObject(PlString("Intensity"), "MasterParameter");
        item.setObject(PlString("Faders for BCF2000 Preset 1.\nFor selected server(s),\nMaster Intensity, Layer 1 "
                                "thru N Opacity"),
                       "Comment");
        items.addObject(item);
    };
    for (int k = 0; k < 8; ++k) fader(81 + k, k);
    for (int k = 0; k < 5; ++k) fader(112 + k, 8 + k);
    return items;
}

PlArray MidiFixtureWithIndexPatch() {
    static const char* const masterParameters[] = {"Global Intensity", "Global Volume", "Red",
                                                   "Green",            "Blue",          "Pix Intensity"};
    static const char* const layerParameters[] = {"Opacity",    "Audio Volume", "Red",        "Green",     "Blue",
                                                  "Play Speed", "Scale",        "X Position", "Y Position"};
    PlArray items = PlArray::mutableArray();
    auto add = [&](int server, int child, int control, const char* parameter) {
        PlDictionary item = Item(control, server, "FixtureWithIndex", parameter);
        item.setObject(N(server), "Index");
        item.setObject(N(child), "ChildIndex");
        item.setObject(N(control), "ProgramChangeReset");
        items.addObject(item);
    };
    for (int s = 1; s <= 15; ++s) {
        for (int i = 0; i < 6; ++i) add(s, 0, i + 1, masterParameters[i]);
        for (int layer = 1; layer <= 12; ++layer)
            for (int p = 0; p < 9; ++p) add(s, layer, 11 + 12 * p + (layer - 1), layerParameters[p]);
    }
    return items;
}

// ---- Files ---------------------------------------------------------------------------

PlArray MidiPatchItemsOfPatchFile(const PlObject& topLevel, const std::string& name, std::vector<std::string>* problems) {
    if (!topLevel.isDictionary()) {
        if (problems) problems->push_back("MIDI_patches.plist top level is not a Dictionary");
        return nullptr;
    }
    const PlObject patch = topLevel.asDictionary().objectForKey(name);
    if (!patch.isDictionary() || !patch.asDictionary().containsKey("MIDI_Patch")) return nullptr;
    PlArray items = PlArray::mutableArray();
    const PlObject data = patch.asDictionary().objectForKey("PatchData");
    if (!data.isArray()) return items;
    for (const PlObject& o : data.asArray().objects()) {
        if (o.isDictionary())
            items.addObject(o);
        else if (problems)
            problems->push_back("item in MIDI_patches.plist is not a Dictionary");
    }
    return items;
}

PlArray MidiPatchItemsOfCustomFile(const PlObject& topLevel) {
    PlArray items = PlArray::mutableArray();
    if (!topLevel.isArray()) {
        VSystemLog("ERROR: custom_MIDI_patches.plist top level is not an Array");
        return items;
    }
    for (const PlObject& o : topLevel.asArray().objects()) {
        if (o.isDictionary()) {
            VSystemLog("Loading custom_MIDI_patch.plist item %s", o.description().str().c_str());
            items.addObject(o);
        } else {
            VSystemLog("ERROR: ITEM in custom_MIDI_patches is not a Dictionary");
        }
    }
    VSystemLog("custom MIDI patches items will appear at end of list in Preferences window");
    return items;
}

std::string MidiPatchTable::customFilePath() {
    const PlString folder = platform::PlBundle::mainBundle().bundlePath();
    if (folder.isNil()) return {};
    return folder.str() + "/Extras/custom_MIDI_patches.plist";
}

// ---- Loading -------------------------------------------------------------------------

void MidiPatchTable::loadMidiPatch(const std::string& name, const std::string& option, MidiPatchHost& host,
                                   const Registrar& registrar, platform::RecursiveLock* lock) {
    PlObject patchFile;
    const PlString path = platform::PlBundle::mainBundle().pathForResource("MIDI_patches", "plist");
    if (!path.isNil()) {
        std::string error;
        patchFile = platform::PlPropertyList::readFromFile(path, platform::PlMutability::Immutable, nullptr, &error,
                                                           kPatchFileLimits);
        if (patchFile.isNil()) VLog::LogFmt(2, "MIDI_patches.plist could not be read: %s", error.c_str());
    }
    PlObject customFile;
    const std::string custom = customFilePath();
    std::error_code ec;
    if (!custom.empty() && std::filesystem::exists(custom, ec)) {
        VSystemLog("Attempting to load custom MIDI patches from %s", custom.c_str());
        std::string error;
        customFile = platform::PlPropertyList::readFromFile(PlString(custom), platform::PlMutability::Immutable,
                                                           nullptr, &error, kPatchFileLimits);
        // A file that cannot be read adds nothing, as a bad top level does.
        if (customFile.isNil()) customFile = PlString(error);
    }
    loadMidiPatch(name, option, patchFile, customFile, host, registrar, lock);
}

void MidiPatchTable::loadMidiPatch(const std::string& name, const std::string& option, const PlObject& patchFile,
                                   const PlObject& customFile, MidiPatchHost& host, const Registrar& registrar,
                                   platform::RecursiveLock* lock) {
    std::vector<std::string> problems;
    const PlArray named = MidiPatchItemsOfPatchFile(patchFile, name, &problems);
    for (const std::string& p : problems) VLog::LogFmt(2, "%s", p.c_str());
    if (named.isNil()) return; // not a loadable patch: the table keeps its rows

    std::vector<PlObject> items = named.objects();
    for (const PlObject& o : MidiTimecodePatch().objects()) items.push_back(o);
    const PlArray optionItems = option == "FixtureSpecific" ? MidiFixtureWithIndexPatch() : MidiSelectedFixturesPatch();
    for (const PlObject& o : optionItems.objects()) items.push_back(o);
    if (!customFile.isNil()) {
        for (const PlObject& o : MidiPatchItemsOfCustomFile(customFile).objects()) items.push_back(o);
        if (customFile.isArray())
            host.showStatusText(PlString("Extras/custom_MIDI_patches.plist was loaded!  FOB items added to end of list"),
                                FixtureStatusColor{57 / 255.0f, 72 / 255.0f, 251 / 255.0f, 1});
    }

    rows_.clear();
    std::int64_t previousChannel = 0;
    for (const PlObject& o : items) {
        const PlDictionary item = o.asDictionary();
        if (item.isNil()) continue;
        const PlObject objectName = item.objectForKey("Object");
        const PlObject parameter = item.objectForKey("Parameter");
        if (!objectName.isString() || !parameter.isString()) continue;
        const std::int64_t channel = Number(item, "MidiChannelIdx", 0);
        const std::string object = objectName.asString().str();
        if (channel != 0 && channel != previousChannel) addSeparator();
        previousChannel = channel;

        // A controller the MIDI input cannot take is refused here, so the
        // row says so instead of showing a task that never fires.
        const std::int64_t control = Number(item, "Control", 0);
        if (item.containsKey("Control") && (control < 0 || control > 127)) {
            addRow(item, nullptr, kMidiRowRefused, PlString("bad CC"));
            continue;
        }

        bool absent = false;
        PlDictionary task;
        PlString targetName;
        if (IsFixtureKind(object)) {
            FixtureCell* server = object == "FixtureWithIndex"
                                      ? host.fixtureWithIndexOneBased(static_cast<int>(Number(item, "Index", 0)))
                                      : host.fixtureWithName(item.stringForKey("Name"));
            if (!server) {
                absent = true;
            } else if (server->pxFixId() == kPxFixIdServer) {
                // ChildIndex 0 is the server's global master and n is layer n,
                // so the last layer (n equal to the layer count) is included.
                const std::int64_t child = Number(item, "ChildIndex", 0);
                FixtureCell* target = nullptr;
                if (child == 0)
                    target = server->globalMaster();
                else if (child > 0 && child <= server->numLayerChildren())
                    target = server->layerForNum(static_cast<int>(child));
                if (target) {
                    task = target->midiTaskForControlName(parameter.asString(), item);
                    targetName = target->fixtureName();
                }
            }
        } else if (MidiProtocol* target = host.midiTargetForObject(object)) {
            task = target->midiTaskForControlName(parameter.asString(), item);
        }

        if (!task.isNil()) {
            if (item.containsKey("Control")) task.setObject(item.objectForKey("Control"), "Control");
            task.setObject(N(static_cast<int>(channel)), "MidiChannelIdx");
            if (item.containsKey("Value")) task.setObject(item.objectForKey("Value"), "Value");
            if (item.containsKey("Mode")) task.setObject(item.objectForKey("Mode"), "Mode");
            PlString error;
            if (registrar) {
                std::unique_lock<platform::RecursiveLock> held;
                if (lock) held = std::unique_lock<platform::RecursiveLock>(*lock);
                error = registrar(task);
            }
            PlDictionary row = item;
            if (!targetName.isNil()) {
                row = PlDictionary::mutableDictionaryWithDictionary(item);
                row.setObject(targetName, "TargetName");
            }
            if (!error.isNil() && error.length() > 0)
                addRow(row, task, kMidiRowRefused, error);
            else
                addRow(row, task, kMidiRowValid);
            continue;
        }
        if (absent || parameter.asString().length() == 0)
            addSeparator();
        else if (parameter.asString().containsString(PlString("Volume")))
            addRow(item, nullptr, kMidiRowIgnored);
    }
}

void MidiPatchTable::addSeparator() {
    if (rows_.empty() || isSeparator(rows_.size() - 1)) return;
    rows_.push_back(PlDictionary::dictionaryWith({{"IsValid", PlString(kMidiRowSeparator)}}));
}

void MidiPatchTable::addRow(const PlDictionary& item, const PlDictionary& task, const char* valid,
                            const PlString& error) {
    PlDictionary row = PlDictionary::mutableDictionaryWithDictionary(item);
    row.setObject(PlString(valid), "IsValid");
    if (!task.isNil()) row.setObject(task, "task");
    if (!error.isNil()) row.setObject(error, "Error");
    rows_.push_back(row);
}

// ---- The table's cells -------------------------------------------------------------

bool MidiPatchTable::isSeparator(std::size_t row) const {
    return row < rows_.size() && rows_[row].stringForKey("IsValid").isEqualToString(PlString(kMidiRowSeparator));
}

MidiPatchCell MidiPatchTable::cell(std::size_t index, int column) const {
    MidiPatchCell c;
    if (index >= rows_.size() || isSeparator(index)) return c;
    const PlDictionary& row = rows_[index];
    const std::string valid = row.stringForKey("IsValid").str();
    const bool ignored = valid == kMidiRowIgnored;
    const PlDictionary task = row.dictionaryForKey("task");
    const int channel = static_cast<int>(Number(row, "MidiChannelIdx", 0)) + 1;
    switch (column) {
    case 0:
        if (valid == kMidiRowRefused) {
            c.text = row.stringForKey("Error").str();
            c.colour = MidiPatchCell::Colour::Red;
        } else if (!task.isNil() && task.objectForKey("ShortStatus").isString()) {
            c.text = task.stringForKey("ShortStatus").str();
        } else if (ignored) {
            c.text = "N/A";
        } else if (valid.empty()) {
            c.text = "?";
            c.colour = MidiPatchCell::Colour::Red;
        }
        break;
    case 1:
        c.text = Format("CC %d, Chan %d", static_cast<int>(Number(row, "Control", 0)), channel);
        break;
    case 2:
        if (row.containsKey("ControlChangeReset"))
            c.text = Format("CC %d, Chan %d", static_cast<int>(Number(row, "ControlChangeReset", 0)), channel);
        else if (row.containsKey("ProgramChangeReset"))
            c.text = Format("PC %d, Chan %d", static_cast<int>(Number(row, "ProgramChangeReset", 0)), channel);
        break;
    case 3: {
        const std::string parameter = row.stringForKey("Parameter").str();
        const std::string object = row.stringForKey("Object").str();
        const std::string master = row.stringForKey("MasterParameter").str();
        c.text = parameter;
        if (IsFixtureKind(object) && row.containsKey("TargetName")) {
            c.text = parameter + ", " + row.stringForKey("TargetName").str();
        } else if (IsBrowser(object)) {
            if (row.objectForKey("ParameterComment").isString()) {
                c.text = row.stringForKey("ParameterComment").str() + " " + parameter;
            } else if (row.containsKey("ChildIndex")) {
                const std::int64_t child = Number(row, "ChildIndex", 0);
                if (child > 0)
                    c.text = parameter + ", Layer " + std::to_string(child);
                else
                    c.text = (master.empty() ? parameter : master) + ", Master";
            } else if (!parameter.empty() && !master.empty()) {
                c.text = "layer " + parameter + " OR master " + master;
                c.colour = MidiPatchCell::Colour::DefaultSmall;
            }
        }
        break;
    }
    default:
        break;
    }
    if (ignored) c.colour = MidiPatchCell::Colour::Dim;
    return c;
}

std::string MidiPatchTable::hoverText(std::size_t index, bool* yellow) const {
    if (yellow) *yellow = false;
    if (index >= rows_.size()) return {};
    const PlDictionary& row = rows_[index];
    const PlDictionary task = row.dictionaryForKey("task");
    if (!task.isNil() && task.objectForKey("DetailedStatus").isString()) {
        if (yellow) *yellow = true;
        return task.stringForKey("DetailedStatus").str();
    }
    if (row.objectForKey("Comment").isString()) return row.stringForKey("Comment").str();
    if (!task.isNil() && task.objectForKey("Comment").isString()) return task.stringForKey("Comment").str();
    return {};
}

// ---- The info field --------------------------------------------------------------------

namespace {
constexpr const char* kRestingKey = "Key:\tCC = MIDI Control Change\n\tPC = MIDI Program Change\n\tNT = Note On\n";
}

MidiPatchInfoField::MidiPatchInfoField() : resting_(kRestingKey), shown_(kRestingKey) {}

void MidiPatchInfoField::showHover(const std::string& text, bool yellow) {
    if (text.empty()) {
        resetHover();
        return;
    }
    shown_ = text;
    yellow_ = yellow;
}

void MidiPatchInfoField::resetHover() {
    shown_ = resting_;
    yellow_ = false;
}

void MidiPatchInfoField::learn(const std::uint8_t* cc) {
    if (cc[1] > 126) return; // no control change yet
    if (cc[0] == prev_[0] && cc[1] == prev_[1] && cc[2] == prev_[2]) return;
    std::copy(prev_, prev_ + 3, prev2_);
    std::copy(cc, cc + 3, prev_);
    char last[160];
    if (prev2_[1] > 127)
        std::snprintf(last, sizeof last, "\t\tlast recv CC %d chan %d, val %d", prev_[1], (prev_[0] & 0x0F) + 1,
                      prev_[2]);
    else
        std::snprintf(last, sizeof last,
                      "\t\tlast recv CC %d chan %d, value %d\n\t\t\t\t\t\t\t\tprev recv CC %d chan %d, value %d",
                      prev_[1], (prev_[0] & 0x0F) + 1, prev_[2], prev2_[1], (prev2_[0] & 0x0F) + 1, prev2_[2]);
    resting_ = std::string("Key:\tCC = MIDI Control Change") + last + "\n\tPC = MIDI Program Change\n\tNT = Note On\n";
    if (shown_.rfind("Key:", 0) == 0) shown_ = resting_;
}
