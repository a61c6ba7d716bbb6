// The mixes model: reading a server's "mixes" preference, its geometry and
// output names, and what it writes back.

#include "servers/mixes/MixRectangle.h"
#include "servers/status/PexaObject.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

namespace {

PlDictionary Mix(std::initializer_list<std::pair<platform::PlTextRef, PlObject>> entries) {
    return PlDictionary::mutableDictionaryWith(entries);
}
PlString T(const char* text) {
    return PlString(text);
}

class MixRectangleTest : public ::testing::Test {
protected:
    void SetUp() override { MixRectangle::resetForTesting(); }
    void TearDown() override { MixRectangle::resetForTesting(); }

    // A surface of 1920 x 1080 with two outputs side by side, DMX masters 1 and 2.
    static PlDictionary TwoOutputs() {
        return PlDictionary::mutableDictionaryWith(
            {{"000", Mix({{"rect", T("0,0,1920,1080")}, {"name", T("Surface")}, {"kPxMixVersion", T("4100")}})},
             {"001", Mix({{"rect", T("0,0,960,1080")},
                          {"name", T("Left")},
                          {"screen_index", T("1")},
                          {"is_output", T("1")},
                          {"master_num", T("1")}})},
             {"002", Mix({{"rect", T("960,0,960,1080")},
                          {"name", T("Right")},
                          {"screen_index", T("2")},
                          {"is_output", T("1")},
                          {"master_num", T("2")}})}});
    }
};

TEST_F(MixRectangleTest, ADictionaryEqualToTheModelsOwnChangesNothing) {
    ASSERT_TRUE(MixRectangle::applyRemoteChanges(TwoOutputs()));
    const PlDictionary own = MixRectangle::rebuildDict();
    const int configured = MixRectangle::updateConfigIncrement();
    EXPECT_FALSE(MixRectangle::applyRemoteChanges(own));
    EXPECT_FALSE(MixRectangle::applyRemoteChanges(PlString("not a dictionary")));
    EXPECT_EQ(MixRectangle::updateConfigIncrement(), configured);
    // What was written back reads back the same.
    MixRectangle::resetForTesting();
    MixRectangle::configureWithDictionary(own);
    EXPECT_TRUE(MixRectangle::rebuildDict().isEqual(own));
    EXPECT_EQ(MixRectangle::_direct_summary(), "2 Outputs, 0 Mixes");
}

TEST_F(MixRectangleTest, AnotherVersionIsRefusedAndNoVersionAccepted) {
    PlDictionary other = TwoOutputs();
    other.dictionaryForKey("000").setObject(T("4099"), "kPxMixVersion");
    std::vector<std::string> lines = CapturedLogLines([&] { EXPECT_FALSE(MixRectangle::applyRemoteChanges(other)); });
    EXPECT_EQ(CountContaining(lines, "[Mixes] ERROR: incompatible Pexa App mixes version 4099"), 1);
    EXPECT_TRUE(MixRectangle::sortedMixRectangles().empty());

    PlDictionary none = TwoOutputs();
    none.dictionaryForKey("000").removeObjectForKey("kPxMixVersion");
    EXPECT_TRUE(MixRectangle::applyRemoteChanges(none));
    EXPECT_EQ(MixRectangle::sortedMixRectangles().size(), 3u);
}

TEST_F(MixRectangleTest, OneChangedMixIsReconfiguredAloneAndANewKeySetReplacesTheTable) {
    ASSERT_TRUE(MixRectangle::applyRemoteChanges(TwoOutputs()));
    const MixRectangleRef left = MixRectangle::mixRectangleAtIndex(1);
    const MixRectangleRef right = MixRectangle::mixRectangleAtIndex(2);
    const int rightUpdates = right->updated();
    PlDictionary changed = MixRectangle::rebuildDict();
    changed.dictionaryForKey("001").setObject(T("Left wall"), "name");
    const int configured = MixRectangle::updateConfigIncrement();
    EXPECT_TRUE(MixRectangle::applyRemoteChanges(changed));
    EXPECT_EQ(MixRectangle::mixRectangleAtIndex(1).get(), left.get()) << "the same mix object, configured again";
    EXPECT_EQ(left->name(), "Left wall");
    EXPECT_EQ(right->updated(), rightUpdates) << "the unchanged mix is not touched";
    EXPECT_EQ(MixRectangle::updateConfigIncrement(), configured) << "a partial update recomputes nothing at once";

    // Mix 2 gone and mix 7 (written "7") new: the table is replaced; 000 stays.
    PlDictionary replaced = PlDictionary::mutableDictionaryWith(
        {{"001", Mix({{"rect", T("0,0,960,1080")}, {"screen_index", T("1")}})},
         {"7", Mix({{"rect", T("10,10,100,100")}, {"name", T("Logo")}, {"parent", T("1")}})}});
    const std::string printed = CapturedStdout([&] { EXPECT_TRUE(MixRectangle::applyRemoteChanges(replaced)); });
    EXPECT_NE(printed.find("deleteMix 2, MixRectangle 2: 'Right'"), std::string::npos) << printed;
    std::vector<int> numbers;
    for (const MixRectangleRef& m : MixRectangle::sortedMixRectangles()) numbers.push_back(m->mixIndex());
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 7}));
    EXPECT_EQ(MixRectangle::mixRectangleAtIndex(7)->name(), "Logo");
    EXPECT_EQ(MixRectangle::mixRectangleAtIndex(1)->name(), "Untitled Mix 001");
    ASSERT_EQ(MixRectangle::mixRectangleAtIndex(1)->children().size(), 1u);
    EXPECT_EQ(MixRectangle::mixRectangleAtIndex(7)->worldrect(), platform::PlMakeRect(10, 10, 100, 100));
}

