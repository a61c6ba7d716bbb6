// The live pictures of a server: which holder a request word names, the
// request word a fixture view asks with, and the scheduler that chooses the
// picture of each status request.

#include "StatusTestSupport.h"

#include "platform/appkit/PlAlert.h"
#include "platform/runloop/Clock.h"
#include "servers/status/PexaObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

using namespace statustest;

namespace {

// Gives each test a clock that stands still until Advance is called and alerts that are scripted.
// The scheduler is driven by calls of request(), so the tests count calls and not elapsed time.
class LiveImagesTest : public ::testing::Test {
protected:
    LiveImagesTest() : scoped_(clock_) {
        // The live image switches are static, shared by every PexaObject, so they are reset on the
        // way in and again on the way out. A full-size request or fast mode left on would
        // otherwise reach the next test.
        PexaObject::resetLiveImageSwitches();
        platform::PlAlertService::setShared(&alerts_);
    }
    ~LiveImagesTest() override {
        PexaObject::resetLiveImageSwitches();
        // The shared service points at a member of this fixture, so the pointer is cleared before
        // that member is destroyed.
        platform::PlAlertService::setShared(nullptr);
    }
    // A running server of the version with `layers` layers at full level.
    void Run(PexaObject& p, int major, int layers, int profile = 16, int outputs = 2) {
        pxostat::GeneralStatus s = Status(major, 0, layers, profile);
        s.bytes[37] = static_cast<uint8_t>(outputs);
        // Entries are numbered from 0, so layer 3 is entry 2. At most 14 entries are written,
        // however many layers the status announces.
        for (int i = 0; i < layers && i < 14; ++i) SetFlexEntry(s, i, 255, 1);
        p.setGeneralStatus(s);
        p.setGeneralStatusArrived(platform::CurrentAbsoluteTime());
        p.setIsRunning(true);
        // The full-size requests below name their server by this same address; change both
        // together.
        p.setAddress(0x0A000005);
    }
    // One call of request() is one tick. Idle ticks stay in the list as words of type 0, so
    // callers can count how many ticks asked for something.
    std::vector<PxReqV4> Requests(PexaObject& p, int n) {
        std::vector<PxReqV4> out;
        for (int i = 0; i < n; ++i) out.push_back(p.request());
        return out;
    }
    // Members are built in the order of their declaration and destroyed in reverse, so the clock
    // has to stand before scoped_, which is constructed from it.
    platform::ManualClock clock_;
    platform::ScopedClock scoped_;
    platform::PlScriptedAlertService alerts_;
};

// The option bits count too: a word for the right layer but without 0x400 is not the same as one
// with it.
bool Same(const PxReqV4& a, const PxReqV4& b) {
    return a.type == b.type && a.num == b.num && a.optionBits == b.optionBits;
}

} // namespace

TEST_F(LiveImagesTest, ARequestWordNamesItsHolder) {
    const platform::PlRef<PexaObject> made = platform::PlMake<PexaObject>();
    PexaObject& p = *made;
    Run(p, 4, 4);
    // Type 0x8000 counts layers from 1, so 3 names index 2 and 0 names nothing, while 0x4000
    // counts from 0 up to 31. Type 2 can name two holders, and its rows differ in the high byte
    // alone: 3 gives layers 0 and 1, 1 gives masters 0 and 1, and 0 gives nothing and then master
    // 0. The second holder is thus the one after the first.
    struct Case {
        PxReqV4 request;
        PexaImage* first;
        PexaImage* second;
    } cases[] = {
        {{0x8000, 0, 0}, nullptr, nullptr},
        {{0x8000, 3, 0x400}, p.layerImageAtIndex(2), nullptr},
        {{0x4000, 0, 0}, p.DMX_MasterImageAtIndex(0), nullptr},
        {{0x4000, 31, 0}, p.DMX_MasterImageAtIndex(31), nullptr},
        {{0x4000, 32, 0}, nullptr, nullptr},
        {{2, 0x0301, 0}, p.layerImageAtIndex(0), p.layerImageAtIndex(1)},
        {{2, 0x0101, 0}, p.DMX_MasterImageAtIndex(0), p.DMX_MasterImageAtIndex(1)},
        {{2, 0x0001, 0}, nullptr, p.DMX_MasterImageAtIndex(0)},
        {{1, 0, 0}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.holderForRequest(c.request), c.first) << std::hex << c.request.type << " " << c.request.num;
        EXPECT_EQ(p.holderForRequest2(c.request), c.second) << std::hex << c.request.type << " " << c.request.num;
    }
    EXPECT_EQ(p.layerImageAtIndex(2)->pexaObjectImageIndex(), 2);
    p.setIsRunning(false);
    EXPECT_EQ(p.holderForRequest({0x8000, 3, 0}), nullptr) << "a server that does not run shows nothing";
    EXPECT_EQ(p.mixImageAtIndex(1), nullptr);
}

