#include "PxToolCheck.h"
#include "foundation/VNSDictionaryCategory.h"
#include "foundation/VNSDataCategory.h"
#include "foundation/VSystemLog.h"

#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::string Joined(const PlArray& a) {
    std::string s;
    for (const PlObject& o : a.objects()) s += o.asString().str();
    return s;
}

PlData Bytes(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> v(bytes);
    return PlData::dataWithBytes(v.data(), v.size());
}

struct Opaque : PlBase {};

} // namespace

TEST(VNSDictionaryCategory, SafeSetTable) {
    PlDictionary d = PlDictionary::mutableDictionaryWith({{"keep", "1"}, {"gone", "2"}});
    VNSDictionaryCategory::safeSet(d, PlString("3"), PlString("new"));
    VNSDictionaryCategory::safeSet(d, PlObject(), PlString("gone"));
    VNSDictionaryCategory::safeSet(d, PlString("x"), PlString());
    EXPECT_EQ(d.count(), 2u);
    EXPECT_EQ(d.stringForKey("new").str(), "3");
    EXPECT_TRUE(d.objectForKey("gone").isNil());
    EXPECT_EQ(d.stringForKey("keep").str(), "1");
}

TEST(VNSDictionaryCategory, MoveOrInsertTable) {
    PlString A("A"), B("B"), C("C"), D("D"), X("X");
    struct Case {
        std::vector<PlObject> start;
        PlObject object, before;
        const char* result;
    } cases[] = {
        {{A, B, C}, B, A, "BAC"},    {{A, B}, D, X, "ABD"}, {{A, B}, A, PlObject(), "ABA"},
        {{A, B}, A, A, "AB"}, // the object before itself, already there
        {{B}, A, A, "BA"},    // the object before itself, not there yet
        {{A, B, A, C}, A, C, "BAC"},
    };
    for (const auto& c : cases) {
        PlArray a = PlArray::mutableArrayWithVector(c.start);
        VNSMutableArrayCategory::moveOrInsertObject(a, c.object, c.before);
        EXPECT_EQ(Joined(a), c.result);
    }
}

TEST(VNSDictionaryCategory, FootprintEstimates) {
    EXPECT_EQ(memoryFootprintEstimate(PlDictionary::dictionaryWith({{"ab", "cde"}})), 53u);
    EXPECT_EQ(memoryFootprintEstimate(PlArray::arrayWithObjects({"a", "b"})), 34u);
    EXPECT_EQ(memoryFootprintEstimate(Bytes({1, 2, 3})), 11u);
    EXPECT_EQ(memoryFootprintEstimate(PlNumber::numberWithInt(4)), 8u);
    struct Own : PlBase, VMemoryFootprint {
        uint64_t memoryFootprintEstimate() const override { return 1000; }
    };
    PlArray nested = PlArray::arrayWithObjects({PlObject(PlMake<Own>()), PlObject(PlMake<Opaque>())});
    EXPECT_EQ(memoryFootprintEstimate(nested), 1000u + 8 + 8 + 8);
}

TEST(VNSDictionaryCategory, DeepCopiesAreMutableAndIndependent) {
    PlDictionary inner = PlDictionary::dictionaryWith({{"level", PlNumber::numberWithInt(2)}});
    PlDictionary original =
        PlDictionary::dictionaryWith({{"list", PlArray::arrayWithObjects({"a", inner})},
                                      {"when", PlDate::dateWithTimeIntervalSince1970(1e9)}});
    PlDictionary copy = VNSDictionaryCategory::mutableCopyDeepPropertyList(original);
    ASSERT_FALSE(copy.isNil());
    EXPECT_TRUE(copy.isEqual(original));
    EXPECT_TRUE(copy.isMutable());
    PlArray list = copy.arrayForKey("list");
    EXPECT_TRUE(list.isMutable());
    PlDictionary copiedInner = list.objectAtIndex(1).asDictionary();
    EXPECT_TRUE(copiedInner.isMutable());
    copiedInner.setObject(PlNumber::numberWithInt(9), "level");
    list.addObject(PlString("b"));
    EXPECT_EQ(inner.intForKey("level"), 2);
    EXPECT_EQ(original.arrayForKey("list").count(), 2u);
    EXPECT_TRUE(copy.dateForKey("when").isEqual(original.dateForKey("when")));
    PlArray arrayCopy = VNSDictionaryCategory::mutableCopyDeepPropertyList(PlArray::arrayWithObjects({"x"}));
    EXPECT_TRUE(arrayCopy.isMutable());
}

