#include "ProfileTestSupport.h"

#include "foundation/CapturedLog.h"

#include "profiles/VProfileParam.h"
#include "profiles/VProfileValueMacro.h"

#include <cmath>
#include <limits>

using namespace profiletest;

namespace {

std::string WithMappings(const std::string& mappings, const std::string& rootAttributes = "",
                         const std::string& more = "") {
    return "<profile manufacturer=\"M\" name=\"F\" " + rootAttributes + "><mappings " + mappings +
           "</mappings>" + more + "</profile>";
}

// A profile with one 8-bit parameter on channel 2, a reference timecode
// channel, 3D information and its focus, the attribute given on the element
// named (none for the others).
std::string WithAttributeOn(const std::string& element, const std::string& attribute) {
    auto on = [&](const char* name) { return element == name ? " " + attribute : std::string(); };
    return "<profile manufacturer=\"M\" name=\"F\"><mappings" + on("mappings") +
           "><param param_name=\"Zoom\" dmx_channel=\"2\"/><reference_timecode" + on("reference_timecode") +
           "/></mappings><info_3d" + on("info_3d") + "><focus" + on("focus") + "/></info_3d></profile>";
}

// What an attribute of WithAttributeOn fills; a reference timecode channel
// as the 1-based channel the file wrote.
int FieldOf(const VProfile& p, const std::string& attribute, const std::string& element) {
    const LumPInfo& l = p.mLumPInfo;
    if (element == "reference_timecode") return p.mReferenceTimecodeChannels.LastBit() + 1;
    if (attribute == "number_of_dmx_channels") return l.mNumDMXAddresses;
    if (attribute == "open_shutter_value") return l.mOpenShutterValue;
    if (attribute == "closed_shutter_value") return l.mClosedShutterValue;
    if (attribute == "travel_pan") return l.mPanTravel;
    if (attribute == "orthogonal_value_pan") return l.mPanOrthoValue;
    if (attribute == "travel_tilt") return l.mTiltTravel;
    return l.mTiltOrthoValue;
}

std::vector<int> FieldsOf(const VProfile& p) {
    std::vector<int> fields{FieldOf(p, "dmx_channel", "reference_timecode")};
    for (const char* attribute :
         {"number_of_dmx_channels", "open_shutter_value", "closed_shutter_value", "travel_pan",
          "orthogonal_value_pan", "travel_tilt", "orthogonal_value_tilt"})
        fields.push_back(FieldOf(p, attribute, ""));
    return fields;
}

} // namespace

