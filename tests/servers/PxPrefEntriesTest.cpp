// The rules of preference entries: display order with group headers,
// validity and equality per type, the shown text, popup choices, the range
// check, the reset rule, and the checks that decide whether two servers can
// be compared; and the editor's two layout tables.

#include "servers/prefs/PxPrefEntries.h"
#include "servers/prefs/PxPrefsLayout.h"

#include "foundation/CapturedLog.h"
#include "platform/foundation/PlPropertyList.h"

#include <gtest/gtest.h>

using namespace pxprefs;
using platform::PlNumber;

namespace {

PlDictionary Entry(std::initializer_list<std::pair<platform::PlTextRef, PlObject>> keys) {
    return PlDictionary::mutableDictionaryWith(keys);
}

PlObject Plist(const std::string& text) {
    return platform::PlPropertyList::propertyListWithBytes(text.data(), text.size(),
                                                           platform::PlMutability::MutableContainersAndLeaves);
}

std::vector<std::string> Strings(const PlArray& a) {
    std::vector<std::string> out;
    for (const PlObject& o : a) out.push_back(o.description().str());
    return out;
}

} // namespace

TEST(PxPrefEntries, DisplayOrderGroupsHeadersIndexesAndDeprecatedEntries) {
    const PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(Entry({{"_group", PlString("Network")}, {"_idx", PlNumber::numberWithInt(2)}, {"_alias", PlString("b")}}), "n2");
    d.setObject(Entry({{"_group", PlString("Network")}, {"_idx", PlNumber::numberWithInt(0)}, {"_alias", PlString("a")}}), "n0");
    d.setObject(Entry({{"_group", PlString("Network")}, {"_idx", PlNumber::numberWithInt(1)}, {"_alias", PlString("c")}}), "n1");
    d.setObject(Entry({{"_alias", PlString("loose")}}), "loose");
    // Listed groups by their place; an unlisted one by name (Lighting after Audio, before Misc).
    d.setObject(Entry({{"_group", PlString("Core")}, {"_alias", PlString("core")}}), "core");
    d.setObject(Entry({{"_group", PlString("Lighting")}, {"_alias", PlString("light")}}), "light");
    // Equal indexes order by alias; a deprecated first entry leaves the header to the next.
    d.setObject(Entry({{"_group", PlString("Output")}, {"_alias", PlString("zz")}}), "o_z");
    d.setObject(Entry({{"_group", PlString("Output")}, {"_alias", PlString("aa")}, {"_dprct", PlString("1")}}), "o_a");
    // Only deprecated entries: no header at all.
    d.setObject(Entry({{"_group", PlString("Deprecated")}, {"_dprct", PlString("1")}}), "gone");
    d.setObject(PlString("not an entry"), "junk");

    orderDictionary(d);
    EXPECT_EQ(Strings(sortedKeys(d)), (std::vector<std::string>{"Network", "n1", "n2", "n0", "Core", "core", "Output",
                                                                "o_z", "Lighting", "light", "loose"}));
    EXPECT_TRUE(entryForKey(d, "Network").isNil()) << "a header is no entry";
    EXPECT_EQ(sortKeys("light", "core", d), platform::PlComparisonResult::Descending);

    // An order once made stays until the dictionary is replaced.
    d.setObject(Entry({{"_alias", PlString("new")}}), "added");
    orderDictionary(d);
    EXPECT_EQ(sortedKeys(d).count(), 11u);
}

