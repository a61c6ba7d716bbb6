#include "RuntimeTestSupport.h"

#include "foundation/CPreferences.h"
#include "foundation/VFSSpec.h"
#include "runtime/RuntimeLog.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbIdler.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPModelTask.h"

#include <cstring>
#include <filesystem>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct FakePatch : SbPatchMgrService {
    void HandlePatchRequest(uint16_t address) override { requests.push_back(address); }
    std::vector<uint16_t> requests;
};

struct Announcement {
    uint32_t item;
    uint32_t value;
    bool operator==(const Announcement&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Announcement& a) {
    return os << a.item << "/" << a.value;
}

// The show-data classes whose loaded bits make up the required mask.
constexpr uint32_t kClassBits[] = {0x1, 0x2, 0x80, 0x800, 0x1000, 0x2000, 0x80000, 0x100000, 0x200000};

class SbConsoleStateTest : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        // The data folder, where the model keeps its preference record.
        mData = std::filesystem::path(testing::TempDir()) / ("console-state-" + std::to_string(getpid()));
        std::filesystem::create_directories(mData / "Show Files");
        gShowFileRootURL.Set((mData / "Show Files").string());
        SbModelServices::InstallPatchMgr(&patch);
        RtLogInstallObserver([this](uint8_t, const std::string& text) { lines.push_back(text); });
        SbPModelInit();
        task = SbPModelTask::sSbPModelTask;
        TakeAll(main());
        TakeAll(comm());
    }
    void TearDown() override {
        delete task;
        SbConsoleState::InstallWindowTestSwitch(nullptr);
        RtLogInstallObserver(nullptr);
        SbModelServices::InstallPatchMgr(nullptr);
        gShowFileRootURL = VFSSpec();
        std::filesystem::remove_all(mData);
        RuntimeFixture::TearDown();
    }

    SbConsoleState& state() { return *SbConsoleState::sThis; }

    // Notifications 196/N posted to the main-thread queue since the last call.
    std::vector<Announcement> Announced() {
        std::vector<Announcement> out;
        for (auto& t : TakeAll(main()))
            if (t.kind == kQEntryNotification && t.tag() == 196)
                out.push_back({static_cast<uint32_t>(t.word2), static_cast<uint32_t>(t.word3)});
        return out;
    }
    std::vector<uint32_t> StatesAnnounced(const std::vector<Announcement>& all) {
        std::vector<uint32_t> states;
        for (auto& a : all)
            if (a.item == 11) states.push_back(a.value);
        return states;
    }
    // Messages towards the console system, without what goes to the panel
    // server (the console-ID notifications, the model log's entries).
    std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (auto& m : TakeMsgs(comm())) {
            if (m->GetMsgDest() == 10015) continue;
            out.push_back(std::to_string(m->GetMsgID()) + "/" + std::to_string(m->GetMsgSubID()) + ">" +
                          std::to_string(m->GetMsgDest()));
        }
        return out;
    }

    // What the show-file manager does when it makes the new show.
    void NewShowSequence() {
        SbConsoleState::sStateInitialized = false;
        SbConsoleState::sConsoleState = 16;
        SbConsoleState::HandleNewState(nullptr);
        gPrimaryConsoleID = SbConsoleState::sPrimaryConsoleID = SbConsoleState::sConsoleID = 9011;
        state().HandleNotify(196, 7, 0);
        state().mConsoleMsgSeen = true;
        SbConsoleState::sStateInitialized = false;
        SbConsoleState::sConsoleState = 4;
        SbConsoleState::HandleNewState(nullptr);
        gPrimaryConsoleID = SbConsoleState::sPrimaryConsoleID = SbConsoleState::sConsoleID = 9011;
        SbConsoleState::sStateInitialized = false;
        SbConsoleState::sConsoleState = 14;
        SbConsoleState::HandleNewState(nullptr);
        SbConsoleState::HandleLoadingStates();
    }

    // The show data's loaded reports, as notifications on the model queue.
    void ReportLoaded(uint32_t bits) {
        SbPGlue::SendNotification(kModelQueueID, 196, 12, bits | kLoadedModuleShowData, false);
    }

    int CountLines(const std::string& text) const {
        int n = 0;
        for (const auto& l : lines) n += l == text;
        return n;
    }

    // The console role as the record file holds it.
    static uint32_t SavedRole() {
        CPreferences saved;
        saved.LoadPreferences();
        return saved.GetConsoleRole();
    }

    std::filesystem::path mData;
    SbPModelTask* task = nullptr;
    FakePatch patch;
    std::vector<std::string> lines;
};

