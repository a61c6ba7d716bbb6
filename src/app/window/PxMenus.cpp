#include "app/window/PxMenus.h"

const std::vector<PxMenuItemSpec>& PxMenuTable() {
    static const std::vector<PxMenuItemSpec> table = {
        {"Helmar", "About Helmar", 0, "", PxMenuAction::About},
        {"Helmar", "Preferences...", 2, "Ctrl+,", PxMenuAction::Tag},
        {"Helmar", "Quit Helmar", 0, "Ctrl+Q", PxMenuAction::Quit, kPxMenuAnyMode, false, false, true},

        {"File", "New Show", 10, "Ctrl+N", PxMenuAction::Tag, kPxMenuAnyMode, false, false, true},
        {"File", "Open...", 9, "Ctrl+O", PxMenuAction::Tag, kPxMenuAnyMode, false, false, true},
        {"File", "Save", 7, "Ctrl+S", PxMenuAction::Tag},
        {"File", "Save As...", 8, "Shift+Ctrl+S", PxMenuAction::Tag},
        {"File", "Show Log File", 0, "", PxMenuAction::ShowLog},
        // MIDI and OSC open a show of the current folder by its number.
        {"File", "Open Show By Number", 0, "", PxMenuAction::Hotkeys, kPxMenuAnyMode, false, false, true},

        // The show's own steps; a field being typed into takes the keys for
        // its own text first.
        {"Edit", "Undo", 0, "Ctrl+Z", PxMenuAction::Undo},
        {"Edit", "Redo", 0, "Shift+Ctrl+Z", PxMenuAction::Redo},
        // Cut, copy and paste of whatever has the keyboard.
        {"Edit", "Cut", 0, "Ctrl+X", PxMenuAction::Edit, kPxMenuAnyMode, false, true},
        {"Edit", "Copy", 0, "Ctrl+C", PxMenuAction::Edit},
        {"Edit", "Paste", 0, "Ctrl+V", PxMenuAction::Edit},
        // What the value fields edit; F and V are holds (the release ends them).
        {"Edit", "Edit Fade Times", 0, "Ctrl+T", PxMenuAction::Hotkeys, kPxMenuAnyMode, true, true},
        {"Edit", "Edit Delays", 0, "Ctrl+Shift+D", PxMenuAction::Hotkeys, kPxMenuAnyMode, true},
        {"Edit", "Edit Presets", 0, "Ctrl+Y", PxMenuAction::Hotkeys, kPxMenuAnyMode, true},
        {"Edit", "Fan Values (Hold)", 0, "F", PxMenuAction::Hotkeys},
        {"Edit", "Relative Values (Hold)", 0, "V", PxMenuAction::Hotkeys},

        {"Show", "Add Server...", 1, "Ctrl+Shift+A", PxMenuAction::Tag},
        {"Show", "Scene Mode", 0, "", PxMenuAction::SceneMode, kPxMenuSequenceMode, true},
        {"Show", "Sequence Mode", 0, "", PxMenuAction::SequenceMode, kPxMenuSceneMode, true},
        {"Show", "Set Start-up Sequence", 5, "", PxMenuAction::Tag, kPxMenuSequenceMode},
        {"Show", "Alias Sequence", 11, "", PxMenuAction::Tag, kPxMenuSequenceMode},
        {"Show", "Blind", 0, "Ctrl+B", PxMenuAction::Blind, kPxMenuAnyMode, true},
        {"Show", "Refresh Thumbnails", 20, "", PxMenuAction::Tag},
        {"Show", "Hide Layer", 0, "", PxMenuAction::Hotkeys},
        {"Show", "Solo Layer", 0, "", PxMenuAction::Hotkeys},
        {"Show", "Resend ALL MIDI & OSC Feedback", 0, "", PxMenuAction::Hotkeys},

        // The scene commands on the scene table's or the timeline's scene.
        {"Scene", "Select in Timeline", 301, "", PxMenuAction::Tag, kPxMenuSceneMode},
        {"Scene", "Recall Scene", 302, "", PxMenuAction::Tag, kPxMenuSceneMode},
        {"Scene", "Add Scene at Play Head", 303, "", PxMenuAction::Tag, kPxMenuSceneMode, false, true},
        {"Scene", "Set Timecode to Play Head", 304, "", PxMenuAction::Tag, kPxMenuSceneMode},
        {"Scene", "Nudge Earlier", 305, "", PxMenuAction::Tag, kPxMenuSceneMode, false, true},
        {"Scene", "Nudge Later", 306, "", PxMenuAction::Tag, kPxMenuSceneMode},
        {"Scene", "Nudge Later 1 second", 307, "", PxMenuAction::Tag, kPxMenuSceneMode},
        {"Scene", "Go to Scene Time", 308, "", PxMenuAction::Tag, kPxMenuSceneMode, false, true},
        {"Scene", "Next Scene in Timeline", 309, "", PxMenuAction::Tag, kPxMenuSceneMode},
        {"Scene", "Previous Scene in Timeline", 310, "", PxMenuAction::Tag, kPxMenuSceneMode},
        {"Scene", "Remove From Timeline", 202, "", PxMenuAction::Tag, kPxMenuSceneMode, false, true},
        {"Scene", "Remove Preview", 201, "", PxMenuAction::Tag, kPxMenuSceneMode},
        {"Scene", "Update Preview from Layer", 210, "", PxMenuAction::Tag, kPxMenuSceneMode},
        {"Scene", "Delete Scene", 203, "", PxMenuAction::Tag, kPxMenuSceneMode},
        {"Scene", "Link To Scene", 211, "", PxMenuAction::Tag, kPxMenuSceneMode, false, true},
        {"Scene", "Delete Link", 212, "", PxMenuAction::Tag, kPxMenuSceneMode},
        {"Scene", "Print Scene List...", 220, "", PxMenuAction::Tag, kPxMenuSceneMode, false, true},
        {"Scene", "Recall Previous Scene on Timecode Restart", 221, "", PxMenuAction::Tag, kPxMenuSceneMode, true},

        // The browser's selection by name ("Server 3", "Layer 2"); MIDI and
        // OSC surfaces select through these titles as well. Alt+digit belongs
        // to the default keyboard macros and Ctrl+0 to the timeline's Fit
        // Sequence, so the master and the layers sit on Ctrl+Shift.
        {"Select", "Server 1", 0, "Ctrl+1", PxMenuAction::Select},
        {"Select", "Server 2", 0, "Ctrl+2", PxMenuAction::Select},
        {"Select", "Server 3", 0, "Ctrl+3", PxMenuAction::Select},
        {"Select", "Server 4", 0, "Ctrl+4", PxMenuAction::Select},
        {"Select", "Server 5", 0, "Ctrl+5", PxMenuAction::Select},
        {"Select", "Server 6", 0, "Ctrl+6", PxMenuAction::Select},
        {"Select", "Server 7", 0, "Ctrl+7", PxMenuAction::Select},
        {"Select", "Server 8", 0, "Ctrl+8", PxMenuAction::Select},
        {"Select", "Next Server", 0, "Ctrl+]", PxMenuAction::Select},
        {"Select", "Previous Server", 0, "Ctrl+[", PxMenuAction::Select},
        {"Select", "Master", 0, "Ctrl+Shift+0", PxMenuAction::Select},
        {"Select", "Layer 1", 0, "Ctrl+Shift+1", PxMenuAction::Select},
        {"Select", "Layer 2", 0, "Ctrl+Shift+2", PxMenuAction::Select},
        {"Select", "Layer 3", 0, "Ctrl+Shift+3", PxMenuAction::Select},
        {"Select", "Layer 4", 0, "Ctrl+Shift+4", PxMenuAction::Select},
        {"Select", "Layer 5", 0, "Ctrl+Shift+5", PxMenuAction::Select},
        {"Select", "Layer 6", 0, "Ctrl+Shift+6", PxMenuAction::Select},
        {"Select", "Layer 7", 0, "Ctrl+Shift+7", PxMenuAction::Select},
        {"Select", "Layer 8", 0, "Ctrl+Shift+8", PxMenuAction::Select},
        {"Select", "All Layers", 0, "Ctrl+Shift+9", PxMenuAction::Select},
        {"Select", "Next Layer", 0, "Alt+]", PxMenuAction::Select},
        {"Select", "Previous Layer", 0, "Alt+[", PxMenuAction::Select},

        // Play/pause is also the space bar wherever no text is typed.
        {"Timecode", "Play", 8, "", PxMenuAction::Transport},
        {"Timecode", "Run & Lock", 3, "", PxMenuAction::Transport},
        {"Timecode", "Unlock & Stop", 4, "", PxMenuAction::Transport},
        // Ctrl+Alt and Shift+Alt with the arrows switch or send to another
        // desktop on common window managers; Alt with the arrows and the
        // page keys is left to programs.
        {"Timecode", "Step Forward One Frame", 320, "Alt+Right", PxMenuAction::Transport},
        {"Timecode", "Step Back One Frame", 321, "Alt+Left", PxMenuAction::Transport},
        {"Timecode", "Step Forward Ten Frames", 322, "Alt+Down", PxMenuAction::Transport},
        {"Timecode", "Step Back Ten Frames", 323, "Alt+Up", PxMenuAction::Transport},
        {"Timecode", "Step Forward One Second", 324, "Alt+PgDown", PxMenuAction::Transport},
        {"Timecode", "Step Back One Second", 325, "Alt+PgUp", PxMenuAction::Transport},

        {"Window", "Hide Timeline", 0, "Ctrl+Shift+T", PxMenuAction::HideTimeline, kPxMenuAnyMode, true},
        {"Window", "Media Library", 0, "Ctrl+L", PxMenuAction::MediaLibrary},
        {"Window", "Server Remote", 30, "Ctrl+Shift+R", PxMenuAction::Tag},
        {"Window", "Palettes", 31, "", PxMenuAction::Tag},
        {"Window", "Groups", 32, "", PxMenuAction::Tag},
        {"Window", "Move Pointer to Next Screen", 0, "Ctrl+Alt+N", PxMenuAction::Hotkeys},
        {"Window", "Move Windows to Visible Screen", 0, "", PxMenuAction::Hotkeys},
        {"Window", "Cascade Windows", 0, "", PxMenuAction::Hotkeys},

        {"Help", "Helmar Help", 0, "F1", PxMenuAction::Hotkeys},
        {"Help", "Keyboard Shortcuts", 0, "Ctrl+/", PxMenuAction::Hotkeys},
        {"Help", "Tip of the Day", 0, "", PxMenuAction::Hotkeys},
        {"Help", "Keyboard Macros...", 0, "", PxMenuAction::Hotkeys},
        {"Help", "Acknowledgements", 0, "", PxMenuAction::Hotkeys},
    };
    return table;
}

std::vector<std::string_view> PxMenuTitles() {
    std::vector<std::string_view> titles;
    for (const PxMenuItemSpec& item : PxMenuTable())
        if (titles.empty() || titles.back() != item.menu) titles.push_back(item.menu);
    return titles;
}