TEST(PxPrefEntries, EqualityAndValidityByType) {
    const PlObject array = Plist("(a, b)");
    const PlObject mixes = Plist("{out1 = {screen_uid = X1; w = 1920;}; out2 = {screen_uid = X2;};}");
    struct Case {
        const char* type;
        PlObject value;
        PlObject candidate;
        bool equal;
        const char* alias = "";
    } cases[] = {
        {"bool", PlString("1"), PlNumber::numberWithInt(1), true},
        {"bool", PlString("0"), PlString("1"), false},
        {"int", PlNumber::numberWithInt(12), PlString("12"), true},
        {"int", PlString("12"), PlString("13"), false},
        {"float", PlString("1.0003"), PlString("1.0004"), false},
        {"float", PlString("0.5"), PlNumber::numberWithDouble(0.5), true},
        {"str", PlString("abc"), PlString("abc"), true},
        {"str", PlNumber::numberWithInt(5), PlString("5"), false},
        {"list", PlString("Off"), PlString("On"), false},
        {"s_array", array, PlString("(a, b)"), true},
        {"s_array", array, PlString("(a)"), false},
        {"s_array", array, PlString("not (an array"), false},
        {"dict", Plist("{w = 1;}"), PlString("{w = 1;}"), true},
        {"dict", mixes, PlString("{out1 = {screen_uid = Y1; w = 1920;}; out2 = {screen_uid = Y2;};}"), true,
         "Outputs & Mixes"},
        {"dict", mixes, PlString("{out1 = {screen_uid = Y1; w = 1920;}; out2 = {screen_uid = Y2;};}"), false,
         "Other Dict"},
        {"dict", mixes, PlString("{out1 = {w = 1280;}; out2 = {};}"), false, "Outputs & Mixes"},
    };
    for (const Case& c : cases) {
        const PlDictionary e = Entry({{"_type", PlString(c.type)}, {"_value", c.value}, {"_alias", PlString(c.alias)}});
        EXPECT_EQ(isValueEqual(c.candidate, e), c.equal) << c.type << " " << c.candidate.description().str();
    }

    // An array that is still absent equals only its own empty default.
    const PlString emptyDefault("()");
    const PlDictionary noValue = Entry({{"_type", PlString("s_array")}, {"_dflt", emptyDefault}});
    EXPECT_TRUE(isValueEqual(emptyDefault, noValue));
    EXPECT_FALSE(isValueEqual(PlString("()"), noValue)) << "an equal text is not the default itself";

    // An unknown type is logged and counts as equal, so nothing is offered to copy.
    const auto log = CapturedLogLines(
        [&] { EXPECT_TRUE(isValueEqual(PlString("x"), Entry({{"_type", PlString("colour")}, {"_value", PlString("y")}}))); });
    EXPECT_EQ(CountContaining(log, "[Preferences] unknown type 'colour' for preference"), 1);

    struct Valid {
        const char* type;
        PlObject value;
        bool valid;
        bool sound;
    } valids[] = {
        {"s_array", PlString("(a, b)"), true, true},
        {"s_array", PlString("{a = b;}"), false, false},
        {"dict", PlString("{a = b;}"), true, true},
        {"dict", PlString("(a)"), false, false},
        {"int", PlString("12"), true, true},
        {"int", PlString("twelve"), true, false},
        {"float", PlString("1e3"), true, true},
        {"float", PlString("1.2.3"), true, false},
        {"bool", PlString("2"), true, false},
        {"str", PlObject(), false, false},
    };
    for (const Valid& v : valids) {
        const PlDictionary e = Entry({{"_type", PlString(v.type)}});
        EXPECT_EQ(isValueValid(v.value, e), v.valid) << v.type << " " << v.value.description().str();
        EXPECT_EQ(isValueSoundForType(v.value, e), v.sound) << v.type << " " << v.value.description().str();
    }
}