TEST_F(SbConsoleStateTest, AfterConstructionTheConsoleIsNotReady) {
    EXPECT_FALSE(SbConsoleState::IsPorSorI(true));
    EXPECT_EQ(state().GetConsoleID(), 10007);
    EXPECT_EQ(gConsoleID, 10007);
    EXPECT_EQ(SbConsoleState::sConsoleState, 0);
    EXPECT_EQ(state().GetThreadQueueID(), 1);
    EXPECT_EQ(state().Idle(), 0) << "a console that is not ready idles at once again";
}

TEST_F(SbConsoleStateTest, TheNewShowSequenceAndTheLoadedReportsMakeThePrimary) {
    ASSERT_NE(gPrefs, nullptr);
    gPrefs->SetConsoleRole(CPreferences::kRoleSecondary);
    gPrefs->SavePreferences();
    NewShowSequence();
    auto announced = Announced();
    EXPECT_EQ(StatesAnnounced(announced), (std::vector<uint32_t>{16, 4, 14}));
    EXPECT_EQ(VMsg::GetStateString(16), std::string("pri show file sel"));
    EXPECT_EQ(VMsg::GetStateString(4), std::string("primary prep"));
    EXPECT_EQ(VMsg::GetStateString(14), std::string("primary loading"));
    EXPECT_EQ(SbConsoleState::sConsoleID, 9011);
    EXPECT_EQ(SbConsoleState::sPrimaryConsoleID, 9011);
    EXPECT_EQ(gConsoleID, 10007) << "the new-show sequence leaves this console's address alone";
    EXPECT_TRUE(SbConsoleState::IsPrimaryPath(false));
    EXPECT_TRUE(SbConsoleState::IsLoading());
    EXPECT_EQ(Sent(), std::vector<std::string>{"15/3>65534"})
        << "the second loading pass resets the consoles";

    // All but one class loaded: still loading.
    for (size_t i = 0; i + 1 < std::size(kClassBits); ++i) ReportLoaded(kClassBits[i]);
    task->DoMainLoop();
    EXPECT_FALSE(SbConsoleState::sHasLoaded);
    EXPECT_EQ(SbConsoleState::sConsoleState, 14);
    EXPECT_FALSE(SbConsoleState::IsPorSorI(true));

    ReportLoaded(kClassBits[std::size(kClassBits) - 1]);
    task->DoMainLoop();
    EXPECT_TRUE(SbConsoleState::sHasLoaded);
    EXPECT_EQ(SbConsoleState::sConsoleState, 5);
    EXPECT_EQ(VMsg::GetStateString(5), std::string("PRIMARY"));
    EXPECT_TRUE(SbConsoleState::IsPorSorI(true));
    EXPECT_TRUE(SbConsoleState::IsPrimary(false));
    EXPECT_TRUE(SbConsoleState::IsPorS(true));
    EXPECT_EQ(SbConsoleState::GetShowDataLoaded(kLoadedModuleShowData),
              kLoadedModuleShowData | kRequiredShowDataClasses);
    EXPECT_EQ(gConsoleID, 10007);
    EXPECT_EQ(state().GetConsoleID(), 9011);

    announced = Announced();
    EXPECT_EQ(StatesAnnounced(announced), std::vector<uint32_t>{5});
    const Announcement loaded{17, 1};
    EXPECT_NE(std::find(announced.begin(), announced.end(), loaded), announced.end());
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"177/6>10001", "1/0>65532", "1/0>65530", "1/0>65533", "1/0>10000"}));
    EXPECT_EQ(gPrefs->GetConsoleRole(), CPreferences::kRoleMaster);
    EXPECT_EQ(SavedRole(), CPreferences::kRoleSecondary) << "the primary state does not save the role";

    // The next idle asks for the luminaire states; a ready console idles
    // every half second.
    task->DoMainLoop();
    EXPECT_EQ(Sent(), std::vector<std::string>{"65/0>65534"});
    EXPECT_EQ(state().Idle(), 500);
}

