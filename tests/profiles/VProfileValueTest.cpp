/*
 * Checks values, shortcuts and macros: how their XML is read, how a value's limits are worked out,
 * and what an archive keeps. Parsing comes first and notes in the explicit flags which attributes
 * were given; postProcessWith then fills in missing limits from the range and the neighbouring
 * values. Positions count on from the predecessor handed in. A macro's steps can get their channel
 * later, in cleanup, once the profile has its parameters. Numbers that do not fit a 16-bit field
 * count as absent and are logged, in XML and in archives alike.
 */
#include "ProfileTestSupport.h"

#include "profiles/VProfileValue.h"
#include "profiles/VProfileValueMacro.h"
#include "profiles/VProfileValueRange.h"

#include "platform/archive/ArchiveEdits.h"
#include "platform/archive/KeyedArchive.h"

using namespace profiletest;
using archivetest::WithNumberFor;
using platform::PlRef;

namespace {

// Each value is made for parameter ID 7, which the tests can look for again. With a null previous
// the count of positions starts at 1.
PlRef<VProfileValue> ValueOf(VProfileDeviceInfo* info, const std::string& xml,
                             const VProfileValue* previous = nullptr) {
    auto e = Parse(xml);
    return VProfileValue::initWithInfo(info, *e, 7, previous);
}

// A range of the given limits, as a parameter element would make it.
PlRef<VProfileValueRange> RangeOf(int low, int high) {
    // With no parameter and no device info the range has just the limits written here and is
    // registered nowhere.
    auto e =
        Parse("<linear_range l_lim=\"" + std::to_string(low) + "\" h_lim=\"" + std::to_string(high) + "\"/>");
    return VProfileValueRange::initWithInfo(nullptr, *e, VProfileValueRange::kTypeLinear, nullptr);
}

} // namespace

