// The Art-Net and sACN scene trigger: decoding the five channels, the
// settings in the show data, the tab's rules and the help text.

#include "app/NetDmxTestSupport.h"

#include "app/netdmx/ArtNetTrigger.h"
#include "app/netdmx/NetworkController.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace netdmxtest;
using platform::PlDictionary;

namespace {

class FakeScenes : public ArtNetTriggerScenes {
public:
    std::string sceneStrForCueHigh(int high, int low, int digits) override {
        char text[32];
        if (low != 0 && digits >= 1 && digits <= 4)
            std::snprintf(text, sizeof text, "%d.%0*d", high, digits, low);
        else
            std::snprintf(text, sizeof text, "%d", high);
        return text;
    }
    std::optional<std::string> recallSceneByNumber(const std::string& number, int) override {
        recalled.push_back(number);
        return "recalled " + number;
    }
    std::vector<std::string> recalled;
};

class FakeShowData : public ArtNetTriggerShowData {
public:
    PlDictionary showDataDictForKey(const std::string& key, bool alsoUserDefaults) override {
        EXPECT_EQ(key, "kArtNetTrigger_ShowDataKey");
        EXPECT_TRUE(alsoUserDefaults);
        return stored;
    }
    void setShowDataDict(const PlDictionary& dict, const std::string& key, bool alsoUserDefaults) override {
        EXPECT_EQ(key, "kArtNetTrigger_ShowDataKey");
        EXPECT_TRUE(alsoUserDefaults);
        stored = PlDictionary::dictionaryWithDictionary(dict);
        ++saves;
    }
    void showStatusText(const std::string& text) override { status.push_back(text); }

    PlDictionary stored;
    int saves = 0;
    std::vector<std::string> status;
};

class TriggerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ArtNetTrigger::ResetForTesting();
        ArtNetTrigger::InstallScenes(&scenes);
        ArtNetTrigger::InstallShowData(&showData);
    }
    void TearDown() override {
        ArtNetTrigger::InstallScenes(nullptr);
        ArtNetTrigger::InstallShowData(nullptr);
        ArtNetTrigger::ResetForTesting();
        NetworkController::SetArtNetTrigger(false, false, 0, 0, 0);
    }

    // A universe whose five trigger channels start at `channel`.
    static std::vector<std::uint8_t> Universe(int channel, std::uint8_t enable, int scene, int fraction) {
        std::vector<std::uint8_t> slots(512, 0);
        slots[channel - 1] = enable;
        slots[channel] = static_cast<std::uint8_t>(scene >> 8);
        slots[channel + 1] = static_cast<std::uint8_t>(scene);
        slots[channel + 2] = static_cast<std::uint8_t>(fraction >> 8);
        slots[channel + 3] = static_cast<std::uint8_t>(fraction);
        return slots;
    }

    FakeScenes scenes;
    FakeShowData showData;
};

} // namespace

