#include "ShowDataTestSupport.h"

#include "foundation/VOBufferStream.h"
#include "showdata/VChannels.h"
#include "showdata/VSelectionLabels.h"
#include "showdata/VShowData.h"

#include <cstring>

namespace {

class VChannelsTest : public ShowDataFixture {
protected:
    void Store(uint32_t index, uint16_t version, const std::vector<uint8_t>& payload) {
        TRef<VBlob*> blob = MakeBlob(137, 0, index, payload);
        blob->GetHeader()->version = version;
        hub->HandleShowBlob(blob);
    }
    static std::vector<uint8_t> Image(std::initializer_list<int> channels, size_t size = 256) {
        VChannelBits bits;
        for (int c : channels) bits.Set(c - 1, true);
        std::vector<uint8_t> out(bits.GetBits(), bits.GetBits() + 256);
        out.resize(size, 0);
        return out;
    }
    static std::vector<int> Channels(const VChannelBits& bits) {
        std::vector<int> out;
        for (int i = bits.FirstBit(); i >= 0; i = bits.NextBit(i)) out.push_back(i + 1);
        return out;
    }
};

TEST_F(VChannelsTest, APartitionIsTheStoredChannelSetOnlyWhenItIsUsable) {
    struct Case {
        const char* name;
        uint16_t console;
        bool store;
        uint16_t version;
        std::vector<uint8_t> payload;
        bool all;
    } cases[] = {
        {"below the partition consoles", 9000, false, 4, {}, true},
        {"above them", 9033, false, 4, {}, true},
        {"stored", 9005, true, 4, Image({3, 4, 2000}), false},
        {"missing", 9005, false, 4, {}, true},
        {"another version", 9005, true, 3, Image({3, 4, 2000}), true},
        {"shorter than 280 bytes", 9005, true, 4, Image({3}, 255), true},
        {"no channel set", 9005, true, 4, Image({}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(1005, 4, {});
        if (c.store) Store(1005, c.version, c.payload);
        const VChannelBits bits = VChannels::GetPartitionBits(c.console);
        if (c.all) {
            EXPECT_EQ(bits.CountBits(), 2000);
        } else {
            EXPECT_EQ(Channels(bits), (std::vector<int>{3, 4, 2000}));
        }
    }
}

TEST_F(VChannelsTest, AGroupIsReadOnlyFromAStoredGroupOfItsVersion) {
    VOrderedGroup stored;
    for (uint16_t c : {9, 3, 12}) stored.AddChannel(c);
    VOBufferStream out(64);
    stored.BuildCompressedStream(out);
    const std::vector<uint8_t> stream(out.GetBuffer(), out.GetBuffer() + out.GetPosition());
    Store(5, 3, stream);
    Store(6, 2, stream);
    Store(1000, 3, stream);

    struct Case {
        uint16_t number;
        uint16_t channels;
    } cases[] = {{5, 3}, {1000, 3}, {6, 0}, {7, 0}, {0, 0}, {1001, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        VOrderedGroup group;
        group.AddChannel(44);
        VChannels::GetGroup(group, c.number);
        EXPECT_EQ(group.CountChannels(), c.channels);
        if (c.channels) {
            EXPECT_EQ(group.FirstChannel(), 9);
        }
    }

    // A stored stream cut short is read no further than its record.
    Store(8, 3, std::vector<uint8_t>(stream.begin(), stream.begin() + 1));
    VOrderedGroup cut;
    VChannels::GetGroup(cut, 8);
    EXPECT_LE(cut.CountChannels(), 1);
}

TEST_F(VChannelsTest, TheSelectionStepsThroughTheGroupWhenItNamesChannels) {
    struct Selection : VChannels {
        void SelectionChanged() override {}
        VOrderedGroup& Group() { return group; }
    } s;
    s.GetSelection().AddChannel(3);
    EXPECT_EQ(&s.GetNextPrevSelection(), &s.GetSelection());
    EXPECT_TRUE(s.GetSelectionBits().Get(2));
    s.Group().AddChannel(8);
    EXPECT_EQ(&s.GetNextPrevSelection(), &s.Group());
}

TEST(VSelectionLabelsTest, LabelsComeFromTheFirstOrFourthNameOfTheParametersRecord) {
    VSelectionLabels::Clear();
    EXPECT_EQ(VSelectionLabels::GetData(), nullptr);
    EXPECT_EQ(VSelectionLabels::GetLabel(4, 296), "");

    SelectionLabelNames records[59] = {};
    std::memcpy(records[3].names[0], "FOCUS", 5);
    std::memcpy(records[3].names[3], "FULLNAME", 8);
    VSelectionLabels::Update(records);
    struct Case {
        uint16_t parameter;
        int selector;
        const char* label;
    } cases[] = {{4, 296, "FOCUS"}, {4, 323, "FULLNAME"}, {4, 100, "--"}, {60, 296, "--"}, {5, 296, ""}};
    for (const Case& c : cases) EXPECT_EQ(VSelectionLabels::GetLabel(c.parameter, c.selector), c.label) << c.parameter << "/" << c.selector;

    const uint8_t* data = VSelectionLabels::GetData();
    ASSERT_NE(data, nullptr);
    uint16_t count;
    std::memcpy(&count, data, 2);
    EXPECT_EQ(count, 59);
    EXPECT_EQ(data[2], 1);
    EXPECT_EQ(data[2 + 58 * 49], 59);
    VSelectionLabels::Clear();
}

} // namespace
