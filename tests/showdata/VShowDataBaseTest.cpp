#include "ShowDataTestSupport.h"

#include "showdata/VShowData.h"
#include "showdata/VShowDataClient.h"

namespace {

using Change = RecordingShowData::Change;

class VShowDataBaseTest : public ShowDataFixture {
protected:
    // The groups store of the hub's class table: 1100 blobs, its own loaded bit.
    VShowDataClient& Groups() { return *dynamic_cast<VShowDataClient*>(hub->GetClientForClass(137).Get()); }
};

struct RecordingListener : VShowDataListener {
    RecordingListener(uint16_t cls, VShowData* hub) : VShowDataListener(cls, hub) {}
    void ShowDataChanged(uint16_t cls, uint32_t index) override { heard.emplace_back(cls, index); }
    std::vector<std::pair<uint16_t, uint32_t>> heard;
};

TEST_F(VShowDataBaseTest, TheEndOfABatchCompletesTheLoadBeforeItsIndexIsLookedAt) {
    VShowDataClient& groups = Groups();
    EXPECT_FALSE(groups.IsLoaded());
    EXPECT_FALSE(groups.LoadBlob(EndBlob(137))) << "the end blob has index 0 and is refused";
    EXPECT_TRUE(groups.IsLoaded());
    EXPECT_EQ(Drain().LoadedBits(), std::vector<uint32_t>{0x80});
    EXPECT_EQ(hub->GetLoadedClassMask(), 0x80u);
}

TEST_F(VShowDataBaseTest, TheGenericStoreKeepsOneBlobPerIndex) {
    VShowDataClient& groups = Groups();
    struct Case {
        TRef<VBlob*> blob;
        bool taken;
        uint32_t index;
        bool stored;
    } cases[] = {
        {MakeBlob(199, 0, 5, {1}), false, 5, false},       // another class
        {MakeBlob(137, 0, 0, {1}), false, 0, false},       // index 0
        {MakeBlob(137, 0, 1101, {1}), false, 1101, false}, // beyond the count
        {MakeBlob(137, 0, 1100, {1, 2}), true, 1100, true},
        {MakeBlob(137, 0, 1100, {}), true, 1100, false}, // emptied
        {MakeBlob(137, 0, 7, {}), true, 7, false},       // empty onto empty
    };
    for (auto& c : cases) {
        EXPECT_EQ(groups.LoadBlob(c.blob), c.taken) << c.index;
        EXPECT_EQ(static_cast<bool>(groups.GetBlob(c.index)), c.stored) << c.index;
    }
    EXPECT_FALSE(groups.GetBlob(0));
}

TEST_F(VShowDataBaseTest, ChangesAreReportedOnlyOnceLoadedAndABatchOnlyAtItsEnd) {
    VShowDataClient& groups = Groups();
    RecordingListener listener(137, hub);
    groups.LoadBlob(MakeBlob(137, 0, 3, {1}));
    EXPECT_TRUE(hub->changes.empty()) << "nothing before the class has loaded";
    EXPECT_TRUE(listener.heard.empty());

    hub->changes.clear();
    groups.LoadBlob(MakeBlob(137, 0, 4, {1}, 1));
    groups.LoadBlob(MakeBlob(137, 0, 5, {1}, 2));
    groups.LoadBlob(EndBlob(137, 0, 3));
    // The end blob loads the class (reason 4 from the hub's loaded report);
    // the batch blobs before it were stored but not reported.
    EXPECT_EQ(hub->changes, (std::vector<Change>{{4, 137, 0, 0, 0}}));
    EXPECT_TRUE(groups.GetBlob(4) && groups.GetBlob(5));

    hub->changes.clear();
    groups.LoadBlob(MakeBlob(137, 0, 6, {1}, 1));
    groups.LoadBlob(MakeBlob(137, 0, 7, {1}, 2, true));
    groups.LoadBlob(MakeBlob(137, 0, 9, {9}));
    groups.LoadBlob(MakeBlob(137, 0, 9, {}));
    EXPECT_EQ(
        hub->changes,
        (std::vector<Change>{{4, 137, 0, 0, 0}, {50, 137, 0, 0, 0}, {50, 137, 9, 0, 0}, {11, 137, 9, 0, 0}}))
        << "a batch's last blob reports the whole class, a single blob its own index";
    EXPECT_EQ(listener.heard, (std::vector<std::pair<uint16_t, uint32_t>>{{137, 0}, {137, 9}}))
        << "listeners hear stored blobs; an emptied index goes to the hub only";
}

TEST_F(VShowDataBaseTest, AStoreThatDoesNotNotifyTheHubStillTellsItsListeners) {
    struct QuietStore : VShowDataClient {
        QuietStore() : VShowDataClient(199, 10, 0x800000, nullptr) { notifyHub = false; }
    };
    TRef<QuietStore*> store = new QuietStore();
    struct Listener : VShowDataListener {
        Listener() : VShowDataListener(0, nullptr) {}
        void ShowDataChanged(uint16_t, uint32_t index) override { heard.push_back(index); }
        std::vector<uint32_t> heard;
    } listener;
    store->RegisterListener(&listener);
    store->LoadBlob(EndBlob(199));
    hub->changes.clear();
    store->LoadBlob(MakeBlob(199, 0, 2, {1}));
    EXPECT_TRUE(hub->changes.empty());
    EXPECT_EQ(listener.heard, std::vector<uint32_t>{2});
}

TEST_F(VShowDataBaseTest, ABadLoadRequestsTheClassOnceMoreInsteadOfCountingAsLoaded) {
    VShowDataClient& groups = Groups();
    groups.SetBadLoad(true);
    files.requests.clear();
    groups.LoadBlob(EndBlob(137));
    EXPECT_FALSE(groups.IsLoaded());
    EXPECT_EQ(files.requests, (std::vector<FakeFileMgr::Request>{{137, 0, 0}}));
    EXPECT_TRUE(Drain().LoadedBits().empty());
    groups.LoadBlob(EndBlob(137));
    EXPECT_TRUE(groups.IsLoaded()) << "a bad load is retried once";

    groups.SetBadLoad(true);
    EXPECT_FALSE(groups.IsBadLoad()) << "a loaded store is not requested again";
}

TEST_F(VShowDataBaseTest, ARequestEmptiesTheStoreAndClearsItsLoadedState) {
    VShowDataClient& groups = Groups();
    groups.LoadBlob(EndBlob(137));
    groups.LoadBlob(MakeBlob(137, 0, 2, {1}));
    files.requests.clear();
    groups.RequestBlobs();
    EXPECT_FALSE(groups.IsLoaded());
    EXPECT_FALSE(groups.GetBlob(2));
    EXPECT_EQ(files.requests, (std::vector<FakeFileMgr::Request>{{137, 0, 0}}));
}

TEST_F(VShowDataBaseTest, AListenerIsListedOnceAtItsLatestRegistration) {
    VShowDataClient& groups = Groups();
    RecordingListener a(0, nullptr), b(0, nullptr);
    groups.RegisterListener(&a);
    groups.RegisterListener(&b);
    groups.RegisterListener(&a);
    EXPECT_EQ(groups.GetListeners(), (std::vector<VShowDataListener*>{&b, &a}));
    groups.RemoveListener(&b);
    groups.RemoveListener(&b);
    EXPECT_EQ(groups.GetListeners(), (std::vector<VShowDataListener*>{&a}));
}

TEST_F(VShowDataBaseTest, AListenerLeavesEveryStoreOfItsHubWhenItGoes) {
    {
        RecordingListener listener(137, hub);
        EXPECT_EQ(Groups().GetListeners().size(), 1u);
    }
    EXPECT_TRUE(Groups().GetListeners().empty());
}

TEST_F(VShowDataBaseTest, FixtureLayoutsTakeNothingAndNeverLoad) {
    TRef<VFixtureLayouts*> layouts = hub->GetFixtureLayouts();
    EXPECT_FALSE(layouts->LoadBlob(MakeBlob(172, 0, 1, {1})));
    EXPECT_FALSE(layouts->LoadBlob(EndBlob(172)));
    EXPECT_FALSE(layouts->IsLoaded());
    EXPECT_FALSE(layouts->GetBlob(1));
    EXPECT_TRUE(Drain().LoadedBits().empty());
}

} // namespace