TEST(PxPrefEntries, ShownTextWidthsAndHeldValuesThatFailTheirType) {
    const PlDictionary size = Entry({{"_type", PlString("dict")},
                                     {"_value", Plist("{w = 1920; h = 1080;}")},
                                     {"_summary", PlArray::arrayWithObjects({PlString("w"), PlString("h")})}});
    EXPECT_EQ(displayText(size).str(), " 1920 1080");
    struct Case {
        PlDictionary entry;
        const char* text;
        double width;
    } cases[] = {
        {Entry({{"_type", PlString("float")}, {"_value", PlString("2.5")}}), "2.500", 40},
        {Entry({{"_type", PlString("s_array")}, {"_value", Plist("(a, b, c)")}}), "3 items", 100},
        {Entry({{"_type", PlString("s_array")}, {"_value", PlString("(broken")}}), kInvalidValueText, 100},
        {Entry({{"_type", PlString("int")}, {"_value", PlString("x7")}}), kInvalidValueText, 27},
        {Entry({{"_type", PlString("int")}, {"_value", PlString("7")}, {"_rng", PlString("{0, 9999}")}}), "7", 33},
        {Entry({{"_type", PlString("int")}, {"_value", PlString("7")}, {"_rng", PlString("{0, 10000}")}}), "7", 39},
        {Entry({{"_type", PlString("dict")}, {"_value", Plist("{a = 1;}")}, {"_local", PlNumber::numberWithInt(3)}}),
         "C-K-S", 100},
        {Entry({{"_type", PlString("dict")}, {"_value", Plist("{a = 1;}")}, {"_direct_summary", PlString("direct")}}),
         "direct", 100},
        {Entry({{"_type", PlString("str")}, {"_textWidth", PlNumber::numberWithInt(150)}}), "", 150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayText(c.entry).str(), c.text);
        EXPECT_EQ(inlineWidth(c.entry), c.width) << c.text;
    }
    EXPECT_EQ(displayAlias(Entry({{"_alias", PlString("Network: Address")}, {"_group", PlString("Network")}})).str(),
              "Address");
    EXPECT_EQ(displayAlias(Entry({{"_alias", PlString("Networking")}, {"_group", PlString("Network")}})).str(),
              "Networking");
}

TEST(PxPrefEntries, PopupChoicesAndTheValuesTheyGive) {
    const PlDictionary tagsByTitle = Entry({{"_type", PlString("int")},
                                            {"_value", PlString("5")},
                                            {"_list", PlArray::arrayWithObjects({PlString("Off"), PlString("5"), PlString("10")})}});
    PopupChoices c = loadPopupValues(tagsByTitle);
    ASSERT_EQ(c.items.size(), 3u);
    EXPECT_EQ(c.items[0].tag, 0);
    EXPECT_EQ(c.items[1].tag, 5);
    EXPECT_EQ(c.items[2].tag, 10);
    EXPECT_EQ(c.selected, 1);
    EXPECT_EQ(popupChoiceValue(tagsByTitle, c.items[2]).str(), "10");

    const PlDictionary missing = Entry({{"_type", PlString("list")},
                                        {"_value", PlString("Card (missing)")},
                                        {"_list", PlArray::arrayWithObjects({PlString("A"), PlString("B")})}});
    c = loadPopupValues(missing);
    ASSERT_EQ(c.items.size(), 3u) << "a value not among the choices is an extra last item";
    EXPECT_EQ(c.selected, 2);
    EXPECT_FALSE(c.items[2].enabled);
    EXPECT_TRUE(c.titleYellow);

    const PlDictionary addressed = Entry({{"_type", PlString("list")},
                                          {"_value", PlString("eth1")},
                                          {"_list", PlArray::arrayWithObjects({PlString("None"), PlString("eth1")})},
                                          {"_list_addr", PlArray::arrayWithObjects({PlString("-"), PlString("10.0.0.2")})}});
    c = loadPopupValues(addressed);
    EXPECT_EQ(c.items[0].title, "None");
    EXPECT_EQ(c.items[1].title, "eth1: 10.0.0.2");
    EXPECT_EQ(popupChoiceValue(addressed, c.items[1]).str(), "eth1");

    const PlDictionary reps = Entry({{"_type", PlString("list")},
                                     {"_value", PlString("q")},
                                     {"_value_name", PlString("Other")},
                                     {"_list", PlArray::arrayWithObjects({PlString("One"), PlString("Two")})},
                                     {"_list_reps", PlArray::arrayWithObjects({PlString("1"), PlString("2")})}});
    c = loadPopupValues(reps);
    EXPECT_FALSE(c.autoenables);
    ASSERT_EQ(c.items.size(), 3u);
    EXPECT_EQ(c.items[2].title, "Other");
    EXPECT_EQ(c.selected, 2);
    EXPECT_EQ(popupChoiceValue(reps, c.items[1]).str(), "2");
}

