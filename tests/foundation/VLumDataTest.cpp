#include "foundation/VLumData.h"

#include <gtest/gtest.h>

namespace {

TEST(VLumDataTest, PackTime) {
    struct Case {
        uint32_t hundredths;
        bool flag;
        uint16_t packed;
    } cases[] = {
        {0, false, 0x8000},     {0, true, 0xA000},       {1, false, 0x4001},      {99, false, 0x4063},
        {100, false, 0x8001},   {150, false, 0x4096},    {16383, false, 0x7FFF},  {16384, false, 0x80A3},
        {16450, false, 0x80A4}, {819100, false, 0x9FFF}, {819101, false, 0x9FFF}, {0xFFFFFFFF, true, 0x9FFF},
        {8191, true, 0xBFFF},   {8192, true, 0x6000},    {150, true, 0xA096},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VLumData::PackTime(c.hundredths, c.flag), c.packed) << c.hundredths << " flag " << c.flag;
}

TEST(VLumDataTest, UnpackTime) {
    struct Case {
        uint16_t packed;
        uint32_t hundredths;
        bool flag;
    } cases[] = {
        {0x8000, 0, false},   {0x4000, 0, false},      {0x4096, 150, false}, {0x7FFF, 16383, false},
        {0x8001, 100, false}, {0x9FFF, 819100, false}, {0xA123, 0, true},    {0xBFFF, 0, true},
        {0xE000, 0, true},    {0xFFFF, 0, true},       {0xC000, 0, false},   {0xDFFF, 0, false},
        {0x1234, 0, false},
    };
    for (const Case& c : cases) {
        bool flag = !c.flag;
        EXPECT_EQ(VLumData::UnpackTime(c.packed, &flag), c.hundredths) << std::hex << c.packed;
        EXPECT_EQ(flag, c.flag) << std::hex << c.packed;
        EXPECT_EQ(VLumData::UnpackTime(c.packed), c.hundredths) << "without a flag pointer";
    }
}

TEST(VLumDataTest, NormalizeTime) {
    struct Case {
        uint16_t in, out;
    } cases[] = {
        {0x1234, 0},      {0x0000, 0},      {0x4000, 0x8000}, {0x40C8, 0x8002},
        {0x4064, 0x8001}, {0x4065, 0x4065}, {0x8123, 0x8123}, {0xA5A5, 0xA000},
        {0xBFFF, 0xA000}, {0xC000, 0xC000}, {0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(VLumData::NormalizeTime(c.in), c.out) << std::hex << c.in;
}

TEST(VLumDataTest, Classes) {
    struct Case {
        uint16_t packed;
        bool time, speed;
    } cases[] = {
        {0x3FFF, false, false}, {0x4000, true, false}, {0xA000, true, false},
        {0xBFFF, true, false},  {0xC000, false, true}, {0xFFFF, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VLumData::IsTime(c.packed), c.time) << std::hex << c.packed;
        EXPECT_EQ(VLumData::IsSpeed(c.packed), c.speed) << std::hex << c.packed;
    }
}

TEST(VLumDataTest, EveryPackedTimeSurvivesUnpackAndPack) {
    // Packing what unpacks from a time word gives the word's canonical form.
    for (uint32_t w = 0x4000; w < 0xA000; ++w) {
        uint16_t packed = static_cast<uint16_t>(w);
        EXPECT_EQ(VLumData::PackTime(VLumData::UnpackTime(packed), false), VLumData::NormalizeTime(packed))
            << std::hex << w;
    }
}

} // namespace