TEST_F(MixRectangleTest, MixesWithoutASurfaceGetADefaultOneSixteenAligned) {
    const std::string printed = CapturedStdout([] {
        MixRectangle::configureWithDictionary(PlDictionary::mutableDictionaryWith(
            {{"001", Mix({{"rect", T("0,0,1001,700")}, {"screen_index", T("1")}})},
             {"040", Mix({{"rect", T("1001,0,200,100")}, {"parent", T("1000")}})}}));
    });
    EXPECT_NE(printed.find("MixRectangles: creating default mix 000"), std::string::npos);
    const MixRectangleRef surface = MixRectangle::mixRectangleAtIndex(0);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->name(), "global surface (default)");
    EXPECT_EQ(MixRectangle::worldRect(), platform::PlMakeRect(0, 0, 1216, 700)) << "1201 wide, rounded up to 16";
    EXPECT_EQ(MixRectangle::mixRectangleAtIndex(40)->parent(), 0u) << "parents from 1000 up read as none";
    EXPECT_EQ(MixRectangle::_direct_summary(), "1 Output, 1 Mix");
    EXPECT_TRUE(MixRectangle::mixRectangleAtIndex(1)->showHUD()) << "the first output shows the display";
}

TEST_F(MixRectangleTest, OutputNamesFollowTheirMaster) {
    MixRectangle::configureWithDictionary(PlDictionary::mutableDictionaryWith(
        {{"000", Mix({{"rect", T("0,0,1920,1080")}})},
         {"003", Mix({{"rect", T("0,0,100,100")}, {"name", T("Output 003")}, {"is_output", T("1")}})}}));
    const MixRectangleRef out = MixRectangle::mixRectangleAtIndex(3);
    ASSERT_TRUE(out && out->isOutput());
    struct Step {
        unsigned master;
        const char* name;
    };
    for (const Step& s : {Step{2, "Output 003 (Master2)"}, Step{0, "Output 003 - NO DMX Master"},
                          Step{2, "Output 003 (Master2)"}, Step{3, "Output 003"}}) {
        out->setMaster_num(s.master);
        EXPECT_EQ(out->name(), s.name) << "master " << s.master;
    }
}

TEST_F(MixRectangleTest, RightAnglesAreExactAndOtherRotationsNeedAMask) {
    MixRectangle::configureWithDictionary(PlDictionary::mutableDictionaryWith(
        {{"000", Mix({{"rect", T("0,0,1000,1000")}})},
         {"050", Mix({{"rect", T("100,200,400,200")}, {"mix_rotation", T("90")}})},
         {"051", Mix({{"rect", T("100,200,400,200")}, {"mix_rotation", T("45")}})}}));
    const MixRectangleRef square = MixRectangle::mixRectangleAtIndex(50);
    // Centre (300, 1000 - 300 = 700) in camera space; a quarter turn swaps the sides.
    const std::array<MixPoint, 4>& v = square->texVerts();
    EXPECT_EQ(v[0], (MixPoint{400, 900}));
    EXPECT_EQ(v[1], (MixPoint{200, 900}));
    EXPECT_EQ(v[2], (MixPoint{200, 500}));
    EXPECT_EQ(v[3], (MixPoint{400, 500}));
    EXPECT_EQ(square->mix_cam_bounds(), platform::PlMakeRect(200, 500, 200, 400));
    EXPECT_EQ(square->mix_world_bounds(), platform::PlMakeRect(200, 100, 200, 400));
    EXPECT_FALSE(square->mask_id().has_value());
    EXPECT_TRUE(square->unnatural());

    const MixRectangleRef tilted = MixRectangle::mixRectangleAtIndex(51);
    ASSERT_TRUE(tilted->mask_id().has_value());
    const MixRect b = tilted->mix_cam_bounds();
    char expected[64];
    std::snprintf(expected, sizeof expected, "%0.0fx%0.0f:45.00", b.size.width, b.size.height);
    EXPECT_EQ(*tilted->mask_id(), expected);
    EXPECT_EQ(*tilted->mask_id(), "424x424:45.00");
}