TEST(ProfileXMLImport, RootAttributes) {
    auto p = ProfileFromXML("<profile name=\"Only A Name\" type=\"conventional\" tags=\" a  b\tc \"><patch>"
                            "<options><reverse_tilt/><swap_focus/></options><settings><color_as_intensity/>"
                            "<preselected_option/></settings></patch><mappings>"
                            "<param param_name=\"Intensity\" dmx_channel=\"1\"/></mappings></profile>");
    EXPECT_EQ(p->mShortName.Length(), 0);
    EXPECT_EQ(p->mLumPInfo.mFocusType, kFocusTypeConventional);
    EXPECT_EQ(p->mTags, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(p->mLumPInfo.mConfigFlags, 0x200556u | 0x80000u | 0x20000u | 0x800000u);
    EXPECT_TRUE(p->mColorAsIntensity);
    EXPECT_TRUE(p->GetDeviceInfo()->preselectedOption());
    // Colour counting as intensity puts intensity into the colour palette.
    EXPECT_EQ(p->GetInfoByParamID(1)->mParamFlags, 0x40);
    EXPECT_TRUE(p->mTwoBytePaletteBits.HasParam(1));
    EXPECT_TRUE(p->mModDate.isNil());
    // Console strings are Mac Roman: a character it lacks becomes "?".
    auto named = ProfileFromXML("<profile short_name=\"Fa\xC3\xA7"
                                "ade \xE2\x9C\x93\"/>",
                                "Ma\xC3\xAF/F/O");
    EXPECT_STREQ(named->mShortName.cstr(), "Fa\x8D"
                                           "ade ?");
    EXPECT_STREQ(named->GetHIName().cstr(), "Ma\x95-F-O");
    const char* unknownType = "<profile type=\"laser\"/>";
    EXPECT_EQ(ProfileFromXML(unknownType)->mLumPInfo.mFocusType, 0);
    EXPECT_EQ(ProfileFromXML(unknownType)->mLumPInfo.mConfigFlags, 0x200556u);
}

TEST(ProfileXMLImport, TheLaterOfTwoParametersOfOneNameWins) {
    auto p = ProfileFromXML(WithMappings("><param param_name=\"Zoom\" dmx_channel=\"1\" label=\"First\"/>"
                                         "<param param_name=\"Zoom\" dmx_channel=\"2\" label=\"Second\"/>"));
    ASSERT_EQ(p->mParams.size(), 1u);
    EXPECT_EQ(p->mParams[0].mDmxChannelOffset, 1);
    EXPECT_EQ(p->GetDeviceInfo()->params().at("Zoom")->longLabel(), "Second");
    EXPECT_EQ(p->mLumPInfo.mParamCount, 1);
    // Records come in parameter order whatever the document order.
    auto q = ProfileFromXML(WithMappings("><param param_name=\"Zoom\"/><param param_name=\"Intensity\"/>"
                                         "<param param_name=\"Iris_Unknown\"/>"));
    ASSERT_EQ(q->mParams.size(), 2u);
    EXPECT_EQ(q->mParams[0].mParamID, 1);
    EXPECT_EQ(q->mParams[1].mParamID, 12);
}

TEST(ProfileXMLImport, FootprintAndOverlaps) {
    struct Case {
        const char* name;
        std::string xml;
        uint16_t footprint;
        std::vector<std::string> expected; // texts the log must hold
        std::vector<std::string> absent;
    } cases[] = {
        {"16-bit without fine channel, then a parameter on its fine channel",
         WithMappings("number_of_dmx_channels=\"5\"><param param_name=\"Pan\" bits=\"16\" dmx_channel=\"4\"/>"
                      "<param param_name=\"Zoom\" dmx_channel=\"5\"/>"),
         5,
         {"ERROR: Profile M-F-O: DMX channel 0+4 overlap, param ID 12"},
         {"mismatched"}},
        {"timing channel on a used channel",
         WithMappings(
             "><param param_name=\"Zoom\" dmx_channel=\"1\" timing_channel=\"2\"/>"
             "<param param_name=\"Iris\" dmx_channel=\"3\"/><param param_name=\"Frost\" dmx_channel=\"2\"/>"),
         2,
         {"ERROR: Profile M-F-O: DMX channel 0+1 overlap! (parameter overlaps timing channel)."},
         {"mismatched"}},
        {"declared footprint too small",
         WithMappings("number_of_dmx_channels=\"2\"><param param_name=\"Zoom\" dmx_channel=\"3\"/>"),
         3,
         {"WARNING: Profile M-F-O: DMX address count 2 vs. 3 mismatched"},
         {"overruns"}},
        {"timing channel beyond the footprint",
         WithMappings("number_of_dmx_channels=\"2\"><param param_name=\"Zoom\" dmx_channel=\"1\" "
                      "timing_channel=\"9\"/>"),
         2,
         {"ERROR: Profile M-F-O: DMX channel 0+0 and/or timing 8 overruns last channel 2."},
         {"mismatched"}},
        {"a conventional profile never warns of the count",
         WithMappings("number_of_dmx_channels=\"1\"><param param_name=\"Zoom\" dmx_channel=\"2\"/>",
                      "type=\"conventional\""),
         2,
         {},
         {"mismatched"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        TRef<VProfile*> p;
        log = CapturedLogLines([&] { p = ProfileFromXML(c.xml); });
        EXPECT_EQ(p->mLumPInfo.mNumDMXAddresses, c.footprint);
        for (const auto& e : c.expected) EXPECT_EQ(CountContaining(log, e), 1) << e;
        for (const auto& a : c.absent) EXPECT_EQ(CountContaining(log, a), 0) << a;
    }
}

TEST(ProfileXMLImport, WithoutMappingsThereAreNoParametersAndNoCheck) {
    std::vector<std::string> log;
    TRef<VProfile*> p;
    log = CapturedLogLines([&] { p = ProfileFromXML("<profile><patch/></profile>"); });
    EXPECT_TRUE(p->mParams.empty());
    EXPECT_EQ(p->mLumPInfo.mNumDMXAddresses, 0);
    EXPECT_EQ(p->mLumPInfo.mConfigFlags, 0x200556u);
    EXPECT_EQ(CountContaining(log, "Profile"), 0);
}

TEST(ProfileXMLImport, ScriptsKeepSixBitsOfTheChannel) {
    auto p = ProfileFromXML(WithMappings(
        "><param param_name=\"Misc_1\" dmx_channel=\"65\"/><param param_name=\"Misc_2\" dmx_channel=\"2\"/>",
        "",
        "<control_macros><macro_value id=\"lamp_strike\"><step param_name=\"Misc_1\" value=\"300\"/>"
        "<step param_name=\"Misc_2\" value=\"7.9\"/><action param_name=\"x\"/></macro_value>"
        "<macro_value id=\"fixture_reset_all\"><step param_name=\"Zoom\" value=\"1\"/></macro_value>"
        "</control_macros>"));
    // Channel 65 is stored as channel bits 0; 300 keeps its low byte.
    EXPECT_EQ(p->mStartSteps, (std::vector<uint16_t>{0x002C, 0x0107}));
    EXPECT_TRUE(p->mResetSteps.empty()); // a parameter the profile lacks has no channel
    EXPECT_TRUE(p->mDouseSteps.empty());
    // A value macro is wanted: a value of that ID gives no script.
    auto q = ProfileFromXML(WithMappings("><param param_name=\"Misc_1\"><slotted_range>"
                                         "<value id=\"lamp_strike\" select=\"3\"/></slotted_range></param>"));
    EXPECT_TRUE(q->mStartSteps.empty());
}

TEST(ProfileXMLImport, DependenciesAreClosed) {
    auto p = ProfileFromXML(WithMappings(
        "><param param_name=\"Color_1\"><linear_range id=\"c1\"><while_active value_id=\"c3_value\"/>"
        "</linear_range></param>"
        "<param param_name=\"Color_3\"><slotted_range id=\"c3\"><value id=\"c3_value\" select=\"1\"/>"
        "<while_active value_id=\"zoom_range\"/></slotted_range></param>"
        "<param param_name=\"Zoom\"><linear_range id=\"zoom_range\"/></param>"));
    VFuncFilter five;
    five.SetParam(7).SetParam(12);
    EXPECT_EQ(p->mDependencies[4], five); // 5 depends on 7, and through it on 12
    EXPECT_EQ(p->mDependencies[6], VFuncFilter().SetParam(12));
    EXPECT_TRUE(p->mDependencies[11].IsEmpty());
    EXPECT_EQ(p->mStatusEntryInfo.paramRecords[4], five);
}

TEST(ProfileXMLImport, PalettesAndShutters) {
    auto p = ProfileFromXML(WithMappings(
        "><param param_name=\"Shutter\"><slotted_range><value id=\"shutter_open\" select=\"300\"/>"
        "<shortcut id=\"shutter_closed\" select=\"7\"/></slotted_range></param>",
        "", "<info_3d open_shutter_value=\"9\"/>"));
    EXPECT_EQ(p->mLumPInfo.mOpenShutterValue, 300 & 0xFF);
    EXPECT_EQ(p->mLumPInfo.mClosedShutterValue, 7);
    auto palette =
        Parse("<p><color_palette><color number=\"3\"><param param_name=\"Color_1\" value=\"10\"/>"
              "<param param_name=\"Color_1_Shift\" value=\"20\"/><param param_name=\"Nonsense\" value=\"1\"/>"
              "</color><color number=\"0\"><param param_name=\"Zoom\"/></color></color_palette></p>");
    p->ImportColorPalette(*palette);
    ASSERT_EQ(p->mColorPalette.size(), 1u);
    EXPECT_EQ(p->mColorPalette[0].mNumber, 3u);
    ASSERT_EQ(p->mColorPalette[0].mValues.size(), 1u);
    EXPECT_EQ(p->mColorPalette[0].mValues[0].mValue, 10);
    EXPECT_EQ(p->mColorPalette[0].mValues[0].mHasShiftValue, 1);
    EXPECT_EQ(p->mColorPalette[0].mValues[0].mShiftValue, 20);
}

// A number the profile's field cannot hold would wrap into one it can (an
// open shutter of 256 was 0, a pan travel of 70000 was 4464); it is as good
// as no attribute, and the log says so once.
TEST(ProfileXMLImport, ANumberItsFieldCannotHoldIsAsIfAbsentAndSaidSo) {
    struct Case {
        const char* element;
        const char* attribute;
        const char* number;
        bool taken;
    } cases[] = {
        {"mappings", "number_of_dmx_channels", "65535", true},
        {"mappings", "number_of_dmx_channels", "65536", false},
        {"mappings", "number_of_dmx_channels", "-1", false},
        {"reference_timecode", "dmx_channel", "512", true},
        {"reference_timecode", "dmx_channel", "513", false},
        {"reference_timecode", "dmx_channel", "99999999999", false},
        {"info_3d", "open_shutter_value", "0", true},
        {"info_3d", "open_shutter_value", "256", false},
        {"info_3d", "open_shutter_value", "-1", false},
        {"info_3d", "closed_shutter_value", "255", true},
        {"info_3d", "closed_shutter_value", "300", false},
        {"focus", "travel_pan", "65535", true},
        {"focus", "travel_pan", "70000", false},
        {"focus", "orthogonal_value_pan", "-1", false},
        {"focus", "travel_tilt", "65536", false},
        {"focus", "orthogonal_value_tilt", "65535", true},
        {"focus", "orthogonal_value_tilt", "99999999999", false},
    };
    const auto absent = ProfileFromXML(WithAttributeOn("", ""));
    for (const auto& c : cases) {
        const std::string attribute = std::string(c.attribute) + "=\"" + c.number + "\"";
        SCOPED_TRACE(std::string(c.element) + " " + attribute);
        RangeWarnings warnings;
        auto p = ProfileFromXML(WithAttributeOn(c.element, attribute));
        if (c.taken) {
            EXPECT_EQ(std::to_string(FieldOf(*p, c.attribute, c.element)), c.number);
            EXPECT_TRUE(warnings.lines.empty());
        } else {
            EXPECT_EQ(FieldsOf(*p), FieldsOf(*absent));
            EXPECT_EQ(warnings.lines,
                      std::vector<std::string>{RangeWarning("profile 'M-F-O'", c.attribute, c.number)});
        }
    }
}

// A palette number no palette can have is none (-1 was 4294967295), and a
// value no 16-bit value can be is 0 (70000 was 4464); each is said once.
TEST(ProfileXMLImport, APaletteNumberOrValueOutOfRangeIsAsIfAbsentAndSaidSo) {
    struct Case {
        const char* number;
        const char* value;
        size_t items;
        uint16_t taken;
        const char* warning; // attribute and number, or nothing
    } cases[] = {
        {"2147483647", "65535", 1, 65535, nullptr},
        {"-1", "1", 0, 0, "number -1"},
        {"99999999999", "1", 0, 0, "number 99999999999"},
        {"3", "70000", 1, 0, "value 70000"},
        {"3", "-1", 1, 0, "value -1"},
    };
    auto p = ProfileFromXML("<profile/>");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.number) + " " + c.value);
        RangeWarnings warnings;
        p->ImportColorPalette(*Parse(std::string("<p><color_palette><color number=\"") + c.number +
                                     "\"><param param_name=\"Color_1\" value=\"" + c.value +
                                     "\"/></color></color_palette></p>"));
        ASSERT_EQ(p->mColorPalette.size(), c.items);
        if (c.items) {
            EXPECT_EQ(p->mColorPalette[0].mValues.at(0).mValue, c.taken);
        }
        EXPECT_EQ(warnings.lines, RangeWarningsSaid(c.warning, "profile 'M-F-O' color"));
    }
}

