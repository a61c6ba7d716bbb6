#include "PxToolCheck.h"
#include "platform/archive/KeyedArchive.h"

#include "platform/foundation/PlPropertyList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace platform;

namespace {

// A class of our own, with a number, a text and a link to another node.
struct Node : PlBase {
    std::int32_t number = 0;
    PlString label;
    PlObject next;
    std::string className() const override { return "TestNode"; }
};

void EncodeNode(const Node& n, KeyedArchiver& a) {
    a.encodeInt32(n.number, "number");
    a.encodeObject(n.label, "label");
    a.encodeObject(n.next, "next");
    a.encodeObject(PlString("escaped"), "$weird");
}

PlRef<Node> DecodeNode(KeyedUnarchiver& u) {
    auto n = PlMake<Node>();
    n->number = u.decodeInt32ForKey("number");
    n->label = u.decodeStringForKey("label");
    n->next = u.decodeObjectForKey("next");
    if (u.decodeStringForKey("$weird").str() != "escaped") u.failWithError("key escaping lost");
    return u.failed() ? nullptr : n;
}

struct Registered {
    Registered() { RegisterKeyedClass<Node>("TestNode", {"TestNode", "NSObject"}, EncodeNode, DecodeNode); }
};

void Register() {
    static Registered once;
}

PlDictionary ReadPlist(const PlData& data) {
    return PlPropertyList::propertyListWithData(data, PlMutability::Immutable).asDictionary();
}

int UIDOf(const PlObject& ref) {
    return ref.asDictionary().intForKey("CF$UID");
}

PlData FromText(const std::string& text) {
    return PlData::dataWithBytes(text.data(), text.size());
}

// The XML form of an archive as the platform writes it: an array of two strings.
const char kPlatformArchive[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>$archiver</key>
	<string>NSKeyedArchiver</string>
	<key>$objects</key>
	<array>
		<string>$null</string>
		<dict>
			<key>$class</key>
			<dict><key>CF$UID</key><integer>4</integer></dict>
			<key>NS.objects</key>
			<array>
				<dict><key>CF$UID</key><integer>2</integer></dict>
				<dict><key>CF$UID</key><integer>3</integer></dict>
			</array>
		</dict>
		<string>Old Spot</string>
		<string>Older Spot</string>
		<dict>
			<key>$classes</key>
			<array><string>NSArray</string><string>NSObject</string></array>
			<key>$classname</key>
			<string>NSArray</string>
		</dict>
	</array>
	<key>$top</key>
	<dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
	<key>$version</key>
	<integer>100000</integer>
</dict>
</plist>
)";

// kPlatformArchive with one text replaced.
std::string Variant(const std::string& from, const std::string& to) {
    std::string s = kPlatformArchive;
    auto at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

} // namespace

TEST(KeyedArchive, ReadsTheFormThePlatformWrites) {
    std::string error;
    PlObject root = KeyedUnarchiver::unarchivedObject(FromText(kPlatformArchive), {}, &error);
    ASSERT_TRUE(root.isArray()) << error;
    PlArray names = root.asArray();
    ASSERT_EQ(names.count(), 2u);
    EXPECT_EQ(names[0].asString().str(), "Old Spot");
    EXPECT_EQ(names[1].asString().str(), "Older Spot");
    EXPECT_FALSE(names.isMutable());
}

TEST(KeyedArchive, WritesTheStandardForm) {
    PlData data = KeyedArchiver::archivedDataWithRootObject(
        PlArray::mutableArrayWithObjects({PlString("a"), PlNumber::numberWithInt(7), PlString("a")}));
    ASSERT_FALSE(data.isNil());
    ASSERT_GT(data.length(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.bytes()), 8), "bplist00");
    PlDictionary plist = ReadPlist(data);
    EXPECT_EQ(plist.stringForKey("$archiver").str(), "NSKeyedArchiver");
    EXPECT_EQ(plist.intForKey("$version"), 100000);
    PlArray objects = plist.arrayForKey("$objects");
    EXPECT_EQ(objects[0].asString().str(), "$null");
    PlDictionary array = objects[UIDOf(plist.dictionaryForKey("$top").objectForKey("root"))].asDictionary();
    PlArray refs = array.arrayForKey("NS.objects");
    ASSERT_EQ(refs.count(), 3u);
    EXPECT_EQ(UIDOf(refs[0]), UIDOf(refs[2])); // one entry for the same text
    EXPECT_EQ(objects[UIDOf(refs[1])].intValue(), 7);
    PlDictionary classEntry = objects[UIDOf(array.objectForKey("$class"))].asDictionary();
    EXPECT_EQ(classEntry.stringForKey("$classname").str(), "NSMutableArray");
    EXPECT_EQ(classEntry.arrayForKey("$classes").componentsJoinedByString(",").str(),
              "NSMutableArray,NSArray,NSObject");
}