TEST(VProfileValue, ReadsItsElement) {
    VProfileDeviceInfo info;
    // The flags add up from the attributes given: l_lim and h_lim together 0x03, select 0x04 and a
    // colour 0x08, so select with a colour is 0x0C. A position sets none, and neither does a
    // refused number. The text 5x is read as 5 and counts as given, as does a colour of two
    // numbers.
    struct Case {
        const char* xml;
        const char* label;
        uint16_t select, low, high, position;
        uint32_t flags;
    } cases[] = {
        {"<value id=\"gobo1_open\"/>", "open", 0, 0, 0, 1, 0},
        {"<value id=\"plain\" short_label=\"Short\" label=\"Long\" select=\"12\"/>", "Short", 12, 0, 0, 1,
         0x04},
        {"<value label=\"Long\" l_lim=\"3\" h_lim=\"9\" position=\"5\"/>", "Long", 0, 3, 9, 5, 0x03},
        {"<value select=\"70000\" l_lim=\"-1\"/>", "", 0, 0, 0, 1, 0}, // no 16-bit values: as if not there
        {"<value><select>12</select></value>", "", 0, 0, 0, 1, 0},     // a child element alone marks nothing
        {"<value select=\"5x\" color_cie_xyz=\"0.2 0.3\"/>", "", 5, 0, 0, 1, 0x0C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        auto v = ValueOf(&info, c.xml);
        EXPECT_EQ(v->label(), c.label);
        EXPECT_EQ(v->select(), c.select);
        // Nothing has been post-processed, so limits that were not written are still 0.
        EXPECT_EQ(v->lowLimit(), c.low);
        EXPECT_EQ(v->highLimit(), c.high);
        EXPECT_EQ(v->position(), c.position);
        EXPECT_EQ(v->explicitFlags(), c.flags);
        EXPECT_EQ(v->paramID(), 7);
    }
    // Values with an ID enter the device info; a later one replaces an earlier one.
    auto first = ValueOf(&info, "<value id=\"same\" select=\"1\"/>");
    auto second = ValueOf(&info, "<value id=\"same\" select=\"2\"/>");
    EXPECT_EQ(info.valueIDs().at("same").get(), second.get());
    // One device info serves all the cases above, so the ID from the first is still entered.
    EXPECT_EQ(info.valueIDs().count("gobo1_open"), 1u);
}

// A number its 16-bit field cannot hold would wrap into one it can (70000
// was 4464); it is as good as no attribute, which leaves the limits to be
// inferred, and the log says so once.
TEST(VProfileValue, ANumberItsFieldCannotHoldIsAsIfAbsentAndSaidSo) {
    // Position 4 makes the counted position 5, which cannot be confused with the 1 a value gets
    // without a predecessor.
    auto previous = ValueOf(nullptr, "<value position=\"4\"/>");
    // The same element without the attribute under test is the yardstick for refused numbers.
    auto absent = ValueOf(nullptr, "<value id=\"v\"/>", previous.get());
    // A -1 is refused here, unlike in the limits of a range element, where the minus sign is
    // dropped. 65535 is the last number accepted and 65536 the first refused.
    struct Case {
        const char* attribute;
        const char* number;
        bool taken;
    } cases[] = {
        {"select", "0", true},     {"select", "65535", true},        {"select", "65536", false},
        {"select", "-1", false},   {"select", "99999999999", false}, {"l_lim", "65535", true},
        {"l_lim", "65536", false}, {"l_lim", "-1", false},           {"h_lim", "65535", true},
        {"h_lim", "70000", false}, {"position", "65535", true},      {"position", "65536", false},
        {"position", "-1", false},
    };
    for (const auto& c : cases) {
        const std::string attribute = std::string(c.attribute) + "=\"" + c.number + "\"";
        SCOPED_TRACE(attribute);
        RangeWarnings warnings;
        auto v = ValueOf(nullptr, "<value id=\"v\" " + attribute + "/>", previous.get());
        if (c.taken) {
            const std::string name = c.attribute;
            // Picks the field the attribute names; position is what remains when the other three
            // names do not match.
            const int field = name == "select"  ? v->select()
                              : name == "l_lim" ? v->lowLimit()
                              : name == "h_lim" ? v->highLimit()
                                                : v->position();
            // Comparing as text lets the expected number be the one written in the XML.
            EXPECT_EQ(std::to_string(field), c.number);
            EXPECT_TRUE(warnings.lines.empty());
        } else {
            // The other fields are compared as well as the one named, so a refused number has to
            // leave its neighbours alone too.
            EXPECT_EQ(v->select(), absent->select());
            EXPECT_EQ(v->lowLimit(), absent->lowLimit());
            EXPECT_EQ(v->highLimit(), absent->highLimit());
            EXPECT_EQ(v->position(), 5); // counted on from the previous value
            EXPECT_EQ(v->explicitFlags(), 0u);
            EXPECT_EQ(warnings.lines,
                      std::vector<std::string>{RangeWarning("profile value 'v'", c.attribute, c.number)});
        }
    }
}

TEST(VProfileValue, PositionsCountOnFromThePreviousValue) {
    auto a = ValueOf(nullptr, "<value position=\"7\"/>");
    // The count goes on from the predecessor's position even where that was written out and not
    // counted itself.
    auto b = ValueOf(nullptr, "<value/>", a.get());
    EXPECT_EQ(b->position(), 8);
}

TEST(VProfileValue, ColoursAndModifiers) {
    // A colour of 1 1 1 reads back as clear, the same as no colour at all, so the explicit flag is
    // what tells the two apart.
    auto white = ValueOf(nullptr, "<value color_cie_xyz=\"1 1 1\"/>");
    EXPECT_TRUE(white->color().isClear());
    EXPECT_TRUE(white->explicitFlags() & VProfileValue::kExplicitColor);
    // color_est_cie_xyz fills the same field as color_cie_xyz.
    auto estimated = ValueOf(nullptr, "<value color_est_cie_xyz=\"0.5 0.25 0.125\"/>");
    EXPECT_EQ(estimated->color(), VProfileColor::colorWithXYZ(0.5f, 0.25f, 0.125f));
    auto none = ValueOf(nullptr, "<value/>");
    EXPECT_TRUE(none->color().isClear());
    EXPECT_FALSE(none->explicitFlags() & VProfileValue::kExplicitColor);

    auto mods = ValueOf(nullptr, "<value mod3=\"Fast\"/>");
    // A single mod attribute makes all five slots, counted from 0, so mod3 is at index 2. An unset
    // slot and an index past the end both read as no value; with no mod at all the list is empty.
    ASSERT_EQ(mods->forActiveSetMods().size(), 5u);
    EXPECT_EQ(mods->forActiveSetMods()[2], "Fast");
    EXPECT_FALSE(mods->activeSetMod(0));
    EXPECT_EQ(mods->activeSetMod(2).value_or(""), "Fast");
    EXPECT_FALSE(mods->activeSetMod(5));
    EXPECT_TRUE(none->forActiveSetMods().empty());

    float r, g, b;
    // This is the D65 white point, which sRGB maps to full red, green and blue; the tolerance
    // leaves room for rounding in the conversion.
    VProfileColor::colorWithXYZ(0.9505f, 1.0f, 1.089f).getSRGB(r, g, b);
    EXPECT_NEAR(r, 1.0f, 0.01f);
    EXPECT_NEAR(g, 1.0f, 0.01f);
    EXPECT_NEAR(b, 1.0f, 0.01f);
}

TEST(VProfileValue, LimitsSplitTheRangeBetweenSelectValues) {
    auto range = RangeOf(0, 255);
    // The border is the midpoint of the two select values, rounded down, and the upper value
    // starts one above: 10 and 20 give 15 and 16, 30 and 31 give 30 and 31. Outer ends without a
    // limit take those of the range, 0 and 255, while a written limit such as 5 or 22 stays.
    struct Case {
        const char* a;
        const char* b;
        uint16_t aLow, aHigh, bLow, bHigh;
    } cases[] = {
        {"<value select=\"0\"/>", "<value select=\"100\"/>", 0, 50, 51, 255},
        {"<value select=\"10\" l_lim=\"5\"/>", "<value select=\"20\" h_lim=\"22\"/>", 5, 15, 16, 22},
        {"<value select=\"30\"/>", "<value select=\"31\"/>", 0, 30, 31, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + c.b);
        auto a = ValueOf(nullptr, c.a), b = ValueOf(nullptr, c.b);
        // Each value is given its lower and its upper neighbour, with null for none. By the time b
        // is processed, a already has its limits filled in, and b's own must still meet them
        // without gap or overlap.
        a->postProcessWith(*range, nullptr, b.get());
        b->postProcessWith(*range, a.get(), nullptr);
        EXPECT_EQ(a->lowLimit(), c.aLow);
        EXPECT_EQ(a->highLimit(), c.aHigh);
        EXPECT_EQ(b->lowLimit(), c.bLow);
        EXPECT_EQ(b->highLimit(), c.bHigh);
    }
    // Without a select value the value selects the middle of its limits.
    auto span = ValueOf(nullptr, "<value l_lim=\"10\" h_lim=\"21\"/>");
    span->postProcessWith(*range, nullptr, nullptr);
    EXPECT_EQ(span->select(), 15);
    EXPECT_EQ(span->lowLimit(), 10);
}

TEST(VProfileValue, IsInRangeOnlyWhereTheXMLSaidSo) {
    auto range = RangeOf(0, 255);
    // With just one limit written, the select value decides alone; the limits filled in by
    // post-processing do not widen the match.
    auto selectAndLow = ValueOf(nullptr, "<value select=\"40\" l_lim=\"30\"/>");
    selectAndLow->postProcessWith(*range, nullptr, nullptr);
    EXPECT_TRUE(selectAndLow->isInRange(40));
    EXPECT_FALSE(selectAndLow->isInRange(35)); // inside its limits, but not its select value
    // With both limits written they are the test, ends included, and it holds on the freshly
    // parsed value without post-processing.
    auto limits = ValueOf(nullptr, "<value l_lim=\"30\" h_lim=\"50\"/>");
    EXPECT_TRUE(limits->isInRange(30));
    EXPECT_TRUE(limits->isInRange(50));
    EXPECT_FALSE(limits->isInRange(51));
    auto nothing = ValueOf(nullptr, "<value/>");
    // No attribute was given, so not even the value's own select of 0 matches, although
    // post-processing has run.
    nothing->postProcessWith(*range, nullptr, nullptr);
    EXPECT_EQ(nothing->select(), 0);
    for (uint16_t v : {0, 1, 255}) EXPECT_FALSE(nothing->isInRange(v));
}

TEST(VProfileValue, CopiesAndConfigurationValues) {
    // No limits are written or inferred here, which is why the description below shows min and max
    // as 0.
    auto base =
        ValueOf(nullptr, "<value id=\"g_one\" short_label=\"One\" label2=\"Two\" select=\"9\" config=\"cfg\" "
                         "gobo_image=\"a.svg\" color_cie_xyz=\"0.1 0.2 0.3\"/>");
    // The long label is made before the copy, so an empty one in the copy means it was left out
    // and not that the source had none.
    base->makeLongLabel();
    auto copy = VProfileValue::valueWithValue(*base);
    EXPECT_EQ(copy->globalID(), "g_one");
    EXPECT_EQ(copy->config(), "cfg");
    EXPECT_EQ(copy->select(), 9);
    EXPECT_TRUE(copy->label2().empty());
    EXPECT_TRUE(copy->longLabel().empty());
    auto config = ValueOf(nullptr, "<value short_label=\"New\" gobo_image=\"b.jpg\"/>");
    // The merge gives a new value: label and image come from the configuration, what it does not
    // give comes from base, and base keeps its own label.
    auto merged = base->valueWithConfigValue(*config);
    EXPECT_EQ(merged->label(), "New");
    EXPECT_EQ(merged->imagePath(), "b.jpg");
    EXPECT_EQ(merged->color(), base->color()); // the configuration gave no colour
    EXPECT_EQ(base->label(), "One");
    EXPECT_EQ(base->description(), "VProfileValue id: g_one  select: 9 label: One min: 0 max: 0");
    // A missing ID leaves its place blank, and the select part is left out where no select was
    // given.
    EXPECT_EQ(config->description(), "VProfileValue id:   label: New min: 0 max: 0");
    // A select value set from code raises no explicit flag.
    auto made = VProfileValue::initWithInfo(nullptr, 3, "Made", 44, 2);
    EXPECT_EQ(made->select(), 44);
    EXPECT_EQ(made->explicitFlags(), 0u);
    // A value without a select is compared by its low limit: 5 against 6 gives -1. Going by the
    // stored select would set 5 against 0 and turn the sign round.
    EXPECT_EQ(
        ValueOf(nullptr, "<value select=\"5\"/>")->asendingCompare(*ValueOf(nullptr, "<value l_lim=\"6\"/>")),
        -1);
}

TEST(VProfileShortcut, SelectsLowestHighestMiddleOrANumber) {
    // The middle is rounded down, so 10 and 11 give 10. A number is taken as it is and not held to
    // the range: 77 stands although the high limit is 20. A word that is neither a known name nor
    // a number gives 0.
    struct Case {
        const char* select;
        int low, high;
        uint16_t expected;
    } cases[] = {{"mid", 10, 20, 15}, {"mid", 10, 11, 10}, {"min", 10, 20, 10},
                 {"max", 10, 20, 20}, {"77", 10, 20, 77},  {"junk", 10, 20, 0}};
    for (const auto& c : cases) {
        auto range = RangeOf(c.low, c.high);
        auto e = Parse(std::string("<shortcut id=\"speed_stop\" select=\"") + c.select + "\"/>");
        // Each case has its own device info, so the ID counted below must have been entered by
        // this shortcut.
        VProfileDeviceInfo info;
        auto s = VProfileShortcut::initWithInfo(&info, *range, *e);
        EXPECT_EQ(s->select(), c.expected) << c.select;
        EXPECT_EQ(s->label(), "stop");
        EXPECT_EQ(info.valueIDs().count("speed_stop"), 1u);
    }
    auto e = Parse("<shortcut short_label=\"S\" select=\"3\"/>");
    // The range is a temporary that lives until the end of this statement, long enough for the
    // shortcut to be built and described.
    EXPECT_EQ(VProfileShortcut::initWithInfo(nullptr, *RangeOf(0, 9), *e)->description(),
              "VProfileShortcut id:   label: S select: 3");
}

TEST(VProfileShortcut, ANumberTheSelectCannotHoldIsAsIfAbsentAndSaidSo) {
    // A refused number leaves 0, which lies outside the range of 10 to 20; the range's low limit
    // does not step in for it.
    struct Case {
        const char* select;
        uint16_t expected;
        bool said;
    } cases[] = {{"65535", 65535, false}, {"65536", 0, true}, {"-1", 0, true}, {"99999999999", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select);
        RangeWarnings warnings;
        auto e = Parse(std::string("<shortcut id=\"speed_stop\" select=\"") + c.select + "\"/>");
        EXPECT_EQ(VProfileShortcut::initWithInfo(nullptr, *RangeOf(10, 20), *e)->select(), c.expected);
        EXPECT_EQ(warnings.lines, c.said ? std::vector<std::string>{RangeWarning(
                                               "profile shortcut 'speed_stop'", "select", c.select)}
                                         : std::vector<std::string>{});
    }
}

TEST(VProfileValueMacro, StepsDelaysAndActions) {
    // The XML comment and the element other add no step, while a step with an unknown parameter
    // does, with ID 0. That makes four steps, in document order.
    auto e =
        Parse("<macro_value id=\"m\" label=\"Long\" label3=\"Three\"><step param_name=\"Pan\" value=\"12\"/>"
              "<!-- note --><delay seconds=\"5\"/><action param_name=\"home\"/><other/>"
              "<step param_name=\"Nothing\"/></macro_value>");
    VProfileDeviceInfo info;
    // The 7 is the position to count on from, so a macro without a position attribute gets 8.
    auto m = VProfileValueMacro::initWithInfo(&info, *e, 7);
    EXPECT_EQ(m->position(), 8);
    EXPECT_EQ(m->label(), "Long");
    EXPECT_EQ(m->longLabel(), "Long"); // a third label without a second is left out
    ASSERT_EQ(m->steps().size(), 4u);
    // A dynamic_cast to a reference throws if the step is of another kind, so steps in the wrong
    // order fail here.
    auto& step = dynamic_cast<const VProfileMacroStep&>(*m->steps()[0]);
    EXPECT_EQ(step.paramID(), 2);
    EXPECT_FLOAT_EQ(step.value(), 12);
    EXPECT_EQ(step.dmxChannel(), 0); // no profile knows the channel
    // The fixture's form of the delay has the top bit set above the seconds: 0x8000 plus 5 is
    // 0x8005.
    EXPECT_EQ(dynamic_cast<const VProfileMacroDelay&>(*m->steps()[1]).fixtureDelay(), 0x8005);
    EXPECT_EQ(dynamic_cast<const VProfileMacroAction&>(*m->steps()[2]).action(), "home");
    EXPECT_EQ(dynamic_cast<const VProfileMacroStep&>(*m->steps()[3]).paramID(), 0);
    EXPECT_EQ(info.valueIDs().at("m").get(), m.get());
    // A macro's label never comes from its ID.
    auto unnamed = VProfileValueMacro::initWithInfo(nullptr, *Parse("<macro_value id=\"x_y\"/>"), 0);
    EXPECT_TRUE(unnamed->label().empty());
    // A written position wins over the count, giving 3 and not 10. With label2 present, label3
    // joins the long label as well.
    auto labelled = VProfileValueMacro::initWithInfo(
        nullptr, *Parse("<macro_value short_label=\"A\" label2=\"B\" label3=\"C\" position=\"3\"/>"), 9);
    EXPECT_EQ(labelled->longLabel(), "A B C");
    EXPECT_EQ(labelled->position(), 3);
}

// A position or a delay of seconds its 16-bit field cannot hold would wrap
// into one it can; it is as good as none, and the log says so once.
TEST(VProfileValueMacro, ANumberItsFieldCannotHoldIsAsIfAbsentAndSaidSo) {
    // A written position of 0 counts as given and is not replaced by 8, the one counted on from 7.
    // A refused delay becomes 0.
    struct Case {
        const char* position;
        const char* seconds;
        uint16_t expectedPosition, expectedDelay;
        const char* warning; // attribute and number, or nothing
    } cases[] = {
        {"65535", "65535", 65535, 65535, nullptr}, {"65536", "0", 8, 0, "position 65536"},
        {"-1", "0", 8, 0, "position -1"},          {"0", "65536", 0, 0, "seconds 65536"},
        {"0", "-1", 0, 0, "seconds -1"},           {"0", "99999999999", 0, 0, "seconds 99999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " " + c.seconds);
        RangeWarnings warnings;
        auto e = Parse(std::string("<macro_value id=\"m\" position=\"") + c.position +
                       "\"><delay seconds=\"" + c.seconds + "\"/></macro_value>");
        auto m = VProfileValueMacro::initWithInfo(nullptr, *e, 7);
        EXPECT_EQ(m->position(), c.expectedPosition);
        // A refused number does not cost the macro its step.
        ASSERT_EQ(m->steps().size(), 1u);
        EXPECT_EQ(dynamic_cast<const VProfileMacroDelay&>(*m->steps()[0]).delay(), c.expectedDelay);
        // The owner in the warning depends on the attribute: the macro is named with its ID, the
        // delay by its kind alone.
        EXPECT_EQ(warnings.lines, RangeWarningsSaidBy(c.warning, [](const std::string& attribute) {
                      return attribute == "position" ? "profile macro 'm'" : "profile macro delay";
                  }));
    }
}

TEST(VProfileValueMacro, CleanupFindsTheChannelOnceTheProfileKnowsIt) {
    TRef<VProfile*> p(new VProfile());
    auto e = Parse("<macro_value><step param_name=\"Tilt\" value=\"1\"/></macro_value>");
    auto m = VProfileValueMacro::initWithInfo(p->GetDeviceInfo(), *e, 0);
    // The profile has no parameters yet, so the channel is 0, which stands for not found.
    EXPECT_EQ(dynamic_cast<const VProfileMacroStep&>(*m->steps()[0]).dmxChannel(), 0);
    ParamInfo tilt{};
    tilt.mParamID = 3;
    // The offset counts from 0 and the channel from 1, so 64 here becomes 65 below.
    tilt.mDmxChannelOffset = 64;
    p->mParams.push_back(tilt);
    // This has to follow the push_back, since the channel comes from the parameters the profile
    // has by now.
    m->cleanup(*p->GetDeviceInfo());
    EXPECT_EQ(dynamic_cast<const VProfileMacroStep&>(*m->steps()[0]).dmxChannel(), 65);
}

TEST(VProfileValue, KeyedCodingKeepsWhatIsArchived) {
    // This one call also covers the values, macros and steps archived here; none of them is
    // registered separately.
    VProfileValueRange::RegisterCoder();
    auto v =
        ValueOf(nullptr, "<value id=\"c_red\" short_label=\"Red\" label2=\"Deep\" select=\"20\" h_lim=\"25\" "
                         "config=\"cfg\" gobo_image=\"r.svg\" color_cie_xyz=\"0.4 0.2 0.1\" mod2=\"x\"/>");
    auto m = VProfileValueMacro::initWithInfo(
        nullptr,
        *Parse(
            "<macro_value id=\"go\" short_label=\"Go\" position=\"4\"><step param_name=\"Pan\" value=\"9\"/>"
            "<delay seconds=\"3\"/><action param_name=\"run\"/></macro_value>"),
        0);
    platform::PlArray both =
        platform::PlArray::arrayWithObjects({platform::PlObject(v), platform::PlObject(m)});
    std::string error;
    platform::PlData data = platform::KeyedArchiver::archivedDataWithRootObject(both, &error);
    ASSERT_FALSE(data.isNil()) << error;
    platform::PlArray back =
        platform::KeyedUnarchiver::unarchivedObject(data, VProfileValueRange::ArchiveClassNames(), &error)
            .asArray();
    ASSERT_EQ(back.count(), 2u) << error;
    auto dv = back[0].as<VProfileValue>();
    ASSERT_TRUE(dv);
    EXPECT_EQ(dv->globalID(), "c_red");
    // The decoded value has its long label although makeLongLabel was not called on the original.
    EXPECT_EQ(dv->longLabel(), "Red Deep");
    EXPECT_EQ(dv->select(), 20);
    EXPECT_EQ(dv->highLimit(), 25);
    // The flags come back whole, the one for a colour included, though the colour does not. After
    // decoding that flag can therefore be set while color() is clear.
    EXPECT_EQ(dv->explicitFlags(), v->explicitFlags());
    EXPECT_EQ(dv->imagePath(), "r.svg");
    EXPECT_EQ(dv->forActiveSetMods(), v->forActiveSetMods());
    EXPECT_EQ(dv->paramID(), 0); // not archived
    EXPECT_TRUE(dv->config().empty());
    EXPECT_TRUE(dv->color().isClear());
    auto dm = back[1].as<VProfileValueMacro>();
    ASSERT_TRUE(dm);
    EXPECT_EQ(dm->position(), 4);
    EXPECT_EQ(dm->longLabel(), "Go");
    // The steps return in order and as their own classes, which the casts below depend on.
    ASSERT_EQ(dm->steps().size(), 3u);
    EXPECT_EQ(dynamic_cast<const VProfileMacroStep&>(*dm->steps()[0]).paramID(), 2);
    EXPECT_FLOAT_EQ(dynamic_cast<const VProfileMacroStep&>(*dm->steps()[0]).value(), 9);
    EXPECT_EQ(dynamic_cast<const VProfileMacroDelay&>(*dm->steps()[1]).delay(), 3);
    EXPECT_EQ(dynamic_cast<const VProfileMacroAction&>(*dm->steps()[2]).action(), "run");
    // A value is refused where only ranges are expected.
    EXPECT_TRUE(platform::KeyedUnarchiver::unarchivedObject(data, {"VProfileValueRange"}, &error).isNil());
}

// An archived 16-bit field is kept as an int32: a number the field cannot
// hold would wrap into one it can (70000 into 4464). It is taken as if the
// archive did not give it (0), once said for each object that held it.
TEST(VProfileValue, AnArchivedNumberItsFieldCannotHoldIsAsIfAbsentAndSaidSo) {
    VProfileValueRange::RegisterCoder();
    // The select value and both limits are other than 0, as are the macro's position and delay and
    // the range's limits, so a field that falls back to 0 can be seen to change.
    auto v =
        ValueOf(nullptr, "<value id=\"c_red\" short_label=\"Red\" select=\"20\" l_lim=\"10\" h_lim=\"25\"/>");
    auto m = VProfileValueMacro::initWithInfo(
        nullptr,
        *Parse(
            "<macro_value id=\"go\" short_label=\"Go\" position=\"4\"><step param_name=\"Pan\" value=\"9\"/>"
            "<delay seconds=\"3\"/></macro_value>"),
        0);
    auto r = RangeOf(30, 200);
    std::string error;
    const platform::PlData data = platform::KeyedArchiver::archivedDataWithRootObject(
        platform::PlArray::arrayWithObjects(
            {platform::PlObject(v), platform::PlObject(m), platform::PlObject(r)}),
        &error);
    ASSERT_FALSE(data.isNil()) << error;
    // Decoding names a value or macro by its label, where parsing used the ID; the range, step and
    // delay are named by kind alone.
    const std::string value = "archived profile value 'Red'", macro = "archived profile macro 'Go'",
                      range = "archived value range", step = "archived macro step",
                      delay = "archived macro delay";
    // One key can occur in several objects, and the number then lands in each: lowLimit in the
    // value and the range, position in the value and the macro. 2147483647 is the largest int32,
    // so it passes through the archive intact and still does not fit the 16-bit field.
    struct Case {
        const char* key;
        long long number;
        bool taken;
        std::vector<std::string> owners; // in the order the archive is read
    } cases[] = {
        {"select", 65535, true, {value}},
        {"select", 65536, false, {value}},
        {"lowLimit", -1, false, {value, range}},
        {"highLimit", 70000, false, {value, range}},
        {"position", 2147483647, false, {value, macro}},
        {"maxPositions", 65536, false, {range}},
        {"paramID", 65536, false, {step}},
        {"dmxChannel", -1, false, {step}},
        {"delay", 70000, false, {delay}},
        {"delay", 0, true, {delay}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.number));
        RangeWarnings warnings;
        // The unedited data is const and each case starts from it, so one case's number does not
        // carry over into the next.
        const platform::PlArray back =
            platform::KeyedUnarchiver::unarchivedObject(WithNumberFor(data, c.key, c.number),
                                                        VProfileValueRange::ArchiveClassNames(), &error)
                .asArray();
        ASSERT_EQ(back.count(), 3u) << error;
        const auto dv = back[0].as<VProfileValue>();
        const auto dm = back[1].as<VProfileValueMacro>();
        const auto dr = back[2].as<VProfileValueRange>();
        ASSERT_TRUE(dv && dm && dr);
        // A refused number inside a step or a delay does not drop that step from its macro.
        ASSERT_EQ(dm->steps().size(), 2u);
        const auto& dstep = dynamic_cast<const VProfileMacroStep&>(*dm->steps()[0]);
        const auto& ddelay = dynamic_cast<const VProfileMacroDelay&>(*dm->steps()[1]);
        // As a std::string the key is compared by its text; two char pointers would be compared by
        // address.
        const std::string key = c.key;
        std::vector<int> fields;
        if (key == "select") fields = {dv->select()};
        if (key == "lowLimit") fields = {dv->lowLimit(), dr->lowLimit()};
        if (key == "highLimit") fields = {dv->highLimit(), dr->highLimit()};
        if (key == "position") fields = {dv->position(), dm->position()};
        if (key == "maxPositions") fields = {dr->maxPositions()};
        if (key == "paramID") fields = {dstep.paramID()};
        if (key == "dmxChannel") fields = {dstep.dmxChannel()};
        if (key == "delay") fields = {ddelay.delay()};
        // The loop pairs fields with owners by index, so both must have the same length and order.
        // A key without a line above would leave fields empty and stop here.
        ASSERT_EQ(fields.size(), c.owners.size());
        std::vector<std::string> said;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // A refused limit stays 0 and is not inferred again on reading: the value's lowLimit
            // goes from 10 to 0 and the range's from 30 to 0.
            EXPECT_EQ(fields[i], c.taken ? c.number : 0);
            if (!c.taken) said.push_back(RangeWarning(c.owners[i], c.key, std::to_string(c.number)));
        }
        // This expects one warning for each owner, in reading order, and nothing besides.
        EXPECT_EQ(warnings.lines, said);
        // What the archive holds beside the number is read as before.
        EXPECT_EQ(dv->globalID(), "c_red");
        EXPECT_EQ(dm->longLabel(), "Go");
        // In the select cases this is the field that was changed, and the loop above has already
        // checked it.
        if (key != "select") {
            EXPECT_EQ(dv->select(), 20);
        }
    }
}
