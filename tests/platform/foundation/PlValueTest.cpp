#include "platform/foundation/Foundation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace platform {
namespace {

// Captures what the layer logs, so a test can see that a refusal was reported.
class LogCapture {
public:
    LogCapture() {
        PlSetLogHandler([this](PlLogLevel, std::string_view text) { lines.emplace_back(text); });
    }
    ~LogCapture() { PlSetLogHandler(nullptr); }
    std::vector<std::string> lines;
};

TEST(PlValue, EditsThroughOneOwnerAreSeenByEveryOwner) {
    PlDictionary showData = PlDictionary::mutableDictionary();
    PlDictionary fixtures = PlDictionary::mutableDictionary();
    showData.setObject(fixtures, "DataByFixtureName");

    // A second owner holds the nested dictionary it got out of the show data.
    PlDictionary held = showData.dictionaryForKey("DataByFixtureName");
    PlDictionary layer = PlDictionary::mutableDictionaryWith({{"Type", "Layer"}});
    held.setObject(layer, "Layer 1");
    layer.setObject(PlNumber::of(3), "Index");

    EXPECT_TRUE(held.isIdenticalTo(fixtures));
    EXPECT_EQ(showData.valueForKeyPath("DataByFixtureName.Layer 1.Index").intValue(), 3);
    EXPECT_EQ(fixtures.dictionaryForKey("Layer 1").stringForKey("Type").str(), "Layer");
}

TEST(PlValue, NilAndMissingValuesAnswerNeutrally) {
    PlDictionary none;
    PlObject missing = PlDictionary::mutableDictionary().objectForKey("absent");
    EXPECT_TRUE(missing.isNil());
    EXPECT_EQ(missing.intValue(), 0);
    EXPECT_FALSE(missing.boolValue());
    EXPECT_EQ(missing.doubleValue(), 0.0);
    EXPECT_EQ(missing.stringValue().str(), "");
    EXPECT_EQ(none.count(), 0u);
    EXPECT_TRUE(none.dictionaryForKey("a").dictionaryForKey("b").stringForKey("c").isNil());
    none.setObject(PlString("x"), "k"); // a message to nil does nothing
    EXPECT_EQ(PlArray().objectAtIndex(5).intValue(), 0);
    EXPECT_EQ(PlString().length(), 0u);
    EXPECT_EQ(PlObject().description().str(), "(null)");
}

TEST(PlValue, TypedGettersAnswerLikeThePlatform) {
    struct Case {
        PlObject value;
        int intValue;
        std::int64_t integerValue;
        double doubleValue;
        bool boolValue;
        const char* stringValue;
    };
    const Case cases[] = {
        {PlString("12"), 12, 12, 12.0, true, "12"},
        {PlString("  -7abc"), -7, -7, -7.0, true, "  -7abc"},
        {PlString("12.75"), 12, 12, 12.75, true, "12.75"},
        {PlString("1e3"), 1, 1, 1000.0, true, "1e3"},
        {PlString("YES"), 0, 0, 0.0, true, "YES"},
        {PlString("true"), 0, 0, 0.0, true, "true"},
        {PlString("NO"), 0, 0, 0.0, false, "NO"},
        {PlString("0"), 0, 0, 0.0, false, "0"},
        {PlString("007"), 7, 7, 7.0, true, "007"},
        {PlString("99999999999"), std::numeric_limits<int>::max(), 99999999999, 99999999999.0, true,
         "99999999999"},
        {PlString(""), 0, 0, 0.0, false, ""},
        {PlNumber::of(42), 42, 42, 42.0, true, "42"},
        {PlNumber::of(2.5), 2, 2, 2.5, true, "2.5"},
        {PlNumber::of(0.1), 0, 0, 0.1, true, "0.1"},
        {PlNumber::of(-3.9), -3, -3, -3.9, true, "-3.9"},
        {PlNumber::of(true), 1, 1, 1.0, true, "1"},
        {PlNumber::of(false), 0, 0, 0.0, false, "0"},
        {PlNumber::of(std::numeric_limits<double>::quiet_NaN()), 0, 0, 0, true, "nan"},
        {PlNumber::of(1e300), std::numeric_limits<int>::max(), std::numeric_limits<std::int64_t>::max(),
         1e300, true, "1e+300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description().str());
        EXPECT_EQ(c.value.intValue(), c.intValue);
        EXPECT_EQ(c.value.integerValue(), c.integerValue);
        if (c.value.isNumber() && std::isnan(c.value.doubleValue())) continue;
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.doubleValue);
        EXPECT_EQ(c.value.boolValue(), c.boolValue);
        EXPECT_EQ(c.value.stringValue().str(), c.stringValue);
    }
    // Containers have no value of their own.
    EXPECT_EQ(PlArray::arrayWithObjects({"1"}).intValue(), 0);
    EXPECT_TRUE(PlDictionary::dictionary().stringValue().isNil());
}

TEST(PlValue, NumbersKeepTheirKindButCompareByValue) {
    const PlNumber i = PlNumber::of(1), r = PlNumber::of(1.0), b = PlNumber::of(true);
    EXPECT_TRUE(i.isInteger());
    EXPECT_TRUE(r.isReal());
    EXPECT_TRUE(b.isBoolean());
    EXPECT_TRUE(i.isEqual(r));
    EXPECT_TRUE(i.isEqual(b));
    EXPECT_EQ(i.hash(), r.hash());
    EXPECT_FALSE(i.isEqual(PlString("1"))); // a digit string is not a number
    EXPECT_EQ(PlNumber::of(2).compare(PlNumber::of(2.5)), PlComparisonResult::Ascending);
    const PlNumber big = PlNumber::of(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(big.unsignedIntegerValue(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(big.compare(PlNumber::of(1)), PlComparisonResult::Descending);
}

TEST(PlValue, DeepMutableCopyIsIndependentOfTheOriginal) {
    PlDictionary original = PlDictionary::mutableDictionaryWith({
        {"Palettes",
         PlArray::mutableArrayWithObjects({PlDictionary::mutableDictionaryWith({{"Title", "Red"}})})},
        {"Name", PlString::mutableStringWithString("Show")},
    });
    PlDictionary copy = original.deepMutableCopy().asDictionary();
    ASSERT_FALSE(copy.isNil());
    EXPECT_TRUE(copy.isEqual(original));

    PlDictionary palette = copy.arrayForKey("Palettes").objectAtIndex(0).asDictionary();
    EXPECT_TRUE(palette.isMutable());
    palette.setObject("Blue", "Title");
    copy.arrayForKey("Palettes").addObject(PlString("extra"));
    original.stringForKey("Name").appendString(" 2");

    EXPECT_EQ(original.arrayForKey("Palettes").count(), 1u);
    EXPECT_EQ(original.arrayForKey("Palettes").objectAtIndex(0).asDictionary().stringForKey("Title").str(),
              "Red");
    EXPECT_EQ(copy.stringForKey("Name").str(), "Show");
    EXPECT_FALSE(copy.stringForKey("Name").isMutable()); // leaves come back immutable
}

TEST(PlValue, CopiesFollowThePlatformsMutabilityRules) {
    PlArray inner = PlArray::mutableArrayWithObjects({"a"});
    PlArray outer = PlArray::mutableArrayWithObjects({inner});

    PlObject shallow = outer.copy();
    EXPECT_FALSE(shallow.isMutable());
    EXPECT_TRUE(shallow.asArray().objectAtIndex(0).isIdenticalTo(inner)); // elements shared

    PlObject deep = outer.deepCopy();
    EXPECT_FALSE(deep.asArray().objectAtIndex(0).isMutable());
    EXPECT_FALSE(deep.asArray().objectAtIndex(0).isIdenticalTo(inner));

    const PlArray frozen = PlArray::arrayWithObjects({"x"});
    EXPECT_TRUE(frozen.copy().isIdenticalTo(frozen));
    EXPECT_TRUE(frozen.deepCopy().isIdenticalTo(frozen));
    EXPECT_TRUE(frozen.mutableCopy().isMutable());

    // A tree immutable all the way down is shared whole; one with a mutable
    // part inside is new from that part up, and keeps every other part.
    const PlArray other = PlArray::arrayWithObjects({"y"});
    const PlDictionary tree =
        PlDictionary::dictionaryWith({{"a", frozen}, {"b", PlDictionary::dictionaryWith({{"c", other}})}});
    EXPECT_TRUE(tree.deepCopy().isIdenticalTo(tree));
    for (const char* where : {"a", "m", "z"}) {
        const PlDictionary mixed =
            PlDictionary::dictionaryWith({{"b", frozen}, {"n", other}, {where, inner}, {"y", tree}});
        const PlDictionary fixed = mixed.deepCopy().asDictionary();
        EXPECT_FALSE(fixed.isIdenticalTo(mixed)) << where;
        EXPECT_EQ(fixed.count(), 4u) << where;
        EXPECT_TRUE(fixed.isEqual(mixed)) << where;
        EXPECT_TRUE(fixed.objectForKey("b").isIdenticalTo(frozen)) << where;
        EXPECT_TRUE(fixed.objectForKey("n").isIdenticalTo(other)) << where;
        EXPECT_TRUE(fixed.objectForKey("y").isIdenticalTo(tree)) << where;
        EXPECT_FALSE(fixed.objectForKey(where).isMutable()) << where;
        EXPECT_FALSE(fixed.objectForKey(where).asArray().objectAtIndex(0).isIdenticalTo(inner)) << where;
        const PlArray row = PlArray::arrayWithObjects({frozen, other, mixed, tree});
        const PlArray fixedRow = row.deepCopy().asArray();
        ASSERT_EQ(fixedRow.count(), 4u) << where;
        EXPECT_TRUE(fixedRow.objectAtIndex(0).isIdenticalTo(frozen)) << where;
        EXPECT_TRUE(fixedRow.objectAtIndex(1).isIdenticalTo(other)) << where;
        EXPECT_TRUE(fixedRow.objectAtIndex(2).isEqual(mixed)) << where;
        EXPECT_FALSE(fixedRow.objectAtIndex(2).isIdenticalTo(mixed)) << where;
        EXPECT_TRUE(fixedRow.objectAtIndex(3).isIdenticalTo(tree)) << where;
    }
}

TEST(PlValue, EditsOfImmutableObjectsAreRefusedAndLogged) {
    LogCapture log;
    const PlDictionary d = PlDictionary::dictionaryWith({{"k", "v"}});
    d.setObject("w", "k");
    d.removeObjectForKey("k");
    const PlArray a = PlArray::arrayWithObjects({"x"});
    a.addObject(PlString("y"));
    const PlString s("text");
    s.appendString("more");
    EXPECT_EQ(d.stringForKey("k").str(), "v");
    EXPECT_EQ(a.count(), 1u);
    EXPECT_EQ(s.str(), "text");
    EXPECT_EQ(log.lines.size(), 4u);
}

TEST(PlValue, ArrayIndexErrorsAndNilElementsAreRefused) {
    LogCapture log;
    PlArray a = PlArray::mutableArrayWithObjects({"a", "b"});
    EXPECT_TRUE(a.objectAtIndex(2).isNil());
    a.insertObject(PlString("z"), 9);
    a.removeObjectAtIndex(7);
    a.addObject(PlObject());
    a.addObject(a); // an array inside itself would never be freed
    EXPECT_EQ(a.count(), 2u);
    EXPECT_EQ(log.lines.size(), 5u);
}

TEST(PlValue, DictionaryNilSettersRemoveAndKeysWalkSorted) {
    PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject("1", "b");
    d.setObject("2", "a");
    d.setObject("3", "c");
    d.setObject(PlObject(), "c");
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.allKeys().componentsJoinedByString(",").str(), "a,b");
    std::string walked;
    d.forEachEntry([&](std::string_view key, const PlObject& value) {
        walked += std::string(key) + "=" + value.description().str() + ";";
    });
    EXPECT_EQ(walked, "a=2;b=1;");
    // Entries are a copy: editing the dictionary while walking them is safe.
    for (const auto& [key, value] : d.entries()) d.removeObjectForKey(key);
    EXPECT_EQ(d.count(), 0u);
}

TEST(PlValue, ArrayWalksSurviveEditsDuringTheWalk) {
    PlArray a = PlArray::mutableArrayWithObjects({"a", "b", "c", "d"});
    std::vector<std::string> seen;
    for (PlObject o : a) {
        seen.push_back(o.description().str());
        if (seen.size() == 1) a.removeObjectAtIndex(0);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "c", "d"}));
}

TEST(PlValue, ArraySortsAndSearchesByValue) {
    PlArray a = PlArray::mutableArrayWithObjects({"b", PlNumber::of(2), "a", PlNumber::of(1.5)});
    a.sortUsingCompare();
    EXPECT_EQ(a.componentsJoinedByString(" ").str(), "a b 1.5 2");
    EXPECT_EQ(a.indexOfObject(PlNumber::of(2.0)), 3u);
    EXPECT_EQ(a.indexOfObject(PlString("zz")), kPlNotFound);
    a.removeObject(PlString("a"));
    EXPECT_EQ(a.count(), 3u);
    const PlArray shows = PlArray::arrayWithObjects({"show 10", "Show 2", "show 1"});
    EXPECT_EQ(shows.sortedArrayUsingCompare().componentsJoinedByString(",").str(), "Show 2,show 1,show 10");
    EXPECT_EQ(shows.sortedArrayUsingCompare(kPlCaseInsensitiveSearch | kPlNumericSearch)
                  .componentsJoinedByString(",")
                  .str(),
              "show 1,Show 2,show 10");
}

struct Server : PlBase {
    explicit Server(int n) : number(n) {}
    int number;
};
struct MediaServer : Server {
    using Server::Server;
};

TEST(PlValue, PortedClassesTravelInContainersWithKindChecks) {
    PlRef<MediaServer> server = PlMake<MediaServer>(7);
    PlDictionary info = PlDictionary::mutableDictionaryWith({{"server", server}});
    const PlObject o = info.objectForKey("server");
    EXPECT_EQ(o.kind(), PlKind::Custom);
    EXPECT_TRUE(o.isKindOf<Server>());
    EXPECT_TRUE(o.isKindOf<MediaServer>());
    EXPECT_FALSE(o.isDictionary());
    EXPECT_EQ(o.as<Server>()->number, 7);
    EXPECT_FALSE(PlObject(PlString("x")).isKindOf<Server>());
    EXPECT_EQ(server->retainCount(), 3); // server, info, o
    EXPECT_NE(o.description().str().find("MediaServer"), std::string::npos);
    EXPECT_FALSE(info.isPropertyList());
}

TEST(PlValue, StructuresThatContainThemselvesAreRefusedNotFollowed) {
    LogCapture log;
    PlArray a = PlArray::mutableArray();
    PlArray b = PlArray::mutableArrayWithObjects({a});
    a.addObject(b); // a cycle through two arrays
    EXPECT_FALSE(a.isPropertyList());
    EXPECT_TRUE(a.deepMutableCopy().isNil());
    EXPECT_FALSE(a.isEqual(b)); // ends at the depth guard instead of recursing forever
    EXPECT_TRUE(PlPropertyList::dataWithPropertyList(a, PlPropertyListFormat::Binary).isNil());
    EXPECT_FALSE(a.description().str().empty());
    a.removeAllObjects(); // break the cycle so both are freed
}

TEST(PlValue, DatesCountFromTheReferenceDate) {
    const PlDate d = PlDate::dateWithTimeIntervalSince1970(kPlTimeIntervalSince1970 + 61.5);
    EXPECT_DOUBLE_EQ(d.timeIntervalSinceReferenceDate(), 61.5);
    EXPECT_EQ(d.description().str(), "2001-01-01 00:01:01 +0000");
    EXPECT_EQ(PlDate::dateWithTimeIntervalSinceReferenceDate(-1).description().str(),
              "2000-12-31 23:59:59 +0000");
    PlDate::setClockForTesting([] { return kPlTimeIntervalSince1970 + 100; });
    EXPECT_DOUBLE_EQ(PlDate::date().timeIntervalSinceReferenceDate(), 100);
    EXPECT_DOUBLE_EQ(d.timeIntervalSinceNow(), -38.5);
    PlDate::setClockForTesting(nullptr);
    EXPECT_TRUE(d.earlierDate(PlDate::distantFuture()).isIdenticalTo(d));
}

TEST(PlValue, DataEditsStayInsideTheBuffer) {
    PlData d = PlData::mutableDataWithBytes("abcdef", 6);
    d.replaceBytesInRange({1, 2}, "XYZ", 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.bytes()), d.length()), "aXYZdef");
    d.appendData(d); // appending itself
    EXPECT_EQ(d.length(), 14u);
    LogCapture log;
    EXPECT_TRUE(d.subdataWithRange({10, 10}).isNil());
    d.replaceBytesInRange({13, 5}, "q", 1);
    EXPECT_EQ(d.length(), 14u);
    EXPECT_EQ(d.subdataWithRange({1, 3}).length(), 3u);
    EXPECT_EQ(d.description().str(), "<6158595a 64656661 58595a64 6566>");
}

} // namespace
} // namespace platform
