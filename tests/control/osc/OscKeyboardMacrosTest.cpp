// Keyboard macros: the default list, shortcuts as the menu takes them, the
// menu kept in list order behind "Configure Macros", table edits with undo
// and reset, and a macro fired through the OSC manager.

#include "OscTestSupport.h"

#include "control/osc/OscKeyboardMacros.h"

using namespace osctest;

namespace {

// The macro list is static and outlives a test, so it is reset on both sides of each one. The rig
// is a member and is therefore built before the constructor's body, which needs its show data, and
// is destroyed after the destructor's body.
class OscKeyboardMacrosTest : public ::testing::Test {
protected:
    OscKeyboardMacrosTest() {
        OscKeyboardMacros::resetForTests();
        OscKeyboardMacros::readShowData();
    }
    ~OscKeyboardMacrosTest() override { OscKeyboardMacros::resetForTests(); }
    std::vector<std::string> Titles() {
        std::vector<std::string> t;
        for (const OscMacroMenuItem& i : OscKeyboardMacros::menuItems()) t.push_back(i.title);
        return t;
    }
    OscRig r;
};

TEST_F(OscKeyboardMacrosTest, AShowWithoutMacrosGetsTheTenDefaultsAndTheirMenu) {
    EXPECT_EQ(OscKeyboardMacros::numberOfRows(), 10u);
    EXPECT_TRUE(r.host.showData.containsKey(kOscMacrosShowDataKey));
    const auto& menu = OscKeyboardMacros::menuItems();
    // Ten macros and the configure item in front make eleven, so the macro of row n sits at menu
    // index n + 1.
    ASSERT_EQ(menu.size(), 11u);
    EXPECT_TRUE(menu[0].configure);
    EXPECT_EQ(menu[0].title, "Configure Macros");
    EXPECT_EQ(menu[1].title, "/wy/palette/101");
    EXPECT_EQ(menu[1].key, "1");
    EXPECT_EQ(menu[1].modifiers, kOscMacroOption);
    // The last default takes key 0, as the keys 1 to 9 are used up by the nine before it.
    EXPECT_EQ(menu[10].title, "/wy/palette/110");
    EXPECT_EQ(menu[10].key, "0");
}

TEST_F(OscKeyboardMacrosTest, ShortcutsAreAPrefixSetAndOneCharacter) {
    struct Case {
        const char* text;
        bool valid;
        const char* key;
        unsigned modifiers;
    };
    // One character is not one byte: the fourth case has a key of two UTF-8 bytes and is valid.
    // "Shift-Cmd" fails because what follows the last dash is a modifier's name, not a single
    // character.
    const Case cases[] = {
        {"Cmd-Shift-k", true, "k", kOscMacroCommand | kOscMacroShift},
        {"Option-Cmd-1", true, "1", kOscMacroOption | kOscMacroCommand},
        {"x", true, "x", 0},
        {"Ctrl-\xC3\xA9", true, "\xC3\xA9", kOscMacroControl},
        {"Ctrl-", false, "", 0},
        {"Cmd-12", false, "", 0},
        {"Shift-Cmd", false, "", 0},
    };
    for (const Case& c : cases) {
        // Alerts are cleared for each case, so the count below belongs to this shortcut alone.
        r.host.alerts.clear();
        const auto item = OscKeyboardMacros::nsMenuItemForDict(
            PlDictionary::dictionaryWith({{"Path", PlString("/wy/menu/x")}, {"Keyboard", PlString(c.text)}}), true);
        // This has to stop the test on a mismatch, because the valid branch dereferences the item.
        ASSERT_EQ(item.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(item->key, c.key) << c.text;
            EXPECT_EQ(item->modifiers, c.modifiers) << c.text;
            EXPECT_TRUE(r.host.alerts.empty());
        } else {
            ASSERT_EQ(r.host.alerts.size(), 1u) << c.text;
            EXPECT_EQ(r.host.alerts[0].rfind("Invalid Keyboard Shortcut|Keyboard shortcuts must have one or more", 0),
                      0u);
        }
    }
    EXPECT_FALSE(OscKeyboardMacros::nsMenuItemForDict(PlDictionary::dictionaryWith({{"Keyboard", PlString("x")}}), true))
        << "no path, no item";
    EXPECT_TRUE(OscKeyboardMacros::nsMenuItemForDict(PlDictionary::dictionaryWith({{"Path", PlString("/wy")}}), true))
        << "no shortcut is fine";
}

TEST_F(OscKeyboardMacrosTest, TableEditsFollowTheirRulesAndTheMenuFollowsTheTable) {
    using M = OscKeyboardMacros;
    // A refused edit leaves the cell as it was, which the next line checks against the default
    // shortcut.
    EXPECT_FALSE(M::setValueForCell(PlString("Cmd-12"), M::kColumnKeyboard, 0)) << "refused";
    EXPECT_EQ(M::valueForCell(M::kColumnKeyboard, 0).str(), "Alt+1");
    EXPECT_TRUE(M::setValueForCell(PlString("Ctrl-z"), M::kColumnKeyboard, 0));
    EXPECT_FALSE(M::setValueForCell(PlString("-2"), M::kColumnNumber, 0));
    EXPECT_TRUE(M::setValueForCell(PlString("0.5"), M::kColumnNumber, 0));
    // An empty path is accepted. The row stays in the table but has nothing to send, so its menu
    // item goes and eleven items become ten.
    EXPECT_TRUE(M::setValueForCell(PlString(""), M::kColumnPath, 1));
    std::vector<std::string> titles = Titles();
    EXPECT_EQ(titles.front(), "Configure Macros");
    EXPECT_EQ(titles.size(), 10u) << "the macro without a path left the menu";
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "/wy/palette/102"), 0);
    // Index 1 is row 0, whose shortcut was changed to "Ctrl-z" above; the refused "Cmd-12" left no
    // trace.
    EXPECT_EQ(OscKeyboardMacros::menuItems()[1].key, "z");
    // Stored in the show data at once.
    EXPECT_EQ(r.host.showData.dictionaryForKey(kOscMacrosShowDataKey).arrayForKey("List").objectAtIndex(0)
                  .asDictionary()
                  .stringForKey("Keyboard")
                  .str(),
              "Ctrl-z");
}