TEST(PxPrefEntries, RangeResetArraysAndEditorFormats) {
    struct Case {
        const char* type;
        const char* value;
        const char* message; // nullptr: accepted
        const char* range = "{0, 10}";
    } cases[] = {
        {"int", "10", nullptr},
        {"int", "11", "New value 11 out of range.\nMinimum is 0, Maximum is 10"},
        {"int", "abc", nullptr}, // reads 0: in range
        {"int", "", nullptr},
        // A number past an int is out of range as typed, never the int it
        // would wrap to (4294967297 is not 1).
        {"int", "4294967297", "New value 4294967297 out of range.\nMinimum is 0, Maximum is 10"},
        {"int", "-2147483649", "New value -2147483649 out of range.\nMinimum is 0, Maximum is 10"},
        {"int", "99999999999999999999",
         "New value 9223372036854775807 out of range.\nMinimum is 0, Maximum is 10"},
        // A range a server sends past an int ends at the int's ends.
        {"int", "2147483647", nullptr, "{-1e30, 1e30}"},
        {"int", "-2147483649",
         "New value -2147483649 out of range.\nMinimum is -2147483648, Maximum is 2147483647",
         "{-1e30, 1e30}"},
        {"float", "10.002", "New value 10.002 out of range.\nMinimum is 0.000, Maximum is 10.000"},
        {"float", "-0.5", "New value -0.500 out of range.\nMinimum is 0.000, Maximum is 10.000"},
    };
    for (const Case& c : cases) {
        const auto m = rangeMessage(PlString(c.value),
                                    Entry({{"_type", PlString(c.type)}, {"_rng", PlString(c.range)}}));
        if (c.message)
            EXPECT_EQ(m.value_or("accepted"), c.message);
        else
            EXPECT_FALSE(m) << *m;
    }

    const PlDictionary r = Entry({{"_type", PlString("int")}, {"_value", PlString("3")}, {"_dflt", PlString("4")}});
    EXPECT_TRUE(canReset(r, true));
    EXPECT_FALSE(canReset(r, false));
    r.setObject(PlString("4"), "_value");
    EXPECT_FALSE(canReset(r, true));
    EXPECT_FALSE(canReset(Entry({{"_type", PlString("s_array")}, {"_value", Plist("(a)")}, {"_dflt", PlString("(bad")}}),
                          true))
        << "an invalid default is never offered";

    const PlArray items = PlArray::cast(Plist("(a, b, c)"));
    EXPECT_EQ(addOrRemoveItem(items, false, 0, 2), 1) << "removing the last shows the new last";
    EXPECT_EQ(addOrRemoveItem(items, false, 1, 0), 2);
    EXPECT_EQ(items[2].description().str(), "");
    EXPECT_EQ(addOrRemoveItem(items, false, 0, -1), -1);
    const PlArray rects = PlArray::mutableArray();
    EXPECT_EQ(addOrRemoveItem(rects, true, 1, -1), 0);
    EXPECT_EQ(PlDictionary::cast(rects[0]).stringForKey("rect").str(), "{{0, 0},{100, 100}}");
    EXPECT_EQ(addOrRemoveItem(rects, true, 0, 0), -1);

    EXPECT_EQ(arrayItemTitle(Entry({{"_1_based", PlNumber::numberWithInt(1)}}), 0).str(), "Item 1");
    EXPECT_EQ(arrayItemTitle(Entry({{"_format", PlString("Screen %d")}}), 3).str(), "Screen 3");
    EXPECT_EQ(formatEffect(parseEffect("1,2,3")).str(), "1,2,3,0,0");
    EXPECT_EQ(formatEffect(parseEffect(PlString())).str(), "0,0,0,0,0");
    EXPECT_EQ(formatColour(parseColour("{1.00, 0.5, 0.25, 1.00}")).str(), "{1.000,0.500,0.250,1.000}");

    EXPECT_TRUE(prefIncrMatches(Entry({{"_pref_incr_t", PlString("a")}}), 10));
    EXPECT_FALSE(prefIncrMatches(Entry({{"_pref_incr_t", PlString("zz")}}), 0));
}

