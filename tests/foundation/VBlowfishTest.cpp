#include "foundation/VBlowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(VBlowfish, BlocksMatchThePublishedVectors) {
    struct Case {
        std::vector<unsigned char> key;
        uint32_t plain[2];
        uint32_t cipher[2];
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0}, {0x4EF99745, 0x6198DD78}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {0xFFFFFFFF, 0xFFFFFFFF},
         {0x51866FD5, 0xB85ECB8A}},
        {{0x30, 0, 0, 0, 0, 0, 0, 0}, {0x10000000, 0x00000001}, {0x7D856F9A, 0x613063F2}},
        {std::vector<unsigned char>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                                    'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z'},
         {0x424C4F57, 0x46495348}, // "BLOWFISH"
         {0x324ED0FE, 0xF413A203}},
    };
    for (const auto& c : cases) {
        VBlowfish bf;
        bf.Initialize(c.key.data(), static_cast<int>(c.key.size()));
        uint32_t l = c.plain[0], r = c.plain[1];
        bf.Blowfish_encipher(&l, &r);
        EXPECT_EQ(l, c.cipher[0]);
        EXPECT_EQ(r, c.cipher[1]);
        bf.Blowfish_decipher(&l, &r);
        EXPECT_EQ(l, c.plain[0]);
        EXPECT_EQ(r, c.plain[1]);
    }
}

TEST(VBlowfish, EncodingReadsHalvesInMachineOrder) {
    VBlowfish bf;
    const unsigned char key[8] = {};
    bf.Initialize(key, 8);
    unsigned char zero[8] = {}, out[8];
    bf.Encode(zero, out, 8);
    // The vector's words, stored little-endian.
    const unsigned char expected[8] = {0x45, 0x97, 0xF9, 0x4E, 0x78, 0xDD, 0x98, 0x61};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
}

TEST(VBlowfish, RoundTripsWholeAndPartialBlocksInPlace) {
    VBlowfish bf;
    const char* key = "secret12";
    bf.Initialize(reinterpret_cast<const unsigned char*>(key), 8);
    std::string text = "twenty-one characters";
    ASSERT_EQ(VBlowfish::GetOutputLength(static_cast<uint32_t>(text.size())), 24u);
    std::vector<unsigned char> buffer(24, 0xEE);
    std::memcpy(buffer.data(), text.data(), text.size());
    bf.Encode(buffer.data(), buffer.data(), static_cast<uint32_t>(text.size()));
    EXPECT_NE(std::memcmp(buffer.data(), text.data(), 8), 0);
    bf.Decode(buffer.data(), buffer.data(), 24);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 21), text);
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin() + 21, buffer.end()),
              std::vector<unsigned char>(3, 0));
    // A different key gives different cipher text.
    VBlowfish other;
    other.Initialize(reinterpret_cast<const unsigned char*>("secret13"), 8);
    unsigned char a[8] = "block!!", b[8], c[8];
    bf.Encode(a, b, 8);
    other.Encode(a, c, 8);
    EXPECT_NE(std::memcmp(b, c, 8), 0);
}