TEST(KeyedArchive, PropertyListValuesRoundTrip) {
    const unsigned char bytes[] = {0, 1, 2, 0xFF};
    PlDictionary inner = PlDictionary::mutableDictionaryWith({{"deep", PlString("x")}});
    PlDictionary value = PlDictionary::dictionaryWith({
        {"text", PlString("Gobo \xE2\x80\xA2 1")},
        {"int", PlNumber::numberWithInt(-40000)},
        {"big", PlNumber::numberWithInteger(INT64_C(1) << 40)},
        {"real", PlNumber::numberWithDouble(0.25)},
        {"yes", PlNumber::numberWithBool(true)},
        {"bytes", PlData::dataWithBytes(bytes, sizeof bytes)},
        {"when", PlDate::dateWithTimeIntervalSinceReferenceDate(123456.5)},
        {"list", PlArray::arrayWithObjects({PlString("a"), inner, PlArray::array()})},
        {"inner", inner},
    });
    for (auto format : {KeyedArchiver::Format::Binary, KeyedArchiver::Format::XML}) {
        std::string error;
        PlData data = KeyedArchiver::archivedDataWithRootObject(value, &error, format);
        ASSERT_FALSE(data.isNil()) << error;
        PlObject back = KeyedUnarchiver::unarchivedObject(data, {}, &error);
        ASSERT_FALSE(back.isNil()) << error;
        EXPECT_TRUE(back.isEqual(value)) << back.description().str();
        PlDictionary d = back.asDictionary();
        EXPECT_TRUE(d.numberForKey("yes").isBoolean());
        EXPECT_TRUE(d.numberForKey("real").isReal());
        // One object written once comes back as one object.
        EXPECT_TRUE(d.objectForKey("inner").isIdenticalTo(d.arrayForKey("list")[1]));
        EXPECT_TRUE(d.dictionaryForKey("inner").isMutable());
    }
}

// Coders hand in temporaries: each is gone before the next is made, often at
// the same address. Every one must still be written as itself.
TEST(KeyedArchive, TemporariesMadeOneAfterAnotherKeepTheirOwnContents) {
    KeyedArchiver a;
    for (int i = 0; i < 32; ++i) {
        const std::string key = "k" + std::to_string(i);
        a.encodeObject(PlArray::arrayWithObjects({PlString("item " + std::to_string(i))}), key.c_str());
    }
    std::string error;
    PlData data = a.finishEncoding(&error);
    ASSERT_FALSE(data.isNil()) << error;
    KeyedUnarchiver u(data, {});
    for (int i = 0; i < 32; ++i) {
        const std::string key = "k" + std::to_string(i);
        PlArray back = u.decodeArrayForKey(key.c_str());
        ASSERT_EQ(back.count(), 1u) << key;
        EXPECT_EQ(back[0].asString().str(), "item " + std::to_string(i));
    }
}