TEST_F(MixRectangleTest, MixesThatAreEachOthersParentAreStillPlaced) {
    // Without a stop the parents' walk would never end (a crash from a
    // server's preference).
    MixRectangle::configureWithDictionary(PlDictionary::mutableDictionaryWith(
        {{"000", Mix({{"rect", T("0,0,1000,1000")}})},
         {"010", Mix({{"rect", T("10,0,100,100")}, {"parent", T("11")}})},
         {"011", Mix({{"rect", T("20,0,100,100")}, {"parent", T("10")}})},
         {"012", Mix({{"rect", T("30,0,100,100")}, {"parent", T("12")}})}}));
    ASSERT_EQ(MixRectangle::sortedMixRectangles().size(), 4u);
    MixRectangle::mixRectangleAtIndex(10)->setRect(platform::PlMakeRect(5, 0, 100, 100));
    EXPECT_GE(MixRectangle::mixRectangleAtIndex(11)->worldrect().origin.x, 20);
    EXPECT_EQ(MixRectangle::mixRectangleAtIndex(12)->worldrect().origin.x, 30) << "its own parent counts as none";

    // An empty surface that combines itself, replaced by the default one
    // (the sanitizer's leak check sees what stays held).
    MixRectangle::resetForTesting();
    MixRectangle::configureWithDictionary(PlDictionary::mutableDictionaryWith(
        {{"000", Mix({{"rect", T("0,0,0,0")}, {"multi_mix", PlArray::arrayWithObjects({T("0")})}})},
         {"005", Mix({{"rect", T("0,0,64,64")}})}}));
    EXPECT_EQ(MixRectangle::mixRectangleAtIndex(0)->name(), "global surface (default)");
}

TEST_F(MixRectangleTest, ValuesAreWrittenBackInTheirTextForms) {
    PlDictionary in = PlDictionary::mutableDictionaryWith(
        {{"000", Mix({{"rect", T("0,0,1920,1080")}})},
         {"001", Mix({{"rect", T("0.4,0,960.6,1080")},
                      {"screen_index", T("1")},
                      {"mix_offset", T("1.25,-2")},
                      {"decklink_format", T("Hp25")},
                      {"multi_mix", PlArray::arrayWithObjects({T("2")})},
                      {"projection", Mix({{"kind", T("flat")}})}})}});
    MixRectangle::configureWithDictionary(in);
    const PlDictionary out = MixRectangle::rebuildDict();
    const PlDictionary one = out.dictionaryForKey("001");
    EXPECT_EQ(one.stringForKey("rect").str(), "0,0,961,1080");
    EXPECT_EQ(one.stringForKey("mix_offset").str(), "1.2,-2.0");
    EXPECT_EQ(one.stringForKey("decklink_format").str(), "Hp25");
    EXPECT_EQ(one.stringForKey("is_output").str(), "1");
    EXPECT_TRUE(one.dictionaryForKey("projection").isEqual(Mix({{"kind", T("flat")}})));
    EXPECT_EQ(one.arrayForKey("multi_mix").count(), 1u);
    EXPECT_FALSE(one.containsKey("parent"));
    const PlDictionary surface = out.dictionaryForKey("000");
    EXPECT_EQ(surface.stringForKey("kPxMixVersion").str(), "4100");
    EXPECT_EQ(surface.stringForKey("ui_autoresize_raster").str(), "1");
    EXPECT_FALSE(surface.containsKey("unique_ui_color_id"));
    EXPECT_EQ(intFromFourCC("Hp25"), 0x48703235u);
    EXPECT_EQ(intFromFourCC("pal"), 0x70616c00u);
    EXPECT_EQ(fourCCfromInt(0x48703235u), "Hp25");
}

TEST_F(MixRectangleTest, AServersMixesComeFromItsOwnPreferenceOnly) {
    auto serverWith = [](const PlObject& mixes) {
        PlDictionary prefs = PlDictionary::mutableDictionary();
        prefs.setObject(PlDictionary::mutableDictionaryWith({{"_value", mixes}}), "mixes");
        return prefs;
    };
    PexaObject a, b;
    a.setPrefsDict(serverWith(TwoOutputs()));
    PlDictionary refused = TwoOutputs();
    refused.dictionaryForKey("000").setObject(T("5000"), "kPxMixVersion");
    b.setPrefsDict(serverWith(refused));
    std::vector<PexaMix> mixesA = a.sortedMixes();
    ASSERT_EQ(mixesA.size(), 3u);
    EXPECT_EQ(mixesA[2].name, "Right");
    CapturedLogLines([&] { EXPECT_TRUE(b.sortedMixes().empty()) << "not the other server's mixes"; });
    EXPECT_EQ(a.cachedMixName(1), "Left");
}

} // namespace