TEST_F(TriggerFixture, NewValuesRecallTheSceneOnceAndTheResultIsReported) {
    struct Step {
        std::uint8_t enable;
        int scene, fraction, digits;
        const char* recalled; // nullptr: no recall
        const char* report;   // nullptr: nothing reported
    };
    const std::vector<Step> steps = {
        {255, 1001, 5, 2, "1001.05", "ArtNet trigger scene: recalled 1001.05"},
        {255, 1001, 5, 2, nullptr, nullptr},
        {254, 1001, 5, 2, "1001.05", "ArtNet trigger scene: recalled 1001.05"},
        {254, 1001, 5, 3, "1001.005", "ArtNet trigger scene: recalled 1001.005"},
        {254, 12, 0, 3, "12", "ArtNet trigger scene: recalled 12"},
        {1, 0, 0, 3, nullptr, "ArtNet trigger scene: ArtNet trigger scene 0 (none)"},
        {1, 0, 0, 3, nullptr, nullptr},
        {0, 0, 0, 3, nullptr, "ArtNet trigger scene: disabled (univ 2 channel 1 has value 0)"},
        {0, 7, 0, 3, nullptr, nullptr},
        {9, 7, 0, 3, "7", "ArtNet trigger scene: recalled 7"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.enable) + " " + std::to_string(s.scene) + "." +
                     std::to_string(s.fraction));
        scenes.recalled.clear();
        showData.status.clear();
        const auto slots = Universe(1, s.enable, s.scene, s.fraction);
        const auto lines =
            CapturedLogLines([&] { ArtNetTrigger::packetReceived(slots.data(), false, 2, 1, s.digits); });
        EXPECT_EQ(scenes.recalled,
                  s.recalled ? std::vector<std::string>{s.recalled} : std::vector<std::string>{});
        EXPECT_EQ(showData.status,
                  s.report ? std::vector<std::string>{s.report} : std::vector<std::string>{});
        if (s.report) {
            EXPECT_EQ(CountContaining(lines, s.report), 1);
        }
    }
    const ArtNetTrigger::State state = ArtNetTrigger::getArtNet();
    EXPECT_EQ(state.dmxEnabled, 9);
    EXPECT_EQ(state.scene, 7);
    EXPECT_EQ(state.numFractionDigits, 3);
    EXPECT_GT(state.lastTriggerTime, 0);
}

TEST_F(TriggerFixture, AFirstDatagramWithEnableZeroReportsDisabledOnce) {
    const auto off = Universe(10, 0, 5, 0);
    ArtNetTrigger::packetReceived(off.data(), true, 3, 10, 2);
    ArtNetTrigger::packetReceived(off.data(), true, 3, 10, 2);
    EXPECT_EQ(showData.status,
              (std::vector<std::string>{"sACN trigger scene: disabled (univ 3 channel 10 has value 0)"}));
    EXPECT_TRUE(scenes.recalled.empty());
}

TEST_F(TriggerFixture, TheFiveChannelsStayWithinTheUniverse) {
    // A heap block of exactly 512 slots: reading past it is caught.
    std::unique_ptr<std::uint8_t[]> slots(new std::uint8_t[512]());
    slots[507] = 1;
    slots[508] = 0;
    slots[509] = 4;
    ArtNetTrigger::packetReceived(slots.get(), false, 1, 508, 2);
    EXPECT_EQ(scenes.recalled, (std::vector<std::string>{"4"}));
    for (int channel : {509, 512, 0, -3, 100000}) {
        const auto lines =
            CapturedLogLines([&] { ArtNetTrigger::packetReceived(slots.get(), false, 1, channel, 2); });
        EXPECT_EQ(CountContaining(lines, "does not leave room for its five channels"), 1) << channel;
    }
    EXPECT_EQ(scenes.recalled.size(), 1u);
}

TEST_F(TriggerFixture, TheSenderOfAReportedTriggerIsLogged) {
    const auto slots = Universe(1, 1, 3, 0);
    const sockaddr_in from = Address(IPv4("10.1.2.3"), 6454);
    const auto lines =
        CapturedLogLines([&] { ArtNetTrigger::packetReceived(slots.data(), false, 0, 1, 2, &from); });
    EXPECT_EQ(CountContaining(lines, "ArtNet trigger datagram from 10.1.2.3:6454"), 1);
}

