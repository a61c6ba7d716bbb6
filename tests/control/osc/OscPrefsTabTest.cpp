// The two OSC tabs as the operator sees them: the OSC tab's controls follow
// and change the settings (the settings box hides while OSC is off), its
// status text shows the last message, the help window shows the address
// space; the macro table edits the macros and refuses a bad shortcut. Each
// tab leaves a screenshot.

#include "OscTestSupport.h"

#include "control/osc/OscKeyboardMacros.h"
#include "control/osc/OscPrefs.h"
#include "control/osc/OscPrefsTab.h"
#include "ui/kit/UiTestKit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace osctest;

namespace {

// Drives the two tabs through real Qt widgets: a click or an edit goes through the widget into the
// shared settings or macros, and the tests read the result back from both sides. That state is
// shared by the whole process, so it is reset before and after each test. The rig is a member, so
// it already exists when the constructor body resets and still exists when the destructor body
// does.
class OscPrefsTabTest : public ::testing::Test {
protected:
    OscPrefsTabTest() {
        OscPrefs::resetForTests();
        OscKeyboardMacros::resetForTests();
    }
    ~OscPrefsTabTest() override {
        OscPrefs::resetForTests();
        OscKeyboardMacros::resetForTests();
    }
    OscRig r;
};

TEST_F(OscPrefsTabTest, TheOscTabFollowsAndChangesTheSettings) {
    QTabWidget tabs;
    tabs.resize(640, 560);
    OscPrefsTab* tab = OscPrefsTab::setupTab(&tabs);
    tabs.show();
    ASSERT_EQ(tabs.tabText(0), "OSC");
    // The cast is unchecked, so the tag has to belong to a check box; the port tags below belong
    // to line edits.
    auto* enabled = static_cast<QCheckBox*>(tab->control(OscPrefs::kTagEnabled));
    EXPECT_FALSE(enabled->isChecked());
    EXPECT_FALSE(tab->settingsBox()->isVisible()) << "hidden while OSC is off";

    enabled->click();
    EXPECT_TRUE(OscPrefs::readShowData().enabled);
    EXPECT_TRUE(tab->settingsBox()->isVisible());

    auto* input = static_cast<QLineEdit*>(tab->control(OscPrefs::kTagInputPort));
    EXPECT_EQ(input->text(), "9000");
    input->setText("70000");
    // setText does not emit editingFinished, which Qt sends on Return or loss of focus, so the
    // test emits it to have the edit taken. Cut to 16 bits, 70000 would be 4464.
    Q_EMIT input->editingFinished();
    EXPECT_EQ(input->text(), "9000") << "no port: the port stays as it was, not the low 16 bits";
    auto* output = static_cast<QLineEdit*>(tab->control(OscPrefs::kTagOutputPort));
    // The refused 70000 left the input port at 9000, so this output port equals it and becomes 0.
    output->setText("9000");
    Q_EMIT output->editingFinished();
    EXPECT_EQ(output->text(), "0") << "feedback to our own input is switched off";

    OscPlaythreadMgr::instance().processOscMessage(OscRecord("/wy/menu/nextscene"));
    // The message went straight to the manager, without the network; this call brings the status
    // text up to date.
    tab->periodicUpdate();
    EXPECT_TRUE(tab->statusField()->text().contains("Message: /wy/menu/nextscene\nStatus: done"))
        << tab->statusField()->text().toStdString();

    const QImage shot = uitest::GrabAndSave(tabs, "osc_prefs_tab");
    // The image is measured in device pixels and the widget in logical ones, hence the ratio.
    EXPECT_EQ(shot.size(), tabs.size() * tabs.devicePixelRatio());

    tab->showHelp();
    ASSERT_NE(tab->helpWindow(), nullptr);
    EXPECT_EQ(tab->helpWindow()->windowTitle(), "OSC Syntax Examples");
    EXPECT_TRUE(tab->helpWindow()->toPlainText().contains("/wy/server1/layer1/opacity"));
    uitest::GrabAndSave(*tab->helpWindow(), "osc_help");
}

TEST_F(OscPrefsTabTest, TheMacroTableEditsTheMacrosAndRefusesABadShortcut) {
    QTabWidget tabs;
    tabs.resize(560, 400);
    OscKeyboardMacrosTab* tab = OscKeyboardMacrosTab::setupTab(&tabs);
    tabs.show();
    ASSERT_EQ(tabs.tabText(0), "Keyboard Macros");
    OscMacrosModel& model = tab->model();
    ASSERT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Path");
    EXPECT_EQ(model.data(model.index(0, OscKeyboardMacros::kColumnPath), Qt::DisplayRole).toString(),
              "/wy/palette/101");

    EXPECT_TRUE(model.setData(model.index(0, OscKeyboardMacros::kColumnPath), "/wy/menu/nextscene", Qt::EditRole));
    // Row 0 of the table is entry 1 of the menu items.
    EXPECT_EQ(OscKeyboardMacros::menuItems()[1].title, "/wy/menu/nextscene");
    EXPECT_FALSE(model.setData(model.index(0, OscKeyboardMacros::kColumnKeyboard), "Cmd-12", Qt::EditRole));
    // The refused edit leaves the old shortcut in place.
    EXPECT_EQ(model.data(model.index(0, OscKeyboardMacros::kColumnKeyboard), Qt::DisplayRole).toString(), "Alt+1");
    EXPECT_EQ(r.host.alerts.size(), 1u) << "the operator is told why";

    tab->resetToDefaults();
    EXPECT_EQ(model.data(model.index(0, OscKeyboardMacros::kColumnPath), Qt::DisplayRole).toString(),
              "/wy/palette/101");
    const QImage shot = uitest::GrabAndSave(tabs, "osc_keyboard_macros_tab");
    EXPECT_FALSE(shot.isNull());
}

} // namespace
