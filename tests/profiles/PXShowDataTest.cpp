#include "PxToolCheck.h"
#include "ProfileHubTestSupport.h"

#include "profiles/PXShowData.h"

#include "foundation/VChannelBits.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPGlue.h"

#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/probes/StaticProbes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace librarytest;

namespace {

struct Posted {
    std::string name;
    platform::PlDictionary info;
};

class ApplicationShowData : public ProfileHubFixture {
protected:
    void SetUp() override {
        ProfileHubFixture::SetUp();
        for (const char* name : {"showdata.patch", "showdata.profiles", "showdata.cueData", "showdata.label"})
            tokens.push_back(platform::PlNotificationCenter::defaultCenter().addObserverForName(
                name, platform::PlObject(), [this](const platform::PlNotification& n) {
                    posted.push_back({n.name().str(), n.userInfo()});
                }));
    }
    void TearDown() override {
        for (const auto& t : tokens) platform::PlNotificationCenter::defaultCenter().removeObserver(t);
        ProfileHubFixture::TearDown();
    }
    std::vector<std::string> Keys(size_t i) const { return posted.at(i).info.keys(); }

    std::vector<platform::PlObserverToken> tokens;
    std::vector<Posted> posted;
};

} // namespace

TEST_F(ApplicationShowData, IsTheModelsShowDataOnTheMainQueue) {
    EXPECT_EQ(PXShowData::Instance(), Hub());
    EXPECT_EQ(SbShowData::Instance(), Hub());
    EXPECT_EQ(VShowData::Instance(), Hub());
    EXPECT_EQ(Hub()->GetCurrentThreadID(), 3);
    EXPECT_STREQ(Hub()->GetSubName(), "Pexa Helmar");
    EXPECT_EQ(Hub()->GetLoadedModuleID(), 0x10000000u);
    EXPECT_EQ(Hub()->GetRequiredClassMask(), 0x383883u);
}

TEST_F(ApplicationShowData, MadeWithoutMakersItStillHoldsTheLibraryAndTheProfileSet) {
    delete hub;
    hub = nullptr;
    VShowData::InstallMakers({});
    hub = dynamic_cast<PXShowData*>(PXShowData::Instance());
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(Library(), nullptr);
    EXPECT_EQ(Library()->GetProfileCount(), 3u);
    EXPECT_NE(Set(), nullptr);
}

TEST_F(ApplicationShowData, NothingIsPostedUntilEveryRequiredPartHasLoaded) {
    Hub()->NotifyDataChange(1, 127, 5, 9, 0);
    Hub()->NotifyLabelChanged(123, 1, 2, 3);
    EXPECT_TRUE(posted.empty());
    LoadEverything();
    ASSERT_TRUE(Hub()->IsShowLoaded());
    // The last part's own report is the first one heard.
    posted.clear();
    Hub()->NotifyDataChange(1, 127, 5, 9, 0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, "showdata.patch");
}

TEST_F(ApplicationShowData, AChangeCarriesItsRangeAsTheRangeIsGiven) {
    LoadEverything();
    posted.clear();
    VChannelBits channels;
    channels.Set(0, true);
    channels.Set(1999, true);
    struct Case {
        uint16_t start, end;
        bool withChannels;
        std::vector<std::string> keys;
    } cases[] = {
        {0, 0, false, {"Class", "Event", "Flags"}},
        {5, 0, false, {"Class", "Event", "Flags", "Start"}},
        {5, 9, false, {"Class", "End", "Event", "Flags", "Start"}},
        {0, 9, false, {"Class", "End", "Event", "Flags", "Start"}},
        {0, 0, true, {"Channels", "Class", "Event", "Flags"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (c.withChannels)
            Hub()->NotifyDataChange(3, 174, channels, c.start, c.end, 0x1122334455667788ull);
        else
            Hub()->NotifyDataChange(3, 174, c.start, c.end, 0x1122334455667788ull);
        ASSERT_EQ(posted.size(), i + 1);
        EXPECT_EQ(posted[i].name, "showdata.patch");
        EXPECT_EQ(Keys(i), c.keys) << i;
        const platform::PlDictionary& info = posted[i].info;
        EXPECT_EQ(info.intForKey("Event"), 3);
        EXPECT_EQ(info.intForKey("Class"), 174);
        EXPECT_EQ(info.objectForKey("Flags").unsignedIntegerValue(), 0x1122334455667788ull);
        if (c.end) {
            EXPECT_EQ(info.intForKey("End"), c.end);
        }
        if (c.withChannels) {
            platform::PlData bits = info.dataForKey("Channels");
            ASSERT_EQ(bits.length(), 256u);
            EXPECT_EQ(std::memcmp(bits.bytes(), channels.GetBits(), 256), 0);
        }
    }
    // A class without a notification name posts nothing.
    Hub()->NotifyDataChange(3, 7, 0, 0, 0);
    EXPECT_EQ(posted.size(), std::size(cases));
}

TEST_F(ApplicationShowData, LabelChangesPostUnderTheirOwnName) {
    LoadEverything();
    posted.clear();
    Hub()->NotifyLabelChanged(123, 2, 4, 0);
    Hub()->NotifyLabelChanged(123, 2, 4, 6);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].name, "showdata.label");
    EXPECT_EQ(Keys(0), (std::vector<std::string>{"Class", "Part", "Start"}));
    EXPECT_EQ(Keys(1), (std::vector<std::string>{"Class", "End", "Part", "Start"}));
    EXPECT_EQ(posted[1].info.intForKey("Part"), 2);
}

TEST_F(ApplicationShowData, TheModelTasksRebuildRequestRebuildsTheLibrary) {
    ASSERT_NE(SbModelServices::ShowData(), nullptr);
    const std::string resources = TestFolder("resources");
    std::filesystem::create_directories(resources + "/Console Profiles");
    platform::PlBundle::setResourcePathForTesting(resources);
    ASSERT_EQ(Library()->GetProfileCount(), 3u);
    SbModelServices::ShowData()->UpdateConsoleProfiles(false);
    EXPECT_EQ(Library()->GetProfileCount(), 0u);
}

TEST(ApplicationShowDataProbes, BothProbesAreListedAsStapsdtNotes) {
    if (std::system("command -v readelf >/dev/null 2>&1") != 0) PX_MISSING_INSTALL("readelf is not installed");
    EXPECT_FALSE(platform::ProbeShowDataNotificationEnabled());
    EXPECT_FALSE(platform::ProbeShowLabelChangeEnabled());
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    std::string notes;
    if (FILE* p = popen(("readelf -n '" + std::string(self) + "' 2>/dev/null").c_str(), "r")) {
        std::array<char, 4096> buf{};
        for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) notes.append(buf.data(), n);
        pclose(p);
    }
    for (const char* name : {"show_data_notification", "show_label_change"}) {
        const std::string key = std::string("Provider: SabrelCommon\n    Name: ") + name + "\n";
        const size_t at = notes.find(key);
        ASSERT_NE(at, std::string::npos) << name;
        const size_t sem = notes.find("Semaphore: 0x", at);
        ASSERT_NE(sem, std::string::npos) << name;
        EXPECT_NE(notes.substr(sem + 13, 16), "0000000000000000") << name;
        // Four signed 16-bit arguments.
        const size_t args = notes.find("Arguments: ", at);
        ASSERT_NE(args, std::string::npos);
        const std::string list = notes.substr(args, notes.find('\n', args) - args);
        EXPECT_EQ(std::count(list.begin(), list.end(), '@'), 4) << list;
        EXPECT_EQ(list.find("-2@"), 11u) << list;
    }
}
