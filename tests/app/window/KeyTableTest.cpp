// The keys of the window from the tables the program builds it from: the
// menu bar's key equivalents, the timeline's commands, the default keyboard
// macros and the hot keys are each bound once in each mode (a key bound twice is dead: Qt
// only logs "Ambiguous shortcut overload"), and none is a chord the common
// desktops (GNOME, KDE, Xfce, openbox) keep for themselves.

#include "app/window/PxMenus.h"
#include "control/hotkeys/PxHotkeyMgr.h"
#include "control/osc/OscKeyboardMacros.h"
#include "editors/timeline/TimelinePane.h"

#include <QKeySequence>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The chords the desktops take before a program sees them: switching and
// sending to workspaces, the window menu, window switching and closing,
// the terminal, the lock screen and logging out, and everything with Super.
bool DesktopReserved(const QKeyCombination& key, std::string* why) {
    const Qt::KeyboardModifiers mods = key.keyboardModifiers() & ~Qt::KeypadModifier;
    const int k = key.key();
    const bool arrow = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down;
    const bool fkey = k >= Qt::Key_F1 && k <= Qt::Key_F12;
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    const Qt::KeyboardModifiers shiftAlt = Qt::ShiftModifier | Qt::AltModifier;
    struct Rule {
        bool hit;
        const char* why;
    } rules[] = {
        {(mods & Qt::MetaModifier) != 0, "Super chords belong to the desktop"},
        {arrow && (mods & ctrlAlt) == ctrlAlt, "Ctrl+Alt+arrows switch workspaces (GNOME, KDE, Xfce, openbox)"},
        {arrow && mods == shiftAlt, "Shift+Alt+arrows send the window to another workspace (openbox)"},
        {(mods & ctrlAlt) == ctrlAlt && (k == Qt::Key_T || k == Qt::Key_L || k == Qt::Key_D || k == Qt::Key_Delete ||
                                         k == Qt::Key_Backspace || k == Qt::Key_Tab || k == Qt::Key_Escape ||
                                         k == Qt::Key_Home || k == Qt::Key_End),
         "Ctrl+Alt with T, L, D, Delete, Backspace, Tab, Escape, Home or End is the desktop's"},
        {(mods & ctrlAlt) == ctrlAlt && k >= Qt::Key_0 && k <= Qt::Key_9, "Ctrl+Alt+digit picks a workspace (Xfce)"},
        {(mods & Qt::AltModifier) && (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Space ||
                                      k == Qt::Key_Escape || fkey),
         "Alt with Tab, Space, Escape or a function key is the window manager's"},
        {mods == Qt::ControlModifier && fkey, "Ctrl+F1…F12 pick a workspace (Xfce, KDE)"},
        {mods == Qt::AltModifier && (k == Qt::Key_Insert || k == Qt::Key_Delete), "Alt+Insert/Delete add or remove a workspace (Xfce)"},
        {mods == shiftAlt && (k == Qt::Key_PageUp || k == Qt::Key_PageDown), "Shift+Alt+PageUp/PageDown raise and lower windows (Xfce)"},
        {k == Qt::Key_Print, "Print takes a screenshot"},
    };
    for (const Rule& r : rules)
        if (r.hit) {
            *why = r.why;
            return true;
        }
    return false;
}

TEST(DesktopKeys, TheReservedChordsAreKnownAndTheProgramsOwnAreNot) {
    const struct {
        const char* keys;
        bool reserved;
    } cases[] = {
        {"Ctrl+Alt+Left", true},   {"Ctrl+Alt+Right", true}, {"Shift+Alt+Right", true}, {"Ctrl+Alt+T", true},
        {"Alt+F4", true},          {"Alt+Tab", true},        {"Meta+E", true},          {"Ctrl+F2", true},
        {"Shift+Alt+PgUp", true},  {"Ctrl+Alt+1", true},     {"Alt+Right", false},      {"Alt+PgDown", false},
        {"Alt+Down", false},       {"Ctrl+Shift+1", false},  {"Ctrl+0", false},         {"Alt+1", false},
        {"F1", false},             {"Ctrl+Alt+N", false},
    };
    for (const auto& c : cases) {
        std::string why;
        const QKeySequence key(QString::fromLatin1(c.keys), QKeySequence::PortableText);
        ASSERT_EQ(key.count(), 1) << c.keys;
        EXPECT_EQ(DesktopReserved(key[0], &why), c.reserved) << c.keys;
    }
}