TEST_F(LiveImagesTest, AFixtureViewAsksByLayerOutputOrMixOrByTheOlderCode) {
    // In the older words of type 2 both bytes carry the same code. With profile 7 the code is
    // twice the layer plus univ: layer 2 with univ 2 gives 6, so 0x0606, and a univ of -1 counts
    // as 1. With profile 5, layer 2 gives 4, output 1 gives 2 and neither gives 1.
    struct Case {
        int profile;
        bool status;
        int layer, output, mix, univ;
        PxReqV4 word;
        int count;
    } cases[] = {
        {16, true, 3, 0, 0, 1, {0x8000, 3, 0}, 1}, {16, true, 0, 0, 2, 1, {0x2000, 2, 0}, 1},
        {0, true, 0, 1, 0, 1, {0x4000, 1, 0}, 1},  {7, false, 2, 0, 0, 1, {2, 0x0101, 0}, 1},
        {7, true, 0, 0, 0, 2, {2, 0x0202, 0}, 1},  {7, true, 2, 0, 0, 2, {2, 0x0606, 0}, 1},
        {7, true, 2, 0, 0, 1, {2, 0x0505, 0}, 1},  {7, true, 2, 0, 0, -1, {2, 0x0505, 0}, 1},
        {9, true, 1, 0, 0, 1, {2, 0x0303, 0}, 2},  {5, true, 2, 0, 0, 1, {2, 0x0404, 0}, 1},
        {5, true, 0, 0, 0, 1, {2, 0x0101, 0}, 1},  {5, true, 0, 1, 0, 1, {2, 0x0202, 0}, 1},
    };
    for (const Case& c : cases) {
        PexaObject p;
        pxostat::GeneralStatus s = Status(3, 0, 4, c.profile, 1);
        p.setGeneralStatus(s);
        // The status itself is set in every case; the arrival time alone is withheld. Without it
        // profile 7 with layer 2 falls back to 0x0101 instead of 0x0505.
        if (c.status) p.setGeneralStatusArrived(1);
        PxReqV4 word{0, 0, 0x55};
        int count = 0;
        p.imageRequest_V4(&word, &count, c.layer, c.output, c.mix, c.univ);
        EXPECT_EQ(word.type, c.word.type) << c.profile << "/" << c.layer;
        EXPECT_EQ(word.num, c.word.num) << std::hex << c.profile << "/" << c.layer;
        EXPECT_EQ(word.optionBits, 0x55) << "the options are left as they were";
        EXPECT_EQ(count, c.count) << c.profile << "/" << c.layer;
    }
}

TEST_F(LiveImagesTest, WithNothingWantedAServerIsAskedForItsStatusTenTimesASecond) {
    const platform::PlRef<PexaObject> made = platform::PlMake<PexaObject>();
    PexaObject& p = *made;
    Run(p, 4, 4);
    // The layers are lit, but no picture has been drawn, so none is wanted. One tick in three then
    // asks, which makes 10 of 30.
    const std::vector<PxReqV4> words = Requests(p, 30);
    int asked = 0;
    for (const PxReqV4& w : words) {
        if (w.type == 0) continue;
        ++asked;
        EXPECT_EQ(w.type, 1);
    }
    EXPECT_EQ(asked, 10);
    PexaObject::setLiveImageFeedbackEnabled(false);
    for (const PxReqV4& w : Requests(p, 30)) EXPECT_TRUE(w.type == 0 || w.type == 1);
}