TEST(ProfileXMLImport, BrokenDocumentsAreRepairedOrLeftAlone) {
    // Unclosed elements: the repairing parse still finds the parameter.
    auto repaired =
        ProfileFromXML("<profile><mappings><param param_name=\"Zoom\" dmx_channel=\"2\"></mappings>");
    ASSERT_EQ(repaired->mParams.size(), 1u);
    EXPECT_EQ(repaired->mParams[0].mDmxChannelOffset, 1);
    const char* hopeless[] = {"", "\x01\x02\x03", "just text"};
    for (const char* text : hopeless) {
        auto p = ProfileFromXML(text);
        EXPECT_TRUE(p->mParams.empty()) << text;
        EXPECT_EQ(p->mLumPInfo.mConfigFlags, 0u) << text;
    }
}

TEST(ProfileXMLImport, InfoThreeDKeepsWhatItCannotRead) {
    auto p = ProfileFromXML("<profile><info_3d><beam angle_range=\"7 x\" zoom_ratio=\"2\"/>"
                            "<draw offset=\"1 2\"/></info_3d></profile>");
    const Lu3DProfileHeader& h = p->mLu3DInfo.mProfileHeader;
    EXPECT_FLOAT_EQ(h.minBeamAngle, 7);
    EXPECT_FLOAT_EQ(h.maxBeamAngle, 0);
    EXPECT_FLOAT_EQ(h.beamOffset.y, 2);
    EXPECT_FLOAT_EQ(h.beamOffset.z, 0);
    EXPECT_FLOAT_EQ(h.maxZoomRatio, 2);
    EXPECT_EQ(p->mLumPInfo.mOpenShutterValue, 255);
}