TEST_F(SbConsoleStateTest, QueriesFollowTheStateTable) {
    struct Case {
        uint8_t state;
        bool primary, primaryDisabled, secondary, porsori, primaryPath, secondaryPath, loaded, loading,
            fileOpen;
    };
    const Case cases[] = {
        {5, true, true, false, true, true, false, true, false, true},
        {7, false, false, true, true, false, true, true, false, true},
        {13, false, false, false, true, false, false, true, false, true},
        {14, false, false, false, false, true, false, false, true, true},
        {16, false, false, false, false, true, false, true, false, false},
        {21, false, true, false, true, false, false, true, false, true},
        {23, false, false, false, true, false, false, true, false, true},
        {8, false, false, false, false, false, false, false, false, true},
        {18, false, false, false, false, false, false, false, true, false},
    };
    SbConsoleState::sConsoleID = 9003;
    SbConsoleState::sHasLoaded = true;
    for (const auto& c : cases) {
        SbConsoleState::sConsoleState = c.state;
        EXPECT_EQ(SbConsoleState::IsPrimary(false), c.primary) << int(c.state);
        EXPECT_EQ(SbConsoleState::IsPrimary(true), c.primaryDisabled) << int(c.state);
        EXPECT_EQ(SbConsoleState::IsSecondary(false), c.secondary) << int(c.state);
        EXPECT_EQ(SbConsoleState::IsPorSorI(true), c.porsori) << int(c.state);
        EXPECT_EQ(SbConsoleState::IsPrimaryPath(false), c.primaryPath) << int(c.state);
        EXPECT_EQ(SbConsoleState::IsSecondaryPath(false), c.secondaryPath) << int(c.state);
        EXPECT_EQ(SbConsoleState::IsLoaded(), c.loaded) << int(c.state);
        EXPECT_EQ(SbConsoleState::IsLoading(), c.loading) << int(c.state);
        EXPECT_EQ(SbConsoleState::IsFileOpen(), c.fileOpen) << int(c.state);
    }
    // The independent state counts whatever the console ID; the others need
    // an ID of the console range and loaded show data.
    SbConsoleState::sConsoleID = 10007;
    SbConsoleState::sConsoleState = 13;
    EXPECT_TRUE(SbConsoleState::IsPorI(true));
    EXPECT_TRUE(SbConsoleState::IsPorSorI(true));
    SbConsoleState::sConsoleState = 5;
    EXPECT_FALSE(SbConsoleState::IsPrimary(true));
    SbConsoleState::sConsoleID = 9003;
    SbConsoleState::sHasLoaded = false;
    EXPECT_FALSE(SbConsoleState::IsPrimary(true));
}

TEST_F(SbConsoleStateTest, PlainStatesAnnounceTheirEntryOnce) {
    for (uint8_t plain : {9, 10, 11, 12, 13, 16, 17, 24, 255}) {
        SbConsoleState::sStateInitialized = false;
        SbConsoleState::sConsoleState = plain;
        SbConsoleState::HandleNewState(nullptr);
        SbConsoleState::HandleNewState(nullptr);
        EXPECT_EQ(StatesAnnounced(Announced()), std::vector<uint32_t>{plain}) << int(plain);
    }
}