TEST_F(TriggerFixture, TheReceivePathFeedsTheTriggerOfItsProtocolAndUniverse) {
    FakeHost host;
    NetworkController controller(nullptr);
    showData.stored = PlDictionary::dictionaryWith({{ArtNetTrigger::kEnabledKey, Bool(true)},
                                                    {ArtNetTrigger::kSACNEnabledKey, Bool(false)},
                                                    {ArtNetTrigger::kUniverseKey, Int(2)},
                                                    {ArtNetTrigger::kChannelKey, Int(3)},
                                                    {ArtNetTrigger::kNumFractionDigitsKey, Int(2)}});
    controller.reinitListeners = false;
    ArtNetTrigger::readShowData();
    EXPECT_TRUE(controller.reinitListeners) << "new trigger settings rebuild the listeners";
    const sockaddr_in from = Address(IPv4("10.1.2.3"), 6454);
    auto feed = [&](const std::vector<std::uint8_t>& d, bool isACN) {
        controller.HandleDatagram(d.data(), d.size(), from, isACN, 1.0);
    };
    feed(E131(2, Universe(3, 1, 20, 0)), true);
    feed(ArtDmx(3, Universe(3, 1, 21, 0)), false);
    EXPECT_TRUE(scenes.recalled.empty());
    feed(ArtDmx(2, Universe(3, 1, 22, 0)), false);
    EXPECT_EQ(scenes.recalled, (std::vector<std::string>{"22"}));
    // A short universe: the channels it does not carry read 0.
    feed(ArtDmx(2, {0, 0, 1, 0, 23}, 5), false);
    EXPECT_EQ(scenes.recalled, (std::vector<std::string>{"22", "23"}));

    // An Art-Net trigger universe above 255 never matches an Art-Net datagram.
    NetworkController::SetArtNetTrigger(true, false, 258, 3, 2);
    feed(ArtDmx(2, Universe(3, 1, 24, 0)), false);
    EXPECT_EQ(scenes.recalled.size(), 2u);
    NetworkController::SetArtNetTrigger(false, true, 258, 3, 2);
    feed(E131(258, Universe(3, 1, 25, 0)), true);
    EXPECT_EQ(scenes.recalled.back(), "25");
}

