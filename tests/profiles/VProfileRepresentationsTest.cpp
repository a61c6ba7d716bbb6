#include "ProfileTestSupport.h"

#include "profiles/VProfileRepresentations.h"

using namespace profiletest;

namespace {

// A profile with a gobo wheel whose range "gobos" holds values with long
// and short labels and a shortcut, and the representations given.
TRef<VProfile*> WithRepresentations(const std::string& representations, uint32_t flags3D = 0) {
    TRef<VProfile*> p(new VProfile());
    p->mLu3DInfo.mProfileHeader.flags = flags3D;
    p->ImportXML([&] {
        std::string xml =
            "<profile><mappings>"
            "<param param_name=\"Gobo_Wheel\" dmx_channel=\"1\"><slotted_range id=\"gobos\">"
            "<value id=\"g_open\" select=\"0\"/><value id=\"g_dots\" select=\"10\"/>"
            "<value id=\"g_long\" select=\"20\" short_label=\"Cloudy Sky\"/>"
            "<value id=\"g_green\" select=\"30\" short_label=\"Gr\xC3\xBC"
            "n\"/>"
            "<shortcut id=\"g_mid\" select=\"mid\"/><macro_value id=\"g_macro\" short_label=\"M\"/>"
            "</slotted_range></param>"
            "<param param_name=\"Pan\" dmx_channel=\"2\"><linear_range id=\"pan\"/></param>"
            "<param param_name=\"Tilt\" dmx_channel=\"3\"><linear_range id=\"tilt\"/></param>"
            "</mappings><representations>" +
            representations + "</representations></profile>";
        return platform::PlData::dataWithBytes(xml.data(), xml.size());
    }());
    return p;
}

} // namespace

