#include "PatchTestSupport.h"

#include "foundation/VCDesc.h"
#include "patch/VPatchItemUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t kChannel = 122, kUniverse = 142, kAddress = 143, kPatch = 127;
constexpr uint16_t kProperties = 305, kDialog = 287;
constexpr int kBare = -1;

// The event's descriptors as (key, value); a bare keyword has value -1.
std::vector<std::pair<int, int>> Descriptors(RecordingMsgGlue::Sent const& sent) {
    std::vector<std::pair<int, int>> out;
    if (sent.data.size() < 4) return out;
    uint32_t length = static_cast<uint32_t>(sent.data.size() - 4);
    for (VCDesc d = VCDesc::CreateVCDesc(sent.data.data() + 4, length); !d.IsTerminator(); d = d.NextDesc())
        out.emplace_back(d.GetKey(), d.GetType() == kDescNull ? kBare : static_cast<int>(d.ToUInt32()));
    return out;
}

TEST(VPatchItemUtilTest, AddressTextsBecomePatchEvents) {
    struct Case {
        const char* text;
        bool sent;
        int universe; // -1: none
        int address;
    } cases[] = {
        {"A12", true, 0, 12},   {"b 7", true, 1, 7},    {"3.100", true, 3, 100}, {"700.5", true, 700, 5},
        {"702.5", false, 0, 0}, {"42", true, -1, 42},   {"A513", false, 0, 0},   {"3.0", true, -1, 3},
        {"0", false, 0, 0},     {"1.2.3", true, -1, 1}, {"", false, 0, 0},       {"x", false, 0, 0},
    };
    for (auto const& c : cases) {
        RecordingMsgGlue glue;
        bool sent =
            VPatchItemUtil::sendDMXEventUsingString(platform::PlString(c.text), kProperties, 9, kAddress);
        EXPECT_EQ(sent, c.sent) << c.text;
        ASSERT_EQ(glue.sent.size(), c.sent ? 1u : 0u) << c.text;
        if (!c.sent) continue;
        EXPECT_EQ(glue.sent[0].id, 250) << c.text;
        uint16_t eventID = static_cast<uint16_t>(glue.sent[0].data[0] | glue.sent[0].data[1] << 8);
        EXPECT_EQ(eventID, 4) << c.text;
        std::vector<std::pair<int, int>> expected = {
            {kPatch, kBare}, {kChannel, 9}, {kProperties, kBare}, {kAddress, kBare}};
        if (c.universe >= 0) expected.emplace_back(kUniverse, c.universe);
        expected.emplace_back(0, c.address);
        EXPECT_EQ(Descriptors(glue.sent[0]), expected) << c.text;
    }
}

TEST(VPatchItemUtilTest, DialogEventsCarryNoChannel) {
    RecordingMsgGlue glue;
    ASSERT_TRUE(VPatchItemUtil::sendDialogDMXEventUsingString(platform::PlString("C3"), kAddress));
    ASSERT_TRUE(VPatchItemUtil::sendComprehensiveDMXEventUsingString(platform::PlString("9"), 4, kAddress));
    ASSERT_EQ(glue.sent.size(), 2u);
    EXPECT_EQ(Descriptors(glue.sent[0]),
              (std::vector<std::pair<int, int>>{
                  {kPatch, kBare}, {kDialog, kBare}, {kAddress, kBare}, {kUniverse, 2}, {0, 3}}));
    EXPECT_EQ(Descriptors(glue.sent[1])[2], std::make_pair(static_cast<int>(kProperties), kBare));
    EXPECT_TRUE(std::isnan(VPatchItemUtil::inchesUsingString(platform::PlString("12"))));
}

} // namespace
