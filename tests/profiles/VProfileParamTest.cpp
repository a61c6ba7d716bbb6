/*
 * Turns short XML param elements into VProfileParam records and checks what attributes, child
 * elements and ranges leave in them, then asks a device info about such parameters. ParamOf is the
 * usual way in: it parses the text and imports the root element. Tests of the record alone pass a
 * null device info, while the label test passes a real one, because the import then also fills the
 * profile's label table. The DeviceInfo fixture holds a profile with its device info, and AddParam
 * enters each parameter in both.
 */
#include "ProfileTestSupport.h"

#include "profiles/VProfileParam.h"
#include "profiles/VProfileValueRange.h"

#include "foundation/VCDescStream.h"
#include "foundation/VOBufferStream.h"

#include <cstring>

using namespace profiletest;
using platform::PlRef;

namespace {

// The parsed document is held in a local just for the import and goes at the return, so callers
// look at what the parameter itself holds. The result is null when the import refuses the element.
PlRef<VProfileParam> ParamOf(VProfileDeviceInfo* info, const std::string& xml) {
    auto e = Parse(xml);
    return VProfileParam::importWithInfo(info, e.doc->rootElement().get());
}

// The record's field that an attribute fills; a timing channel as the
// 1-based channel the file wrote (0 for none).
int FieldOf(const ParamInfo& r, const std::string& attribute) {
    // Returned as stored, one below the number in the XML: dmx_channel 128 reads back as 127, and
    // 0 reads back as -1.
    if (attribute == "dmx_channel") return r.mDmxChannelOffset;
    if (attribute == "fine_16_bit_dmx_channel") return r.mExtraDMXAddressOffset;
    if (attribute == "l_lim") return r.mEncoderMinVal;
    if (attribute == "h_lim") return r.mEncoderMaxVal;
    if (attribute == "home_value") return r.mHomeVal;
    // mExtraValue is shared with misc_filter_ref, so the code has to be checked before the value
    // means a timing channel. A timing_channel of 4 is stored as 3 and comes back as 4.
    if (attribute == "timing_channel") return r.mExtraCode == kExtraCodeTimingChannel ? r.mExtraValue + 1 : 0;
    // Any name not listed above ends here, so a new attribute needs its own branch or it will be
    // compared with mExtraValue.
    return r.mExtraValue; // misc_filter_ref
}

} // namespace