TEST(VNSDictionaryCategory, WhatIsNoPropertyListIsNotCopied) {
    std::vector<std::string> system;
    VSystemLogInstallSink([&](const std::string& line) { system.push_back(line); });
    testing::internal::CaptureStdout();
    PlDictionary copy = VNSDictionaryCategory::mutableCopyDeepPropertyList(
        PlDictionary::dictionaryWith({{"object", PlObject(PlMake<Opaque>())}}));
    std::string out = testing::internal::GetCapturedStdout();
    VSystemLogInstallSink(nullptr);
    EXPECT_TRUE(copy.isNil());
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0].rfind("error serializing property list ", 0), 0u);
    EXPECT_EQ(out.rfind("error serializing property list ", 0), 0u);
}

TEST(VNSDictionaryCategory, TheCopysBinaryFormReadsBackWithPlistutil) {
    if (std::system("command -v plistutil >/dev/null 2>&1") != 0)
        PX_MISSING_INSTALL("plistutil is not installed");
    PlDictionary show = PlDictionary::dictionaryWith(
        {{"Name", "Caf\xC3\xA9 Show"},
         {"Count", PlNumber::numberWithInt(42)},
         {"Ratio", PlNumber::numberWithDouble(0.5)},
         {"On", PlNumber::numberWithBool(true)},
         {"Blob", Bytes({0, 1, 2, 255})},
         {"ShowTimes",
          PlArray::arrayWithObjects({PlDictionary::dictionaryWith({{"Begins", "01:00:00:00"}})})}});
    PlDictionary copy = VNSDictionaryCategory::mutableCopyDeepPropertyList(show);
    PlData binary = PlPropertyList::dataWithPropertyList(copy, PlPropertyListFormat::Binary);
    ASSERT_FALSE(binary.isNil());
    fs::path home = std::getenv("HOME");
    binary.writeToFile((home / "copy.plist").string(), false);
    std::string command = "plistutil -i '" + (home / "copy.plist").string() + "' -o '" +
                          (home / "copy.xml").string() + "' -f xml";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(home / "copy.xml");
    std::string xml((std::istreambuf_iterator<char>(in)), {});
    for (const char* piece : {"<key>Name</key>", "<string>Caf\xC3\xA9 Show</string>", "<integer>42</integer>",
                              "<real>0.5", "<true/>", "<data>", "AAEC/w==", "<string>01:00:00:00</string>"})
        EXPECT_NE(xml.find(piece), std::string::npos) << piece << "\n" << xml;
    // And what plistutil wrote reads back to the same values.
    PlObject back = PlPropertyList::readFromFile((home / "copy.xml").string(), PlMutability::Immutable);
    EXPECT_TRUE(back.isEqual(show));
}