TEST_F(SbConsoleStateTest, TheSecondaryPathPrepsLoadsAndSavesItsRole) {
    ASSERT_NE(gPrefs, nullptr);
    gOfflineConsole = true;
    SbConsoleState::sConsoleID = 9012;
    SbConsoleState::sStateInitialized = false;
    SbConsoleState::sConsoleState = 6;
    SbConsoleState::HandleNewState(nullptr);
    EXPECT_FALSE(gOfflineConsole) << "a secondary goes online first";
    EXPECT_TRUE(SbConsoleState::sHasPrepped);
    EXPECT_TRUE(SbConsoleState::IsSecondaryPath(false));
    SbConsoleState::sHasLoaded = true;
    SbConsoleState::sStateInitialized = false;
    SbConsoleState::sConsoleState = 7;
    TakeAll(comm());
    SbConsoleState::HandleNewState(nullptr);
    EXPECT_TRUE(SbConsoleState::IsSecondary(false));
    EXPECT_TRUE(SbConsoleState::IsPorSorI(true));
    EXPECT_EQ(SavedRole(), CPreferences::kRoleSecondary);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1/0>65532", "1/0>65530", "1/0>65533", "1/0>10000"}));
    EXPECT_EQ(SbConsoleState::sPrimaryConsoleID, 0) << "a secondary does not take the primary ID";
}

TEST_F(SbConsoleStateTest, LoadedReportsAreCollectedPerModule) {
    SbConsoleState::SetShowDataLoaded(0);
    SbConsoleState::SetShowDataLoaded(0x01000001);
    EXPECT_TRUE(Announced().empty()) << "no module named: nothing";
    SbConsoleState::SetShowDataLoaded(0x80000004);
    SbConsoleState::SetShowDataLoaded(0x10000001);
    SbConsoleState::SetShowDataLoaded(0x10000002);
    EXPECT_EQ(Announced(), (std::vector<Announcement>{{13, 0x80000004}, {13, 0x10000001}, {13, 0x10000003}}));
    EXPECT_EQ(SbConsoleState::GetShowDataLoaded(kLoadedModuleModel), 0x80000004u);
    EXPECT_EQ(SbConsoleState::GetShowDataLoaded(0x12345678), 0u);
}

TEST_F(SbConsoleStateTest, WithTheModelsOwnIDOnlyTheLoadingStateMarksTheShowLoaded) {
    SbConsoleState::sPrimaryConsoleID = 9011;
    for (uint32_t bit : kClassBits) SbConsoleState::SetShowDataLoaded(bit | kLoadedModuleShowData);
    EXPECT_FALSE(SbConsoleState::sHasLoaded);
    SbConsoleState::sConsoleState = 14;
    SbConsoleState::sStateInitialized = true;
    SbConsoleState::HandleLoadingStates();
    EXPECT_TRUE(SbConsoleState::sHasLoaded);
}

TEST_F(SbConsoleStateTest, TheConsoleResetGoesOutOncePerConsoleIDWithinFiveSeconds) {
    SbConsoleState::sConsoleState = 14;
    SbConsoleState::sStateInitialized = true;
    SbConsoleState::sConsoleID = 9011;
    SbConsoleState::HandleLoadingStates();
    AdvanceMs(5000);
    SbConsoleState::HandleLoadingStates();
    EXPECT_EQ(Sent(), std::vector<std::string>{"15/3>65534"});
    SbConsoleState::sConsoleID = 9012;
    SbConsoleState::HandleLoadingStates();
    EXPECT_EQ(Sent(), std::vector<std::string>{"15/3>65534"}) << "another console ID";
    AdvanceMs(5001);
    SbConsoleState::HandleLoadingStates();
    EXPECT_EQ(Sent(), std::vector<std::string>{"15/3>65534"}) << "5001 ms later";
}

