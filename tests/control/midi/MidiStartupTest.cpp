// Bringing MIDI up: the kick-off waits for launch to wake, and a MIDI system
// that failed the last time is offered to be turned off or tried again.

#include "control/midi/MIDI_Input.h"
#include "control/midi/MidiPrefs.h"
#include "control/midi/MidiStartup.h"
#include "foundation/CapturedLog.h"
#include "platform/foundation/PlUserDefaults.h"

#include <gtest/gtest.h>

using platform::PlNumber;
using platform::PlString;
using platform::PlUserDefaults;

namespace {

class ButtonAlerts final : public PxAlertService {
public:
    void runCriticalAlert(const PlString&, const PlString&, const PlString&) override { ++single; }
    int runCriticalAlertWithButtons(const PlString& title, const PlString& text,
                                    const std::vector<std::string>& buttons) override {
        asked.push_back(title.str() + "|" + text.str());
        offered = buttons;
        return answer;
    }
    int answer = 0, single = 0;
    std::vector<std::string> asked;
    std::vector<std::string> offered;
};

class MidiStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        MidiStartup::instance().setAlerts(&alerts);
        auto d = PlUserDefaults::standardUserDefaults();
        d->setObject(PlNumber::numberWithBool(false), "MIDIInitializedOK");
        MidiPrefs::setMidiEnabled(true);
    }
    void TearDown() override {
        MidiStartup::instance().setAlerts(nullptr);
        MidiStartup::instance().setLaunchWoke({});
        auto d = PlUserDefaults::standardUserDefaults();
        d->removeObjectForKey("MIDIInitializedOK");
        MidiPrefs::setMidiEnabled(true);
    }
    ButtonAlerts alerts;
};

TEST_F(MidiStartupTest, AFailedLastRunOffersToDisableOrTryAgain) {
    alerts.answer = 0;
    MidiStartup::instance().setUpMIDIInput();
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0], "MIDI Startup Error|MIDI Services failed to start the last time you ran.\nTry google "
                               "search 'fix Core MIDI problems'.\nWould you like to disable MIDI?");
    EXPECT_EQ(alerts.offered, (std::vector<std::string>{"Disable MIDI (see Preferences)", "Try Again"}));
    EXPECT_FALSE(MidiPrefs::isMidiEnabled());
    EXPECT_FALSE(MidiStartup::instance().hasMidiInput());

    // "Try Again" goes on with MIDI left on.
    MidiPrefs::setMidiEnabled(true);
    alerts.asked.clear();
    alerts.answer = 1;
    MidiStartup::instance().setUpMIDIInput();
    EXPECT_EQ(alerts.asked.size(), 1u);
    EXPECT_TRUE(MidiPrefs::isMidiEnabled());
    EXPECT_EQ(alerts.single, 0);
}

TEST_F(MidiStartupTest, TheKickOffWaitsForLaunchToWake) {
    PlUserDefaults::standardUserDefaults()->removeObjectForKey("MIDIInitializedOK");
    MidiStartup::instance().setLaunchWoke([] { return false; });
    const std::vector<std::string> log = CapturedLogLines([] { MidiStartup::instance().kickoffMIDIInput(); });
    EXPECT_EQ(CountContaining(log, "MIDI input starts once the program has woken"), 1);
    EXPECT_EQ(CountContaining(log, "warning"), 0) << "the usual order at start-up reads as no fault";
    EXPECT_EQ(MIDI_Input::instance(), nullptr);
}

} // namespace

namespace {

TEST_F(MidiStartupTest, AMachineWithoutMidiIsNoFailedStartNextTime) {
    auto d = PlUserDefaults::standardUserDefaults();
    d->removeObjectForKey("MIDIInitializedOK");
    MidiStartup::instance().setUpMIDIInput();
    if (MidiStartup::instance().hasMidiInput()) GTEST_SKIP() << "this machine has a MIDI system";
    EXPECT_TRUE(d->objectForKey("MIDIInitializedOK").isNil());
    // So the next start asks nothing.
    MidiStartup::instance().setUpMIDIInput();
    EXPECT_TRUE(alerts.asked.empty());
    EXPECT_TRUE(MidiPrefs::isMidiEnabled());
}

} // namespace