TEST(PxPrefEntries, CompareMessagesNameTheFirstMismatch) {
    const auto A = [](std::initializer_list<PlObject> o) { return PlArray::arrayWithObjects(o); };
    struct Case {
        PlArray left, right;
        const char* mismatched; // nullptr: comparable
    } cases[] = {
        {A({"Core", "a", "b"}), A({"Core", "a", "b"}), nullptr},
        {A({"a", "b"}), A({"a", "b", "c"}), "c"},
        {A({"a", "b", "c"}), A({"a", "b"}), "c"},
        {A({"Core", "a"}), A({"Misc", "a"}), "Misc"},
    };
    for (const Case& c : cases) {
        const std::string m = compareMessage(4, 2, 4, 2, c.left, c.right);
        if (!c.mismatched) {
            EXPECT_EQ(m, "");
            continue;
        }
        EXPECT_NE(m.find(std::string("(first mismatched ID '") + c.mismatched + "')"), std::string::npos) << m;
    }
    EXPECT_EQ(compareMessage(4, 2, 4, 1, A({"a"}), A({"a"})),
              "Cannot Compare!\nPexa Version Mismatch\nleft\t\tv4.2\nright\tv4.1");
    EXPECT_EQ(compareMessage(4, 2, 4, 2, A({}), A({"a"})), "Left Side Preferences Unavailable");
    EXPECT_EQ(compareMessage(4, 2, 4, 2, A({"a"}), A({})), "Pexa Preferences Unavailable");
    EXPECT_EQ(serverStatusMessage(true, true, 3, 9, true), "Pexa Version 3.9 too old\n(must be at least 4.0)");
    EXPECT_EQ(serverStatusMessage(true, false, 4, 2, true), "Pexa Server Offline");
    EXPECT_EQ(serverStatusMessage(false, false, 0, 0, false), "No Server Selected");
    EXPECT_EQ(serverStatusMessage(true, true, 4, 0, true), "");
}