TEST(VNSDataCategory, CompressedFormBytes) {
    PlData empty = VNSDataCategory::compress(PlData::data());
    const uint8_t expected[] = {0, 0, 0, 0, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    ASSERT_EQ(empty.length(), sizeof expected);
    EXPECT_EQ(std::memcmp(empty.bytes(), expected, sizeof expected), 0);

    std::string text = "hello hello hello hello";
    PlData packed = VNSDataCategory::compress(PlData::dataWithBytes(text.data(), text.size()));
    uint32_t stated;
    std::memcpy(&stated, packed.bytes(), 4);
    EXPECT_EQ(stated, text.size());
    // The rest is a plain zlib stream.
    std::vector<Bytef> out(text.size());
    uLongf outLength = out.size();
    ASSERT_EQ(uncompress(out.data(), &outLength, packed.bytes() + 4, packed.length() - 4), Z_OK);
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
}

TEST(VNSDataCategory, RoundTripsOfAllSizes) {
    std::mt19937 random(7);
    for (std::size_t size : {1u, 7u, 1000u, 70000u}) {
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes) b = static_cast<uint8_t>(random() % (size > 1000 ? 256 : 4));
        PlData original = PlData::dataWithBytes(bytes.data(), bytes.size());
        PlData back = VNSDataCategory::decompress(VNSDataCategory::compress(original));
        EXPECT_TRUE(back.isEqual(original)) << size;
    }
}

TEST(VNSDataCategory, DamagedCompressedDataGivesNil) {
    std::string text(200, 'z');
    PlData good = VNSDataCategory::compress(PlData::dataWithBytes(text.data(), text.size()));
    auto withLength = [&](uint32_t length) {
        PlData d = PlData::mutableDataWithData(good);
        std::memcpy(d.mutableBytes(), &length, 4);
        return d;
    };
    PlData cutStream = PlData::dataWithBytes(good.bytes(), good.length() - 3);
    PlData flipped = PlData::mutableDataWithData(good);
    flipped.mutableBytes()[6] ^= 0xFF;
    struct Case {
        const char* name;
        PlData data;
    } cases[] = {
        {"four bytes", Bytes({200, 0, 0, 0})},
        {"nothing", PlData::data()},
        {"stated length too small", withLength(100)},
        {"stated length too large", withLength(300)},
        {"a length no stream can reach", withLength(0xFFFFFFFF)},
        {"a cut stream", cutStream},
        {"a damaged stream", flipped},
    };
    for (const auto& c : cases) EXPECT_TRUE(VNSDataCategory::decompress(c.data).isNil()) << c.name;
}

TEST(VNSDataCategory, BlowfishRoundTripsAndPads) {
    std::string text = "sixteen bytes!!!";
    PlData plain = PlData::dataWithBytes(text.data(), text.size());
    PlData secret = VNSDataCategory::encryptUsingBlowfishKey(plain, PlString("a key longer than eight"));
    EXPECT_EQ(secret.length(), 16u);
    EXPECT_FALSE(secret.isEqual(plain));
    // Only the first eight bytes of the key count.
    EXPECT_TRUE(VNSDataCategory::decryptUsingBlowfishKey(secret, PlString("a key lo")).isEqual(plain));
    EXPECT_FALSE(VNSDataCategory::decryptUsingBlowfishKey(secret, PlString("another")).isEqual(plain));
    PlData odd = VNSDataCategory::encryptUsingBlowfishKey(PlData::dataWithBytes("abc", 3), PlString("k"));
    EXPECT_EQ(odd.length(), 8u);
    PlData back = VNSDataCategory::decryptUsingBlowfishKey(odd, PlString("k"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.bytes()), 3), "abc");
}

TEST(VNSDictionaryCategory, UserDefaultsTakeTheSameRule) {
    auto defaults = PlUserDefaults::standardUserDefaults();
    VNSDictionaryCategory::safeSet(*defaults, PlString("on"), PlString("Contrast"));
    EXPECT_EQ(defaults->stringForKey("Contrast").str(), "on");
    VNSDictionaryCategory::setValue(*defaults, PlObject(), PlString("Contrast"));
    EXPECT_TRUE(defaults->objectForKey("Contrast").isNil());
    const size_t before = defaults->persistentDomain().count();
    VNSDictionaryCategory::setValue(*defaults, PlString("x"), PlString()); // a nil key does nothing
    EXPECT_EQ(defaults->persistentDomain().count(), before);
}
