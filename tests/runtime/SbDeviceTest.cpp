#include "RuntimeTestSupport.h"

#include "runtime/RuntimeLog.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbDevice.h"
#include "runtime/SbModelServices.h"

#include <cstring>

namespace {

VConfigRecord Record(uint8_t type, uint16_t index, uint16_t parent = 0) {
    VConfigRecord r;
    r.type = type;
    r.thumbwheel = index;
    r.parent = parent;
    r.parentPortOrFlags = 5;
    return r;
}

class SbDeviceTest : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        RtLogInstallObserver([this](uint8_t, const std::string& text) { lines.push_back(text); });
    }
    void TearDown() override {
        RtLogInstallObserver(nullptr);
        RuntimeFixture::TearDown();
    }
    std::vector<std::string> lines;
};

TEST_F(SbDeviceTest, TheTypeChoosesTheRepresentation) {
    struct Case {
        uint8_t type;
        uint8_t expectedType;
    };
    const Case cases[] = {{1, 1},   {4, 4}, {31, 31}, {38, 38}, {41, 41}, {51, 51}, {54, 54},
                          {60, 60}, {0, 0}, {5, 0},   {39, 0},  {52, 0},  {61, 0},  {200, 0}};
    for (const auto& c : cases) {
        VConfigRecord r = Record(c.type, 100, 7);
        SbDevice d(&r);
        ASSERT_NE(d.GetRep(), nullptr);
        EXPECT_EQ(d.GetRep()->GetType(), c.expectedType) << int(c.type);
        if (c.expectedType != 0) {
            EXPECT_EQ(d.GetRep()->GetThumbwheel(), 100);
            EXPECT_EQ(d.GetRep()->GetParent(), 7);
            EXPECT_EQ(d.GetRep()->GetParentPortOrFlags(), 5);
        } else {
            EXPECT_EQ(d.GetRep(), SbDevice::NullRep()) << "one shared null representation";
            EXPECT_EQ(d.GetRep()->GetThumbwheel(), 0);
        }
    }
}

TEST_F(SbDeviceTest, ANodeCarriesSixUniverses) {
    VConfigRecord r = Record(51, 300);
    SbDevice d(&r);
    auto* node = dynamic_cast<SbNodeRep*>(d.GetRep());
    ASSERT_NE(node, nullptr);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(node->GetConfig(k).bytes[1], k);
    KNFConfig config;
    config.bytes[0] = 0xAA;
    node->SetDMXUniverseConfig(config, 7); // ignored
    node->SetDMXUniverseConfig(config, 2);
    EXPECT_EQ(node->GetConfig(2).bytes[0], 0xAA);
    EXPECT_EQ(node->GetConfig(2).bytes[1], 0);
}

TEST_F(SbDeviceTest, CopiesAreIndependentAndTheNullDeviceIsShared) {
    VConfigRecord r = Record(55, 10);
    SbDevice a(&r);
    SbDevice b(a);
    b.GetRep()->SetChild(3, 99);
    EXPECT_EQ(a.GetRep()->GetChild(3), 0);
    EXPECT_EQ(b.GetRep()->GetChild(3), 99);
    EXPECT_TRUE(a == b) << "devices compare by index";
    SbDevice c;
    c = a;
    EXPECT_NE(c.GetRep(), a.GetRep());
    {
        SbDevice n1, n2;
        EXPECT_EQ(n1.GetRep(), n2.GetRep());
    }
    EXPECT_EQ(SbDevice().GetRep()->GetType(), 0) << "destroying null devices deletes nothing";
}