// Why a server cannot be reached, as this computer's ports see it: two
// ports, "Wired" (10.0.0.1/16, eth0) and "Studio" (192.168.1.10/24, eth1).
TEST(PxPrefEntries, TroubleshootingTextsSayWhyAServerCannotBeReached) {
    const std::vector<TroublePort> ports = {{0x0A000001, 0xFFFF0000, "Wired", "eth0"},
                                            {0xC0A8010A, 0xFFFFFF00, "Studio", "eth1"}};
    auto server = [](uint32_t address, const char* on, uint32_t mask = 0, bool multiple = false) {
        TroubleServer s;
        s.displayName = "Stage";
        s.address = address;
        s.detectionInterface = on;
        s.ownMask = mask;
        s.multipleInterfaces = multiple;
        return s;
    };
    struct Case {
        const char* what;
        TroubleServer server;
        std::optional<std::string> shortText;
        std::vector<std::string> longParts; // empty: no long text
    } cases[] = {
        {"all well", server(0x0A000002, "eth0", 0xFFFF0000), std::nullopt, {}},
        {"unknown mask", server(0x0A000002, "eth0"), std::nullopt, {}},
        {"detected on an interface that is no port", server(0x0A000002, "wlan9"), std::nullopt, {}},
        {"heard on the wrong port, another matches", server(0x0A000002, "eth1"), "wrong subnet Studio",
         {"Detected 'Stage' (10.0.0.2)\non 'Studio',\nbut cannot reply because of subnet mismatch.\n"
          "Are your cables swapped?\n... Your 'Wired' subnet, however,\nDOES match (10.0.0.1)"}},
        {"no port matches", server(0xAC100005, "eth1"), "wrong subnet Studio",
         {"1) Are your network cables swapped?\n2) Wrong subnet or 'Subnet Mask:'.\n'Studio' subnet '192.168.1.x' "
          "filters out '172.16.0.5' !\n",
          "\nDetected 'Stage' (172.16.0.5)\non Studio (192.168.1.10),\nbut cannot reply because of subnet mismatch.",
          "\n'Studio' subnet '192.168.1.x' must match\nPexa subnet '172.16.0.x'\n"}},
        {"the server's own mask filters us out", server(0x0A000202, "eth0", 0xFFFFFF00), "wrong *PEXA* subnet",
         {"Detected 'Stage' (10.0.2.2) on Wired (10.0.0.1),\nbut Pexa filters out replies.\n\n",
          "PEXA MACHINE subnet '10.0.2.x' must match\nthis machine's IP address '10.0.0.x'.\n"}},
        {"more than one interface", server(0x0A000002, "eth1", 0, true), "multiple interfaces!",
         {"\nReceiving Management/CITP traffic from\nmore than 1 interface!", "DOES match (10.0.0.1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(troubleShootText(c.server, ports, true), c.shortText);
        const std::optional<std::string> text = troubleShootText(c.server, ports, false);
        ASSERT_EQ(text.has_value(), !c.longParts.empty()) << text.value_or("");
        for (const std::string& part : c.longParts) EXPECT_NE(text->find(part), std::string::npos) << *text;
    }
    TroubleServer local = server(0x0A000002, "eth1");
    local.local = true;
    EXPECT_EQ(troubleShootText(local, ports, false), std::nullopt);
    EXPECT_EQ(troubleShootText(server(0, "eth1"), ports, false), std::nullopt);
    EXPECT_EQ(troubleShootText(server(0x0A000002, "eth1"), {}, true), std::nullopt) << "no ports, nothing to say";
}

TEST(PxPrefEntries, SearchStartsAfterTheSelectionAndWraps) {
    const PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(Entry({{"_group", PlString("Core")}, {"_idx", PlNumber::numberWithInt(1)}, {"_alias", PlString("Frame Rate")}}), "fps");
    d.setObject(Entry({{"_group", PlString("Core")}, {"_idx", PlNumber::numberWithInt(2)}, {"_alias", PlString("Frame Size")}}), "size");
    d.setObject(Entry({{"_group", PlString("Core")}, {"_idx", PlNumber::numberWithInt(3)}, {"_value", PlString("FRAMED")}}), "other");
    orderDictionary(d); // Core, fps, size, other
    SearchResult r = search(d, PlString(), "frame");
    EXPECT_EQ(r.rows, (std::vector<size_t>{1, 2, 3}));
    EXPECT_EQ(r.firstEntryKey.str(), "fps");
    r = search(d, "fps", "frame");
    EXPECT_EQ(r.firstEntryKey.str(), "size");
    r = search(d, "other", "core");
    EXPECT_EQ(r.rows.front(), 0u) << "the header matches by its name";
    EXPECT_EQ(r.firstEntryKey.str(), "fps") << "a header is never the target";
    EXPECT_TRUE(search(d, PlString(), "").rows.empty());
}

TEST(PxPrefsLayoutTable, TheTwoLayouts) {
    struct Case {
        bool small;
        double row, font, name, list, strip, alone, right, popup, button, comparing;
    } cases[] = {
        {true, 20, 9, 250, 276, 120, 294, 396, 484, 406, 690},
        {false, 25, 13, 361, 387, 128, 405, 515, 523, 422, 920},
    };
    for (const Case& c : cases) {
        const PxPrefsLayoutTable t = layoutFor(c.small);
        EXPECT_EQ(t.rowHeight, c.row);
        EXPECT_EQ(t.fontSize, c.font);
        EXPECT_EQ(t.nameColumnWidth, c.name);
        EXPECT_EQ(t.listViewWidth, c.list);
        EXPECT_EQ(t.copyingStripWidth, c.strip);
        EXPECT_EQ(t.listScrollWidthAlone, c.alone);
        EXPECT_EQ(t.rightSideOffset, c.right);
        EXPECT_EQ(t.comparePopupX, c.popup);
        EXPECT_EQ(t.compareButtonX, c.button);
        EXPECT_EQ(t.listScrollWidthComparing, c.comparing);
        EXPECT_EQ(minimumSize(t, true).width(), c.comparing);
        EXPECT_EQ(minimumSize(t, false), QSizeF(701, 400));
    }
    const PxPrefsRowGeometry small = rowGeometry(layoutFor(true)), regular = rowGeometry(layoutFor(false));
    EXPECT_EQ(small.reset, QRectF(2, 3, 19, 18));
    EXPECT_EQ(small.valueArea, QRectF(276 - 60, 3, 57, 14));
    EXPECT_EQ(regular.checkbox, QRectF(387 - 19, 2, 16, 23));
    EXPECT_EQ(regular.name, QRectF(26, 4, 367, 17));
    EXPECT_EQ(copyToRightRect(layoutFor(false)), QRectF(68, 3, 54, 23));
    EXPECT_EQ(copyToLeftRect(layoutFor(true)), QRectF(10, 3, 50, 18));
}