TEST_F(LiveImagesTest, AShownFullSizeLayerIsAskedInTheOddPhases) {
    const platform::PlRef<PexaObject> made = platform::PlMake<PexaObject>();
    PexaObject& p = *made;
    Run(p, 4, 4);
    PexaObject::setFullSizeRequest(0x0A000005, {0x8000, 3, 0});
    int full = 0, other = 0;
    for (int i = 0; i < 80; ++i) {
        // Drawing is repeated before every tick because a picture drawn once stays wanted for a
        // few looks only.
        p.layerImageAtIndex(2)->cg_image(); // the panel draws it
        const PxReqV4 w = p.request();
        if (w.type == 0) continue;
        // The request was set without option bits, yet the word expected back carries 0x400. Layer
        // 3 asked without that bit counts as other.
        if (Same(w, {0x8000, 3, 0x400}))
            ++full;
        else
            ++other;
    }
    // At one asking tick in three, 80 ticks give 26 or 27 words, and the odd half of them about
    // 13, so 10 leaves some room.
    EXPECT_GE(full, 10) << "every odd phase asks for the full-size picture";
    EXPECT_GT(other, 0) << "layer phases scan and even phases serve the outputs";
}

// The forced scan keeps to the shown layer: a dark layer is not asked for
// and no other layer is asked in its place in the odd phases.
TEST_F(LiveImagesTest, AForcedScanOfADarkLayerFallsToTheOutputs) {
    const platform::PlRef<PexaObject> made = platform::PlMake<PexaObject>();
    PexaObject& p = *made;
    Run(p, 4, 4);
    // This is a local copy; the darkened layer takes effect when the status is set again.
    pxostat::GeneralStatus s = p.getGeneralStatusPtr();
    SetFlexEntry(s, 2, 0, 1); // layer 3 dark
    p.setGeneralStatus(s);
    PexaObject::setFullSizeRequest(0x0A000005, {0x8000, 3, 0});
    int layer3 = 0, asked = 0;
    for (int i = 0; i < 80; ++i) {
        p.layerImageAtIndex(2)->cg_image();
        const PxReqV4 w = p.request();
        if (w.type == 0) continue;
        ++asked;
        layer3 += w.type == 0x8000 && w.num == 3;
    }
    EXPECT_EQ(layer3, 0);
    EXPECT_GT(asked, 20);
}

TEST_F(LiveImagesTest, APictureDrawnOnceIsWantedForFourLooksOnly) {
    PexaImage picture;
    EXPECT_EQ(picture.wanted(), 0);
    picture.cg_image();
    std::vector<int> looks;
    // Reading wanted() is itself a look and lowers the count, so an extra call, even in a check,
    // would shift the results.
    for (int i = 0; i < 6; ++i) looks.push_back(picture.wanted());
    EXPECT_EQ(looks, (std::vector<int>{4, 3, 2, 1, 0, 0}));

    // A server whose global picture was drawn once is asked for it, then not.
    PexaObject p;
    // With no layers and no outputs, master picture 0 is the one picture left to ask for.
    Run(p, 4, 0, 16, 0);
    p.DMX_MasterImageAtIndex(0)->cg_image();
    std::map<int, int> byType;
    for (const PxReqV4& w : Requests(p, 90)) ++byType[w.type];
    EXPECT_GE(byType[0x4000], 1);
    EXPECT_LE(byType[0x4000], 4);
    // Pictures take the place of status requests and add no traffic: together they still fill 30
    // of 90 ticks.
    EXPECT_EQ(byType[0x4000] + byType[1], 30);
}

