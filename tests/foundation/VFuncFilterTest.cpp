#include "foundation/VFuncFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> IDs(VFuncFilter const& f) {
    std::vector<int> out;
    for (int id = 1; id <= 128; ++id)
        if (f.HasParam(static_cast<unsigned int>(id))) out.push_back(id);
    return out;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
}

std::vector<int> Join(std::vector<std::vector<int>> const& parts) {
    std::vector<int> out;
    for (auto const& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(VFuncFilter, ByteLayout) {
    VFuncFilter one;
    one.SetParam(1);
    EXPECT_EQ(one.GetBytes()[15], 0x01);
    VFuncFilter nine;
    nine.SetParam(9);
    EXPECT_EQ(nine.GetBytes()[14], 0x01);
    VFuncFilter last;
    last.SetParam(59);
    EXPECT_EQ(last.GetBytes()[8], 0x04);
    VFuncFilter flags;
    flags.SetParam(127).SetParam(128);
    EXPECT_EQ(flags.GetBytes()[0], 0xC0);
    VFuncFilter outside;
    outside.SetParam(0).SetParam(129);
    EXPECT_TRUE(outside.IsEmpty());
    EXPECT_FALSE(outside.HasParam(0));
}

TEST(VFuncFilter, GroupMasks) {
    struct Case {
        const char* name;
        VFuncFilter filter;
        std::vector<int> ids;
    } cases[] = {
        {"intensity", kParamIntensityGroup, {1}},
        {"focus", kParamFocusGroup, Join({{2, 3}, Range(53, 56)})},
        {"color", kParamColorGroup, Join({Range(5, 8), Range(22, 24), {31}})},
        {"beam 1", kParamBeam1Group, Join({{9, 12, 13, 19, 33}, Range(40, 48)})},
        {"beam 2", kParamBeam2Group, Join({{10, 11, 17, 21, 34}, Range(49, 52)})},
        {"gobo", kParamGoboGroup, Join({{14, 15, 16, 18, 20}, Range(35, 39)})},
        {"beam palette", kParamBeamPaletteGroup, Join({Range(9, 21), Range(33, 52)})},
        {"framing", kParamFramingGroup, Join({{19}, Range(40, 48)})},
        {"3d", kParam3dGroup, {57, 58, 59}},
        {"all used", kParamAllUsed, Join({Range(1, 3), Range(5, 24), {31}, Range(33, 56)})},
        {"default", kDefaultFilter, Join({Range(1, 56), Range(60, 125), {127, 128}})},
        {"full", kFullFilter, Range(1, 128)},
        {"special", kFFSpecialParamMask, Range(25, 30)},
        {"speed", kFFMspeedMask, {28, 29, 30}},
        {"misc", kFFMiscMask, {25, 26, 27}},
        {"all parms", kFFAllParms, Join({Range(1, 31), Range(33, 56), {127, 128}})},
        {"sane", VFuncFilter::kSaneBits, Join({Range(1, 59), Range(125, 128)})},
    };
    for (auto const& c : cases) EXPECT_EQ(IDs(c.filter), c.ids) << c.name;
    EXPECT_EQ(std::string(MeAP_MediaProfileFileName.cstr()), "Media Profiles");
}

TEST(VFuncFilter, Iteration) {
    VFuncFilter flagsOnly;
    flagsOnly.SetParams(125, 128);
    VFuncFilter high;
    high.SetParam(60).SetParam(40);
    struct Case {
        const char* name;
        unsigned short result, expected;
    } cases[] = {
        {"last of all used", kParamAllUsed.GetLastParamID(), 56},
        {"last of 3d", kParam3dGroup.GetLastParamID(), 59},
        {"last of empty", VFuncFilter().GetLastParamID(), 0},
        {"last of flags only", flagsOnly.GetLastParamID(), 0},
        {"last ignores IDs past 59", high.GetLastParamID(), 40},
        {"first of focus", kParamFocusGroup.FirstParamIndex(59), 1},
        {"first with count 0", kParamFocusGroup.FirstParamIndex(0), 59},
        {"first of empty", VFuncFilter().FirstParamIndex(59), 59},
        {"first of flags with count 59", flagsOnly.FirstParamIndex(59), 59},
        {"first of flags with a large count", flagsOnly.FirstParamIndex(1000), 124},
        {"next from 2", kParamFocusGroup.NextParamIndex(2, 59), 52},
        {"next within the byte", kParamFocusGroup.NextParamIndex(52, 59), 53},
        {"next from 58", kParamFocusGroup.NextParamIndex(58, 59), 59},
        {"next from the last bit", kFullFilter.NextParamIndex(127, 1000), 59},
        {"next past the end", kParamFocusGroup.NextParamIndex(55, 59), 59},
    };
    for (auto const& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;

    std::vector<int> walked;
    for (unsigned short i = kParamColorGroup.FirstParamIndex(59); i < 59;
         i = kParamColorGroup.NextParamIndex(i, 59))
        walked.push_back(i + 1);
    EXPECT_EQ(walked, IDs(kParamColorGroup));
}

TEST(VFuncFilter, PresetHeader) {
    unsigned char header[16];
    for (unsigned int position = 8; position >= 1; --position)
        header[8 - position] = kFFAllParms.GetPresetHeaderByte(position, position == 8);
    EXPECT_EQ(header[0], 0xC0); // byte 8 holds nothing of IDs 57 to 64, so only the flags
    VFuncFilter back;
    back.SetFromPresetHeader(header, 8);
    EXPECT_EQ(IDs(back), Join({Range(1, 31), Range(33, 56), {127, 128}}));

    // IDs 63 and 64 share the first byte's top bits with the flags, so they are lost.
    VFuncFilter highIDs;
    highIDs.SetParam(63).SetParam(64).SetParam(57);
    for (unsigned int position = 8; position >= 1; --position)
        header[8 - position] = highIDs.GetPresetHeaderByte(position, position == 8);
    VFuncFilter lost;
    lost.SetFromPresetHeader(header, 8);
    EXPECT_EQ(IDs(lost), (std::vector<int>{57}));

    VFuncFilter full;
    for (unsigned int position = 16; position >= 1; --position)
        header[16 - position] = kFullFilter.GetPresetHeaderByte(position, position == 16);
    full.SetFromPresetHeader(header, 16);
    EXPECT_EQ(full, kFullFilter);

    VFuncFilter untouched = kParamColorGroup;
    untouched.SetFromPresetHeader(header, 17);
    EXPECT_EQ(untouched, kParamColorGroup);
    untouched.SetFromPresetHeader(header, 0);
    EXPECT_EQ(untouched, kParamColorGroup);
    EXPECT_EQ(kFullFilter.GetPresetHeaderByte(0, false), 0);
    EXPECT_EQ(kFullFilter.GetPresetHeaderByte(17, false), 0);
}

TEST(VFuncFilter, DumpNamesTheParameters) {
    testing::internal::CaptureStdout();
    kParam3dGroup.Dump("3D");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n3D\nParam: 3d_X\nParam: 3d_Y\nParam: 3d_Z\n\n");
    testing::internal::CaptureStdout();
    VFuncFilter().SetParam(1).SetParam(37).Dump(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nParam: Intensity\nParam: Roto_Gobo_2_Index\n\n");
}

TEST(VFuncFilter, Algebra) {
    EXPECT_EQ(kParamBeam1Group & kParamFramingGroup, kParamFramingGroup);
    EXPECT_EQ((kParamIntensityGroup | kParam3dGroup).GetLastParamID(), 59);
    EXPECT_EQ(~kFullFilter, VFuncFilter());
    EXPECT_NE(kDefaultFilter, kFullFilter);
    VFuncFilter f = kParamFocusGroup;
    f.ClearParam(2);
    EXPECT_FALSE(f.HasParam(2));
    EXPECT_TRUE(f.HasParam(3));
}

} // namespace
