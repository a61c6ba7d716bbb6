#include "ProfileTestSupport.h"

#include "profiles/VQuickPatch.h"

using namespace profiletest;

namespace {

VQuickPatch FromText(const std::string& xml) {
    return VQuickPatch::quickPatchFromData(xml.data(), xml.size());
}

} // namespace

TEST(VQuickPatch, ReadsTheDevicesAndTheirPartsInFileOrder) {
    VQuickPatch qp = FromText(
        "<quick manufacturer=\"A\" name=\"B\" format=\"0.7\"><chronicle "
        "mod_date=\"2001-01-01T00:01:00+00:00\"/>"
        "<compound_device name=\"Two\" number_of_dmx_channels=\"65547\">"
        "<device option=\"X\" channel_offset=\"0\" dmx_offset=\"0\"/>"
        "<device option=\"Y\" channel_offset=\"12\" dmx_offset=\"4\"/>"
        "<device option=\"Z\"><channel_offset>6</channel_offset><dmx_offset>9 slots</dmx_offset></device>"
        "</compound_device>"
        "<compound_device name=\"One\"><number_of_dmx_channels>3</number_of_dmx_channels>"
        "<preselected_option/><device option=\"X\"/></compound_device></quick>");
    EXPECT_EQ(qp.name(), "A-B");
    EXPECT_FLOAT_EQ(qp.format(), 0.7f);
    EXPECT_DOUBLE_EQ(qp.modDate().timeIntervalSinceReferenceDate(), 60.0);
    ASSERT_EQ(qp.devices().size(), 2u);
    const VQuickPatchDevice& two = qp.devices()[0];
    EXPECT_EQ(two.name(), "Two");
    EXPECT_EQ(two.dmxCount(), 0) << "no 16-bit count, so none at all";
    EXPECT_FALSE(two.preselected());
    EXPECT_EQ(two.maxChannelOffset(), 12);
    ASSERT_EQ(two.components().size(), 3u);
    EXPECT_EQ(two.components()[2].option(), "Z");
    EXPECT_EQ(two.components()[2].channelOffset(), 6);
    EXPECT_EQ(two.components()[2].dmxOffset(), 9);
    const VQuickPatchDevice& one = qp.devices()[1];
    EXPECT_EQ(one.dmxCount(), 3);
    EXPECT_TRUE(one.preselected()) << "an empty preselected_option element counts";

    EXPECT_EQ(qp.deviceWithName("One").dmxCount(), 3);
    EXPECT_TRUE(qp.deviceWithName("one").empty());
    EXPECT_EQ(qp.deviceWithName("one").name(), "");
}