TEST_F(LiveImagesTest, MixHoldersNeedACurrentServerWithItsMixes) {
    PexaObject old;
    Run(old, 3, 2, 5);
    EXPECT_EQ(old.mixImageAtIndex(1), nullptr);
    EXPECT_EQ(old.mixImagesMax(), 0) << "no list is built for an older server";

    PexaObject p;
    Run(p, 4, 2);
    // Each preference wraps its content in "_value"; the mixes are keyed by their number as text,
    // and gaps such as 001 and 002 are allowed.
    platform::PlDictionary prefs = platform::PlDictionary::mutableDictionary();
    prefs.setObject(platform::PlDictionary::mutableDictionaryWith({{"_value", platform::PlString("x")}}), "alias");
    prefs.setObject(
        platform::PlDictionary::mutableDictionaryWith(
            {{"_value", platform::PlDictionary::dictionaryWith(
                            {{"000", platform::PlDictionary::dictionary()},
                             {"003", platform::PlDictionary::dictionaryWith({{"name", platform::PlString("Wall")}})}})}}),
        "mixes");
    p.setPrefsDict(prefs);
    PexaImage* mix = p.mixImageAtIndex(3);
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->pexaObjectImageIndex(), 3);
    EXPECT_EQ(p.mixImageAtIndex(1), nullptr) << "mix 1 does not exist";
    EXPECT_EQ(p.mixImageAtIndex(4), nullptr);
    EXPECT_EQ(p.cachedMixName(3), "Wall");
    // Looking the mix up by request word must give the very holder returned before, not a second
    // one.
    EXPECT_EQ(p.holderForRequest({0x2000, 3, 0}), mix);
}

TEST_F(LiveImagesTest, MixNumbersOutsideTheirRangeAreRefusedAndSizeNothing) {
    // A server may send any key: only 000 to 999 name mixes, and the table
    // of mix images is sized by the highest of those.
    struct Case {
        const char* key;
        int max; // usable length of the table
    } cases[] = {
        {"2147483647", 4}, {"2000000000", 4}, {"050000", 4}, {"1000", 4},
        {"-1", 4},         {"999", 1000},     {"0999", 1000},
    };
    for (const Case& c : cases) {
        PexaObject p;
        Run(p, 4, 2);
        platform::PlDictionary prefs = platform::PlDictionary::mutableDictionary();
        prefs.setObject(
            platform::PlDictionary::mutableDictionaryWith(
                {{"_value",
                  platform::PlDictionary::dictionaryWith(
                      {{"000", platform::PlDictionary::dictionary()},
                       {"003", platform::PlDictionary::dictionaryWith({{"name", platform::PlString("Wall")}})},
                       {c.key, platform::PlDictionary::dictionaryWith({{"name", platform::PlString("Far")}})}})}}),
            "mixes");
        p.setPrefsDict(prefs);
        ASSERT_NE(p.mixImageAtIndex(3), nullptr) << c.key;
        EXPECT_EQ(p.mixImagesMax(), c.max) << c.key;
        // The last entry is "Far" just where the extra key was accepted; in the tables of length 4
        // it is mix 3, "Wall".
        EXPECT_EQ(p.cachedMixName(c.max - 1) == "Far", c.max == 1000) << c.key;
        // The scheduler walks the table with nothing wanted but mix 3.
        p.mixImageAtIndex(3)->cg_image();
        int asked = 0;
        // In the table of 1000 the walk has to reach mix 3 within 90 ticks, while its single
        // drawing still makes it wanted.
        for (const PxReqV4& r : Requests(p, 90)) asked += Same(r, {0x2000, 3, 0}) ? 1 : 0;
        EXPECT_GT(asked, 0) << c.key;
    }
}

TEST_F(LiveImagesTest, FastModeWarnsOnceAndEndsAfterAnHour) {
    PexaObject p;
    Run(p, 4, 1);
    // The answer is scripted first because the alert is shown during the call that turns fast mode
    // on.
    alerts_.answer("OK");
    PexaObject::setFeedbackSpeedup(true);
    ASSERT_EQ(alerts_.shown().size(), 1u);
    EXPECT_EQ(alerts_.shown()[0].title, "Live Image Feedback");
    int asked = 0;
    for (const PxReqV4& w : Requests(p, 30)) asked += w.type != 0;
    EXPECT_EQ(asked, 30) << "every tick in fast mode";
    PexaObject::setFeedbackSpeedup(false);
    PexaObject::setFeedbackSpeedup(true);
    EXPECT_EQ(alerts_.shown().size(), 1u) << "once per run";
    clock_.Advance(std::chrono::seconds(3601));
    // One second past the hour, a tick runs before the flag is read, so the test asks for the end
    // of fast mode no earlier than the next request.
    p.request();
    EXPECT_FALSE(PexaObject::isFeedbackSpeedup());
}