TEST(ProfileXMLImport, ABeamsZoomOrLengthNoIntHoldsIsKeptWhenTheFileGivesNone) {
    // What an older section of the profile read ahead of the XML left in the
    // header: a damaged one may say anything.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        const char* what;
        float held;
        const char* attributes;
        float expected;
    } cases[] = {
        {"a whole number, unstated", 3.75f, "", 3},
        {"a whole number, stated", 3.75f, " zoom_ratio=\"5\" max_length=\"5\"", 5},
        {"too large, unstated", 1e30f, "", 1e30f},
        {"infinite, unstated", std::numeric_limits<float>::infinity(), "", std::numeric_limits<float>::infinity()},
        {"too small, stated", -1e30f, " zoom_ratio=\"5\" max_length=\"5\"", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRef<VProfile*> p(new VProfile());
        Lu3DProfileHeader& h = p->mLu3DInfo.mProfileHeader;
        h.maxZoomRatio = h.maxBeamLength = c.held;
        const std::string xml = std::string("<profile><info_3d><beam") + c.attributes +
                                "/><draw" + c.attributes + "/></info_3d></profile>";
        p->ImportXML(platform::PlData::dataWithBytes(xml.data(), xml.size()));
        EXPECT_FLOAT_EQ(h.maxZoomRatio, c.expected);
        EXPECT_FLOAT_EQ(h.maxBeamLength, c.expected);
    }
    TRef<VProfile*> p(new VProfile());
    Lu3DProfileHeader& h = p->mLu3DInfo.mProfileHeader;
    h.maxZoomRatio = nan;
    const std::string xml = "<profile><info_3d><beam/></info_3d></profile>";
    p->ImportXML(platform::PlData::dataWithBytes(xml.data(), xml.size()));
    EXPECT_TRUE(std::isnan(h.maxZoomRatio));
}

TEST(ProfileXMLImport, FixupLabelsChangesCase) {
    TypeLabelNames labels[kNumProfileParams];
    for (auto& l : labels) l.SetUnused();
    TypeLabelNames::SetField(labels[0].encoderName, "gobo");
    TypeLabelNames::SetField(labels[0].defaultOne, "OPEN");
    TypeLabelNames::SetField(labels[0].dynamicName, "spin");
    VProfile::FixupLabels(labels);
    EXPECT_STREQ(labels[0].encoderName, "GOBO");
    EXPECT_STREQ(labels[0].defaultOne, "open");
    EXPECT_STREQ(labels[0].dynamicName, "SPIN");
}