TEST_F(SbConsoleStateTest, AResetTakesTheConsoleBackIntoLoading) {
    SbConsoleState::sShowDataLoadedFlags[3] = 0x10383883;
    SbConsoleState::sHasLoaded = true;
    SbConsoleState::LoadStandAlone();
    EXPECT_EQ(SbConsoleState::sConsoleState, 18);
    EXPECT_TRUE(SbConsoleState::sHasPrepped);
    EXPECT_FALSE(SbConsoleState::sHasLoaded);
    EXPECT_EQ(SbConsoleState::sShowDataLoadedFlags[3], 0u);
    EXPECT_TRUE(state().mConsoleMsgSeen);
    auto announced = Announced();
    EXPECT_EQ(StatesAnnounced(announced), (std::vector<uint32_t>{19, 18}));
    EXPECT_EQ(announced.front(), (Announcement{14, kDialogStarting}));
}

TEST_F(SbConsoleStateTest, TheFirstRegistrationResetsTheConsoleSystemOnce) {
    auto registration = [](uint8_t newState) {
        std::vector<uint8_t> data(40, 0);
        return MakeMsg(kMsgConsoleRegistration, newState, 10007, data, 10001);
    };
    SbPGlue::SendMsg(registration(0));
    task->DoMainLoop();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"177/9>10001", "210/2>10001"}));
    EXPECT_EQ(CountLines("Console Reset - mac startup"), 1);
    EXPECT_EQ(SbConsoleState::sConsoleState, 0);

    SbPGlue::SendMsg(registration(2));
    task->DoMainLoop();
    EXPECT_EQ(SbConsoleState::sConsoleState, 2);
    EXPECT_EQ(CountLines("Console Reset - mac startup"), 1);
    EXPECT_TRUE(SbConsoleState::sStateInitialized) << "the mac-listen entry ran";
    EXPECT_EQ(SbConsoleState::sConsoleDialogID, kDialogStarting);
}

TEST_F(SbConsoleStateTest, ThumbwheelMessagesSetTheConsoleAndPrimaryIDs) {
    auto thumbwheel = [](uint8_t sub, uint16_t id) {
        std::vector<uint8_t> data(2);
        std::memcpy(data.data(), &id, 2);
        return MakeMsg(kMsgThumbwheel, sub, 10007, data, 10001);
    };
    state().HandleMsg(thumbwheel(0, 9033));
    state().HandleMsg(thumbwheel(0, 9000));
    EXPECT_EQ(SbConsoleState::sConsoleID, 10007) << "only console IDs 9001 to 9032";
    state().HandleMsg(thumbwheel(0, 9005));
    EXPECT_EQ(SbConsoleState::sConsoleID, 9005);
    EXPECT_EQ(gConsoleID, 9005);
    state().HandleMsg(thumbwheel(1, 9002));
    EXPECT_EQ(SbConsoleState::sPrimaryConsoleID, 9002);
    EXPECT_EQ(gPrimaryConsoleID, 9002);
    state().HandleMsg(thumbwheel(1, 9003));
    EXPECT_EQ(SbConsoleState::sPrimaryConsoleID, 9003);
    EXPECT_EQ(CountLines("Primary console ID changing from 2 to 3"), 1);
    auto announced = Announced();
    const Announcement primary{16, 9003};
    EXPECT_NE(std::find(announced.begin(), announced.end(), primary), announced.end());
}

TEST_F(SbConsoleStateTest, GoingOfflineAndBack) {
    ASSERT_NE(gPrefs, nullptr);
    state().HandleNotify(196, 6, 0);
    EXPECT_TRUE(gOfflineConsole);
    EXPECT_EQ(SavedRole(), CPreferences::kRoleOffline);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"210/1>10001", "177/9>10001"}));
    EXPECT_EQ(patch.requests, std::vector<uint16_t>{8000});
    state().HandleNotify(196, 6, 0); // already offline
    EXPECT_EQ(patch.requests.size(), 1u);

    state().HandleNotify(196, 7, 0);
    EXPECT_FALSE(gOfflineConsole);
    EXPECT_EQ(SavedRole(), CPreferences::kRoleMaster);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"210/2>10001", "177/9>10001"}));
    EXPECT_EQ(patch.requests, (std::vector<uint16_t>{8000, 8000}));
}

