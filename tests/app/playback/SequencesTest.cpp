// Sequences and the timeline range: the current sequence made on demand,
// sequences ordered by their start, the range of a sequence and of scene
// mode, and a renamed start-up sequence.

#include "app/StartupTestSupport.h"

#include "platform/foundation/PlNotificationCenter.h"

#include <functional>
#include <optional>
#include <thread>

using namespace startuptest;

namespace {

class SequencesTest : public StartupFixture {
protected:
    PxOController& SequenceMode() {
        PxOController& c = Start();
        c.isInSceneMode.store(false);
        return c;
    }
    static PlDictionary Sequence(const char* begins, const char* ends, const char* chase = "0") {
        return PlDictionary::mutableDictionaryWith(
            {{"Begins", PlString(begins)}, {"Ends", PlString(ends)}, {"Chase", PlString(chase)}});
    }
};

TEST_F(SequencesTest, ANameNotYetInTheShowBecomesADefaultSequence) {
    PxOController& c = SequenceMode();
    c.setCurrentSequenceAndScenes("Encore");
    const PlDictionary made = c.showData.dictionaryForKey("ShowTimes").dictionaryForKey("Encore");
    ASSERT_FALSE(made.isNil());
    EXPECT_EQ(made.stringForKey("Begins").str(), "01000000");
    EXPECT_EQ(made.stringForKey("Ends").str(), "01010000");
    EXPECT_EQ(made.stringForKey("Active").str(), "1");
    EXPECT_EQ(made.stringForKey("Chase").str(), "0");
    EXPECT_EQ(c.showData.stringForKey("CurrentShow").str(), "Encore");
    EXPECT_EQ(c.currentSequence().str(), "Encore");
    EXPECT_TRUE(c.sequenceChanged.load());
    ASSERT_FALSE(timecode.Times().empty());
    EXPECT_EQ(timecode.Times().back(), 0x01000000) << "the timecode goes to the sequence's start";
}

TEST_F(SequencesTest, SequencesAreOrderedByTheirStart) {
    PxOController& c = SequenceMode();
    c.showData.setObject(PlDictionary::mutableDictionaryWith({{"Late", Sequence("10000000", "10010000")},
                                                              {"Early", Sequence("09000000", "09010000")},
                                                              {"Middle", Sequence("09300000", "09310000")}}),
                         "ShowTimes");
    platform::PlArray sorted = c.sortedListOfSequences();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sorted.count(); ++i) names.push_back(PlString::cast(sorted.objectAtIndex(i)).str());
    EXPECT_EQ(names, (std::vector<std::string>{"Early", "Middle", "Late"}));
}

TEST_F(SequencesTest, TheTimelineSpansTheCurrentSequenceOrTheDefaultHourInSceneMode) {
    PxOController& c = SequenceMode();
    c.showData.setObject(PlDictionary::mutableDictionaryWith({{"Chased", Sequence("02000000", "02300000", "1")}}),
                         "ShowTimes");
    c.setCurrentSequenceAndScenes("Chased");
    EXPECT_EQ(c.minTimelineValue.tcInt, 0x02000000);
    EXPECT_EQ(c.maxTimelineValue.tcInt, 0x02300000);
    EXPECT_EQ(c.showStartTime.tcInt, 0x02000000);
    EXPECT_EQ(c.loopEndTime.tcInt, 0x02300000);
    EXPECT_EQ(c.chaseMode.load(), 1);
    EXPECT_EQ(c.cueTime.tcInt, kTCValInvalid.tcInt);

    c.isInSceneMode.store(true);
    c.setCurrentSequenceAndScenes("Chased");
    EXPECT_TRUE(c.currentSequence().isNil()) << "scene mode has no current sequence";
    EXPECT_EQ(c.minTimelineValue.tcInt, 0x01000000);
    EXPECT_EQ(c.maxTimelineValue.tcInt, 0x01010000);
}

// A sequence's chase setting comes from the show: a number too large for an
// int is read saturated, never as the setting it would wrap to (2^32 + 1
// once chased).
TEST_F(SequencesTest, AChaseSettingTooLargeForAnIntIsNoOtherSetting) {
    PxOController& c = SequenceMode();
    const struct {
        const char* chase;
        int mode;
    } cases[] = {{"1", 1}, {"4294967297", 2147483647}, {"-4294967295", -2147483647 - 1}};
    for (const auto& k : cases) {
        c.showData.setObject(
            PlDictionary::mutableDictionaryWith({{"Far", Sequence("02000000", "02300000", k.chase)}}),
            "ShowTimes");
        c.setCurrentSequenceAndScenes("Far");
        EXPECT_EQ(c.chaseMode.load(), k.mode) << k.chase;
    }
}

