// The MIDI tab of the preferences: the switch changes the setting and asks
// for a relaunch, and the settings' refreshes reach the tab while it exists.

#include "control/midi/MidiPrefs.h"
#include "control/midi/MidiPrefsTab.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/kit/UiTestKit.h"

#include <QCheckBox>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

TEST(MidiPrefsTab, TheSwitchChangesTheSettingAsksForARelaunchAndFollowsRefreshes) {
    MidiPrefs::setMidiEnabled(true);
    int relaunches = 0;
    {
        MidiPrefsTab tab;
        tab.setRelaunchRequiredHook([&] { ++relaunches; });
        EXPECT_TRUE(tab.enabledBox()->isChecked());
        EXPECT_EQ(tab.patchTable()->columnCount(), 4);
        tab.enabledBox()->click();
        EXPECT_FALSE(MidiPrefs::isMidiEnabled());
        EXPECT_EQ(relaunches, 1);

        // Changed elsewhere: the settings' refresh brings the tab along.
        MidiPrefs::setMidiEnabled(true);
        MidiPrefs::updateIfNeeded();
        EXPECT_TRUE(tab.enabledBox()->isChecked());
        EXPECT_EQ(relaunches, 1) << "a refresh asks for nothing";
        tab.resize(520, 360);
        uitest::GrabAndSave(tab, "preferences_midi_tab");
    }
    // Gone: a refresh reaches nothing.
    MidiPrefs::updateIfNeeded();
    MidiPrefs::setMidiEnabled(true);
}

} // namespace