// Every key of one mode with who answers it.
using Owners = std::vector<std::string>;

void Bind(std::map<QString, Owners>* keys, const std::string& shortcut, const std::string& owner) {
    if (shortcut.empty()) return;
    const QKeySequence k(QString::fromStdString(shortcut), QKeySequence::PortableText);
    ASSERT_FALSE(k.isEmpty()) << owner << ": '" << shortcut << "' does not read as a key";
    (*keys)[k.toString(QKeySequence::PortableText)].push_back(owner);
}

TEST(KeyTable, EveryMenuKeyHotKeyAndDefaultMacroIsBoundOnceInEachModeAndNoneIsTheDesktops) {
    // The default keyboard macros, as the macros' menu binds them.
    const platform::PlArray macros = OscKeyboardMacros::defaultShowData().arrayForKey("List");
    ASSERT_EQ(macros.count(), 10u);
    std::vector<std::pair<std::string, std::string>> macroKeys;
    for (std::size_t i = 0; i < macros.count(); ++i) {
        const std::optional<OscMacroMenuItem> item =
            OscKeyboardMacros::nsMenuItemForDict(macros.objectAtIndex(i).asDictionary(), false);
        ASSERT_TRUE(item.has_value());
        macroKeys.emplace_back(item->title,
                               PxHotkeyMgr::macroShortcut(item->key, item->modifiers).toString(QKeySequence::PortableText).toStdString());
    }
    for (const unsigned mode : {kPxMenuSceneMode, kPxMenuSequenceMode}) {
        SCOPED_TRACE(mode == kPxMenuSceneMode ? "scene mode" : "sequence mode");
        std::map<QString, Owners> keys;
        for (const PxMenuItemSpec& item : PxMenuTable())
            if (item.modes & mode) Bind(&keys, std::string(item.shortcut), std::string(item.menu) + " > " + std::string(item.title));
        // The timeline's commands live in the window in both modes.
        for (const auto& [title, shortcut] : TimelinePane::commandKeys()) Bind(&keys, shortcut, "Timeline > " + title);
        for (const auto& [title, shortcut] : macroKeys) Bind(&keys, shortcut, "Macros > " + title);
        // The hot-key manager's own: play and pause, and Escape (F and V are
        // menu items; the manager only swallows their repeats).
        Bind(&keys, "Space", "hot key play/pause");
        Bind(&keys, "Esc", "hot key close");
        ASSERT_GT(keys.size(), 60u);
        for (const auto& [key, owners] : keys) {
            if (owners.size() > 1) {
                std::string all;
                for (const std::string& o : owners) all += (all.empty() ? "" : ", ") + o;
                ADD_FAILURE() << key.toStdString() << " is bound " << owners.size() << " times: " << all;
            }
            std::string why;
            const QKeySequence seq(key, QKeySequence::PortableText);
            if (seq.count() == 1 && DesktopReserved(seq[0], &why))
                ADD_FAILURE() << key.toStdString() << " (" << owners.front() << "): " << why;
        }
        // The keys the window's road and help name are where they say.
        EXPECT_EQ(keys[QStringLiteral("Ctrl+Shift+1")], Owners{"Select > Layer 1"});
        EXPECT_EQ(keys[QStringLiteral("Ctrl+Shift+0")], Owners{"Select > Master"});
        EXPECT_EQ(keys[QStringLiteral("Alt+1")], Owners{"Macros > /wy/palette/101"});
        EXPECT_EQ(keys[QStringLiteral("Ctrl+0")], Owners{"Timeline > Fit Sequence"});
        EXPECT_EQ(keys[QStringLiteral("Alt+PgDown")], Owners{"Timecode > Step Forward One Second"});
    }
}

} // namespace