TEST(KeyedArchive, RegisteredClassesRoundTripWithSharedObjects) {
    Register();
    auto leaf = PlMake<Node>();
    leaf->number = -3;
    leaf->label = "leaf";
    auto head = PlMake<Node>();
    head->number = 2000000000;
    head->label = "head";
    head->next = PlObject(leaf);
    PlArray both = PlArray::arrayWithObjects({PlObject(head), PlObject(leaf)});
    std::string error;
    PlData data = KeyedArchiver::archivedDataWithRootObject(both, &error);
    ASSERT_FALSE(data.isNil()) << error;
    PlArray back = KeyedUnarchiver::unarchivedObject(data, {"TestNode"}, &error).asArray();
    ASSERT_EQ(back.count(), 2u) << error;
    auto h = back[0].as<Node>();
    auto l = back[1].as<Node>();
    ASSERT_TRUE(h && l);
    EXPECT_EQ(h->number, 2000000000);
    EXPECT_EQ(h->label.str(), "head");
    EXPECT_EQ(l->number, -3);
    EXPECT_TRUE(h->next.isIdenticalTo(PlObject(l)));
    EXPECT_TRUE(l->next.isNil());
}

TEST(KeyedArchive, ACycleIsWrittenOnceAndRefusedOnReading) {
    Register();
    auto a = PlMake<Node>();
    auto b = PlMake<Node>();
    a->next = PlObject(b);
    b->next = PlObject(a);
    std::string error;
    PlData data = KeyedArchiver::archivedDataWithRootObject(PlObject(a), &error);
    b->next = nullptr; // break the cycle so the test itself leaks nothing
    ASSERT_FALSE(data.isNil()) << error;
    EXPECT_EQ(ReadPlist(data).arrayForKey("$objects").count(), 5u); // $null, a, b, their class, "escaped"
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(data, {"TestNode"}, &error).isNil());
    EXPECT_NE(error.find("contains itself"), std::string::npos) << error;
}

TEST(KeyedArchive, RefusesWhatItDoesNotExpect) {
    Register();
    auto n = PlMake<Node>();
    PlData nodeArchive = KeyedArchiver::archivedDataWithRootObject(PlObject(n));
    struct Case {
        const char* name;
        PlData data;
        std::vector<std::string> allowed;
        const char* why;
    } cases[] = {
        {"class not allowed", nodeArchive, {}, "not expected here"},
        {"no data", PlData::data(), {}, "no archive data"},
        {"not a property list", FromText("hello"), {}, "not a keyed archive"},
        {"other archiver", FromText(Variant("NSKeyedArchiver", "NSArchiver")), {}, "not a keyed archive"},
        {"other version", FromText(Variant("100000", "200000")), {}, "unknown version"},
        {"dangling reference",
         FromText(Variant("<integer>3</integer>", "<integer>9</integer>")),
         {},
         "lacks"},
        {"unknown class",
         FromText(Variant("<string>NSArray</string>\n", "<string>NSTask</string>\n")),
         {"NSTask"},
         "no coder"},
        {"element not a reference",
         FromText(Variant("<dict><key>CF$UID</key><integer>2</integer></dict>\n", "<string>x</string>\n")),
         {},
         "other than a reference"},
        {"array inside itself",
         FromText(Variant("<integer>2</integer>", "<integer>1</integer>")),
         {},
         "contains itself"},
        {"class entry missing",
         FromText(Variant("<integer>4</integer>", "<integer>0</integer>")),
         {},
         "has no class"},
        {"no root", FromText(Variant("<key>root</key>", "<key>other</key>")), {}, "no root"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(c.data, c.allowed, &error).isNil()) << c.name;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    }
}

TEST(KeyedArchive, LimitsBoundNestingAndObjectCount) {
    PlObject nested = PlString("core");
    for (int i = 0; i < 40; ++i) nested = PlArray::arrayWithObjects({nested});
    PlData data = KeyedArchiver::archivedDataWithRootObject(nested);
    ASSERT_FALSE(data.isNil());
    std::string error;
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(data, {}, &error).isNil()) << error;
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(data, {}, &error, {.maxDepth = 20}).isNil());
    EXPECT_NE(error.find("deeper"), std::string::npos);
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(data, {}, &error, {.maxObjects = 10}).isNil());
    EXPECT_NE(error.find("more objects"), std::string::npos);
    // Writing refuses graphs too deep to read back.
    PlObject tooDeep = PlString("core");
    for (int i = 0; i < 300; ++i) tooDeep = PlArray::arrayWithObjects({tooDeep});
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(tooDeep, &error).isNil());
}

