#pragma once

// The custom editor of a serial command parameter: in place of the value
// editor's number field, an editable combo box whose list holds the commands
// used before for that parameter (most recent first), followed by two action
// items: one converts the command between text and hexadecimal, one opens
// the list window (EditStringsList), where the list is edited, re-ordered
// and imported from another show. The lists live in the show data under
// "ComboBoxDataSources", keyed by the parameter's full title, so parameters
// of the same title share one; every change can be undone.
//
// Main thread only.

#include "control/serial/HexEditor.h"
#include "platform/foundation/Foundation.h"

#include <optional>
#include <set>
#include <string>

class QComboBox;
class QWidget;

namespace platform {
class UndoManager;
}

inline constexpr const char* kComboBoxDataSourcesKey = "ComboBoxDataSources";
inline constexpr int kSerialCommandComboTag = 111;

// The value editor row the editor serves (ValueEditor).
class SerialCommandRow {
public:
    virtual ~SerialCommandRow() = default;
    virtual platform::PlString fullTitleString() = 0;
    // The parameter's current value as text; nil when none.
    virtual platform::PlString getSummaryValue() = 0;
    virtual void setNewValue(const platform::PlString& value, bool send, int pbmode) = 0;
};

// What the editor needs of the main controller: the show data, the undo
// manager and a show file's data to import from.
class SerialCommandEditorHost {
public:
    virtual ~SerialCommandEditorHost() = default;
    virtual platform::PlDictionary showDataDictForKey(const platform::PlString& key, bool alsoUserDefaults) = 0;
    virtual platform::UndoManager* undoManager() = 0;
    // Asks the operator for a show file (with the panel message) and
    // answers its show data; nil when cancelled or unreadable.
    virtual platform::PlDictionary importShowData(const platform::PlString& message) = 0;
};

class ValueEditorSerialCommand {
public:
    // Start-up installs the main controller's part; null removes it.
    static void installHost(SerialCommandEditorHost* host);
    static SerialCommandEditorHost* host();
    // Back to a run that has read no list (tests).
    static void resetForTests();

    // Builds the combo box into the row's view (`parent`) at the frame.
    ValueEditorSerialCommand(SerialCommandRow* valueEditor, QWidget* parent);
    ~ValueEditorSerialCommand();
    ValueEditorSerialCommand(const ValueEditorSerialCommand&) = delete;
    ValueEditorSerialCommand& operator=(const ValueEditorSerialCommand&) = delete;

    QComboBox* comboBox() const { return toComboBox_; }
    HexEditor& formatter() { return formatter_; }
    SerialCommandRow* valueEditor() const { return valueEditor_; }

    // ---- CustomValueEditor ----
    // The combo box's action (its tag 111): applies the typed text.
    bool customActionProc(int tag);
    void setCustomValue(const platform::PlString& text);
    void forwardedComboBoxSelectionDidChange(int index);

    // ---- The list ----
    bool performActionFromString(const std::string& text);
    static bool ignoreString(const std::string& text) { return HexEditor::ignoreString(text); }
    // The parameter's list, made when missing.
    platform::PlArray showData();
    platform::PlString showDataAtIndex(std::size_t index);
    // Mode 0: insert unless present; 1: replace (or append at the count);
    // 2: insert even when present. True when the list changed.
    bool insertItemInComboBox(const platform::PlString& text, std::size_t index, int mode);
    void removeItemsAtIndexes(const std::set<std::size_t>& indexes);
    void addUndo(int type, const platform::PlArray& after, const platform::PlArray& before, const std::string& name);
    static void undoArray(const platform::PlDictionary& record);
    void importFromFile();

    // ---- The combo box's items ----
    std::size_t numberOfItems();
    platform::PlString itemAtIndex(std::size_t index);
    // kNotFound when the text is not in the list.
    std::size_t indexOfItem(const platform::PlString& text);
    platform::PlString completion(const platform::PlString& typed);
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    // The combo box shows the formatter's rendering of the text.
    void showText(const std::string& text);
    // Fills the combo box's list from the data source.
    void reloadItems();

private:
    platform::PlString title();
    SerialCommandRow* valueEditor_;
    QComboBox* toComboBox_ = nullptr;
    HexEditor formatter_;
    bool reloading_ = false;
};
