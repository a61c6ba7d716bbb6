/*
 * Tests the reading and writing of property lists in binary, XML and old-style text, the atomic
 * file writes and clean-up of stale temporaries beneath them, and the text forms of points, sizes,
 * rects and ranges. Most tests build a value, write it, read it back and compare the two through a
 * kind-tagged text or the written bytes. Damaged input is made by hand-assembling binary files or
 * by altering one byte of a known good one. Each test stands alone and works in a temporary folder
 * of its own; those that change process-wide settings restore them or do so in a child process.
 */
#include "PxToolCheck.h"
#include "PlTestSupport.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>

#include "platform/foundation/PlFileIO.h"

#include <cstdint>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <new>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn in RunTool so that the child gets this process's environment. It has to be
// declared at global scope: inside the namespaces below, the same declaration would name a
// different variable.
extern char** environ;

namespace platform {
namespace {

using test::Signature;
using Bytes = std::vector<std::uint8_t>;

// {"a": ("x", "é"), "data": <00ff>, "date": 2001-01-01 00:01:01, "i": 12,
//  "neg": -5, "r": 2.0, "s": "12", "t": true}, as the platform writes it
// (eight-byte negative integers, UTF-16 for non-ASCII text).
const Bytes kPlatformBinary = {
    0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
    0x08, 0x09, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x51, 0x61, 0x54, 0x64, 0x61, 0x74, 0x61,
    0x54, 0x64, 0x61, 0x74, 0x65, 0x51, 0x69, 0x53, 0x6e, 0x65, 0x67, 0x51, 0x72, 0x51, 0x73, 0x51,
    0x74, 0xa2, 0x0a, 0x0b, 0x51, 0x78, 0x61, 0x00, 0xe9, 0x42, 0x00, 0xff, 0x33, 0x40, 0x4e, 0x80,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0c, 0x13, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfb,
    0x23, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x52, 0x31, 0x32, 0x09, 0x08, 0x19, 0x1b,
    0x20, 0x25, 0x27, 0x2b, 0x2d, 0x2f, 0x31, 0x34, 0x36, 0x39, 0x3c, 0x45, 0x47, 0x50, 0x59, 0x5c,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5d,
};
// The text that Signature gives for the bytes above. Each value carries its kind, so the number 12
// (int:12) and the string "12" (str:12) can't pass for each other, and the date stands as seconds,
// 61 for one minute and one second past the reference date.
const char* kPlatformSignature =
    "{a=[str:x,str:é,],data=data:<00ff>,date=date:61,i=int:12,neg=int:-5,r=real:2,s=str:12,t=bool:1,}";

// A binary property list of the given objects (object 0 on top).
Bytes Bplist(const std::vector<Bytes>& objects, unsigned refSize = 1) {
    // The header takes eight bytes, so object 0 begins at offset 8.
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        // The offset has to be taken before the object's bytes are appended, because it is the
        // position of the marker byte that starts the object.
        offsets.push_back(out.size());
        out.insert(out.end(), o.begin(), o.end());
    }
    // The offset table begins right after the last object; the trailer has to name this position
    // for a reader to find any object.
    const std::uint64_t table = out.size();
    for (auto off : offsets) {
        // Offsets are stored in two bytes, high byte first, so the objects together must stay
        // below 64 KiB: offset 0x0123 becomes 01 23, and anything larger would lose its upper
        // bits.
        out.push_back(static_cast<std::uint8_t>(off >> 8));
        out.push_back(static_cast<std::uint8_t>(off));
    }
    Bytes trailer(32, 0);
    // Byte 6 of the trailer is the width of a table entry and byte 7 the width of an object
    // reference. The objects passed in must already hold references of that width, as nothing here
    // rewrites them.
    trailer[6] = 2;
    trailer[7] = static_cast<std::uint8_t>(refSize);
    for (int i = 0; i < 8; ++i) {
        // Bytes 8 to 15 hold the object count, high byte first: for 41 objects the shifts 56 to 8
        // give zero and the last one, 0, gives 0x29.
        trailer[8 + i] =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(objects.size()) >> (56 - 8 * i));
        // Bytes 24 to 31 hold the table's position. Bytes 16 to 23, the number of the top object,
        // keep the zeros of the fill, which makes object 0 the root.
        trailer[24 + i] = static_cast<std::uint8_t>(table >> (56 - 8 * i));
    }
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// Gives an object reference of the given width, high byte first, as container objects in a binary
// list hold it. Ref(300, 2) shifts by 8 and then by 0 and gives 01 2c. A reference wider than the
// size loses its high bytes.
Bytes Ref(std::uint64_t r, unsigned size) {
    Bytes b;
    for (unsigned i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(r >> (8 * (size - 1 - i))));
    return b;
}

// Reads immutably without asking which format was recognised. The format is left to the reader to
// find from the bytes, so the binary and the XML damage tests both go through here.
PlObject Read(const Bytes& b, std::string* error, const PlReadLimits& limits = {}) {
    return PlPropertyList::propertyListWithBytes(b.data(), b.size(), PlMutability::Immutable, nullptr, error,
                                                 limits);
}

// A value of every kind, including the ones that look alike, and enough
// objects that references take two bytes.
PlDictionary MixedValues() {
    // The 300 numbers are all different, so a writer that stores equal values once still has more
    // than 256 objects to number, which is past what a one-byte reference can reach.
    PlArray many = PlArray::mutableArray();
    for (int i = 0; i < 300; ++i) many.addObject(PlNumber::of(i * 1000));
    // The look-alikes are the point here: 12, 2.0 and "12", or true and "1", must come back as the
    // kind they went in as. 9007199254740993 is 2^53 + 1, which a double can't hold, so an integer
    // that passes through one comes back changed. The clef in the text lies beyond U+FFFF and
    // takes two units in UTF-16, and the data holds a zero byte that would end a C string early.
    return PlDictionary::dictionaryWith({
        {"many", many},
        {"int", PlNumber::of(12)},
        {"real", PlNumber::of(2.0)},
        {"fraction", PlNumber::of(0.1)},
        {"bool", PlNumber::of(true)},
        {"digits", PlString("12")},
        {"flipped", PlString("1")},
        {"negative", PlNumber::of(-40000000000LL)},
        {"big", PlNumber::of(std::int64_t(9007199254740993))},
        {"text", PlString("Scène \"1\" <&> 𝄞")},
        {"empty", PlString("")},
        {"data", PlData::dataWithBytes("\x00\x01\xfe", 3)},
        {"date", PlDate::dateWithTimeIntervalSinceReferenceDate(700000000)},
        {"list",
         PlArray::arrayWithObjects({PlNumber::of(false), PlArray::array(), PlDictionary::dictionary()})},
        {"nested", PlDictionary::dictionaryWith(
                       {{"Location", PlDictionary::dictionaryWith({{"x", PlNumber::of(1.5)}})}})},
    });
}

TEST(PlPropertyList, ReadsTheBinaryFormAsThePlatformWritesIt) {
    std::string error;
    // Starts as the wrong format, so that the check for Binary below fails if the reader doesn't
    // set it.
    PlPropertyListFormat format = PlPropertyListFormat::XML;
    const PlObject o = PlPropertyList::propertyListWithBytes(kPlatformBinary.data(), kPlatformBinary.size(),
                                                             PlMutability::Immutable, &format, &error);
    ASSERT_FALSE(o.isNil()) << error;
    EXPECT_EQ(format, PlPropertyListFormat::Binary);
    EXPECT_EQ(Signature(o), kPlatformSignature);
}

TEST(PlPropertyList, WritesTheBinaryFormByteForByte) {
    // Shared values written once (the 1 is referenced twice), negative
    // integers in eight bytes, non-ASCII text in UTF-16.
    const Bytes expected = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd3, 0x01, 0x03, 0x05, 0x02, 0x04, 0x06, 0x51,
        0x61, 0x10, 0x01, 0x51, 0x62, 0x61, 0x00, 0xe9, 0x51, 0x63, 0xa4, 0x07, 0x02, 0x08, 0x09, 0x09,
        0x13, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe, 0x23, 0x3f, 0xe0, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x08, 0x0f, 0x11, 0x13, 0x15, 0x18, 0x1a, 0x1f, 0x20, 0x29, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32,
    };
    // Objects are numbered as key, its value, next key: "a" is 1, the number 1 is 2, "b" is 3. The
    // array, object 6, therefore refers to 07 02 08 09, where 02 is the same number 1 that "a"
    // holds. The value true gets an object of its own, 7, and must not be merged with the number 1
    // although the two may compare alike.
    const PlDictionary d = PlDictionary::dictionaryWith(
        {{"a", PlNumber::of(1)},
         {"b", PlString("é")},
         {"c", PlArray::arrayWithObjects(
                   {PlNumber::of(true), PlNumber::of(1), PlNumber::of(-2), PlNumber::of(0.5)})}});
    const PlData data = PlPropertyList::dataWithPropertyList(d, PlPropertyListFormat::Binary);
    // Compares whole files, so a change in object order, integer width or the sharing of equal
    // values shows up here even when the result would still read back correctly.
    EXPECT_EQ(Bytes(data.bytes(), data.bytes() + data.length()), expected);
}

TEST(PlPropertyList, KindsSurviveBinaryAndXmlFiles) {
    const std::string folder = test::TempFolder("kinds");
    const PlDictionary values = MixedValues();
    // Both passes write to the same path, so the second one also replaces an existing file of the
    // other format.
    for (auto format : {PlPropertyListFormat::Binary, PlPropertyListFormat::XML}) {
        SCOPED_TRACE(format == PlPropertyListFormat::Binary ? "binary" : "xml");
        const std::string path = folder + "/values.plist";
        std::string error;
        ASSERT_TRUE(PlPropertyList::writeToFile(values, path, format, &error)) << error;
        PlPropertyListFormat seen;
        const PlObject back = PlPropertyList::readFromFile(path, PlMutability::Immutable, &seen, &error);
        ASSERT_FALSE(back.isNil()) << error;
        // The reader finds the format from the contents, as the file name is the same in both
        // passes.
        EXPECT_EQ(seen, format);
        // Compares signatures rather than the values themselves, because the signature also tells
        // kinds apart, for example a real 2 from an integer 2.
        EXPECT_EQ(Signature(back), Signature(values));
    }
}