TEST_F(TriggerFixture, MissingOrIncompleteSettingsAreReplacedByTheDefaultsAndSaved) {
    struct Case {
        const char* name;
        PlDictionary stored;
        int saves;
        bool artnet;
        int universe, channel, digits;
    };
    const std::vector<Case> cases = {
        {"none", PlDictionary(), 1, false, 0, 1, 2},
        {"incomplete", PlDictionary::dictionaryWith({{ArtNetTrigger::kEnabledKey, Bool(true)}}), 1, false, 0,
         1, 2},
        {"without fraction digits",
         PlDictionary::dictionaryWith({{ArtNetTrigger::kEnabledKey, Bool(true)},
                                       {ArtNetTrigger::kSACNEnabledKey, Bool(false)},
                                       {ArtNetTrigger::kUniverseKey, Int(4)},
                                       {ArtNetTrigger::kChannelKey, Int(9)}}),
         1, true, 4, 9, 2},
        {"complete",
         PlDictionary::dictionaryWith({{ArtNetTrigger::kEnabledKey, Bool(true)},
                                       {ArtNetTrigger::kSACNEnabledKey, Bool(false)},
                                       {ArtNetTrigger::kUniverseKey, Int(4)},
                                       {ArtNetTrigger::kChannelKey, Int(9)},
                                       {ArtNetTrigger::kNumFractionDigitsKey, Int(3)}}),
         0, true, 4, 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArtNetTrigger::ResetForTesting();
        showData.stored = c.stored;
        showData.saves = 0;
        ArtNetTrigger::readShowData();
        ArtNetTrigger::readShowData();
        EXPECT_EQ(showData.saves, c.saves) << "loaded once per run";
        EXPECT_EQ(NetworkController::sArtNetTriggerEnabled.load(), c.artnet);
        EXPECT_FALSE(NetworkController::sACNTriggerEnabled.load());
        EXPECT_EQ(NetworkController::sArtNetTriggerUniverse.load(), c.universe);
        EXPECT_EQ(NetworkController::sArtNetTriggerChannel.load(), c.channel);
        EXPECT_EQ(NetworkController::sArtNetTriggerNumFractionDigits.load(), c.digits);
        if (c.saves) {
            EXPECT_EQ(showData.stored.intForKey(ArtNetTrigger::kNumFractionDigitsKey), c.digits);
        }
    }
}

TEST_F(TriggerFixture, TheTabKeepsOneTriggerAndAValidSACNUniverse) {
    showData.stored = ArtNetTrigger::defaultShowData();
    ArtNetTrigger::TabState state = ArtNetTrigger::tabState();
    EXPECT_EQ(state.universe, "0");
    EXPECT_EQ(state.channel, "1");
    EXPECT_EQ(state.numFractionDigitsTag, 2);

    state.artnetEnabled = true;
    state.universe = "7";
    state.channel = " 12";
    state.numFractionDigitsTag = 4;
    state = ArtNetTrigger::actionProc(ArtNetTrigger::Control::kArtNetBox, state);
    EXPECT_TRUE(state.artnetEnabled);
    EXPECT_FALSE(state.sacnEnabled);
    EXPECT_EQ(state.universe, "7");
    EXPECT_EQ(state.channel, "12");
    EXPECT_EQ(showData.stored.intForKey(ArtNetTrigger::kNumFractionDigitsKey), 4);
    EXPECT_TRUE(NetworkController::sArtNetTriggerEnabled.load());

    // The sACN box on: the Art-Net box goes off, universe 0 becomes 1.
    state.sacnEnabled = true;
    state.universe = "0";
    state = ArtNetTrigger::actionProc(ArtNetTrigger::Control::kSACNBox, state);
    EXPECT_FALSE(state.artnetEnabled);
    EXPECT_TRUE(state.sacnEnabled);
    EXPECT_EQ(state.universe, "1");
    EXPECT_TRUE(showData.stored.boolForKey(ArtNetTrigger::kSACNEnabledKey));
    EXPECT_FALSE(showData.stored.boolForKey(ArtNetTrigger::kEnabledKey));
    EXPECT_EQ(NetworkController::sArtNetTriggerUniverse.load(), 1);
    EXPECT_TRUE(NetworkController::sACNTriggerEnabled.load());
    EXPECT_FALSE(NetworkController::sArtNetTriggerEnabled.load());

    for (const char* universe : {"64000", "-1", "abc"}) {
        state.universe = universe;
        EXPECT_EQ(ArtNetTrigger::actionProc(ArtNetTrigger::Control::kOther, state).universe, "1") << universe;
    }
    // Both on from anywhere but a box: still only one.
    state.artnetEnabled = state.sacnEnabled = true;
    state = ArtNetTrigger::actionProc(ArtNetTrigger::Control::kOther, state);
    EXPECT_NE(state.artnetEnabled, state.sacnEnabled);
}

TEST_F(TriggerFixture, HelpTextFollowsTheFractionDigits) {
    struct Case {
        int tag;
        const char* precision;
        const char* example1;
        const char* example2;
    };
    const std::vector<Case> cases = {
        {4, "0005 using 4 digits of precision.", "1000", "1100"},
        {3, "005 using 3 digits of precision.", "100", "110"},
        {2, "05 using 2 digits of precision.", "10", "11"},
        {0, "5 using free form 16-bit comparison", "1", "11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string text = ArtNetTrigger::helpTextMarkup(c.tag);
        EXPECT_EQ(text.rfind("Trigger Helmar Scenes using either ArtNet or sACN.\n", 0), 0u);
        EXPECT_NE(text.find(std::string("You want to recall scene 1001.") + c.precision + "\n"),
                  std::string::npos);
        EXPECT_NE(text.find("Channel 4&5:\t16-bit fractional Scene digits (" + std::to_string(c.tag) +
                            " digits of precision)\n"),
                  std::string::npos);
        EXPECT_NE(
            text.find(std::string("To recall scene 1001.<green>1</green>,\t Channel 4&5 should have a 16-bit "
                                  "value of <green>") +
                      c.example1 + "</green>\n"),
            std::string::npos);
        EXPECT_NE(text.find(std::string("To recall scene 1001.<green>11</green>,\t Channel 4&5 should have a "
                                        "16-bit value of <green>") +
                            c.example2 + "</green>\n"),
                  std::string::npos);
        EXPECT_EQ(text.back(), '\n');
        EXPECT_NE(
            text.find(
                "\n\nOnce a scene is triggered, it will not re-trigger unless the ArtNet/sACN changes,\n"
                "either by changing the enable channel or the scene channel(s).\n"),
            std::string::npos);
    }
}
