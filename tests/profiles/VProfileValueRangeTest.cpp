/*
 * Parses short pieces of profile XML into value ranges and checks the result: kind, limits,
 * labels, pop-up rows, dependency checks, printed text and archived form. ParamOf and RangeOf
 * build the objects, and a device info passed to them collects the ranges that carry an ID, so
 * later lookups see what parsing left there. Limits can depend on the parameter handed in, so that
 * is parsed first. For the archive, the coder is registered before anything is encoded.
 */
#include "ProfileTestSupport.h"

#include "profiles/VProfileParam.h"
#include "profiles/VProfileValueRange.h"

#include "platform/archive/KeyedArchive.h"

using namespace profiletest;
using platform::PlRef;

namespace {

// The parsed document goes out of scope here, so a test holds the parameter without the XML handle
// it came from.
PlRef<VProfileParam> ParamOf(VProfileDeviceInfo* info, const std::string& xml) {
    auto e = Parse(xml);
    return VProfileParam::importWithInfo(info, e.doc->rootElement().get());
}

// With kTypeNone the caller does not settle the kind; the content can, as the pop-up test shows. A
// null param leaves the range no limits to inherit, and a null info leaves nowhere to register
// IDs.
PlRef<VProfileValueRange> RangeOf(VProfileDeviceInfo* info, const std::string& xml,
                                  const VProfileParam* param = nullptr) {
    auto e = Parse(xml);
    return VProfileValueRange::initWithInfo(info, *e, VProfileValueRange::kTypeNone, param);
}

// Stands in for a pop-up control and keeps each row as one string, an item being its title, a
// space and its tag. One vector then shows both the order and the tags.
class Popup : public VProfilePopUpButton {
public:
    bool hasItemWithTitle(const std::string& title) const override {
        // A row matches on the bare title or on the title followed by a space, so G1 finds "G1 0"
        // but would not find "G10 9".
        for (const auto& i : items)
            if (i == title || i.rfind(title + " ", 0) == 0) return true;
        return false;
    }
    void addItem(const std::string& title, int tag) override {
        items.push_back(title + " " + std::to_string(tag));
    }
    void addSeparatorItem() override { items.push_back("---"); }
    void addDisabledHeading(const std::string& title) override { items.push_back("[" + title + "]"); }
    std::vector<std::string> items;
};

} // namespace

TEST(VProfileValueRange, RangesComeByKindNotByDocumentOrder) {
    VProfileDeviceInfo info;
    auto e = Parse("<param param_name=\"Zoom\"><linear_range id=\"z_lin\"/><incremental_range id=\"z_inc\"/>"
                   "<slotted_range id=\"z_slot\"/><linear_range id=\"z_lin2\"/></param>");
    auto ranges = VProfileValueRange::importWithInfo(&info, *e, nullptr);
    ASSERT_EQ(ranges.size(), 4u);
    // Slotted ranges come first, then linear, then incremental; within a kind the document order
    // holds, so z_lin stays before z_lin2.
    const char* ids[] = {"z_slot", "z_lin", "z_lin2", "z_inc"};
    const int32_t types[] = {2, 1, 1, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ranges[i]->globalID(), ids[i]);
        EXPECT_EQ(ranges[i]->type(), types[i]);
    }
    // Comparing pointers shows that the device info hands back the very object the import
    // returned, not an equal one.
    EXPECT_EQ(info.valueRangeForID("z_inc").get(), ranges[3].get());
    // A range's ID is also entered in the table that holds the IDs of values.
    EXPECT_EQ(info.valueIDs().count("z_slot"), 1u);
    EXPECT_FALSE(info.valueRangeForID("nothing"));
}