TEST_F(SbDeviceTest, AFrontPanelHasTwentyChildSlots) {
    SbFrontPanelProcessorRep rep(54);
    EXPECT_EQ(rep.GetChildCount(), 20);
    EXPECT_EQ(rep.SetChild(19, 7), 0);
    EXPECT_EQ(rep.SetChild(19, 8), 7);
    EXPECT_EQ(rep.GetChild(19), 8);
    EXPECT_EQ(rep.SetChild(20, 7), 0);
    EXPECT_EQ(rep.GetChild(20), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ERROR: Front Panel has too many children devices!"), 1);
}

TEST_F(SbDeviceTest, TheMapHoldsNullDevicesAndReportsBadEntries) {
    SbDeviceMap& map = SbDevice::sMDevices();
    EXPECT_TRUE(map.IsInsane(5, false));
    EXPECT_FALSE(map.IsInsane(5, true));
    EXPECT_TRUE(map.IsInsane(16999, true)) << "the last entry has no representation";
    EXPECT_TRUE(map.IsInsane(17000, true));
    EXPECT_EQ(lines, (std::vector<std::string>{"FATAL: invalid access of NullRep device: 5",
                                               "FATAL: Null pointer in configuration: 16999",
                                               "FATAL: thumbwheel too large in configuration: 17000"}));
    EXPECT_EQ(map.find(5), map.end());
    EXPECT_EQ(map.find(17000), map.end());
    VConfigRecord r = Record(51, 5);
    map[5] = SbDevice(&r);
    EXPECT_EQ(map.find(5), &map[5]);
    map.erase(5);
    EXPECT_EQ(map.find(5), map.end());
}

TEST_F(SbDeviceTest, ANodeSendsItsProfilesOnlyOnAPrimaryConsole) {
    struct Profiles : SbPatchProfilesService {
        void WritePatchProfile(std::vector<TRef<VMsg*>>& messages, unsigned char type, unsigned short index,
                               unsigned short& sequence) override {
            asked.push_back(type);
            messages.push_back(MakeMsg(9, 0, index, {type}));
            ++sequence;
        }
        std::vector<int> asked;
    } profiles;
    SbModelServices::InstallPatchProfiles(&profiles);
    VConfigRecord r = Record(51, 300);
    SbDevice d(&r);
    auto* node = static_cast<SbNodeRep*>(d.GetRep());
    KNFConfig config;
    auto patchSlot = [&](int slot, uint16_t channel, uint8_t type) {
        std::memcpy(config.bytes + KNFConfig::kSlotsOffset + 4 * slot, &channel, 2);
        config.bytes[KNFConfig::kSlotsOffset + 4 * slot + 2] = type;
    };
    patchSlot(0, 1, 120);
    patchSlot(1, 2, 120); // the same type again
    patchSlot(2, 3, 100); // not a luminaire type
    patchSlot(3, 0, 130); // not patched
    patchSlot(4, 2000, 140);
    node->SetDMXUniverseConfig(config, 1);

    node->SendProfiles();
    EXPECT_TRUE(profiles.asked.empty()) << "not primary";
    SbConsoleState::sConsoleState = 5;
    SbConsoleState::sConsoleID = 9003;
    SbConsoleState::sHasLoaded = true;
    node->SendProfiles();
    EXPECT_EQ(profiles.asked, (std::vector<int>{120, 140}));
    auto sent = TakeMsgs(comm());
    ASSERT_EQ(sent.size(), 3u);
    const auto& closing = sent[2];
    EXPECT_EQ(closing->GetMsgID(), 9);
    EXPECT_EQ(closing->GetMsgDest(), 300);
    ASSERT_EQ(closing->GetMsgDataLength(), 4);
    const uint8_t* d4 = closing->GetDataPtr();
    EXPECT_EQ((std::vector<uint8_t>(d4, d4 + 4)), (std::vector<uint8_t>{0x00, 0x03, 0x00, 0x01}));
    EXPECT_EQ(closing->GetNativeWordEnd(), 0);
    SbModelServices::InstallPatchProfiles(nullptr);
    SbConsoleState::sConsoleState = 0;
    SbConsoleState::sHasLoaded = false;
    SbConsoleState::sConsoleID = 10007;
}

} // namespace