// The start and end of a sequence, and the time a show-controller cue goes
// to, are hexadecimal text from the show: a number past 32 bits is no time,
// never the time it would wrap to (102000000 is not 02000000).
TEST_F(SequencesTest, TimesPast32BitsAreNoTime) {
    PxOController& c = SequenceMode();
    const struct {
        const char* begins;
        const char* ends;
        std::int32_t min, max;
    } ranges[] = {
        {"02000000", "02300000", 0x02000000, 0x02300000},
        {"102000000", "1002300000", 0x01000000, 0x01010000},
        {"99999999999999999999", "zz", 0x01000000, 0x01010000},
    };
    for (const auto& r : ranges) {
        c.showData.setObject(PlDictionary::mutableDictionaryWith({{"Far", Sequence(r.begins, r.ends)}}),
                             "ShowTimes");
        c.setCurrentSequenceAndScenes("Far");
        EXPECT_EQ(c.minTimelineValue.tcInt, r.min) << r.begins;
        EXPECT_EQ(c.maxTimelineValue.tcInt, r.max) << r.ends;
    }

    const struct {
        const char* value;
        std::optional<std::int32_t> goesTo;
    } cues[] = {
        {"02000000", 0x02000000},     {"", 0}, {"102000000", std::nullopt}, {"4294967297", std::nullopt},
        {"-100000001", std::nullopt},
    };
    for (const auto& k : cues) {
        const std::size_t before = timecode.Times().size();
        platform::PlNotificationCenter::defaultCenter().postNotificationName(
            kConsoleNotification, platform::PlObject(),
            PlDictionary::mutableDictionaryWith({{"NotificationType", PlNumber::numberWithInt(4)},
                                                 {"ControlIdent", PlNumber::numberWithInt(1)},
                                                 {"ControlValue", PlString(k.value)}}));
        ASSERT_EQ(timecode.Times().size(), before + (k.goesTo ? 1 : 0)) << k.value;
        if (k.goesTo) EXPECT_EQ(timecode.Times().back(), *k.goesTo) << k.value;
    }
}

TEST_F(SequencesTest, RenamingTheStartUpSequenceMovesTheStartUpNameAndMarksTheShowEdited) {
    PxOController& c = SequenceMode();
    c.showData.setObject(PlDictionary::mutableDictionaryWith({{"Second Half", Sequence("01000000", "01010000")}}),
                         "ShowTimes");
    c.showData.setObject(PlString("First Half"), "StartupShow");
    c.toDocument->updateChangeCount(NSChangeCleared);
    c.renameSequence("First Half", "Second Half");
    EXPECT_EQ(c.showData.stringForKey("StartupShow").str(), "Second Half");
    EXPECT_TRUE(c.toDocument->isDocumentEdited());
}

TEST_F(SequencesTest, AShowControllerCueFromThePlayThreadChangesTheSequenceOnlyOnTheMainThread) {
    PxOController& c = SequenceMode();
    std::vector<std::function<void()>> handedOver;
    c.setMainThreadPerformer([&](std::function<void()> work) { handedOver.push_back(std::move(work)); });
    c.setCurrentSequenceAndScenes("Main");
    // The cue runs inside a frame: it posts the request on its own thread.
    std::thread cue([] {
        platform::PlNotificationCenter::defaultCenter().postNotificationName(
            kConsoleNotification, platform::PlObject(),
            PlDictionary::mutableDictionaryWith({{"NotificationType", PlNumber::numberWithInt(4)},
                                                 {"ControlIdent", PlNumber::numberWithInt(3)},
                                                 {"ControlValue", PlString("Encore")}}));
    });
    cue.join();
    EXPECT_EQ(c.currentSequence().str(), "Main") << "changed on the posting thread";
    ASSERT_EQ(handedOver.size(), 1u);
    handedOver.front()();
    EXPECT_EQ(c.currentSequence().str(), "Encore");
}

} // namespace