TEST(VProfileValueRange, LimitsAsTheFilesWriteThem) {
    VProfileDeviceInfo info;
    auto wide = ParamOf(&info, "<param param_name=\"Pan\" bits=\"16\"/>");
    auto narrow = ParamOf(&info, "<param param_name=\"Zoom\"/>");
    ASSERT_TRUE(wide && narrow);
    // For a 16-bit parameter 128 becomes 128 * 256 = 32768 and 255 becomes 65280, while 300 is
    // taken as it stands. The narrow parameter leaves 128 alone. A minus sign is dropped, so -300
    // reads as 300, and text without a number reads as 0.
    struct Case {
        const char* lim;
        const VProfileParam* param;
        uint16_t low;
    } cases[] = {
        {"128", wide.get(), 32768},  {"300", wide.get(), 300},   {"-300", wide.get(), 300},
        {"-300", narrow.get(), 300}, {"128", narrow.get(), 128}, {"255", wide.get(), 65280},
        {"abc", narrow.get(), 0},    {"70000", narrow.get(), 0}}; // 70000 is no limit: the parameter's
    for (const auto& c : cases) {
        auto r = RangeOf(&info, std::string("<linear_range l_lim=\"") + c.lim + "\"/>", c.param);
        EXPECT_EQ(r->lowLimit(), c.low) << c.lim;
    }
    // Without its own limits a range takes those of its parameter.
    auto inherits = RangeOf(&info, "<linear_range/>", wide.get());
    EXPECT_EQ(inherits->lowLimit(), 0);
    EXPECT_EQ(inherits->highLimit(), 65535);
    // The param_name attribute alone gives a name but brings no limits, so with no parameter
    // handed in the limit stays 0.
    auto none = RangeOf(&info, "<linear_range param_name=\"Iris\"/>");
    EXPECT_EQ(none->highLimit(), 0);
    EXPECT_EQ(none->paramName(), "Iris");
    EXPECT_EQ(none->paramID(), 0); // "Iris" is no parameter of the language
}

// A limit must be a 16-bit value however the file writes it; one that is
// not would wrap into another (70000 was 4464), so it leaves the limit the
// parameter gave, and the log says so once.
TEST(VProfileValueRange, ALimitNo16BitValueCanBeIsAsIfAbsentAndSaidSo) {
    VProfileDeviceInfo info;
    // These limits differ from 0 and from what the refused numbers would wrap to, so a fallback
    // can be recognised: 65536 would wrap to 0, but the parameter gives 3.
    auto wide = ParamOf(&info, "<param param_name=\"Pan\" bits=\"16\" l_lim=\"7\" h_lim=\"60000\"/>");
    auto narrow = ParamOf(&info, "<param param_name=\"Zoom\" l_lim=\"3\" h_lim=\"200\"/>");
    ASSERT_TRUE(wide && narrow);
    // The sign goes before the size is judged: -65535 is taken as 65535 and -65536 is refused. The
    // narrow parameter accepts 65535 too, since the check is against the 16-bit field and not the
    // parameter's own width.
    struct Case {
        const char* attribute;
        const char* number;
        const VProfileParam* param;
        uint16_t limit;
        bool said;
    } cases[] = {
        {"l_lim", "65535", narrow.get(), 65535, false},     {"l_lim", "-65535", narrow.get(), 65535, false},
        {"l_lim", "65536", narrow.get(), 3, true},          {"l_lim", "-65536", narrow.get(), 3, true},
        {"l_lim", "99999999999", wide.get(), 7, true},      {"h_lim", "255", wide.get(), 65280, false},
        {"h_lim", "65535", wide.get(), 65535, false},       {"h_lim", "65536", wide.get(), 60000, true},
        {"h_lim", "-99999999999", narrow.get(), 200, true},
    };
    for (const auto& c : cases) {
        const std::string attribute = std::string(c.attribute) + "=\"" + c.number + "\"";
        SCOPED_TRACE(attribute);
        RangeWarnings warnings;
        auto r = RangeOf(&info, "<linear_range id=\"r\" " + attribute + "/>", c.param);
        EXPECT_EQ(std::string(c.attribute) == "l_lim" ? r->lowLimit() : r->highLimit(), c.limit);
        // Comparing the whole list catches a second warning as well as a missing one.
        EXPECT_EQ(warnings.lines,
                  c.said ? std::vector<std::string>{RangeWarning("profile range 'r'", c.attribute, c.number)}
                         : std::vector<std::string>{});
    }
}

