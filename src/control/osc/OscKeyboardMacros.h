#pragma once

// Keyboard macros: a table of OSC addresses, each with a keyboard shortcut,
// kept in the show data under "kOscMacros_ShowDataKey" (mirrored in the user
// defaults), and the macro menu whose items fire those addresses through the
// OSC manager as if they had been received. The menu is kept here as items
// (title, key, modifiers); the hot-key manager's menu shows them.
//
// Main thread only.

#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kOscMacrosShowDataKey = "kOscMacros_ShowDataKey";

// Modifier bits of a shortcut.
enum : unsigned {
    kOscMacroCommand = 1u << 0,
    kOscMacroControl = 1u << 1,
    kOscMacroShift = 1u << 2,
    kOscMacroOption = 1u << 3,
};

struct OscMacroMenuItem {
    std::string title;   // the macro's path, or "Configure Macros"
    std::string key;     // the key equivalent (one character, UTF-8), empty for none
    unsigned modifiers = 0;
    bool configure = false; // the item that opens the "Keyboard Macros" tab
    std::size_t macro = 0;  // the macro's row in the list
    friend bool operator==(const OscMacroMenuItem&, const OscMacroMenuItem&) = default;
};

class OscKeyboardMacros {
public:
    // Columns of the macro table, by identifier.
    enum : int { kColumnPath = 0, kColumnNumber = 1, kColumnKeyboard = 2 };

    static platform::PlDictionary defaultShowData();
    // Loads the macros once a run (the defaults when there are none) and
    // rebuilds the menu.
    static void readShowData();
    // Stores the macros and rebuilds the menu.
    static void saveShowData();
    static void rebuildMenu();
    // The menu item of a macro; none for a macro without a path or with a
    // shortcut that is not one (alerting when asked to report).
    static std::optional<OscMacroMenuItem> nsMenuItemForDict(const platform::PlDictionary& macro, bool reportError);
    static const std::vector<OscMacroMenuItem>& menuItems();
    // Fires a menu item: the macro's path (with its number as the float
    // argument when it has one) through the OSC manager.
    static void oscKeyboardMacro(const OscMacroMenuItem& item);
    // The macro dictionary of the run (nil before readShowData).
    static platform::PlDictionary macros();
    static void resetForTests();

    // The table.
    static std::size_t numberOfRows();
    static platform::PlString valueForCell(int column, std::size_t row);
    // Edits one cell; false when the edit is refused.
    static bool setValueForCell(const platform::PlString& value, int column, std::size_t row);
    // Back to the default list, undoably.
    static void resetToDefaults();
    // Registers the undo step that brings `before` back.
    static void addUndo(const platform::PlDictionary& before);
    static void undo(const platform::PlDictionary& restore);
};