TEST(VQuickPatch, PositionOffsetsAreWholeNumbersAndTheSingleValuesWin) {
    struct Case {
        std::string attributes;
        double x, y;
    } cases[] = {
        {"location_offset=\"3.7 -2.2\"", 3, -2},
        {"location_offset=\"3.7 -2.2\" x_offset=\"10\"", 10, -2},
        {"location_offset=\"3.7\" y_offset=\"-4\"", 3, -4},
        {"location_offset=\"  -0.9\t\n8.99\"", 0, 8},
        {"location_offset=\"up and away\"", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        VQuickPatch qp = FromText("<q><compound_device><device " + c.attributes + "/></compound_device></q>");
        ASSERT_EQ(qp.devices().size(), 1u) << c.attributes;
        ASSERT_EQ(qp.devices()[0].components().size(), 1u) << c.attributes;
        EXPECT_EQ(qp.devices()[0].components()[0].locationOffset(), (VQuickPatchComponent::Point{c.x, c.y}))
            << c.attributes;
    }
}

// A count or offset its 16-bit field cannot hold would wrap into one it can
// (a part 65548 channels on would be 12 on, over another part); it is as
// good as none, and the log says so once.
TEST(VQuickPatch, ANumberItsFieldCannotHoldIsAsIfAbsentAndSaidSo) {
    struct Case {
        const char* attribute;
        const char* number;
        bool taken;
    } cases[] = {
        {"number_of_dmx_channels", "65535", true},
        {"number_of_dmx_channels", "65536", false},
        {"number_of_dmx_channels", "-1", false},
        {"channel_offset", "65535", true},
        {"channel_offset", "65548", false},
        {"channel_offset", "-1", false},
        {"dmx_offset", "0", true},
        {"dmx_offset", "65535", true},
        {"dmx_offset", "99999999999", false},
        {"dmx_offset", "-1", false},
    };
    for (const auto& c : cases) {
        const std::string attribute = std::string(c.attribute) + "=\"" + c.number + "\"";
        SCOPED_TRACE(attribute);
        const bool onDevice = std::string(c.attribute) == "number_of_dmx_channels";
        RangeWarnings warnings;
        VQuickPatch qp =
            FromText("<q><compound_device name=\"Two\" " + (onDevice ? attribute : "") +
                     "><device option=\"X\" " + (onDevice ? "" : attribute) + "/></compound_device></q>");
        ASSERT_EQ(qp.devices().size(), 1u);
        const VQuickPatchDevice& d = qp.devices()[0];
        ASSERT_EQ(d.components().size(), 1u);
        const int field = onDevice                                       ? d.dmxCount()
                          : std::string(c.attribute) == "channel_offset" ? d.components()[0].channelOffset()
                                                                         : d.components()[0].dmxOffset();
        EXPECT_EQ(field, c.taken ? std::stoi(c.number) : 0);
        EXPECT_EQ(d.maxChannelOffset(), d.components()[0].channelOffset());
        EXPECT_EQ(warnings.lines,
                  c.taken ? std::vector<std::string>{}
                          : std::vector<std::string>{
                                RangeWarning(onDevice ? "quick patch device 'Two'" : "quick patch part 'X'",
                                             c.attribute, c.number)});
    }
}

TEST(VQuickPatch, UnreadableInputGivesAnEmptyQuickPatchNamedDash) {
    struct Case {
        std::string what;
        VQuickPatch qp;
    } cases[] = {
        {"no XML", FromText("not xml at all")},
        {"nothing", FromText("")},
        {"no file", VQuickPatch::quickPatchFromPath(Home() + "/missing.VQpat")},
        {"no names", FromText("<q><compound_device name=\"x\"/></q>")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.qp.name(), "-") << c.what;
        EXPECT_TRUE(c.qp.devices().empty() || c.what == "no names") << c.what;
    }
    EXPECT_TRUE(cases[0].qp.empty());
    EXPECT_FALSE(cases[3].qp.empty());
    EXPECT_TRUE(cases[3].qp.devices()[0].empty());
}

TEST(VQuickPatch, TheDateIsTheReadingMomentWithoutAChronicleAndNoneWithAnEmptyOne) {
    const double before = platform::PlDate::date().timeIntervalSinceReferenceDate();
    VQuickPatch plain = FromText("<q manufacturer=\"A\" name=\"B\"/>");
    ASSERT_FALSE(plain.modDate().isNil());
    EXPECT_GE(plain.modDate().timeIntervalSinceReferenceDate(), before);
    EXPECT_TRUE(FromText("<q manufacturer=\"A\" name=\"B\"><chronicle/></q>").modDate().isNil());
    EXPECT_TRUE(FromText("<q><chronicle mod_date=\"soon\"/></q>").modDate().isNil());
}

TEST(VQuickPatch, ABrokenDocumentIsRepairedWherePossible) {
    VQuickPatch qp =
        FromText("<q manufacturer=\"A\" name=\"B\"><compound_device name=\"Two\"><device option=\"X\">");
    EXPECT_EQ(qp.name(), "A-B");
    ASSERT_EQ(qp.devices().size(), 1u);
    EXPECT_EQ(qp.devices()[0].components().size(), 1u);
}

TEST(VQuickPatch, DescribesItselfForTheLog) {
    VQuickPatch qp =
        FromText("<q manufacturer=\"A\" name=\"B\" format=\"0.5\"><chronicle/>"
                 "<compound_device name=\"Two\" number_of_dmx_channels=\"4\"><preselected_option/>"
                 "<device option=\"X\" channel_offset=\"2\" dmx_offset=\"3\" location_offset=\"1.9 -1\"/>"
                 "</compound_device></q>");
    EXPECT_EQ(qp.description(),
              "VQuickPatch - name: A-B date: (null)  format: 0.500000\n"
              "  QP Device name: Two  dmxCount: 4  preselected: YES\n"
              "  QP Component - X  chan \u2206: 2  dmx \u2206: 3  loc x \u2206: 1  loc y \u2206: -1");
}