TEST(VProfileValueRange, LabelsAndTheActiveSet) {
    // Without a label attribute the label is the part of the ID after its last underscore.
    auto fromID = RangeOf(nullptr, "<slotted_range id=\"gobo_wheel_open\"/>");
    EXPECT_EQ(fromID->label(), "open");
    // The $ label becomes the target for the active set and is not shown as a label, which then
    // falls back to the ID and gives spin.
    auto target = RangeOf(nullptr, "<slotted_range id=\"gobo_wheel_spin\" label=\"$rotation\"/>");
    EXPECT_EQ(target->label(), "spin");
    EXPECT_EQ(target->forActiveSetTarget().value_or(""), "$rotation");
    auto both = RangeOf(nullptr, "<slotted_range short_label=\"S\" label=\"L\"/>");
    EXPECT_EQ(both->label(), "S");
    EXPECT_FALSE(both->forActiveSetTarget());
    // The first for_active_set counts and the second is passed over. One mod attribute is enough
    // to make all five slots, counted from 0, so mod2 sits at index 1 and the unset index 0 gives
    // no value.
    auto active = RangeOf(nullptr, "<slotted_range><for_active_set label=\"Set\" mod2=\"Fast\"/>"
                                   "<for_active_set label=\"Ignored\"/></slotted_range>");
    EXPECT_EQ(active->forActiveSetLabel(), "Set");
    ASSERT_TRUE(active->forActiveSetMods());
    EXPECT_EQ(active->forActiveSetMods()->size(), 5u);
    EXPECT_TRUE(active->hasActiveSetMods());
    EXPECT_FALSE(active->activeSetMod(0));
    EXPECT_EQ(active->activeSetMod(1).value_or(""), "Fast");
    EXPECT_FALSE(both->hasActiveSetMods());
    // Dependencies keep document order, and a while_active without a value_id adds none. The
    // while_active_else is what makes this the parameter's default range.
    auto flags =
        RangeOf(nullptr, "<linear_range><do_not_infer_limits/><while_active_else/>"
                         "<while_active value_id=\"a\"/><while_active/><while_active value_id=\"b\"/>"
                         "</linear_range>");
    EXPECT_TRUE(flags->doNotInferLimits());
    EXPECT_TRUE(flags->isParamDefaultRange());
    EXPECT_EQ(flags->dependencyValueIDs(), (std::vector<std::string>{"a", "b"}));
}

TEST(VProfileValueRange, ValuesAndMacrosFillThePopUp) {
    std::string plain = "<slotted_range h_lim=\"255\">";
    for (int i = 1; i <= 8; ++i) plain += "<value short_label=\"G" + std::to_string(i) + "\"/>";
    plain += "<macro_value short_label=\"Shake\"/><macro_value short_label=\"Spin\"/></slotted_range>";
    auto ranged = RangeOf(nullptr, plain);
    EXPECT_EQ(ranged->type(), VProfileValueRange::kTypeSlotted); // values make a range of no kind slotted
    // The two macros are not counted among the positions.
    EXPECT_EQ(ranged->maxPositions(), 8);
    ASSERT_EQ(ranged->valueMacros().size(), 2u);
    // Positions start at 1 and tags at 0. The eight values have tags 0 to 7, and the separator and
    // heading fill rows 8 and 9, so Shake has position 11 and tag 10, which is also its row in the
    // menu.
    EXPECT_EQ(ranged->valueMacros()[0]->position(), 11);
    EXPECT_EQ(ranged->valueMacros()[1]->position(), 12);
    Popup popup;
    ranged->addPopupMenuItems(&popup);
    EXPECT_EQ(popup.items, (std::vector<std::string>{"G1 0", "G2 1", "G3 2", "G4 3", "G5 4", "G6 5", "G7 6",
                                                     "G8 7", "---", "[Macros:]", "Shake 10", "Spin 11"}));
    // A title already in the pop-up is not added twice; a null control is left alone.
    Popup again;
    // The range would give G3 the tag 2. Since rows are only ever appended, the single G3 left at
    // the end is this one.
    again.items = {"G3 9"};
    ranged->addPopupMenuItems(&again);
    EXPECT_EQ(
        std::count_if(again.items.begin(), again.items.end(), [](auto& s) { return s.rfind("G3", 0) == 0; }),
        1);
    ranged->addPopupMenuItems(nullptr);
    Popup empty;
    // A range with neither values nor macros adds no separator or heading either.
    RangeOf(nullptr, "<linear_range/>")->addPopupMenuItems(&empty);
    EXPECT_TRUE(empty.items.empty());
    // Positions count from 1, so 3 is the third value. A position past the end still gives an
    // object that can be dereferenced, with an empty label.
    EXPECT_EQ(ranged->valueForPosition(3)->label(), "G3");
    EXPECT_TRUE(ranged->valueForPosition(30)->label().empty());
}