// Each row gives one element and the whole record expected from it. When both are present,
// timing_channel wins over misc_filter_ref: 4 and 9 together give code 1 with value 3, and the 9
// is dropped. The last row also shows that names match without regard to case, since "zoom" gets
// ID 12 too.
TEST(VProfileParam, FillsItsRecord) {
    struct Case {
        const char* xml;
        uint8_t id;
        // Stored channels count from 0 and -1 means none, so dmx_channel 2 becomes 1. The fine
        // channel differs at zero: 3 becomes 2, but 0 stays 0 where a dmx_channel of 0 would
        // become -1.
        int8_t dmx, fine;
        uint16_t min, max, home;
        // extraCode tells what extraValue holds: 0 for nothing, 1 for a timing channel, 2 for a
        // filter reference.
        uint8_t sensitivity, flags, extraCode, extraValue, more;
        // Not the same as bits="16" in the XML: Intensity with 16 bits still expects false and a
        // maximum of 255, while Color_1 expects true and 65535.
        bool is16Bit;
    } cases[] = {
        // Intensity keeps 8 bits of range; any other 16-bit parameter spans 65535.
        {"<param param_name=\"Intensity\" bits=\"16\"/>", 1, -1, -1, 0, 255, 0, 1, 0, 0, 0, 0x20, false},
        {"<param param_name=\"Color_1\" bits=\"16\"/>", 5, -1, -1, 0, 65535, 0, 60, 0x08, 0, 0, 0, true},
        {"<param param_name=\"Zoom\" fine_16_bit_dmx_channel=\"3\" dmx_channel=\"2\"/>", 12, 1, 2, 0, 255, 0,
         1, 0, 0, 0, 0, false},
        {"<param param_name=\"Zoom\" fine_16_bit_dmx_channel=\"0\"/>", 12, -1, 0, 0, 255, 0, 1, 0, 0, 0, 0,
         false},
        {"<param param_name=\"Zoom\" timing_channel=\"4\" misc_filter_ref=\"9\"/>", 12, -1, -1, 0, 255, 0, 1,
         0, 1, 3, 0, false},
        {"<param param_name=\"Zoom\" misc_filter_ref=\"9\"/>", 12, -1, -1, 0, 255, 0, 1, 0, 2, 9, 0, false},
        {"<param param_name=\"Zoom\"><l_lim>5</l_lim><h_lim>99</h_lim><home_value>7</home_value></param>", 12,
         -1, -1, 5, 99, 7, 1, 0, 0, 0, 0, false},
        {"<param param_name=\"zoom\" param_priority=\"\"><snap/><in_beam/><in_color/><do_not_break/></param>",
         12, -1, -1, 0, 255, 0, 1, 0x80 | 0x04 | 0x20 | 0x40, 0, 0, 0x40, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        // No device info is needed to fill a record; without one the import has no label table to
        // write to.
        auto p = ParamOf(nullptr, c.xml);
        ASSERT_TRUE(p);
        const ParamInfo& r = p->info();
        EXPECT_EQ(r.mParamID, c.id);
        EXPECT_EQ(p->paramID(), c.id);
        EXPECT_EQ(r.mDmxChannelOffset, c.dmx);
        EXPECT_EQ(r.mExtraDMXAddressOffset, c.fine);
        EXPECT_EQ(r.mEncoderMinVal, c.min);
        EXPECT_EQ(r.mEncoderMaxVal, c.max);
        EXPECT_EQ(r.mHomeVal, c.home);
        EXPECT_EQ(r.mEncoderSensitivity, c.sensitivity);
        EXPECT_EQ(r.mParamFlags, c.flags);
        EXPECT_EQ(r.mExtraCode, c.extraCode);
        EXPECT_EQ(r.mExtraValue, c.extraValue);
        EXPECT_EQ(r.mMoreDataFlags, c.more);
        EXPECT_EQ(p->is16Bit(), c.is16Bit);
    }
}

// A number its field cannot hold would wrap into one it can (channel 300
// was 44, h_lim 70000 was 4464): it is as good as no attribute at all, and
// the log says so once.
TEST(VProfileParam, ANumberItsFieldCannotHoldIsAsIfAbsentAndSaidSo) {
    // Copied by value, because the parameter that ParamOf returns is gone at the end of this
    // statement.
    const ParamInfo absent = ParamOf(nullptr, "<param param_name=\"Zoom\"/>")->info();
    // Lies above every number a row can expect, the largest being 65535. It can't be -1, which is
    // a real result for both channel attributes.
    constexpr int kAbsent = 1 << 20;
    struct Case {
        const char* attribute;
        const char* number;
        // Rows sit on both sides of each edge. The fine channel takes 127 (stored as 126) and
        // refuses 128, while dmx_channel still takes 128 (stored as 127) and refuses 129.
        int taken; // kAbsent: the record is that of no attribute
    } cases[] = {
        {"dmx_channel", "0", -1},
        {"dmx_channel", "128", 127},
        {"dmx_channel", "129", kAbsent},
        {"dmx_channel", "300", kAbsent},
        {"dmx_channel", "-1", kAbsent},
        {"dmx_channel", "99999999999", kAbsent},
        {"fine_16_bit_dmx_channel", "-1", -1},
        {"fine_16_bit_dmx_channel", "127", 126},
        {"fine_16_bit_dmx_channel", "128", kAbsent},
        {"fine_16_bit_dmx_channel", "-2", kAbsent},
        {"l_lim", "0", 0},
        {"l_lim", "65535", 65535},
        {"l_lim", "65536", kAbsent},
        {"l_lim", "-1", kAbsent},
        {"h_lim", "65535", 65535},
        {"h_lim", "70000", kAbsent},
        {"home_value", "65535", 65535},
        {"home_value", "-1", kAbsent},
        {"timing_channel", "255", 255},
        {"timing_channel", "256", kAbsent},
        {"timing_channel", "-1", kAbsent},
        {"misc_filter_ref", "255", 255},
        {"misc_filter_ref", "300", kAbsent},
    };
    for (const auto& c : cases) {
        const std::string attribute = std::string(c.attribute) + "=\"" + c.number + "\"";
        SCOPED_TRACE(attribute);
        // Has to exist before the import to catch what it logs. A new one for each row keeps an
        // earlier row's lines out of the count.
        RangeWarnings warnings;
        auto p = ParamOf(nullptr, "<param param_name=\"Zoom\" " + attribute + "/>");
        ASSERT_TRUE(p);
        if (c.taken == kAbsent) {
            // Compares the whole record byte by byte, so a refused number that disturbs some other
            // field is caught as well.
            EXPECT_EQ(std::memcmp(p->getInfo(), &absent, sizeof absent), 0);
            // Exactly one line is expected, with the number as the XML wrote it and not as a
            // wrapped value.
            EXPECT_EQ(warnings.lines, std::vector<std::string>{
                                          RangeWarning("profile parameter 'Zoom'", c.attribute, c.number)});
        } else {
            EXPECT_EQ(FieldOf(p->info(), c.attribute), c.taken);
            // Accepted numbers must stay silent, and that includes 0 for dmx_channel and -1 for
            // the fine channel, which mean no channel.
            EXPECT_TRUE(warnings.lines.empty());
        }
    }
}

// The import answers null and does not throw for an unknown name, a missing param_name, a null
// element and a node that is not an element.
TEST(VProfileParam, UnknownNamesAndNonElementsGiveNothing) {
    EXPECT_FALSE(ParamOf(nullptr, "<param param_name=\"Iris\"/>"));
    EXPECT_FALSE(ParamOf(nullptr, "<param/>"));
    EXPECT_FALSE(VProfileParam::importWithInfo(nullptr, nullptr));
    auto doc = platform::XMLDocument::parse("<r>text</r>", 11);
    // The only child of the root is the text node. The document stays in a local here, so the raw
    // pointer is valid during the call.
    EXPECT_FALSE(VProfileParam::importWithInfo(nullptr, doc->rootElement()->children()[0].get()));
}

// The record's limits run from the lowest l_lim to the highest h_lim over linear and slotted
// ranges together. Gaps are not kept: 20 to 30 with 40 to 50 gives 20 to 50.
TEST(VProfileParam, RangesSetTheLimitsAndTheDefaultRangesExclusions) {
    struct Case {
        const char* ranges;
        uint16_t min, max;
    } cases[] = {
        {"<linear_range l_lim=\"0\" h_lim=\"99\"/><linear_range l_lim=\"100\" h_lim=\"255\"/>", 0, 255},
        {"<linear_range l_lim=\"10\" h_lim=\"10\"/>", 3, 200}, // no span: the record keeps its limits
        {"<linear_range l_lim=\"20\" h_lim=\"30\"/><slotted_range l_lim=\"40\" h_lim=\"50\"/>", 20, 50},
    };
    for (const auto& c : cases) {
        // The limits 3 and 200 differ from the default 0 and 255, so a row that keeps them shows
        // that the element's own attributes survived.
        auto p = ParamOf(nullptr, std::string("<param param_name=\"Zoom\" l_lim=\"3\" h_lim=\"200\">") +
                                      c.ranges + "</param>");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->info().mEncoderMinVal, c.min) << c.ranges;
        EXPECT_EQ(p->info().mEncoderMaxVal, c.max) << c.ranges;
    }
    // Range "d" is the default one, marked by its while_active_else child, and it sits in the
    // middle so that file order and list order differ.
    auto p = ParamOf(nullptr, "<param param_name=\"Zoom\"><linear_range id=\"a\"/><linear_range id=\"d\">"
                              "<while_active_else/></linear_range><slotted_range id=\"b\"/></param>");
    ASSERT_EQ(p->valueRanges().size(), 3u);
    const VProfileValueRange& byDefault = *p->valueRanges()[2]; // slotted ranges come first
    EXPECT_EQ(byDefault.globalID(), "d");
    // The default range excludes all the others and not itself. They follow the order of
    // valueRanges, so the slotted "b" comes before "a" although the XML has "a" first.
    EXPECT_EQ(byDefault.exclusionaryValueIDs(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(p->valueRanges()[0]->paramName(), "Zoom");
}

// Each label stands in for the other when one is missing. The table field takes the short label if
// it is ASCII, else the label, else the parameter's name, and holds seven characters: "Gobo Wheel"
// becomes "Gobo Wh".
TEST(VProfileParam, LabelsAndTheProfilesLabelTable) {
    struct Case {
        const char* attributes;
        const char* longLabel;
        const char* encoderLabel;
        const char* field;
    } cases[] = {
        {"label=\"Gobo Wheel\" short_label=\"Gobo\"", "Gobo Wheel", "Gobo", "Gobo"},
        {"label=\"Gobo Wheel\"", "Gobo Wheel", "Gobo Wheel", "Gobo Wh"},
        {"short_label=\"GW\"", "GW", "GW", "GW"},
        {"", "", "", "Gobo_Wh"},
        {"short_label=\"Gob\xC3\xB6\" label=\"Plain\"", "Plain", "Gob\xC3\xB6",
         "Plain"}, // not ASCII: the label
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        // A new profile for each row, so a label written by the row before can't pass for this
        // one's.
        TRef<VProfile*> profile(new VProfile());
        auto p = ParamOf(profile->GetDeviceInfo(),
                         std::string("<param param_name=\"Gobo_Wheel\" ") + c.attributes + "/>");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->longLabel(), c.longLabel);
        EXPECT_EQ(p->encoderLabel(), c.encoderLabel);
        // The table is indexed by parameter ID less one: Gobo_Wheel is 14, so its slot is 13.
        EXPECT_STREQ(profile->mProfileLabels[13].encoderName, c.field);
        // The slot beside it still has its initial text, which shows that the import wrote to its
        // own slot alone.
        EXPECT_STREQ(profile->mProfileLabels[12].encoderName, "--");
    }
    auto p = ParamOf(nullptr, "<param param_name=\"Zoom\" label=\"Z\" dmx_channel=\"4\"/>");
    // The text shows the stored channel, 4 less one, and not the number from the XML.
    EXPECT_EQ(p->description(), "VProfileParam id: 12  name: Zoom  rangeCount: 0 longLabel:Z dmx:3");
}

// The profile owns the device info, so the plain info pointer is good only while this profile is
// held. Replacing the profile means fetching info again, which is why SetUp does both.
class DeviceInfo : public ::testing::Test {
protected:
    void SetUp() override {
        profile = TRef<VProfile*>(new VProfile());
        info = profile->GetDeviceInfo();
    }
    // Enters a parameter in the device info's map by name and its record in the profile's list, as
    // lookups may go through either. A second parameter of the same name would replace the map
    // entry but add another record.
    void AddParam(const std::string& xml) {
        auto p = ParamOf(info, xml);
        // In a helper this ends only the helper; the test that called it goes on without the
        // parameter.
        ASSERT_TRUE(p);
        auto params = info->params();
        // The map is changed in a local copy, so nothing reaches the device info until setParams
        // hands it back.
        params[p->name()] = p;
        info->setParams(params);
        profile->mParams.push_back(p->info());
    }
    TRef<VProfile*> profile;
    VProfileDeviceInfo* info = nullptr;
};

TEST_F(DeviceInfo, AnswersForParametersAndRanges) {
    AddParam("<param param_name=\"Intensity\" dmx_channel=\"1\"><linear_range id=\"dim\"/></param>");
    AddParam("<param param_name=\"Gobo_Wheel\" dmx_channel=\"12\"><slotted_range id=\"g1\"/><linear_range "
             "id=\"g2\"/>"
             "</param>");
    // Channels are answered counting from 1 again: stored 0 gives 1 and stored 11 gives 12. A
    // parameter the profile lacks gives 0.
    EXPECT_EQ(info->dmxChannelFromParamID(1), 1);
    EXPECT_EQ(info->dmxChannelFromParamID(14), 12);
    EXPECT_EQ(info->dmxChannelFromParamID(2), 0);
    // Finds the parameter that owns a value range by the range's ID; 0 stands for no match here
    // and in paramForName.
    EXPECT_EQ(info->paramForID("g2"), 14);
    EXPECT_EQ(info->paramForID("none"), 0);
    EXPECT_EQ(info->paramForName("Gobo_Wheel"), 14);
    EXPECT_EQ(info->paramForName("Zoom"), 0);
    EXPECT_EQ(info->profileParamForParam(1)->name(), "Intensity");
    EXPECT_FALSE(info->profileParamForParam(3));
    auto ids = info->paramValueRangeIDs();
    EXPECT_EQ(ids[14], (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(ids[1], (std::vector<std::string>{"dim"}));
    EXPECT_TRUE(info->getWheelsWithString("anything").empty());
    EXPECT_GT(info->memoryFootprintEstimate(), 0u);
    EXPECT_EQ(info->fixtureID(), "");
    EXPECT_TRUE(info->getIDSynonyms().empty()); // no reader installed
}

// Red, green and blue mixing is the additive case; cyan, magenta and yellow, or no ranges at all,
// count as subtractive. Numbered wheels come first, sorted without regard to case, so Wheel2_x
// follows wheel1_b and wheel10 precedes wheel1_a. The colour choices come after them, and
// wheel_plain is no wheel range.
TEST_F(DeviceInfo, MixersAndWheels) {
    struct Case {
        const char* ids;
        bool subtractive;
        const char* wheels;
    } cases[] = {
        {"red_mix green_mix blue_mix", false, ""},
        {"cyan_mix magenta_mix yellow_mix", true, ""},
        {"", true, ""},
        {"Wheel2_x wheel1_b wheel10 wheel1_a yellow_wheel_choice cyan_wheel_choice wheel_plain", true,
         "wheel10 wheel1_a wheel1_b Wheel2_x cyan_wheel_choice yellow_wheel_choice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids);
        // Starts each row with an empty profile; otherwise the ranges of earlier rows would still
        // be there.
        SetUp();
        std::string xml = "<param param_name=\"Color_1\">";
        std::istringstream words(c.ids);
        // Each word becomes one linear range, so the row with an empty string makes a parameter
        // without ranges.
        for (std::string id; words >> id;) xml += "<linear_range id=\"" + id + "\"/>";
        AddParam(xml + "</param>");
        EXPECT_EQ(info->isSubtractiveMixer(), c.subtractive);
        std::string wheels;
        for (const auto& r : info->wheelRanges()) wheels += (wheels.empty() ? "" : " ") + r->globalID();
        EXPECT_EQ(wheels, c.wheels);
        EXPECT_EQ(info->canSplitColor(), !info->wheelRanges().empty());
        EXPECT_EQ(info->colorRanges().size(), info->mixerRanges().size() + info->wheelRanges().size());
    }
}

TEST_F(DeviceInfo, DataAndImagesForStoredPaths) {
    // A blob whose resource list holds a drawing, a picture and a text file.
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"4\">"
                            "<rect width=\"3\" height=\"4\" fill=\"black\"/></svg>";
    const std::string jpeg = ReadText(DataPath("moving_head/gobos/ring.jpg"));
    VOBufferStream out(256);
    out.WriteBlobHeader(189, 0, 1, 0);
    VCDescStream d(&out, false);
    // One outer list holds an inner list for each file, with the path under 13 and the bytes under
    // 14. Each list must be closed before the next one opens at its level.
    d.OpenList(12);
    const std::string huge = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"4\"/>";
    // b.jpg and c.png hold the same bytes, so their different answers below can come only from the
    // path's ending.
    const std::pair<std::string, std::string> files[] = {
        {"a.svg", svg}, {"b.jpg", jpeg}, {"c.png", jpeg}, {"d.txt", "text"}, {"huge.svg", huge}};
    for (const auto& [path, data] : files) {
        d.OpenList(0);
        d.WriteCFString(13, platform::PlString(path));
        d.WriteCFData(14, platform::PlData::dataWithBytes(data.data(), data.size()));
        d.CloseList();
    }
    d.CloseList();
    const uint8_t end[2] = {0, 0};
    out.Write(end, 2);
    // The position is read after the two end bytes are written, so it counts them too.
    out.WriteAtPosition(out.GetPosition(), 20u);
    // Detaching takes the finished buffer away from the stream, so this has to be the last use of
    // out.
    profile->mBlob = BlobOf(reinterpret_cast<BlobHeader*>(out.DetachBuffer()));

    EXPECT_EQ(Text(info->dataForPath("d.txt")), "text");
    // Paths are matched with case: d.txt is there, D.txt is not.
    EXPECT_EQ(info->dataForPath("D.txt").length(), 0u);
    EXPECT_FALSE(info->dataForPath("D.txt").isNil()); // empty data, never none
    EXPECT_EQ(info->dataForPath("").length(), 0u);
    auto drawn = info->imageForPath("a.svg");
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->width, 6);
    // The rectangle is 3 wide in a drawing 6 wide, so x = 1 lies on it and x = 5 on untouched,
    // fully transparent ground. The file's black fill is not used.
    EXPECT_EQ(drawn->pixel(1, 1), 0xFFFFFFFFu); // drawn white
    EXPECT_EQ(drawn->pixel(5, 1), 0u);
    EXPECT_TRUE(info->imageForPath("b.jpg"));
    EXPECT_FALSE(info->imageForPath("c.png")); // only "svg" and "jpg" make pictures
    EXPECT_FALSE(info->imageForPath("missing.svg"));
    EXPECT_FALSE(info->imageForPath("huge.svg")); // declares a size nothing draws
    EXPECT_FALSE(info->imageForPath("d.txt"));
    // Without a blob there is nothing.
    profile->mBlob = nullptr;
    EXPECT_EQ(info->dataForPath("d.txt").length(), 0u);
}