TEST_F(SbConsoleStateTest, DialogNotifications) {
    SbConsoleState::sConsoleDialogID = 0;
    state().HandleNotify(196, 2, 0);
    EXPECT_EQ(SbConsoleState::sConsoleDialogID, kDialogNotify2);
    state().HandleNotify(196, 3, 0);
    EXPECT_EQ(SbConsoleState::sConsoleDialogID, kDialogNotify2) << "a dialog is already up";
    state().HandleNotify(196, 41, 12);
    EXPECT_EQ(SbConsoleState::sConsoleDialogID, kDialogNotify2);
    state().HandleNotify(196, 41, kDialogNotify2);
    EXPECT_EQ(SbConsoleState::sConsoleDialogID, 0);
    EXPECT_EQ(Announced(), (std::vector<Announcement>{{14, kDialogNotify2}, {14, 0}}));
}

TEST_F(SbConsoleStateTest, LosingTheCentralUnitRaisesItsDialogThenResets) {
    SbConsoleState::sConsoleID = 9011;
    SbConsoleState::sCloseDialog = false;
    state().mConsoleMsgSeen = true;
    SbConsoleState::ZUBIsGone();
    EXPECT_EQ(SbConsoleState::sConsoleState, 254);
    EXPECT_EQ(VMsg::GetStateString(254), std::string("Mac lost ZUB"));
    AdvanceMs(1000);
    state().Idle();
    EXPECT_NE(SbConsoleState::sConsoleDialogID, kDialogZUBLost);
    AdvanceMs(1);
    state().Idle();
    EXPECT_EQ(SbConsoleState::sConsoleDialogID, kDialogZUBLost);
    AdvanceMs(3999);
    state().Idle();
    EXPECT_EQ(SbConsoleState::sConsoleState, 254);
    AdvanceMs(1);
    state().Idle();
    EXPECT_EQ(SbConsoleState::sConsoleState, 0);
    EXPECT_EQ(SbConsoleState::sConsoleID, 0);
    EXPECT_TRUE(SbConsoleState::sInitialZUBStuff);
}

TEST_F(SbConsoleStateTest, WithoutConsoleMessagesTheStartingDialogComesUpAfterThreeSeconds) {
    SbConsoleState::sCloseDialog = false;
    AdvanceMs(3000);
    state().Idle();
    EXPECT_EQ(SbConsoleState::sConsoleDialogID, 0);
    AdvanceMs(1);
    state().Idle();
    EXPECT_EQ(SbConsoleState::sConsoleDialogID, kDialogStarting);
}

TEST_F(SbConsoleStateTest, TheWindowTestOpensAndClosesTheConsoleWindowsInTurn) {
    int asked = 0;
    SbConsoleState::InstallWindowTestSwitch([&] { return ++asked == 1; });
    SbConsoleState::sConsoleState = 13;
    EXPECT_EQ(state().Idle(), 100);
    EXPECT_EQ(state().Idle(), 100);
    EXPECT_EQ(state().Idle(), 100);
    std::vector<std::string> events;
    for (auto& m : TakeMsgs(comm())) {
        if (m->GetMsgID() != kConsoleHIEvent) continue;
        uint16_t eventID;
        std::memcpy(&eventID, m->GetDataPtr(), 2);
        std::string data(reinterpret_cast<const char*>(m->GetDataPtr()), m->GetMsgDataLength());
        events.push_back(std::to_string(eventID) + (data.find("Show File Manager") != std::string::npos
                                                        ? " sfm"
                                                    : data.find("Log") != std::string::npos ? " log"
                                                                                            : " ?"));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"53 sfm", "54 sfm", "53 log"}));
    EXPECT_EQ(asked, 1) << "the switch is read once when the test starts";
    for (int i = 3; i < 500; ++i) EXPECT_EQ(state().Idle(), 100);
    EXPECT_EQ(state().Idle(), 500) << "after 500 passes the console idles as before";
    TakeAll(comm());
}

} // namespace