TEST(PlPropertyList, TheBinaryFormKeepsEveryIntegerAndDate) {
    // These are the values at the edges of the stored forms. Eight-byte integers are signed here,
    // so the largest unsigned value, eight bytes of ff, would come back as -1 if stored that way;
    // 0xFFFFFFFF meets the same limit at four bytes. The date at -0.25 is both before the
    // reference date and not a whole second.
    const PlArray values = PlArray::arrayWithObjects({
        PlNumber::of(std::numeric_limits<std::uint64_t>::max()),
        PlNumber::of(std::numeric_limits<std::int64_t>::min()),
        PlNumber::of(0xFFFFFFFFu),
        PlDate::distantFuture(),
        PlDate::distantPast(),
        PlDate::dateWithTimeIntervalSinceReferenceDate(-0.25),
        PlNumber::of(static_cast<float>(0.1f)),
    });
    const PlData data = PlPropertyList::dataWithPropertyList(values, PlPropertyListFormat::Binary);
    const PlObject back = PlPropertyList::propertyListWithData(data, PlMutability::Immutable);
    EXPECT_EQ(Signature(back), Signature(values));
    // Asks for the unsigned value directly, so the check on the largest integer doesn't rest on
    // how the signature prints it.
    EXPECT_EQ(back.asArray().objectAtIndex(0).unsignedIntegerValue(),
              std::numeric_limits<std::uint64_t>::max());
}

TEST(PlPropertyList, ContainersReadAndWriteTheirOwnFiles) {
    const std::string folder = test::TempFolder("contents");
    // The array between the two dictionaries matters twice below: it must come back mutable
    // although it is nested, and it stands in the way of a key path.
    const PlDictionary palettes = PlDictionary::dictionaryWith(
        {{"Palettes", PlArray::arrayWithObjects({PlDictionary::dictionaryWith({{"Title", "Red"}})})}});
    ASSERT_TRUE(palettes.writeToFile(folder + "/Palette.plist", true));
    EXPECT_EQ(PlString::stringWithContentsOfFile(folder + "/Palette.plist", PlStringEncoding::UTF8)
                  .substringToIndex(5)
                  .str(),
              "<?xml"); // the platform writes these as XML
    const PlDictionary back = PlDictionary::mutableDictionaryWithContentsOfFile(folder + "/Palette.plist");
    EXPECT_EQ(Signature(back), Signature(palettes));
    // A mutable read has to reach nested containers, not just the outermost dictionary.
    EXPECT_TRUE(back.arrayForKey("Palettes").isMutable());
    back.setValueForKeyPath(PlString("Blue"), "Palettes.Title"); // an array on the way: nothing happens
    // A path with a single key sets an entry of the dictionary itself, which also shows that the
    // previous call left the dictionary usable.
    back.setValueForKeyPath(PlNumber::of(2), "Version");
    EXPECT_EQ(back.intForKey("Version"), 2);

    // The capture has to exist before the calls below, since it is their log message that is
    // checked. A file of the wrong kind gives nil and a message; it doesn't give an empty array.
    test::LogCapture log;
    EXPECT_TRUE(PlArray::arrayWithContentsOfFile(folder + "/Palette.plist").isNil());
    EXPECT_TRUE(log.contains("does not hold an array"));
    // A file that doesn't exist gives nil too, so callers have to check for nil before they use
    // the result.
    EXPECT_TRUE(PlDictionary::dictionaryWithContentsOfFile(folder + "/none.plist").isNil());
    ASSERT_TRUE(PlArray::arrayWithObjects({"a"}).writeToFile(folder + "/list.plist", false));
    EXPECT_EQ(PlArray::arrayWithContentsOfFile(folder + "/list.plist").count(), 1u);
}

TEST(PlPropertyList, MutabilityOfWhatIsRead) {
    // One set of bytes is read three ways, so differences in mutability come from the option
    // alone.
    const PlData data = PlPropertyList::dataWithPropertyList(MixedValues(), PlPropertyListFormat::Binary);
    const PlDictionary frozen =
        PlPropertyList::propertyListWithData(data, PlMutability::Immutable).asDictionary();
    const PlDictionary containers =
        PlPropertyList::propertyListWithData(data, PlMutability::MutableContainers).asDictionary();
    const PlDictionary leaves =
        PlPropertyList::propertyListWithData(data, PlMutability::MutableContainersAndLeaves).asDictionary();
    EXPECT_FALSE(frozen.isMutable());
    EXPECT_TRUE(containers.isMutable());
    // Two levels down, so that a reader which makes just the top container mutable is caught.
    EXPECT_TRUE(containers.dictionaryForKey("nested").dictionaryForKey("Location").isMutable());
    EXPECT_TRUE(containers.arrayForKey("list").isMutable());
    // With mutable containers the strings stay immutable. Editing one needs the third option,
    // which covers strings and data as well.
    EXPECT_FALSE(containers.stringForKey("text").isMutable());
    EXPECT_TRUE(leaves.stringForKey("text").isMutable());
    EXPECT_TRUE(leaves.dataForKey("data").isMutable());
}

// Equal data values read from a file share their bytes; an edit of one,
// by any of the ways data is edited, leaves the others and what they write
// as they were.
TEST(PlPropertyList, EqualDataReadBackStayApartWhenOneIsEdited) {
    const std::string kept = "keyframe";
    // One way of editing a data value. The second argument of apply is an equal value from the
    // same file, for edits that read from it; becomes is the exact contents expected afterwards.
    struct Edit {
        const char* what;
        std::function<void(const PlData& edited, const PlData& alike)> apply;
        std::string becomes;
    };
    // Ranges are {start, length}: removing {3, 5} from the eight bytes of "keyframe" leaves "key",
    // and replacing {0, 1} by "kk" gives "kkeyframe". The edits cover growth, shrinking and
    // unchanged length, because each may treat the shared buffer differently. Appending a value to
    // itself also makes the source grow while it is being read. Results with zero bytes are given
    // with their length, since a plain literal would end at the first zero.
    const std::vector<Edit> edits = {
        {"written through its bytes", [](const PlData& d, const PlData&) { d.mutableBytes()[0] = 'K'; },
         "Keyframe"},
        {"a range replaced in place",
         [](const PlData& d, const PlData&) { d.replaceBytesInRange({0, 3}, "KEY", 3); }, "KEYframe"},
        {"a range replaced by more", [](const PlData& d, const PlData&) { d.replaceBytesInRange({0, 1}, "kk", 2); },
         "kkeyframe"},
        {"a range removed", [](const PlData& d, const PlData&) { d.replaceBytesInRange({3, 5}, nullptr, 0); },
         "key"},
        {"bytes appended", [](const PlData& d, const PlData&) { d.appendBytes("!", 1); }, "keyframe!"},
        {"an alike value appended", [](const PlData& d, const PlData& alike) { d.appendData(alike); },
         "keyframekeyframe"},
        {"itself appended", [](const PlData& d, const PlData&) { d.appendData(d); }, "keyframekeyframe"},
        {"shortened", [](const PlData& d, const PlData&) { d.setLength(3); }, "key"},
        {"lengthened", [](const PlData& d, const PlData&) { d.setLength(10); }, std::string("keyframe\0\0", 10)},
        {"a range zeroed", [](const PlData& d, const PlData&) { d.resetBytesInRange({0, 2}); },
         std::string("\0\0yframe", 8)},
        {"set from other bytes",
         [](const PlData& d, const PlData&) { d.setData(PlData::dataWithBytes("cue", 3)); }, "cue"},
        {"emptied", [](const PlData& d, const PlData&) { d.setLength(0); }, ""},
    };
    auto text = [](const PlData& d) { return std::string(reinterpret_cast<const char*>(d.bytes()), d.length()); };
    const PlData bytes = PlData::dataWithBytes(kept.data(), kept.size());
    // "a" and "c" hold the same object while "b" holds one made separately from equal bytes, so
    // sharing after a read has to come from equal contents and not from the object's identity.
    const PlDictionary tree = PlDictionary::dictionaryWith(
        {{"a", bytes},
         {"b", PlData::dataWithBytes(kept.data(), kept.size())},
         {"list", PlArray::arrayWithObjects({PlDictionary::dictionaryWith({{"c", bytes}})})}});
    for (const PlPropertyListFormat format : {PlPropertyListFormat::Binary, PlPropertyListFormat::XML}) {
        const PlData file = PlPropertyList::dataWithPropertyList(tree, format);
        ASSERT_FALSE(file.isNil());
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(format == PlPropertyListFormat::Binary ? "binary, " : "XML, ") + edit.what);
            // Read anew for each edit, since the previous edit has changed the values it worked
            // on.
            const PlDictionary read =
                PlPropertyList::propertyListWithData(file, PlMutability::MutableContainersAndLeaves).asDictionary();
            const PlData a = read.dataForKey("a"), b = read.dataForKey("b");
            const PlData c = read.arrayForKey("list").objectAtIndex(0).asDictionary().dataForKey("c");
            ASSERT_TRUE(a.isMutable() && b.isMutable() && c.isMutable());
            // Equal pointers prove that the sharing is real. Without this the checks below would
            // also pass for a reader that gives each value its own buffer, and would no longer
            // test the separation. Calling bytes() must not itself split the buffer.
            EXPECT_EQ(a.bytes(), b.bytes()); // one buffer while none is edited
            EXPECT_EQ(a.bytes(), c.bytes());
            // Taken before the edit, while the buffer is still shared: an immutable copy also has
            // to keep the old contents.
            const PlData before = a.copy().asData();
            edit.apply(a, b);
            EXPECT_EQ(text(a), edit.becomes);
            EXPECT_EQ(text(b), kept);
            EXPECT_EQ(text(c), kept);
            EXPECT_TRUE(before.isEqualToData(PlData::dataWithBytes(kept.data(), kept.size())));
            // What the others write is what was read.
            read.setObject(PlData::dataWithBytes(kept.data(), kept.size()), "a");
            const PlData again = PlPropertyList::dataWithPropertyList(read, format);
            EXPECT_TRUE(again.isEqualToData(file));
            // An edit of an alike value after the first leaves the edited one alone.
            b.mutableBytes()[1] = 'E';
            EXPECT_EQ(text(a), edit.becomes);
            EXPECT_EQ(text(c), kept);
        }
    }
}