// The table names a shortcut's keys as this desktop does (the Macros menu
// does too) and takes them so, or in the words the show file keeps, which
// stay the stored form for the show's other machines.
TEST_F(OscKeyboardMacrosTest, TheTableSaysAndTakesThisDesktopsKeysAndTheShowKeepsItsOwnWords) {
    using M = OscKeyboardMacros;
    // The separator decides what a word means. "Ctrl+" is this desktop's key and is stored as
    // "Cmd-", while "Ctrl-" is the show file's own word and is shown as "Meta+". Both forms may be
    // mixed in one shortcut, and in "Ctrl++" the last plus is the key itself.
    const struct {
        const char* typed;
        const char* stored;
        const char* shown;
        unsigned modifiers;
    } cases[] = {
        {"Alt+1", "Option-1", "Alt+1", kOscMacroOption},
        {"ctrl+shift+k", "Cmd-Shift-k", "Ctrl+Shift+k", kOscMacroCommand | kOscMacroShift},
        {"Meta+x", "Ctrl-x", "Meta+x", kOscMacroControl},
        {"Option-Cmd-2", "Option-Cmd-2", "Alt+Ctrl+2", kOscMacroOption | kOscMacroCommand},
        {"Alt+Cmd-3", "Option-Cmd-3", "Alt+Ctrl+3", kOscMacroOption | kOscMacroCommand},
        {"Ctrl++", "Cmd-+", "Ctrl++", kOscMacroCommand},
        {"+", "+", "+", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // All cases write to row 0, each over the one before, so a case must not depend on what
        // the cell held.
        ASSERT_TRUE(M::setValueForCell(PlString(c.typed), M::kColumnKeyboard, 0));
        EXPECT_EQ(r.host.showData.dictionaryForKey(kOscMacrosShowDataKey).arrayForKey("List").objectAtIndex(0)
                      .asDictionary()
                      .stringForKey("Keyboard")
                      .str(),
                  c.stored);
        EXPECT_EQ(M::valueForCell(M::kColumnKeyboard, 0).str(), c.shown);
        ASSERT_GE(M::menuItems().size(), 2u);
        // The flags follow the stored words, not the typed ones: "Meta+x" is stored as "Ctrl-x"
        // and carries the control flag.
        EXPECT_EQ(M::menuItems()[1].modifiers, c.modifiers);
    }
    r.host.alerts.clear();
    EXPECT_FALSE(M::setValueForCell(PlString("Alt+12"), M::kColumnKeyboard, 0));
    ASSERT_EQ(r.host.alerts.size(), 1u);
    EXPECT_NE(r.host.alerts[0].find("\nCtrl+\nAlt+\nShift+\nMeta+"), std::string::npos)
        << "the refusal names this desktop's keys: " << r.host.alerts[0];
}

TEST_F(OscKeyboardMacrosTest, AResetCanBeUndoneAndAResetToTheDefaultsRegistersNothing) {
    using M = OscKeyboardMacros;
    M::resetToDefaults();
    // The undo count must stay at zero, or a user would get an undo step that changes nothing.
    EXPECT_EQ(r.host.undo->undoCount(), 0u) << "the list already was the defaults";
    ASSERT_TRUE(M::setValueForCell(PlString("/wy/menu/nextscene"), M::kColumnPath, 3));
    // Ends the undo step of the edit. Without it the edit and the reset could fall into one step,
    // and the undo below would take back both instead of the reset alone.
    r.host.undo->processEndOfEvent();
    M::resetToDefaults();
    r.host.undo->processEndOfEvent();
    // Row 3 counts from zero, so its default path is the fourth, 101 + 3 = 104.
    EXPECT_EQ(M::valueForCell(M::kColumnPath, 3).str(), "/wy/palette/104");
    EXPECT_EQ(r.host.undo->undoActionName(), "Keyboard Macro List Change");
    ASSERT_TRUE(r.host.undo->undo());
    EXPECT_EQ(M::valueForCell(M::kColumnPath, 3).str(), "/wy/menu/nextscene");
    ASSERT_TRUE(r.host.undo->redo());
    EXPECT_EQ(M::valueForCell(M::kColumnPath, 3).str(), "/wy/palette/104");
}

TEST_F(OscKeyboardMacrosTest, AFiredMacroIsAMessageWithoutAClientAndCarriesItsNumber) {
    using M = OscKeyboardMacros;
    ASSERT_TRUE(M::setValueForCell(PlString("/wy/menu/layer1"), M::kColumnPath, 0));
    ASSERT_TRUE(M::setValueForCell(PlString("1"), M::kColumnNumber, 0));
    // Index 1 is the macro of row 0, just behind the configure item. The path and the number were
    // set in separate cells and travel as one message: the path as its address, the number as its
    // single value.
    M::oscKeyboardMacro(M::menuItems()[1]);
    ASSERT_EQ(r.handler.asked, std::vector<std::string>{"/wy/menu/layer1|layer1"});
    // With no client in the message the manager treats it as internal, so a macro does not make
    // anyone a feedback client.
    EXPECT_FALSE(r.handler.last.containsKey("client"));
    ASSERT_EQ(r.handler.last.arrayForKey("values").count(), 1u);
    EXPECT_EQ(r.handler.last.arrayForKey("values").objectAtIndex(0).doubleValue(), 1.0);
    // Index 2 is row 1, still on its default path. The menu handler is not asked, so its count
    // stays at one, and the refusal can be read back only as the status of the current path.
    M::oscKeyboardMacro(M::menuItems()[2]);
    EXPECT_EQ(r.handler.asked.size(), 1u) << "/wy/palette/102 has no handler here";
    PlString status;
    OscPlaythreadMgr::currentPath(&status);
    EXPECT_EQ(status.str(), "'/wy/palette' commands are not available in this program");
}

} // namespace