TEST(VProfileRepresentations, ButtonDefaults) {
    struct Case {
        const char* name;
        const char* defaults;
        const char* top;
        uint16_t topValue;
        const char* bottom;
        uint16_t bottomValue;
    } cases[] = {
        {"top, bottom and one left over",
         "<default value_id=\"g_open\"/><default value_id=\"g_dots\" button=\"bottom\"/>"
         "<default value_id=\"g_long\" button=\"top\"/>",
         "Cloudy ", 20, "dots", 10},
        {"one without a button is the top", "<default value_id=\"g_dots\"/>", "dots", 10, "--", 0},
        {"none", "", "--", 0, "--", 0},
        {"a shortcut counts, a macro and an unknown ID do not",
         "<default value_id=\"g_macro\"/><default value_id=\"nothing\"/><default value_id=\"g_mid\"/>", "mid",
         127, "--", 0},
        {"a later default overwrites an earlier one for the same button",
         "<default value_id=\"g_open\" button=\"top\"/><default value_id=\"g_dots\" button=\"top\"/>", "dots",
         10, "--", 0},
        {"a label without an ASCII form stays empty", "<default value_id=\"g_green\" button=\"top\"/>", "",
         30, "--", 0},
        {"unnamed defaults fill top then bottom",
         "<default value_id=\"g_open\" button=\"left\"/><default value_id=\"g_dots\"/><default "
         "value_id=\"g_long\"/>",
         "open", 0, "dots", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = WithRepresentations(std::string("<encoder value_id=\"gobos\">") + c.defaults + "</encoder>");
        const ParamInfo* r = p->GetInfoByParamID(14);
        ASSERT_TRUE(r);
        EXPECT_STREQ(p->mProfileLabels[13].defaultOne, c.top);
        EXPECT_STREQ(p->mProfileLabels[13].defaultTwo, c.bottom);
        EXPECT_EQ(r->mDefaultOne, c.topValue);
        EXPECT_EQ(r->mDefaultTwo, c.bottomValue);
    }
}

TEST(VProfileRepresentations, EncoderFlagsAndASecondEncoder) {
    auto p = WithRepresentations(
        "<encoder value_id=\"gobos\" sensitivity=\"9\"><reverse/><wrap/><invert_sensitivity/>"
        "<default value_id=\"g_dots\"/></encoder>"
        "<encoders><represent value_id=\"gobos\" sensitivity=\"3\">"
        "<default value_id=\"g_open\"/></represent></encoders>"
        "<encoder value_id=\"unknown_range\" sensitivity=\"1\"/>");
    const ParamInfo* r = p->GetInfoByParamID(14);
    ASSERT_TRUE(r);
    // The represents of "encoders" come before the plain encoders: the
    // encoder sets the sensitivity and flags last and leaves the labels the
    // represent set.
    EXPECT_EQ(r->mEncoderSensitivity, 9);
    EXPECT_EQ(r->mParamFlags, 0x01 | 0x02 | 0x10);
    EXPECT_STREQ(p->mProfileLabels[13].defaultOne, "open");
    EXPECT_STREQ(p->mProfileLabels[13].defaultTwo, "--");
    EXPECT_EQ(r->mDefaultOne, 0);
    // The parameter object keeps its own copy of the record as imported.
    EXPECT_EQ(p->GetDeviceInfo()->params().at("Gobo_Wheel")->info().mEncoderSensitivity, 1);
}

// A sensitivity no byte holds, or a tab button no 16-bit number holds, would
// wrap into another (sensitivity 300 was 44); it is as good as none, and the
// log says so once.
TEST(VProfileRepresentations, ANumberItsFieldCannotHoldIsAsIfAbsentAndSaidSo) {
    struct Case {
        const char* attribute;
        const char* number;
        bool taken;
    } cases[] = {
        {"sensitivity", "0", true},    {"sensitivity", "255", true}, {"sensitivity", "256", false},
        {"sensitivity", "300", false}, {"sensitivity", "-1", false}, {"button", "65535", true},
        {"button", "65536", false},    {"button", "-1", false},      {"button", "99999999999", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.number);
        const bool sensitivity = std::string(c.attribute) == "sensitivity";
        RangeWarnings warnings;
        auto p = WithRepresentations(
            sensitivity ? std::string("<encoder value_id=\"gobos\" sensitivity=\"") + c.number + "\"/>"
                        : std::string("<media_window><tab param=\"Misc_1\" button=\"") + c.number +
                              "\"/></media_window>");
        const std::string expected = c.taken ? c.number : sensitivity ? "1" : "0";
        if (sensitivity) {
            EXPECT_EQ(std::to_string(p->GetInfoByParamID(14)->mEncoderSensitivity), expected);
        } else {
            platform::PlDictionary tabs =
                p->GetDeviceInfo()->representations()->mediaWindowInfo().dictionaryForKey("tab");
            ASSERT_EQ(tabs.count(), 1u);
            ASSERT_TRUE(tabs.containsKey(expected));
            EXPECT_EQ(tabs.dictionaryForKey(expected).intForKey("button"), std::stoi(expected));
        }
        EXPECT_EQ(warnings.lines,
                  c.taken ? std::vector<std::string>{}
                          : std::vector<std::string>{RangeWarning(
                                sensitivity ? "profile encoder 'gobos'" : "profile media window tab 'Misc_1'",
                                c.attribute, c.number)});
    }
}

TEST(VProfileRepresentations, PanAndTiltJoinTheBeamPaletteByThe3DFlags) {
    const std::string encoders = "<encoder value_id=\"pan\"/><encoder value_id=\"tilt\"/>";
    struct Case {
        uint32_t flags;
        bool pan, tilt;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const auto& c : cases) {
        auto p = WithRepresentations(encoders, c.flags);
        // ImportXML clears nothing of the 3D header, so the flags hold.
        EXPECT_EQ((p->GetInfoByParamID(2)->mParamFlags & 0x20) != 0, c.pan) << c.flags;
        EXPECT_EQ((p->GetInfoByParamID(3)->mParamFlags & 0x20) != 0, c.tilt) << c.flags;
    }
}

TEST(VProfileRepresentations, SuperPalettesMediaWindowAndGroups) {
    auto p = WithRepresentations(
        "<super_palette style=\"s\"><represent object=\"A\" value_id=\"g_open\"/><represent object=\"B\"/>"
        "<represent object=\"A\" value_id=\"g_dots\"/><object name=\"C\" "
        "value_id=\"g_long\"/></super_palette>"
        "<super_palette><object name=\"C\" value_id=\"g_long\"/></super_palette>"
        "<media_window><tab button=\"3\" label=\"x\"/><tab label=\"no param\"/></media_window>"
        "<helmar_groups label=\"Top\"><param label=\"P1\"/><param/><helmar_group label=\"Inner\">"
        "<helmar_tab/><helmar_group/></helmar_group></helmar_groups>");
    const VProfileRepresentations& r = *p->GetDeviceInfo()->representations();
    ASSERT_EQ(r.superPalettes().size(), 2u);
    EXPECT_EQ(r.superPalettes()[0]->style(), "s");
    EXPECT_EQ(r.superPalettes()[0]->objects(), (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(r.superPalettes()[0]->linksByObjectName().at("A"), "g_dots");
    EXPECT_EQ(r.superPalettes()[1]->objects(), (std::vector<std::string>{"C"}));
    EXPECT_TRUE(r.mediaWindowInfo().isNil()); // no tab has a parameter
    platform::PlArray groups = r.helmarGroups();
    ASSERT_EQ(groups.count(), 4u);
    EXPECT_EQ(groups[0].asString().str(), "Top");
    EXPECT_EQ(groups[1].asDictionary().stringForKey("Name").str(), "P1");
    EXPECT_EQ(groups[2].asDictionary().stringForKey("Name").str(), "");
    platform::PlArray inner = groups[3].asArray();
    ASSERT_EQ(inner.count(), 3u);
    EXPECT_EQ(inner[0].asString().str(), "Inner");
    EXPECT_EQ(inner[1].asString().str(), ".Tab");
    EXPECT_EQ(inner[2].asArray().count(), 1u); // a nested group of only its (empty) label
    EXPECT_EQ(r.encoders().count(), 0u);
    EXPECT_GT(r.memoryFootprintEstimate(), 0u);

    auto media =
        WithRepresentations("<media_window><playmode param=\"\"/><tab button=\"2\" param=\"Misc_1\"/>"
                            "<tab button=\"2\" param=\"Misc_2\" show_icon=\"no\"/></media_window>");
    platform::PlDictionary info = media->GetDeviceInfo()->representations()->mediaWindowInfo();
    ASSERT_FALSE(info.isNil());
    EXPECT_FALSE(info.containsKey("playmode"));
    EXPECT_EQ(info.dictionaryForKey("tab").dictionaryForKey("2").stringForKey("param").str(), "Misc_2");
    EXPECT_FALSE(info.dictionaryForKey("tab").dictionaryForKey("2").boolForKey("show_icon"));
    // A profile without representations has the empty ones.
    auto none = ProfileFromXML("<profile/>");
    EXPECT_TRUE(none->GetDeviceInfo()->representations()->helmarGroups().isNil());
}