// Read without editable leaves, alike data values are one value however
// often the file holds them, and the file they write again is the one read.
TEST(PlPropertyList, AlikeDataReadWithoutEditableLeavesIsOneValueAndWritesAsRead) {
    const PlData keyframe = PlData::dataWithBytes("keyframe", 8);
    // "other" begins with the same eight bytes as the rest and has one more, so values that are
    // matched by a prefix or by a fixed number of bytes would be merged wrongly.
    const PlDictionary tree = PlDictionary::dictionaryWith(
        {{"a", keyframe},
         {"b", PlData::dataWithBytes("keyframe", 8)},
         {"other", PlData::dataWithBytes("keyframes", 9)},
         {"list", PlArray::arrayWithObjects({PlDictionary::dictionaryWith({{"c", keyframe}})})}});
    for (const PlPropertyListFormat format : {PlPropertyListFormat::Binary, PlPropertyListFormat::XML}) {
        const PlData file = PlPropertyList::dataWithPropertyList(tree, format);
        ASSERT_FALSE(file.isNil());
        for (const PlMutability mutability : {PlMutability::Immutable, PlMutability::MutableContainers}) {
            SCOPED_TRACE(std::string(format == PlPropertyListFormat::Binary ? "binary, " : "XML, ") +
                         (mutability == PlMutability::Immutable ? "immutable" : "mutable containers"));
            const PlDictionary read = PlPropertyList::propertyListWithData(file, mutability).asDictionary();
            const PlData a = read.dataForKey("a"), b = read.dataForKey("b"), other = read.dataForKey("other");
            const PlData c = read.arrayForKey("list").objectAtIndex(0).asDictionary().dataForKey("c");
            EXPECT_FALSE(a.isMutable());
            // Here the three are one object and not merely equal ones with a shared buffer. That
            // works because none of them can be edited in place.
            EXPECT_TRUE(a.isIdenticalTo(b));
            EXPECT_TRUE(a.isIdenticalTo(c));
            EXPECT_FALSE(a.isIdenticalTo(other));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(other.bytes()), other.length()), "keyframes");
            EXPECT_TRUE(PlPropertyList::dataWithPropertyList(read, format).isEqualToData(file));
            if (mutability == PlMutability::MutableContainers) {
                // Another value put in one place leaves the alike ones where they are.
                read.setObject(PlData::dataWithBytes("cue", 3), "a");
                EXPECT_TRUE(read.dataForKey("b").isEqualToData(keyframe));
                EXPECT_TRUE(c.isEqualToData(keyframe));
            }
        }
    }
}

// A value read immutably is shared as it is; a copy made for editing has
// bytes of its own, so a pointer taken for writing reaches only it.
TEST(PlPropertyList, CopiesOfReadDataHaveTheirOwnBytes) {
    const PlDictionary tree = PlDictionary::dictionaryWith(
        {{"a", PlData::dataWithBytes("abcd", 4)}, {"b", PlData::dataWithBytes("abcd", 4)}});
    const PlData file = PlPropertyList::dataWithPropertyList(tree, PlPropertyListFormat::Binary);
    const PlDictionary read =
        PlPropertyList::propertyListWithData(file, PlMutability::MutableContainersAndLeaves).asDictionary();
    const PlData a = read.dataForKey("a");
    // The pointer is taken before the copies are made and used after them. A copy that merely
    // shared the buffer, to be split at the next call for a writable pointer, would be changed by
    // the write below, since no such call comes in between.
    std::uint8_t* write = a.mutableBytes();
    // Both kinds of copy are tested, because the immutable one is the likelier of the two to share
    // bytes with its source.
    const PlData copy = a.mutableCopy().asData(), frozen = a.copy().asData();
    write[0] = 'X';
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.bytes()), copy.length()), "abcd");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frozen.bytes()), frozen.length()), "abcd");
    // "b" had equal bytes in the file, so its buffer must already have been split from that of "a"
    // when the writable pointer was handed out.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.dataForKey("b").bytes()), 4), "abcd");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.bytes()), 4), "Xbcd");
}

