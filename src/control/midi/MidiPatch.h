#pragma once

// MIDI patches: lists of patch items, each binding one controller on one
// channel to a named control of some object (a server's master or layer, the
// grand master, the browser's selection, the timecode transport, a menu
// command). Loading asks each named object for the task of its control and
// registers the tasks with the MIDI input; the rows it leaves behind are what
// the preferences page lists, with each item's status.
//
// The items come from, in this order: the named patch of "MIDI_patches.plist"
// among the resources, the built-in timecode items, one of two built-in sets
// chosen by the option, and the array of an optional
// "Extras/custom_MIDI_patches.plist" in the folder that holds the program.
//
// Main thread. Only the registration itself holds the play-thread lock.

#include "fixtures/FixtureServices.h"
#include "platform/foundation/Foundation.h"

#include <functional>
#include <string>
#include <vector>

class FixtureCell;
class MidiProtocol;
namespace platform {
class RecursiveLock;
}

// What the loader needs of the program around it.
class MidiPatchHost {
public:
    virtual ~MidiPatchHost() = default;
    // The object an item's "Object" names, for the kinds other than the two
    // fixture kinds; nullptr when this program has no such object.
    virtual MidiProtocol* midiTargetForObject(const std::string& object) = 0;
    virtual FixtureCell* fixtureWithIndexOneBased(int index) = 0;
    virtual FixtureCell* fixtureWithName(const platform::PlString& name) = 0;
    virtual void showStatusText(const platform::PlString& text, FixtureStatusColor color) = 0;
};

// The built-in item sets.
platform::PlArray MidiTimecodePatch();
platform::PlArray MidiSelectedFixturesPatch();
platform::PlArray MidiFixtureWithIndexPatch();

// The "PatchData" of the named patch of a patch file's top level; nil when
// the file has no such patch or the patch lacks "MIDI_Patch" (then nothing
// is loaded). Items that are not dictionaries are left out.
platform::PlArray MidiPatchItemsOfPatchFile(const platform::PlObject& topLevel, const std::string& name,
                                            std::vector<std::string>* problems = nullptr);
// The items of a custom file's top level (an array of dictionaries); the
// problems go to the log as they are found.
platform::PlArray MidiPatchItemsOfCustomFile(const platform::PlObject& topLevel);

// Row markers ("IsValid") of the loaded table.
inline constexpr const char* kMidiRowValid = "YES";
inline constexpr const char* kMidiRowIgnored = "IGNORE";
inline constexpr const char* kMidiRowSeparator = "SEPARATOR";
// A row whose task the MIDI input refused; its "Error" holds the answer.
inline constexpr const char* kMidiRowRefused = "REFUSED";

// One cell of the table as the page draws it.
struct MidiPatchCell {
    enum class Colour { Default, Red, Dim, DefaultSmall };
    std::string text;
    Colour colour = Colour::Default;
};

class MidiPatchTable {
public:
    using Registrar = std::function<platform::PlString(const platform::PlDictionary& task)>;

    // Builds the item list and registers each task (through `registrar`,
    // under `lock` when given). The rows are replaced unless the patch is not
    // loadable (no "MIDI_Patch"), which leaves them as they were.
    // `patchFile` is the top level of "MIDI_patches.plist"; `customFile` the
    // top level of the custom file, nil when there is none.
    void loadMidiPatch(const std::string& name, const std::string& option, const platform::PlObject& patchFile,
                       const platform::PlObject& customFile, MidiPatchHost& host, const Registrar& registrar,
                       platform::RecursiveLock* lock);
    // The same with the files where the program keeps them.
    void loadMidiPatch(const std::string& name, const std::string& option, MidiPatchHost& host,
                       const Registrar& registrar, platform::RecursiveLock* lock);

    void resetPatchArray() { rows_.clear(); }
    const std::vector<platform::PlDictionary>& rows() const { return rows_; }

    // Separator rows are drawn as thin group rows.
    bool isSeparator(std::size_t row) const;
    // Column 0 status, 1 trigger, 2 reset, 3 parameter.
    MidiPatchCell cell(std::size_t row, int column) const;
    // The hover text of a row (yellow when it is the task's detailed status);
    // empty when the row has none.
    std::string hoverText(std::size_t row, bool* yellow) const;

    // Where the program finds its files: the resource "MIDI_patches.plist",
    // and the custom file beside the program's folder.
    static std::string customFilePath();

private:
    void addSeparator();
    void addRow(const platform::PlDictionary& item, const platform::PlDictionary& task, const char* valid,
                const platform::PlString& error = {});
    std::vector<platform::PlDictionary> rows_;
};

// The info field under the table: the key text at rest, hover texts, and
// the last two control changes received while the page is up.
class MidiPatchInfoField {
public:
    MidiPatchInfoField();
    const std::string& text() const { return shown_; }
    bool shownInYellow() const { return yellow_; }
    void showHover(const std::string& text, bool yellow);
    void resetHover();
    // The latest control change of the MIDI input (status, controller,
    // value); nothing changes before the first one or for a repeat.
    void learn(const std::uint8_t* latestControlChange);
    const std::string& restingText() const { return resting_; }

private:
    std::string resting_;
    std::string shown_;
    bool yellow_ = false;
    std::uint8_t prev_[3] = {0xFF, 0xFF, 0xFF};
    std::uint8_t prev2_[3] = {0xFF, 0xFF, 0xFF};
};