TEST(KeyedArchive, ScalarsCheckTheirKindAndRange) {
    KeyedArchiver a;
    a.encodeInt64(INT64_C(1) << 35, "wide");
    a.encodeInt32(-7, "small");
    a.encodeBool(true, "flag");
    a.encodeFloat(1.5f, "f");
    a.encodeObject(PlString("text"), "s");
    const char raw[] = "raw";
    a.encodeBytes(raw, 3, "bytes");
    PlData data = a.finishEncoding();
    ASSERT_FALSE(data.isNil());
    {
        KeyedUnarchiver u(data, {});
        EXPECT_EQ(u.decodeInt64ForKey("wide"), INT64_C(1) << 35);
        EXPECT_EQ(u.decodeInt32ForKey("small"), -7);
        EXPECT_TRUE(u.decodeBoolForKey("flag"));
        EXPECT_FLOAT_EQ(u.decodeFloatForKey("f"), 1.5f);
        EXPECT_EQ(u.decodeInt32ForKey("missing"), 0);
        EXPECT_FALSE(u.containsValueForKey("missing"));
        EXPECT_EQ(u.decodeBytesForKey("bytes").length(), 3u);
        EXPECT_FALSE(u.failed()) << u.error();
    }
    struct Case {
        const char* name;
        std::function<void(KeyedUnarchiver&)> read;
    } cases[] = {
        {"wide as 32 bits", [](KeyedUnarchiver& u) { u.decodeInt32ForKey("wide"); }},
        {"reference as number", [](KeyedUnarchiver& u) { u.decodeInt32ForKey("s"); }},
        {"number as object", [](KeyedUnarchiver& u) { u.decodeObjectForKey("small"); }},
        {"string as array", [](KeyedUnarchiver& u) { u.decodeArrayForKey("s"); }},
        {"number as bytes", [](KeyedUnarchiver& u) { u.decodeBytesForKey("flag"); }},
    };
    for (const auto& c : cases) {
        KeyedUnarchiver u(data, {});
        c.read(u);
        EXPECT_TRUE(u.failed()) << c.name;
    }
}

TEST(KeyedArchive, UnregisteredClassesAreNotWritten) {
    struct Stranger : PlBase {};
    std::string error;
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(PlObject(PlMake<Stranger>()), &error).isNil());
    EXPECT_NE(error.find("no coder"), std::string::npos);
}

TEST(KeyedArchive, PlistutilReadsTheArchive) {
    if (std::system("command -v plistutil >/dev/null 2>&1") != 0)
        PX_MISSING_INSTALL("plistutil is not installed");
    Register();
    auto n = PlMake<Node>();
    n->label = "checked";
    PlData data = KeyedArchiver::archivedDataWithRootObject(PlArray::arrayWithObjects({PlObject(n)}));
    std::string home = std::getenv("HOME");
    std::string in = home + "/archive.bin", out = home + "/archive.xml";
    ASSERT_TRUE(data.writeToFile(in, false));
    ASSERT_EQ(std::system(("plistutil -i '" + in + "' -o '" + out + "' -f xml").c_str()), 0);
    std::ifstream f(out);
    std::string xml((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("<string>NSKeyedArchiver</string>"), std::string::npos);
    EXPECT_NE(xml.find("<key>CF$UID</key>"), std::string::npos);
    EXPECT_NE(xml.find("<string>TestNode</string>"), std::string::npos);
    EXPECT_NE(xml.find("<string>checked</string>"), std::string::npos);
    // And its XML form reads back to the same object.
    std::string error;
    PlArray back = KeyedUnarchiver::unarchivedObject(FromText(xml), {"TestNode"}, &error).asArray();
    ASSERT_EQ(back.count(), 1u) << error;
    EXPECT_EQ(back[0].as<Node>()->label.str(), "checked");
}