TEST(PlPropertyList, DamagedBinaryInputIsRefusedWithAnError) {
    // The input is made by a function and not stored, so each case builds its bytes when its turn
    // comes.
    struct Case {
        const char* name;
        std::function<Bytes()> make;
    };
    // Wraps an edit into a maker of damaged input. Each call works on a fresh copy of the good
    // file, so cases don't add up. The edit is captured by value because the returned function
    // outlives this call.
    auto mutate = [](std::function<void(Bytes&)> f) {
        return [f] {
            Bytes b = kPlatformBinary;
            f(b);
            return b;
        };
    };
    // The last 32 bytes are the trailer. The sample is 144 bytes long, so it begins at 112; within
    // it the object count starts at +8 and the table position at +24.
    const std::size_t trailer = kPlatformBinary.size() - 32;
    // Positions refer to the sample's layout. The root dictionary's marker is at 0x08 and its
    // first key reference at 0x09, the string "12" is at 0x59, true at 0x5c and the offset table
    // at 0x5d. Reference 0x40 asks for object 64 of 19, and 0x0f for object 15, the integer -5.
    // Table position byte +30 set to 0x7f gives 0x7f5d, far past the end. Marker 0x5e claims 14
    // characters from 0x5a on, which run into the offset table.
    const Case cases[] = {
        {"truncated by one byte", mutate([](Bytes& b) { b.pop_back(); })},
        {"cut in half", mutate([](Bytes& b) { b.resize(b.size() / 2); })},
        {"only the header", mutate([](Bytes& b) { b.resize(8); })},
        {"wrong version", mutate([](Bytes& b) { b[7] = '1'; })},
        {"huge object count", mutate([trailer](Bytes& b) { b[trailer + 8] = 0x7f; })},
        {"offset table past the end", mutate([trailer](Bytes& b) { b[trailer + 30] = 0x7f; })},
        {"offset into the offset table", mutate([](Bytes& b) { b[0x5d] = 0x5e; })},
        {"reference to a missing object", mutate([](Bytes& b) { b[0x09] = 0x40; })},
        {"dictionary key is an integer", mutate([](Bytes& b) { b[0x09] = 0x0f; })},
        {"string longer than the file", mutate([](Bytes& b) { b[0x59] = 0x5e; })},
        {"unknown object type", mutate([](Bytes& b) { b[0x5c] = 0x70; })},
        {"array that contains itself",
         [] {
             // Object 0 is an array of one element that refers to object 0 again, so a reader that
             // just follows references would never finish.
             return Bplist({{0xa1, 0x00}});
         }},
        {"two arrays that contain each other",
         [] {
             // The loop takes two steps here, so comparing an object with its direct parent isn't
             // enough to notice it.
             return Bplist({{0xa1, 0x01}, {0xa1, 0x00}});
         }},
        {"unpaired surrogate",
         [] {
             // One UTF-16 unit, D800, the first half of a pair with no second half. It has no
             // valid form in UTF-8.
             return Bplist({{0x61, 0xd8, 0x00}});
         }},
        {"null object", [] { return Bplist({{0x00}}); }},
        {"count marker that is not an integer",
         [] {
             // A low nibble of f means that the length follows as an integer object. What follows
             // is 0x51, the marker of a one-character string.
             return Bplist({{0x5f, 0x51, 0x41}});
         }},
        {"shared references that would expand to 2^40 values",
         [] {
             // Array i holds array i + 1 twice, so each level doubles the number of values: 40
             // levels over one integer make 2^40 leaves from a file of 244 bytes. There is no loop
             // in it, so finding cycles doesn't help; the reader has to bound the total it
             // expands.
             std::vector<Bytes> objects;
             for (std::uint8_t i = 0; i < 40; ++i)
                 objects.push_back({0xa2, std::uint8_t(i + 1), std::uint8_t(i + 1)});
             objects.push_back({0x10, 0x01});
             return Bplist(objects);
         }},
        {"arrays nested 600 deep",
         [] {
             std::vector<Bytes> objects;
             // Object i is an array holding only object i + 1; object 300, for example, is a1 01
             // 2d. References need two bytes because the numbers go up to 600, and the list has to
             // be built with the same width.
             for (std::uint64_t i = 0; i < 600; ++i) {
                 Bytes o = {0xa1};
                 const Bytes r = Ref(i + 1, 2);
                 o.insert(o.end(), r.begin(), r.end());
                 objects.push_back(o);
             }
             objects.push_back({0x10, 0x01});
             return Bplist(objects, 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Refusal means nil together with a message that names the format; a partly read value
        // doesn't count.
        EXPECT_TRUE(Read(c.make(), &error).isNil());
        EXPECT_NE(error.find("binary property list"), std::string::npos) << error;
    }
    // The same list within the limits reads.
    std::vector<Bytes> objects;
    // The same doubling with 10 levels comes to 1024 leaves. It shows that shared references are
    // allowed as such and that it is their expansion which is limited.
    for (std::uint8_t i = 0; i < 10; ++i) objects.push_back({0xa2, std::uint8_t(i + 1), std::uint8_t(i + 1)});
    objects.push_back({0x10, 0x01});
    std::string error;
    EXPECT_FALSE(Read(Bplist(objects), &error).isNil()) << error;
}

TEST(PlPropertyList, DamagedXmlInputIsRefusedWithAnError) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    struct Case {
        const char* name;
        std::string text;
    };
    // The damage ranges from broken markup to well-formed XML that isn't a property list, such as
    // an unknown element or text between array values. The integer has twenty nines, below the
    // smallest 64-bit value of about -9.2 * 10^18, and must be refused rather than clamped. Both
    // entity cases must fail as a whole: neither the declared text nor the contents of another
    // file may end up in the string.
    const Case cases[] = {
        {"unclosed element", head + "<dict><key>a</key><string>x</dict></plist>"},
        {"truncated", head + "<dict><key>a</key><string>x</str"},
        {"key without value", head + "<dict><key>a</key></dict></plist>"},
        {"value without key", head + "<dict><string>x</string></dict></plist>"},
        {"unknown element", head + "<color>red</color></plist>"},
        {"bad integer", head + "<integer>12abc</integer></plist>"},
        {"integer out of range", head + "<integer>-99999999999999999999</integer></plist>"},
        {"bad real", head + "<real>1.5.2</real></plist>"},
        {"bad date", head + "<date>2001-13-01T00:00:00Z</date></plist>"},
        {"bad base64", head + "<data>AA*A</data></plist>"},
        {"text beside values", head + "<array>stray<true/></array></plist>"},
        {"two values", head + "<true/><false/></plist>"},
        {"element inside a string", head + "<string>a<b/>c</string></plist>"},
        {"entity from a DTD",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"boom\">]><plist><string>&e;</string></plist>"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
         "<plist><string>&e;</string></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const Bytes b(c.text.begin(), c.text.end());
        EXPECT_TRUE(Read(b, &error).isNil());
        // The message has to name the XML format, which also shows that the input was recognised
        // as XML and not tried as another format.
        EXPECT_NE(error.find("XML property list"), std::string::npos) << error;
    }
    // The document is valid XML and closes what it opens, so the depth limit is the sole reason to
    // refuse it: 100 nested arrays against a limit of 50.
    std::string deep = head;
    for (int i = 0; i < 100; ++i) deep += "<array>";
    for (int i = 0; i < 100; ++i) deep += "</array>";
    deep += "</plist>";
    PlReadLimits limits;
    limits.maxDepth = 50;
    std::string error;
    EXPECT_TRUE(Read(Bytes(deep.begin(), deep.end()), &error, limits).isNil());
    EXPECT_NE(error.find("deeper"), std::string::npos) << error;
}

TEST(PlPropertyList, OversizedInputIsRefusedBeforeItIsRead) {
    const std::string path = test::TempFolder("big") + "/big.plist";
    PlArray many = PlArray::mutableArray();
    // Each entry takes at least 24 bytes with its tags, so the file is at least 12,000 bytes long,
    // well over the first limit of 1024 and well under the second of 1 MiB.
    for (int i = 0; i < 500; ++i) many.addObject(PlString("entry " + std::to_string(i)));
    ASSERT_TRUE(PlPropertyList::writeToFile(many, path, PlPropertyListFormat::XML));
    PlReadLimits limits;
    limits.maxBytes = 1024;
    std::string error;
    EXPECT_TRUE(PlPropertyList::readFromFile(path, PlMutability::Immutable, nullptr, &error, limits).isNil());
    EXPECT_NE(error.find("limit of 1024 bytes"), std::string::npos) << error;
    // The same file with a larger limit reads completely, so the refusal above came from the size
    // and not from the contents.
    limits.maxBytes = 1 << 20;
    EXPECT_EQ(PlPropertyList::readFromFile(path, PlMutability::Immutable, nullptr, &error, limits)
                  .asArray()
                  .count(),
              500u);
    // A file that can't be opened is reported in words of its own, apart from one that is too
    // large.
    EXPECT_TRUE(
        PlPropertyList::readFromFile(path + ".missing", PlMutability::Immutable, nullptr, &error).isNil());
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(PlPropertyList, WritersRefuseWhatIsNotAPropertyList) {
    // An object derived from PlBase that is none of the property list kinds. It can be stored in a
    // container, so it is the writers that have to notice it.
    struct Thing : PlBase {};
    const PlDictionary d = PlDictionary::dictionaryWith(
        {{"ok", PlNumber::of(1)}, {"Fixtures", PlArray::arrayWithObjects({PlObject(PlMake<Thing>())})}});
    for (auto format :
         {PlPropertyListFormat::Binary, PlPropertyListFormat::XML, PlPropertyListFormat::OldStyle}) {
        std::string error;
        EXPECT_TRUE(PlPropertyList::dataWithPropertyList(d, format, &error).isNil());
        EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
        // Binary and XML give the place as a path with the array index in brackets. For old-style
        // text just the refusal itself is checked.
        if (format != PlPropertyListFormat::OldStyle) {
            EXPECT_NE(error.find("at Fixtures[0]"), std::string::npos) << error;
        }
    }
    // Deeper down, the place names every level.
    const PlDictionary deep = PlDictionary::dictionaryWith(
        {{"a", PlNumber::of(1)},
         {"Show", PlDictionary::dictionaryWith(
                      {{"Rows", PlArray::arrayWithObjects(
                                    {PlString("x"), PlDictionary::dictionaryWith({{"Cell", PlObject(PlMake<Thing>())}})})}})}});
    std::string deepError;
    EXPECT_TRUE(PlPropertyList::dataWithPropertyList(deep, PlPropertyListFormat::Binary, &deepError).isNil());
    EXPECT_NE(deepError.find(" at Show.Rows[1].Cell cannot be written"), std::string::npos) << deepError;
    std::string error;
    // A nil object isn't an empty property list; writing it fails as well.
    EXPECT_TRUE(
        PlPropertyList::dataWithPropertyList(PlObject(), PlPropertyListFormat::Binary, &error).isNil());
}

TEST(PlPropertyList, BytesForAWriterAreTheDataBytes) {
    // Large enough for counts past the one-byte marker, two-byte references
    // and four-byte offsets, with text beyond ASCII.
    std::vector<PlObject> rows;
    // 400 rows exceed 255, so the array's count no longer fits in one byte, and each row's own
    // dictionary and number take the object numbers past 256. From row 1 on, i * 70000 is over
    // 65535 and needs more than two bytes.
    for (int i = 0; i < 400; ++i)
        rows.push_back(PlDictionary::dictionaryWith({{"n", PlNumber::of(i * 70000)},
                                                     {"t", PlString("Zeile " + std::to_string(i) + " ü")},
                                                     {"d", PlData::dataWithBytes(std::string(3000, 'x').data(), 3000)}}));
    const PlDictionary large = PlDictionary::dictionaryWith({{"rows", PlArray::arrayWithVector(rows)}});
    struct Thing : PlBase {};
    const PlDictionary refused = PlDictionary::dictionaryWith({{"x", PlObject(PlMake<Thing>())}});
    for (const PlObject& value : {PlObject(MixedValues()), PlObject(large)}) {
        for (auto format : {PlPropertyListFormat::Binary, PlPropertyListFormat::XML, PlPropertyListFormat::OldStyle}) {
            // The buffer starts with other text, so a writer that appends instead of replacing
            // fails the comparison.
            std::string bytes = "left over", error;
            ASSERT_TRUE(PlPropertyList::bytesWithPropertyList(value, format, bytes, &error)) << error;
            const PlData data = PlPropertyList::dataWithPropertyList(value, format);
            EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(data.bytes()), data.length()));
            // Handed over in parts, the same bytes; a part that cannot be
            // written ends the writing with an error.
            std::string parts;
            int handed = 0;
            // The parts are joined in the order they arrive. How many there are is up to the
            // writer, and the count is kept for the failing run below.
            ASSERT_TRUE(PlPropertyList::writePropertyList(value, format, [&](const void* p, std::size_t n) {
                parts.append(static_cast<const char*>(p), n);
                ++handed;
                return true;
            }, &error)) << error;
            EXPECT_EQ(parts, bytes);
            // Makes sure that a large binary list really arrives in pieces. Without this, a writer
            // that builds it whole and hands it over once would pass too.
            if (format == PlPropertyListFormat::Binary && value.isIdenticalTo(large)) {
                EXPECT_GT(handed, 1);
            }
            // The second run refuses exactly the last part: with 3 parts the sink answers true,
            // true, false, and with one part it answers false at once. A failure at the very end
            // is the easiest to lose, since no later part would show it.
            const int taken = handed;
            handed = 0;
            EXPECT_FALSE(PlPropertyList::writePropertyList(value, format, [&](const void*, std::size_t) {
                return ++handed < taken;
            }, &error));
            // The count would be higher than taken if the writer went on after the refusal.
            EXPECT_EQ(handed, taken) << "parts handed after one that failed";
            EXPECT_FALSE(error.empty());
            // Old-style text has no numbers, so 12 comes back as the string "12" and the value
            // read wouldn't equal the one written.
            if (format == PlPropertyListFormat::OldStyle) continue;
            const PlObject back = PlPropertyList::propertyListWithBytes(bytes.data(), bytes.size(),
                                                                        PlMutability::Immutable, nullptr, &error);
            EXPECT_TRUE(back.isEqual(value)) << error;
            // After a refused write the buffer must be empty, neither holding its earlier text nor
            // the part written before the offending value was met.
            bytes = "left over";
            EXPECT_FALSE(PlPropertyList::bytesWithPropertyList(refused, format, bytes, &error));
            EXPECT_TRUE(bytes.empty());
            EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
        }
    }
}

TEST(PlPropertyList, AtomicWriteLeavesNoTemporaryFilesAndKeepsTheOldFileOnFailure) {
    const std::string folder = test::TempFolder("atomic");
    const std::string path = folder + "/show.pexashow";
    // The second write goes over the first, so the test starts from a replaced file and not a new
    // one.
    ASSERT_TRUE(PlPropertyList::writeToFile(MixedValues(), path, PlPropertyListFormat::Binary));
    ASSERT_TRUE(PlPropertyList::writeToFile(PlDictionary::dictionaryWith({{"Data", "new"}}), path,
                                            PlPropertyListFormat::Binary));
    std::string error;
    // The folder doesn't exist, so the write fails before there is anything to rename. It must
    // report an error and create nothing.
    EXPECT_FALSE(PlPropertyList::writeToFile(MixedValues(), folder + "/no/such/folder/x.plist",
                                             PlPropertyListFormat::Binary, &error));
    EXPECT_FALSE(error.empty());
    std::vector<std::string> files;
    // ls -A also lists names that start with a dot, which the temporaries do; a plain ls would
    // hide the very files looked for. If the command can't be started the list stays empty and the
    // comparison below fails.
    if (FILE* p = ::popen(("ls -A '" + folder + "'").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p)) files.emplace_back(line);
        ::pclose(p);
    }
    // Each name keeps the line feed that fgets leaves at its end, hence the one in the expected
    // text.
    EXPECT_EQ(files, std::vector<std::string>{"show.pexashow\n"});
    EXPECT_EQ(
        PlPropertyList::readFromFile(path, PlMutability::Immutable).asDictionary().stringForKey("Data").str(),
        "new");
}

// A file written in parts is the parts in order; a producer that gives up,
// runs out of memory or has a part that cannot be written leaves the old
// file and no temporary.
TEST(PlPropertyList, AnAtomicWriteFromPartsKeepsTheOldFileWhenItGivesUp) {
    const std::string folder = test::TempFolder("parts");
    const std::string path = folder + "/settings.plist";
    auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The directory iterator leaves out "." and ".." but lists other dot files, so a forgotten
    // temporary appears here.
    auto entries = [&] {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
        return files;
    };
    std::string error;
    // An empty part has to be accepted and answered with true. If it counted as a failure, the
    // chain of && would stop and "part" would never be written.
    ASSERT_TRUE(PlWriteFileAtomicallyFrom(path, [](const PlFileWrite& write, std::string&) {
        return write("first ", 6) && write("", 0) && write("part", 4);
    }, &error)) << error;
    EXPECT_EQ(contents(), "first part");
    // A producer that fails after it has already written or tried to write something, and words
    // its error must contain. In each case the file from the successful write above has to
    // survive.
    struct Case {
        const char* name;
        PlFileProducer produce;
        const char* error; // part of the error
        bool fullDisk;     // writes fail past 1 MiB (in a child process of its own)
    };
    const Case cases[] = {
        {"gives up with its reason",
         [](const PlFileWrite& write, std::string& why) {
             // Something is written first, so there is a started temporary to clear away when the
             // producer returns false.
             write("half", 4);
             why = "a value cannot be written";
             return false;
         },
         "a value cannot be written", false},
        {"a part that cannot be written",
         [](const PlFileWrite& write, std::string&) {
             // The first 4 MiB part alone crosses the 1 MiB limit set in the child. The && passes
             // the failure on to the caller, and the error is expected to name the write step.
             const std::string big(std::size_t(4) << 20, 'x');
             return write(big.data(), big.size()) && write(big.data(), big.size());
         },
         "(write)", true},
        {"runs out of memory half-way",
         [](const PlFileWrite& write, std::string&) -> bool {
             write("half", 4);
             // The exception leaves the producer in the middle of the write. It must come out as
             // an ordinary failure with a message, with the temporary removed, and not fly on
             // through the caller.
             throw std::bad_alloc();
         },
         "not enough memory", false},
    };
    for (const Case& c : cases) {
        std::string why;
        bool ok;
        if (c.fullDisk) {
            // The limit is set in a child because it applies to the whole process, and a lowered
            // hard limit can't be raised again without privileges; set here, it would hit the
            // tests that follow.
            const pid_t child = ::fork();
            if (child == 0) {
                // Past this size a write fails as it would on a full disk. The signal that goes
                // with it is ignored below, since by default it would end the child before write
                // could return its error.
                rlimit limit{rlim_t(1) << 20, rlim_t(1) << 20};
                ::signal(SIGXFSZ, SIG_IGN);
                ::setrlimit(RLIMIT_FSIZE, &limit);
                std::string e;
                // The child reports through its exit status, as a failed expectation recorded
                // there would be lost. _exit skips the exit handlers and buffers inherited from
                // the parent, so no test output appears twice.
                const bool written = PlWriteFileAtomicallyFrom(path, c.produce, &e);
                ::_exit(!written && e.find(c.error) != std::string::npos ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            // A child ended by a signal counts as a failure too, not just a nonzero status.
            ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        } else {
            ok = !PlWriteFileAtomicallyFrom(path, c.produce, &why) && why.find(c.error) != std::string::npos;
        }
        EXPECT_TRUE(ok) << c.name << ": " << why;
        // Checked from the parent for all the cases, so for the child's case it looks at the file
        // on disk after the child has gone.
        EXPECT_EQ(contents(), "first part") << c.name;
        EXPECT_EQ(entries(), std::vector<std::string>{"settings.plist"}) << c.name;
    }
}

// What a save cut short (the program killed between writing its temporary
// and renaming it) leaves beside the file goes with the next save; a
// temporary of this very process, or of another file, stays.
TEST(PlPropertyList, TheNextAtomicWriteRemovesTheTemporariesOfAnEarlierRun) {
    const std::string folder = test::TempFolder("stale");
    const std::string path = folder + "/show.pexashow";
    // Makes a file in the test folder. With old set, its time of last change is moved to a fixed
    // point long before this process started; otherwise it is that of the creation, after the
    // start.
    auto make = [&](const std::string& name, bool old) {
        const std::string full = folder + "/" + name;
        std::ofstream(full) << "half a show";
        if (old) {
            timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
            EXPECT_EQ(::utimensat(AT_FDCWD, full.c_str(), times, 0), 0);
        }
        return full;
    };
    // A temporary is named with a dot, the file's name, ".tmp-" and six characters. The first two
    // match that pattern and are old, so they should go.
    const std::string stale1 = make(".show.pexashow.tmp-a1B2c3", true);
    const std::string stale2 = make(".show.pexashow.tmp-Zz9Yy8", true);
    // Matches the pattern but is younger than the process, so by its age it could belong to a
    // write that is still running here.
    const std::string current = make(".show.pexashow.tmp-q7W8e9", false);
    // Old and of the right form but for another file's name, so it isn't this save's to remove.
    const std::string otherFile = make(".other.plist.tmp-a1B2c3", true);
    // Has eight characters after the dash instead of six, so it doesn't fit the pattern. Matching
    // by prefix alone would delete it.
    const std::string notOurs = make(".show.pexashow.tmp-toolong1", true);
    // An ordinary save does the clean-up itself; no separate call is needed.
    ASSERT_TRUE(PlPropertyList::writeToFile(MixedValues(), path, PlPropertyListFormat::Binary));
    EXPECT_FALSE(::access(stale1.c_str(), F_OK) == 0);
    EXPECT_FALSE(::access(stale2.c_str(), F_OK) == 0);
    EXPECT_TRUE(::access(current.c_str(), F_OK) == 0) << "younger than this process: may be a write in progress";
    EXPECT_TRUE(::access(otherFile.c_str(), F_OK) == 0);
    EXPECT_TRUE(::access(notOurs.c_str(), F_OK) == 0);
    // The return value is the number of files removed. It is 0 because the save has already taken
    // the two that qualified.
    EXPECT_EQ(PlRemoveStaleTemporaries(path), 0);
}

// A temporary that another running copy of the program is writing is held
// locked by it: however old its last change, the clean-up leaves it.
TEST(PlPropertyList, ATemporaryStillBeingWrittenByAnotherCopyStays) {
    const std::string folder = test::TempFolder("stale-locked");
    const std::string path = folder + "/show.pexashow";
    const std::string writing = folder + "/.show.pexashow.tmp-k3L4m5";
    const std::string left = folder + "/.show.pexashow.tmp-n6P7q8";
    // Both files get the same old time, so that the lock is what makes the difference between
    // them.
    for (const std::string& f : {writing, left}) {
        std::ofstream(f) << "half a show";
        timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    }
    // A lock of its own open file, as the writer's descriptor holds it.
    const int held = ::open(writing.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file and not to the process. The clean-up opens the file
    // anew and so meets the lock although it runs in the same process; a record lock taken with
    // fcntl wouldn't stand in its way here.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Just the unlocked one is removed and counted.
    EXPECT_EQ(PlRemoveStaleTemporaries(path), 1);
    EXPECT_TRUE(::access(writing.c_str(), F_OK) == 0) << "still being written";
    EXPECT_FALSE(::access(left.c_str(), F_OK) == 0) << "left by a writer that is gone";
    ::close(held);
    // Closing the descriptor released the lock, so the remaining file is now a leftover like the
    // other one and the second call takes it.
    EXPECT_EQ(PlRemoveStaleTemporaries(path), 1) << "its writer let go";
}

// A copy of a private file is written with the original's mode, whether the
// copy is new or replaces a more readable one.
TEST(PlPropertyList, AWriteWithAModeGivesExactlyThatMode) {
    const std::string folder = test::TempFolder("mode");
    const std::string path = folder + "/copy.plist";
    // Fixes the umask so that the result doesn't depend on the environment the tests run in. It
    // holds for the whole process, so the old value is put back at the end.
    const ::mode_t mask = ::umask(022);
    std::ofstream(path) << "old";
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The first pass replaces a 0644 file by a 0600 one, the second replaces that by 0640. The
    // mode thus has to come from the argument in both directions, narrower and wider, and never
    // from the file that is replaced.
    for (const unsigned mode : {0600u, 0640u}) {
        std::string error;
        ASSERT_TRUE(PlWriteFileAtomicallyWithMode(path, "new", 3, mode, &error)) << error;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode holds beside the permissions.
        EXPECT_EQ(st.st_mode & 0777, mode);
    }
    ::umask(mask);
    EXPECT_EQ(PlRemoveStaleTemporaries(path), 0);
}

// Looks for an executable in fixed folders, in the order given, and returns the full path of the
// first hit or an empty string. RunTool needs a full path, because posix_spawn doesn't search
// PATH.
std::string FindTool(const char* name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string p = std::string(dir) + "/" + name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return std::string();
}

// Starts a program without a shell, so arguments need no quoting, and waits for it to end. Returns
// its exit status, or -1 if it couldn't be started or was ended by a signal. args[0] must be the
// full path.
int RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which live until the call returns. The cast is
    // there because argv is declared without const, and the list has to end with a null pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PlPropertyList, PlistutilReadsOurFilesAndWeReadItsFiles) {
    const std::string tool = FindTool("plistutil");
    if (tool.empty()) PX_MISSING_INSTALL("plistutil (libplist-utils) is not installed");
    const std::string folder = test::TempFolder("plistutil");
    const PlDictionary values = MixedValues();
    // ours is the format written here and theirs the one the tool converts it to. The two differ
    // in each step, so one round tests our writer for one format and our reader for the other.
    struct Step {
        PlPropertyListFormat ours;
        const char* theirs;
    };
    for (const Step step :
         {Step{PlPropertyListFormat::Binary, "xml"}, Step{PlPropertyListFormat::XML, "bin"}}) {
        SCOPED_TRACE(step.theirs);
        const std::string in = folder + "/ours.plist", out = folder + "/theirs.plist";
        ASSERT_TRUE(PlPropertyList::writeToFile(values, in, step.ours));
        ASSERT_EQ(RunTool({tool, "-i", in, "-o", out, "-f", step.theirs}), 0);
        PlPropertyListFormat seen;
        std::string error;
        const PlObject back = PlPropertyList::readFromFile(out, PlMutability::Immutable, &seen, &error);
        ASSERT_FALSE(back.isNil()) << error;
        // If the tool had merely copied the file, the format would still be ours.
        EXPECT_NE(seen, step.ours);
        // After the trip through another implementation the kinds have to match as well, including
        // integers beyond what a double can hold.
        EXPECT_EQ(Signature(back), Signature(values));
    }
}

TEST(PlPropertyList, OldStyleTextRoundTrips) {
    // Holds strings, data and containers but no numbers, dates or booleans, since in old-style
    // text an unquoted 12 reads back as a string. The strings cover characters that need escapes,
    // a control character, text beyond ASCII and the empty string, which can only be written in
    // quotes.
    const PlDictionary d = PlDictionary::dictionaryWith({
        {"name", PlString("Layer 1")},
        {"plain", PlString("abc_$/:.-9")},
        {"escapes", PlString("tab\there \"quoted\" back\\slash\nline \x01")},
        {"unicode", PlString("Scène 𝄞")},
        {"empty", PlString("")},
        {"list", PlArray::arrayWithObjects({"a", PlArray::array(), PlDictionary::dictionary()})},
        {"bytes", PlData::dataWithBytes("\x0f\xbd\x77\x88\x01", 5)},
        {"rect", PlString("{{0, 0}, {100, 95}}")},
    });
    for (bool pretty : {true, false}) {
        SCOPED_TRACE(pretty ? "pretty" : "compact");
        std::string error;
        const std::string text = PlPropertyList::oldStyleText(d, pretty, &error);
        // An empty result stands for failure. It can't be mistaken for a value, as even an empty
        // dictionary or string takes some characters.
        ASSERT_FALSE(text.empty()) << error;
        const PlObject back =
            PlPropertyList::propertyListWithOldStyleText(text, PlMutability::Immutable, &error);
        ASSERT_FALSE(back.isNil()) << error << "\n" << text;
        EXPECT_EQ(Signature(back), Signature(d));
    }
    // A word without special characters stays bare, while the space in "b c" calls for quotes;
    // unquoted, it would read as two words without a comma.
    EXPECT_EQ(PlPropertyList::oldStyleText(PlArray::arrayWithObjects({"a", "b c"}), false), "(a, \"b c\")");
    EXPECT_EQ(PlPropertyList::oldStyleText(PlDictionary::dictionaryWith({{"key", "value"}}), false),
              "{key = value;}");
    // The hex digits are grouped by four bytes, so the fifth byte stands after a space.
    EXPECT_EQ(PlPropertyList::oldStyleText(PlData::dataWithBytes("\x0f\xbd\x77\x88\x01", 5), false),
              "<0fbd7788 01>");
}

TEST(PlPropertyList, OldStyleReaderTakesThePlatformsSpellings) {
    struct Case {
        const char* text;
        const char* signature;
    };
    // Input that the writer itself needn't produce: a comma after the last element, single quotes,
    // both kinds of comment, and spaces and capitals in hex data. \U takes four hex digits and a
    // backslash with digits is octal, so \101 is 65, the letter A. \UD834\UDD1E are two halves of
    // one character and must be joined into U+1D11E.
    const Case cases[] = {
        {"(a, b,)", "[str:a,str:b,]"},
        {"{ k = v; \"q k\" = 'single'; }", "{k=str:v,q k=str:single,}"},
        {"/* comment */ ( // line\n x )", "[str:x,]"},
        {"\"\\U00e9\\101\\n\"", "str:éA\n"},
        {"\"\\UD834\\UDD1E\"", "str:𝄞"},
        {"< 01 0A ff >", "data:<010aff>"},
        {"{a = {b = (1, 2);};}", "{a={b=[str:1,str:2,],},}"},
        {"12", "str:12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(
            Signature(PlPropertyList::propertyListWithOldStyleText(c.text, PlMutability::Immutable, &error)),
            c.signature)
            << error;
    }
    // Text recognised from the bytes as well.
    const std::string text = "{ Universe = 3; }";
    PlPropertyListFormat format;
    EXPECT_EQ(
        PlPropertyList::propertyListWithBytes(text.data(), text.size(), PlMutability::Immutable, &format)
            .asDictionary()
            .intForKey("Universe"),
        3);
    EXPECT_EQ(format, PlPropertyListFormat::OldStyle);
    EXPECT_EQ(PlString("(\"a\", b)").propertyList().asArray().count(), 2u);
    // The strings file format has no outer braces, and a key that stands without a value gets
    // itself as its value, so "Close" gives Close.
    const PlDictionary strings =
        PlString("\"Open\" = \"Ouvrir\";\n\"Close\";").propertyListFromStringsFileFormat();
    EXPECT_EQ(Signature(strings), "{Close=str:Close,Open=str:Ouvrir,}");
}

TEST(PlPropertyList, MalformedOldStyleTextIsRefused) {
    // Just one comma may end a list, so "(a,,b)" fails although "(a, b,)" is read. Each dictionary
    // entry needs its semicolon, including the last. Hex data needs an even number of digits, so
    // <0a1> fails, and text after a complete value is refused and not ignored.
    const char* cases[] = {
        "",       "(a, b",   "(a b)",        "{a = b}",  "{a b;}",        "{a = ;}",
        "\"open", "<0a1>",   "<0g>",         "(a) junk", "/* never ends", "{= b;}",
        "(a,,b)", "\"\\U\"", "{a = (b, c;}", "é",        "(#)",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_TRUE(
            PlPropertyList::propertyListWithOldStyleText(text, PlMutability::Immutable, &error).isNil());
        EXPECT_NE(error.find("old-style"), std::string::npos) << error;
    }
    // These parentheses are never closed, so the text is malformed as well. The message must speak
    // of depth, which means the reader stops at the limit of 100 and doesn't go down through all
    // 2000.
    std::string deep(2000, '(');
    PlReadLimits limits;
    limits.maxDepth = 100;
    std::string error;
    EXPECT_TRUE(
        PlPropertyList::propertyListWithOldStyleText(deep, PlMutability::Immutable, &error, limits).isNil());
    EXPECT_NE(error.find("deeper"), std::string::npos);
}

TEST(PlGeometry, TextFormsRoundTrip) {
    struct Case {
        PlRect rect;
        const char* text;
    };
    // Numbers are written in their short decimal form and without an exponent: 0.1 stays 0.1 and
    // 1e6 becomes 1000000. Minus zero is written as 0, and since -0 and 0 compare equal the value
    // read back still matches.
    const Case cases[] = {
        {PlMakeRect(0, 0, 100, 95), "{{0, 0}, {100, 95}}"},
        {PlMakeRect(-1.5, 2.25, 0.1, 1e6), "{{-1.5, 2.25}, {0.1, 1000000}}"},
        {PlMakeRect(-0.0, 3, 4, 5), "{{0, 3}, {4, 5}}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlStringFromRect(c.rect), c.text);
        PlRect back;
        std::string error;
        ASSERT_TRUE(PlParseRect(c.text, back, &error)) << error;
        EXPECT_EQ(back, c.rect);
        // The lenient reader has to agree with the strict one on well-formed text.
        EXPECT_EQ(PlRectFromString(c.text), c.rect);
    }
    EXPECT_EQ(PlStringFromPoint({1, 2}), "{1, 2}");
    EXPECT_EQ(PlStringFromSize({100, 75}), "{100, 75}");
    EXPECT_EQ(PlSizeFromString("{100, 75}"), (PlSize{100, 75}));
    EXPECT_EQ(PlStringFromRange({3, 4}), "{3, 4}");
    EXPECT_EQ(PlRangeFromString("{3, 4}"), (PlRange{3, 4}));
    PlPoint p;
    // The strict reader does allow spaces around the braces and numbers, and exponents: 1.5e2 is
    // 150.
    EXPECT_TRUE(PlParsePoint(" { 1.5e2 ,-3 } ", p));
    EXPECT_EQ(p, (PlPoint{150, -3}));
}

TEST(PlGeometry, MalformedTextIsRefusedByTheStrictReaderAndReadLeniently) {
    // Covers missing parts, a missing brace or comma, a word for a number, text after the end and
    // a number too large for a double, which must not become infinity.
    const char* cases[] = {"",
                           "{1, 2}",
                           "{{1, 2}, {3}}",
                           "{{1, 2}, {3, 4}",
                           "{{1, 2} {3, 4}}",
                           "{{a, 2}, {3, 4}}",
                           "{{1, 2}, {3, 4}} x",
                           "{{1, 2}, {3, 1e999}}"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Filled with values found in none of the texts, so that the check below sees a parser
        // that stores some numbers before it finds the mistake. On failure the target has to keep
        // what it held.
        PlRect r = PlMakeRect(9, 9, 9, 9);
        std::string error;
        EXPECT_FALSE(PlParseRect(text, r, &error));
        EXPECT_EQ(r, PlMakeRect(9, 9, 9, 9));
        EXPECT_NE(error.find("malformed"), std::string::npos);
    }
    // The platform's readers take the numbers they find and never fail.
    EXPECT_EQ(PlRectFromString("{{1, 2}, {3}}"), PlMakeRect(1, 2, 3, 0));
    EXPECT_EQ(PlPointFromString("no numbers"), (PlPoint{0, 0}));
    EXPECT_EQ(PlPointFromString("7"), (PlPoint{7, 0}));
}


// The settings keep a show read from its file, the running show is a mutable
// copy of it, and every save stores an immutable copy of the running show
// again: each side's edits of a cue list, however made, stay its own, and
// what the untouched side writes is still what it held.
TEST(PlPropertyList, ACopyOfAShowTreeAndItsOriginalEachKeepTheirOwnEditsOfACueList) {
    // Two different values, so that replacing a keyframe by the other one really changes the list.
    const PlData key1 = PlData::dataWithBytes("key1", 4), key2 = PlData::dataWithBytes("key2", 4);
    const PlDictionary file = PlDictionary::dictionaryWith(
        {{"DataByFixtureName",
          PlDictionary::dictionaryWith(
              {{"Spot 1", PlDictionary::dictionaryWith(
                              {{"CueLists", PlDictionary::dictionaryWith(
                                                {{"Main", PlDictionary::dictionaryWith(
                                                              {{"00:00:00:00", key1}, {"00:00:02:00", key2}})}})},
                               {"Index", PlNumber::numberWithInt(1)}})}})},
         {"kPxShowMode", PlString("kPxShowTimelineMode")}});
    const PlData fileBytes = PlPropertyList::dataWithPropertyList(file, PlPropertyListFormat::Binary);
    ASSERT_FALSE(fileBytes.isNil());
    // The path from the root to the cue list, with dots between the keys. The time codes and
    // fixture names used here contain no dots, so each of them is a single step in a path.
    const char* const kMain = "DataByFixtureName.Spot 1.CueLists.Main";
    struct Edit {
        const char* what;
        std::function<void(const PlDictionary& list)> apply;
    };
    // These go through the different editing calls of a dictionary, since each has to separate
    // shared contents by itself. Each of them changes the list it is given, which the test checks
    // before it relies on it.
    const std::vector<Edit> edits = {
        {"a keyframe added", [&](const PlDictionary& l) { l.setObject(key1, "00:00:04:00"); }},
        {"a keyframe replaced", [&](const PlDictionary& l) { l.setObject(key1, "00:00:02:00"); }},
        {"a keyframe removed", [](const PlDictionary& l) { l.removeObjectForKey("00:00:00:00"); }},
        {"every keyframe removed", [](const PlDictionary& l) { l.removeAllObjects(); }},
        {"keyframes added from another list",
         [&](const PlDictionary& l) { l.addEntriesFromDictionary(PlDictionary::dictionaryWith({{"00:00:06:00", key2}})); }},
        {"the list set from another",
         [&](const PlDictionary& l) { l.setDictionary(PlDictionary::dictionaryWith({{"00:00:08:00", key2}})); }},
        {"a keyframe set by its path", [&](const PlDictionary& l) { l.setValueForKeyPath(key2, "00:00:00:00"); }},
    };
    // The file as the operator's edit leaves it, made on a tree of its own.
    auto edited = [&](const Edit& edit) {
        // Mutable containers are enough, as the edits replace entries and don't change data in
        // place. The dictionary found by the path is part of this tree, so editing it changes what
        // is written below.
        const PlDictionary own = PlPropertyList::propertyListWithData(fileBytes, PlMutability::MutableContainers)
                                     .asDictionary();
        edit.apply(own.valueForKeyPath(kMain).asDictionary());
        return PlPropertyList::dataWithPropertyList(own, PlPropertyListFormat::Binary);
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const PlData afterEdit = edited(edit);
        // Guards the checks that follow: if an edit changed nothing, the edited and the untouched
        // side would write the same bytes and the test would prove nothing.
        ASSERT_FALSE(afterEdit.isEqualToData(fileBytes));
        auto bytesOf = [](const PlObject& o) { return PlPropertyList::dataWithPropertyList(o, PlPropertyListFormat::Binary); };

        // The mirror as read, and the running show made from it.
        const PlDictionary mirror =
            PlPropertyList::propertyListWithData(fileBytes, PlMutability::Immutable).asDictionary();
        // The copy is made from an immutable tree, and the list four levels down has to be mutable
        // in it.
        const PlDictionary running = mirror.deepMutableCopy().asDictionary();
        const PlDictionary list = running.valueForKeyPath(kMain).asDictionary();
        ASSERT_TRUE(list.isMutable());
        edit.apply(list);
        EXPECT_TRUE(bytesOf(running).isEqualToData(afterEdit));
        // The mirror must still write the file's bytes, so the edit may not have reached
        // containers that the copy shared with it.
        EXPECT_TRUE(bytesOf(mirror).isEqualToData(fileBytes));

        // A save's copy of the running show, and the running show edited on.
        const PlDictionary unedited = PlPropertyList::propertyListWithData(fileBytes, PlMutability::MutableContainers)
                                          .asDictionary();
        // The opposite direction: the copy is immutable and its mutable original is edited
        // afterwards, so a copy that kept a reference to a nested container would change along
        // with it.
        const PlDictionary saved = unedited.deepCopy().asDictionary();
        ASSERT_FALSE(saved.valueForKeyPath(kMain).isMutable());
        edit.apply(unedited.valueForKeyPath(kMain).asDictionary());
        EXPECT_TRUE(bytesOf(unedited).isEqualToData(afterEdit));
        EXPECT_TRUE(bytesOf(saved).isEqualToData(fileBytes));

        // A mutable copy of a list and the list it was made of.
        for (const bool editCopy : {true, false}) {
            // Read anew for each direction, because the second pass edits the original.
            const PlDictionary original =
                PlPropertyList::propertyListWithData(fileBytes, PlMutability::MutableContainers).asDictionary();
            const PlDictionary originalList = original.valueForKeyPath(kMain).asDictionary();
            // Copies one list and not the tree around it. The copy belongs to no tree, so editing
            // it must leave the file's contents alone, while editing the original list has to show
            // in its tree.
            const PlDictionary copy = PlDictionary::mutableDictionaryWithDictionary(originalList);
            // Taken before the edit, when both lists hold the same entries, so it serves as the
            // expected contents of whichever one is left untouched.
            const PlData listBytes = bytesOf(copy);
            edit.apply(editCopy ? copy : originalList);
            EXPECT_TRUE(bytesOf(editCopy ? originalList : copy).isEqualToData(listBytes)) << editCopy;
            EXPECT_TRUE(bytesOf(original).isEqualToData(editCopy ? fileBytes : afterEdit)) << editCopy;
        }
    }
}

// A binary property list of one dictionary whose keys and values are short
// ASCII strings, in the order given and repeats kept, as another program's
// writer may leave them.
std::string BinaryDictionaryOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::size_t n = entries.size();
    // The low four bits of a marker hold counts up to 14; 15 means that the count follows as an
    // integer. This builder writes the short form only, for the dictionary and for its strings
    // alike.
    EXPECT_LT(n, 15u);
    std::string out = "bplist00";
    // Object 0 is the dictionary itself and starts right after the header. The strings add their
    // offsets as they are written.
    std::vector<std::size_t> offsets{out.size()};
    out.push_back(static_cast<char>(0xD0 | n));
    // Keys are objects 1 to n and values n + 1 to 2n, and the dictionary lists its key references
    // before its value references. Two entries thus give d2 01 02 03 04.
    for (std::size_t i = 0; i < 2 * n; ++i) out.push_back(static_cast<char>(1 + i));
    auto string = [&](const std::string& text) {
        EXPECT_LT(text.size(), 15u);
        offsets.push_back(out.size());
        out.push_back(static_cast<char>(0x50 | text.size()));
        out += text;
    };
    // All keys go before the first value, because the references above have already fixed that
    // numbering.
    for (const auto& [k, v] : entries) string(k);
    for (const auto& [k, v] : entries) string(v);
    const std::size_t table = out.size();
    // Offsets are stored in one byte, so each string must start before position 256. For the
    // entries a=1 and b=2 the table is 8, 13, 15, 17, 19 and itself starts at 21.
    for (std::size_t o : offsets) out.push_back(static_cast<char>(o));
    // With the six filler bytes, the two sizes and the three eight-byte numbers the trailer comes
    // to 32 bytes.
    out.append(6, '\0');
    out.push_back(1); // offset size
    out.push_back(1); // reference size
    auto be8 = [&](std::uint64_t v) {
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // The order is fixed by the format: number of objects, number of the top object, position of
    // the offset table.
    be8(offsets.size());
    be8(0);
    be8(table);
    return out;
}

TEST(PlPropertyList, ADictionaryReadInAnyKeyOrderAnswersAsOneBuiltKeyByKey) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        Entries given; // as they stand in the file
        bool ascii;    // also as a binary file
    };
    // A file may hold its keys in any order and more than once. The last value given for a key
    // wins: b=1, a=2, b=3 reads as a=2, b=3 with a count of 2. Keys sort by their bytes, so "Z"
    // comes before "a", "a b" before "ab", and the two-byte é after them all. That last case isn't
    // built as binary because the builder writes ASCII strings only.
    const std::vector<Case> cases = {
        {"no entries", {}, true},
        {"one key", {{"a", "1"}}, true},
        {"keys in order", {{"00:00:00:00", "k0"}, {"00:00:02:00", "k1"}, {"00:00:04:00", "k2"}}, true},
        {"keys out of order", {{"c", "3"}, {"a", "1"}, {"b", "2"}, {"d", "4"}}, true},
        {"a repeated key: the last one stands", {{"b", "1"}, {"a", "2"}, {"b", "3"}}, true},
        {"one key three times", {{"a", "1"}, {"a", "2"}, {"a", "3"}}, true},
        {"repeats among others", {{"d", "1"}, {"b", "2"}, {"d", "3"}, {"a", "4"}, {"b", "5"}}, true},
        {"byte order, not letters",
         {{"ab", "1"}, {"Z", "2"}, {"a b", "3"}, {"a", "4"}, {"\xc3\xa9", "5"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What a dictionary built by setting each key in turn holds.
        const PlDictionary model = PlDictionary::mutableDictionary();
        for (const auto& [k, v] : c.given) model.setObject(PlString(v), k);
        // A second, independent model: std::map sorts by bytes, and assigning through the index
        // lets the last value win. It gives the expected count, order and values without relying
        // on PlDictionary.
        std::map<std::string, std::string> expected;
        for (const auto& [k, v] : c.given) expected[k] = v;

        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        std::string oldStyle = "{";
        for (const auto& [k, v] : c.given) {
            xml += "<key>" + k + "</key><string>" + v + "</string>\n";
            // Keys are quoted because some contain colons, spaces or text beyond ASCII, which a
            // bare word may not hold.
            oldStyle += "\"" + k + "\" = \"" + v + "\";";
        }
        xml += "</dict>\n</plist>\n";
        oldStyle += "}";
        std::vector<std::pair<const char*, std::string>> files = {{"XML", xml}, {"old-style", oldStyle}};
        if (c.ascii) files.emplace_back("binary", BinaryDictionaryOf(c.given));

        for (const auto& [format, text] : files)
            for (const PlMutability mutability : {PlMutability::Immutable, PlMutability::MutableContainers}) {
                SCOPED_TRACE(std::string(format) +
                             (mutability == PlMutability::Immutable ? ", immutable" : ", mutable"));
                std::string error;
                const PlDictionary read = PlPropertyList::propertyListWithBytes(text.data(), text.size(),
                                                                                mutability, nullptr, &error)
                                              .asDictionary();
                ASSERT_FALSE(read.isNil()) << error;
                EXPECT_EQ(read.isMutable(), mutability != PlMutability::Immutable);
                EXPECT_EQ(read.count(), expected.size());
                // Compares the order as well as the set of keys.
                EXPECT_EQ(read.keys(), model.keys());
                EXPECT_TRUE(read.isEqualToDictionary(model));
                std::string walked, wanted;
                // Walks the entries in the dictionary's own order. Compared with the text built
                // from the map, it shows an entry that is left out, given twice or out of order.
                read.forEachEntry([&](std::string_view k, const PlObject& v) {
                    walked += std::string(k) + "=" + v.description().str() + ";";
                });
                for (const auto& [k, v] : expected) {
                    wanted += k + "=" + v + ";";
                    EXPECT_EQ(read.stringForKey(k).str(), v) << k;
                    // Neighbours of a key that are not keys.
                    for (const std::string& near :
                         {k + "!", k.substr(0, k.size() - 1), k + std::string(1, '\0')})
                        if (!expected.count(near)) {
                            EXPECT_TRUE(read.objectForKey(near).isNil()) << near;
                        }
                }
                EXPECT_EQ(walked, wanted);
                // Covers places before the first key and after the last one, where a search by
                // halves could step outside its range.
                for (const char* absent : {"", "0", "~~", "\xff"})
                    EXPECT_TRUE(read.objectForKey(absent).isNil());
                // The saved bytes mustn't show that keys came unsorted or repeated in the file.
                EXPECT_TRUE(PlPropertyList::dataWithPropertyList(read, PlPropertyListFormat::Binary)
                                .isEqualToData(PlPropertyList::dataWithPropertyList(
                                    model, PlPropertyListFormat::Binary)));

                // Keys added, replaced and removed after the read, on a copy:
                // the copy answers as the model edited the same way, the
                // dictionary read keeps what it held.
                const PlDictionary copy = PlDictionary::mutableDictionaryWithDictionary(read);
                const PlDictionary edited = PlDictionary::mutableDictionaryWithDictionary(model);
                for (const PlDictionary& d : {copy, edited}) {
                    d.setObject(PlString("new"), "b2");
                    // The empty key sorts before any other, so this inserts at the very front.
                    d.setObject(PlString("first"), "");
                    if (!expected.empty()) d.removeObjectForKey(expected.begin()->first);
                    // With a single entry the first key is also the last and has just been
                    // removed, so replacing the last one is tried only when there are at least
                    // two.
                    if (expected.size() > 1) d.setObject(PlString("again"), std::prev(expected.end())->first);
                }
                EXPECT_EQ(copy.keys(), edited.keys());
                EXPECT_TRUE(copy.isEqualToDictionary(edited));
                // The copy may share its contents with the dictionary it came from until the first
                // edit, so the source is compared again after the edits.
                EXPECT_EQ(read.keys(), model.keys());
                EXPECT_TRUE(read.isEqualToDictionary(model));
                // A copy frozen from the read one, and from the edited copy.
                EXPECT_TRUE(read.copy().asDictionary().isEqualToDictionary(model));
                EXPECT_EQ(copy.copy().asDictionary().keys(), edited.keys());
                if (mutability != PlMutability::Immutable) {
                    read.setObject(PlString("late"), "a0");
                    EXPECT_EQ(read.stringForKey("a0").str(), "late");
                    // Counts one more only if the key is new, so the check still holds if a case
                    // with the key "a0" is added.
                    EXPECT_EQ(read.count(), expected.size() + (expected.count("a0") ? 0 : 1));
                }
            }
    }
}

// A dictionary read whole keeps every key's bytes and every value, whatever
// the keys' lengths and however many there are: each answers its lookup and
// its neighbours answer nothing, a walk gives them in order, and the saved
// bytes of what was read are those of the dictionary built key by key.
TEST(PlPropertyList, ADictionaryReadWholeKeepsEveryKeyAndValueForItsLookupsWalksAndSaves) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
    };
    std::vector<std::string> keyframes, lengths;
    // Eight hex digits with leading zeros sort in the same order as the numbers: step 299 is
    // 17940, or 00004614. With the closing zero this takes 9 of the 16 bytes.
    for (int i = 0; i < 300; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%08X", i * 60);
        keyframes.emplace_back(key);
    }
    // The keys are one longer than n because of the "!", so they run from 2 to 1001 bytes. They
    // consist of the same letter up to that mark, so no two can be told apart before the shorter
    // one ends.
    for (std::size_t n : {1, 7, 8, 12, 15, 16, 17, 31, 32, 33, 255, 256, 1000})
        lengths.push_back(std::string(n, 'k') + "!");
    const std::vector<Case> cases = {
        {"the empty key beside others", {"", "a", "b"}},
        {"keys of every length about the short-text limits", lengths},
        {"a key frame's worth of timed keys", keyframes},
        {"keys that differ only after a zero byte or in their last byte",
         {std::string("a\0b", 3), std::string("a\0c", 3), "a", "ab", "ac", "\xc3\xa9t\xc3\xa9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlDictionary model = PlDictionary::mutableDictionary();
        int n = 0;
        for (const std::string& k : c.keys) {
            // The values take turns as number, data and dictionary. Data and dictionaries are made
            // from the key itself, so a value that ends up under another key is noticed.
            const PlObject value = n % 3 == 0 ? PlObject(PlNumber::numberWithInt(n))
                                   : n % 3 == 1
                                       ? PlObject(PlData::dataWithBytes(k.data(), k.size()))
                                       : PlObject(PlDictionary::dictionaryWith({{"k", PlString(k)}}));
            model.setObject(value, k);
            ++n;
        }
        // Fails if two of the listed keys are equal, because the comparisons below assume one
        // entry for each.
        ASSERT_EQ(model.count(), c.keys.size());
        const PlData saved = PlPropertyList::dataWithPropertyList(model, PlPropertyListFormat::Binary);
        ASSERT_FALSE(saved.isNil());
        for (const PlMutability mutability : {PlMutability::Immutable, PlMutability::MutableContainers}) {
            const PlDictionary read = PlPropertyList::propertyListWithData(saved, mutability).asDictionary();
            ASSERT_FALSE(read.isNil());
            EXPECT_EQ(read.count(), model.count());
            EXPECT_EQ(read.keys(), model.keys());
            for (const std::string& k : c.keys) {
                EXPECT_TRUE(read.objectForKey(k).isEqual(model.objectForKey(k)))
                    << k.size() << " bytes: " << k;
                for (const std::string& near :
                     {k + "!", k.substr(0, k.size() ? k.size() - 1 : 0), k + std::string(1, '\0')})
                    if (model.objectForKey(near).isNil()) {
                        EXPECT_TRUE(read.objectForKey(near).isNil()) << near;
                    }
            }
            std::vector<std::string> walked;
            read.forEachEntry([&](std::string_view k, const PlObject& v) {
                walked.emplace_back(k);
                EXPECT_TRUE(v.isEqual(model.objectForKey(k)));
            });
            // The walk and keys() have to agree on the order as well.
            EXPECT_EQ(walked, model.keys());
            EXPECT_TRUE(read.isEqualToDictionary(model));
            EXPECT_EQ(read.description().str(), model.description().str());
            // Saved again, byte for byte what the model saves.
            const PlData again = PlPropertyList::dataWithPropertyList(read, PlPropertyListFormat::Binary);
            EXPECT_TRUE(again.isEqualToData(saved));
            const PlData xml = PlPropertyList::dataWithPropertyList(read, PlPropertyListFormat::XML);
            EXPECT_TRUE(
                xml.isEqualToData(PlPropertyList::dataWithPropertyList(model, PlPropertyListFormat::XML)));
            // An edited copy leaves the read one as it was.
            const PlDictionary copy = PlDictionary::mutableDictionaryWithDictionary(read);
            // The last key is changed and the first removed, which needs a case to list at least
            // two keys. The count then drops by exactly one, as a replacement adds nothing.
            copy.setObject(PlString("changed"), c.keys.back());
            copy.removeObjectForKey(c.keys.front());
            EXPECT_TRUE(read.isEqualToDictionary(model));
            EXPECT_EQ(copy.count(), model.count() - 1);
            EXPECT_EQ(copy.stringForKey(c.keys.back()).str(), "changed");
        }
    }
}

} // namespace
} // namespace platform
