#pragma once
// The cue inspector: one palette-store item's packed cue data as a table,
// one line per parameter record (name, value, fade time, delay), with the
// item's three-line title. Palettes can be edited in place: a changed value,
// time or delay, or a removed line, is written back through the palette
// store. For a preset it shows what the fixture shown in the server browser
// stores for that preset; for a group only the title.
//
// Records the table cannot show (no profile entry, no text for the value)
// are kept: a commit writes them back after the table's lines, so editing a
// palette never loses a parameter it has no line for. Main thread only.

#include "app/PxOServices.h"
#include "platform/foundation/Foundation.h"

#include <functional>
#include <string>
#include <vector>

class CueInspector final : public CueInspectorService {
public:
    static constexpr int kPreset = 124, kPalette = 125, kGroup = 137;

    // What the inspector asks of the rest of the program; each is optional.
    struct Environment {
        // The profile entry of a control identifier for a fixture type (the
        // fixture library by default).
        std::function<platform::PlDictionary(int ident, int pxFixId)> profileEntry;
        // Stores an item of the palette store; an empty item deletes it.
        std::function<void(const platform::PlDictionary& item, int itemID, int paletteClass)> store;
        std::function<platform::PlDictionary(int itemID, int paletteClass)> storedItem;
        // The preset data the shown fixture holds and its name (nil: none).
        std::function<platform::PlData(int presetID, platform::PlString* fixtureName)> shownFixturePreset;
        // The removal question: true for "OK"; `suppress` set when the box
        // was ticked.
        std::function<bool(const std::string& message, bool* suppress)> confirmRemoval;
        // What is shown changed (the window follows).
        std::function<void()> changed;
    };

    CueInspector();
    explicit CueInspector(Environment environment);

    // CueInspectorService: the user information of a type-8 notification.
    void handleNotification(const platform::PlDictionary& info) override;
    void reloadFromShowData();
    void showData(const platform::PlDictionary& item, bool focusLabel);
    void showCueData(const platform::PlData& data);
    // Title (1) or parameters (2); closes the window when asked.
    void commitChanges(int mode, bool shouldCloseWindow);
    // A typed text for a column ("Value", "Delay" or "Time") of a line.
    void setObjectValue(const std::string& column, int row, const std::string& text);
    void setTitleLine(int line, const std::string& text);
    // Removes the selected line after the question.
    void deleteParameter(int selectedRow);
    static void resetForTests();
    void setChangedHandler(std::function<void()> handler) { env_.changed = std::move(handler); }
    void setSelectedRow(int row) { selectedRow_ = row >= 0 && row < numberOfRows() ? row : -1; }

    // The value text of a record by its profile entry's type; nil when the
    // record cannot be read.
    static platform::PlString valueStringFromCue(const uint8_t* record, std::size_t recordLength,
                                                 const platform::PlDictionary& profileEntry);

    // ---- What is shown ----
    bool isVisible() const { return visible_; }
    void orderOut() { visible_ = false; }
    const std::string& windowTitle() const { return windowTitle_; }
    const std::string& helpText() const { return helpText_; }
    const std::string& presetCaption() const { return presetCaption_; }
    const std::string& titleLine(int line) const { return labels_[static_cast<std::size_t>(line)]; }
    int numberOfRows() const { return static_cast<int>(rows_.size()); }
    // A line's "Name", "Value", "Time", "Delay", "EaseInEaseOut", "Class"
    // or "controlIdent".
    platform::PlDictionary row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    bool tableShown() const { return tableShown_; }
    bool deleteButtonShown() const { return deleteButtonShown_; }
    bool timeColumnsShown() const { return timeColumnsShown_; }
    int paletteClass() const { return paletteClass_; }
    int paletteItemID() const { return paletteItemID_; }
    const platform::PlDictionary& editedPreset() const { return editedPreset_; }
    int selectedRow() const { return selectedRow_; }

private:
    void readLabel(bool focus);
    void setRoot(std::vector<platform::PlDictionary> rows);
    bool updatePresetDataIfNeeded();
    platform::PlDictionary profileEntry(int ident) const;
    void storeEdited();
    void notifyChanged() const {
        if (env_.changed) env_.changed();
    }

    static bool sSuppressDeleteAlert;

    Environment env_;
    std::vector<platform::PlDictionary> rows_;
    // Records of the shown cue without a line, in their order.
    std::vector<std::vector<uint8_t>> keptRecords_;
    platform::PlDictionary editedPreset_;
    platform::PlDictionary shownFixturePreset_;
    int paletteClass_ = 0;
    int paletteItemID_ = 0;
    uint16_t pxFixId_ = 0;
    bool visible_ = false;
    bool tableShown_ = true;
    bool deleteButtonShown_ = false;
    bool timeColumnsShown_ = true;
    int selectedRow_ = -1;
    std::string windowTitle_ = "Inspector";
    std::string helpText_;
    std::string presetCaption_;
    std::string labels_[3];
};