TEST(VProfileValueRange, PostProcessInfersLimitsUnlessTold) {
    // In ascending order these are 0, 100 and 255. The borders lie halfway, rounded down: (0 +
    // 100) / 2 = 50 ends the first and (100 + 255) / 2 = 177 ends the second, and the next value
    // starts one above.
    const std::string values = "<value select=\"100\"/><value select=\"0\"/><value select=\"255\"/>";
    auto inferred =
        RangeOf(nullptr, "<slotted_range l_lim=\"0\" h_lim=\"255\">" + values + "</slotted_range>");
    // Document order is kept; the limits come from the ascending order.
    EXPECT_EQ(inferred->values()[0]->select(), 100);
    EXPECT_EQ(inferred->values()[0]->lowLimit(), 51);
    EXPECT_EQ(inferred->values()[0]->highLimit(), 177);
    EXPECT_EQ(inferred->values()[1]->highLimit(), 50);
    EXPECT_EQ(inferred->values()[2]->lowLimit(), 178);
    auto asWritten = RangeOf(nullptr, "<slotted_range l_lim=\"0\" h_lim=\"255\"><do_not_infer_limits/>" +
                                          values + "</slotted_range>");
    // Without inference a value that writes no limits keeps 0 for both, whatever the range says.
    EXPECT_EQ(asWritten->values()[0]->lowLimit(), 0);
    EXPECT_EQ(asWritten->values()[0]->highLimit(), 0);
}

