#pragma once
// The menu bar as one table. MIDI patches and OSC commands call menu items by
// their titles, so the titles, tags and key equivalents here are an interface
// of their own: change them only with the patches that name them.

#include <string_view>
#include <vector>

enum class PxMenuAction {
    Tag,            // performActionWithTag with the item's tag
    About,          // the about box
    Quit,           // the application's terminate
    SceneMode,      // chooseSceneMode
    SequenceMode,   // chooseSequenceMode
    HideTimeline,   // toggleHideTimeline
    Blind,          // the network output frozen
    ShowLog,        // showLogFile
    MediaLibrary,   // showOrHideMediaLibraryWindow
    Help,           // the help text
    Transport,      // the timecode transport by the item's tag (play/pause, lock, time steps)
    Hotkeys,        // the hot-key manager's command of the item's title
    Select,         // the server browser selects what the item's title names
    Undo,           // the show document's undo manager undoes its last step
    Redo,           // ... and redoes the last undone one
    Edit,           // the clipboard command of the item's title, where the keyboard is
};

// Where an item is enabled.
enum PxMenuModes : unsigned {
    kPxMenuSceneMode = 0x1,
    kPxMenuSequenceMode = 0x2,
    kPxMenuAnyMode = 0x3,
};

struct PxMenuItemSpec {
    std::string_view menu;
    std::string_view title;
    int tag;                   // 0 for items that are not tagged commands
    std::string_view shortcut; // a QKeySequence's portable text ("Ctrl+S"), empty for none
    PxMenuAction action;
    unsigned modes = kPxMenuAnyMode;
    bool checkable = false;
    // A separator goes above the item: it begins a group of its menu.
    bool startsGroup = false;
    // The item opens, closes or switches the show: over OSC or MIDI it runs
    // only where the OSC settings allow opening shows.
    bool switchesShow = false;
};

// The property of a menu item's action that marks switchesShow.
inline constexpr const char* kPxSwitchesShowProperty = "pxSwitchesShow";

// Every item, menu by menu, in the order they appear.
const std::vector<PxMenuItemSpec>& PxMenuTable();
// The menus' titles in bar order.
std::vector<std::string_view> PxMenuTitles();