TEST(VProfileValueRange, SanityCrawlFindsCyclesAndSharedDependencies) {
    // Being corrupt covers more than cycles. In the diamond nothing loops, but d is reached
    // through both b and c, and a range met twice counts as corrupt. An ID that belongs to no
    // range is passed over without complaint.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<std::string>>> ranges;
        bool corrupt;
    } cases[] = {
        {"chain", {{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}, false},
        {"mutual", {{"a", {"b"}}, {"b", {"a"}}}, true},
        {"self", {{"a", {"a"}}}, true},
        {"diamond", {{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}, {"d", {}}}, true},
        {"unknown dependency", {{"a", {"value_not_a_range"}}}, false},
        {"long chain", {{"r1", {"r2"}}, {"r2", {"r3"}}, {"r3", {"r4"}}, {"r4", {"r1"}}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The device info is taken from the profile by reference, so p has to stay in scope for as
        // long as info is used.
        TRef<VProfile*> p(new VProfile());
        VProfileDeviceInfo& info = *p->GetDeviceInfo();
        std::string xml = "<param param_name=\"Zoom\">";
        for (const auto& [id, deps] : c.ranges) {
            xml += "<linear_range id=\"" + id + "\">";
            for (const auto& d : deps) xml += "<while_active value_id=\"" + d + "\"/>";
            xml += "</linear_range>";
        }
        xml += "</param>";
        auto param = ParamOf(&info, xml);
        ASSERT_TRUE(param);
        // Parsing entered the ranges by ID; the parameter itself is handed over separately, under
        // its name.
        info.setParams({{"Zoom", param}});
        EXPECT_EQ(info.sanityRangeDependencies(), c.corrupt);
        EXPECT_EQ(info.sanity(), c.corrupt ? 1u : 0u);
        EXPECT_EQ(info.dependenciesCorrupt(), c.corrupt);
        // The crawl gets an empty set for each case. The first range listed leads to the others of
        // its case, so crawling from it alone must give the same answer as the check over the
        // whole device info.
        std::set<std::string> visited;
        EXPECT_EQ(info.valueRangeForID(c.ranges.front().first)->sanityCrawlWithInfo(info, visited),
                  c.corrupt);
    }
}

TEST(VProfileValueRange, DescriptionListsValuesShortcutsAndIDs) {
    // The shortcut's min resolves to the range's low limit, 1, and the lone value spreads over the
    // whole range, 1 to 9. The labels v and s come from IDs without an underscore, which are used
    // whole.
    auto r = RangeOf(nullptr,
                     "<linear_range id=\"r\" param_name=\"Zoom\" short_label=\"Z\" l_lim=\"1\" h_lim=\"9\">"
                     "<value id=\"v\" select=\"5\"/><shortcut id=\"s\" select=\"min\"/>"
                     "<while_active value_id=\"d\"/></linear_range>");
    // Exclusionary IDs are set by a call here and are printed after the dependency IDs, under the
    // same heading.
    r->setExclusionaryValueIDs({"x"});
    EXPECT_EQ(r->description(), "VProfileValueRange id: r  param: Zoom  label: Z min: 1 max: 9\n"
                                "VProfileValue id: v  select: 5 label: v min: 1 max: 9\n"
                                "VProfileShortcut id: s  label: s select: 1\n"
                                "Dependency IDs --- \nd\nx");
}

TEST(VProfileValueRange, KeyedCodingRoundTripsWithoutShortcuts) {
    VProfileValueRange::RegisterCoder();
    auto r = RangeOf(
        nullptr, "<slotted_range id=\"gobos\" value_id=\"gv\" param_name=\"Gobo_Wheel\" label=\"$set\" "
                 "l_lim=\"2\" h_lim=\"250\"><value id=\"g1\" select=\"10\"/><value id=\"g2\" select=\"20\"/>"
                 "<macro_value id=\"gm\" short_label=\"Shake\"><delay seconds=\"1\"/></macro_value>"
                 "<shortcut id=\"gs\" select=\"max\"/><while_active value_id=\"dep\"/>"
                 "<while_active_else/><for_active_set label=\"A\" mod5=\"five\"/></slotted_range>");
    r->setExclusionaryValueIDs({"other"});
    std::string error;
    platform::PlData data =
        platform::KeyedArchiver::archivedDataWithRootObject(platform::PlObject(r), &error);
    ASSERT_FALSE(data.isNil()) << error;
    auto back =
        platform::KeyedUnarchiver::unarchivedObject(data, VProfileValueRange::ArchiveClassNames(), &error)
            .as<VProfileValueRange>();
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->globalID(), "gobos");
    EXPECT_EQ(back->valueID(), "gv");
    EXPECT_EQ(back->paramName(), "Gobo_Wheel");
    EXPECT_EQ(back->paramID(), 0);
    // The element had the shortcut gs; the archive does not carry it.
    EXPECT_TRUE(back->shortcuts().empty());
    EXPECT_EQ(back->type(), VProfileValueRange::kTypeSlotted);
    EXPECT_EQ(back->lowLimit(), 2);
    EXPECT_EQ(back->highLimit(), 250);
    EXPECT_EQ(back->maxPositions(), 2);
    EXPECT_TRUE(back->isParamDefaultRange());
    EXPECT_FALSE(back->doNotInferLimits());
    EXPECT_EQ(back->forActiveSetTarget().value_or(""), "$set");
    EXPECT_EQ(back->activeSetMod(4).value_or(""), "five");
    EXPECT_EQ(back->dependencyValueIDs(), (std::vector<std::string>{"dep"}));
    EXPECT_EQ(back->exclusionaryValueIDs(), (std::vector<std::string>{"other"}));
    ASSERT_EQ(back->values().size(), 2u);
    // This limit was inferred on parsing: the midpoint of 10 and 20 is 15, so g2 starts at 16, and
    // the archive must bring back the same number.
    EXPECT_EQ(back->values()[1]->lowLimit(), r->values()[1]->lowLimit());
    ASSERT_EQ(back->valueMacros().size(), 1u);
    EXPECT_EQ(back->valueMacros()[0]->label(), "Shake");

    // An archive naming the class but holding text among its values is
    // refused, not half read.
    struct Fake : platform::PlBase {};
    // The encoder writes a string under the key where a range keeps its values, so the archive is
    // well formed and wrong in just that one place.
    platform::RegisterKeyedClass<Fake>(
        "FakeRange", {"FakeRange", "NSObject"},
        [](const Fake&, platform::KeyedArchiver& a) {
            a.encodeObject(platform::PlArray::arrayWithObjects({platform::PlString("not a value")}),
                           "values");
        },
        [](platform::KeyedUnarchiver&) { return platform::PlMake<Fake>(); });
    // The XML form lets the class name be replaced as text; in a binary property list a longer
    // name would upset the stored offsets.
    platform::PlData fake = platform::KeyedArchiver::archivedDataWithRootObject(
        platform::PlObject(platform::PlMake<Fake>()), &error, platform::KeyedArchiver::Format::XML);
    std::string text(reinterpret_cast<const char*>(fake.bytes()), fake.length());
    // The search can start from the front each time because the new name does not contain the old
    // one, so the loop ends.
    for (auto at = text.find("FakeRange"); at != std::string::npos; at = text.find("FakeRange"))
        text.replace(at, 9, "VProfileValueRange");
    EXPECT_TRUE(
        platform::KeyedUnarchiver::unarchivedObject(platform::PlData::dataWithBytes(text.data(), text.size()),
                                                    VProfileValueRange::ArchiveClassNames(), &error)
            .isNil());
    // The error has to name the key that held the wrong kind of object.
    EXPECT_NE(error.find("values"), std::string::npos) << error;
}
