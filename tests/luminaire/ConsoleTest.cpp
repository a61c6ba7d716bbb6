#include "EngineTestSupport.h"

#include "foundation/VLog.h"

namespace vlum::test {
namespace {

class ConsoleTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Reset();
    }
    void TearDown() override {
        Reset();
        // Other tests expect the tables as nothing ever set them.
        for (auto& row : Console::mFader) std::fill(std::begin(row), std::end(row), 0);
        std::fill(std::begin(Console::mGrandmaster), std::end(Console::mGrandmaster), 0);
        for (auto& row : Console::mThumbPartition) std::fill(std::begin(row), std::end(row), 0);
        std::fill(std::begin(Console::mLastPingAge), std::end(Console::mLastPingAge), 0);
        Console::mSession[0] = 0;
        EngineTest::TearDown();
    }
    static void Reset() {
        Console console;
        Console::mPrimaryConsole = 0;
        Console::mPrimaryMachineID = 0;
        Console::sQuarantineTimeout = 0;
    }
    // A console whose session is known, as its session message makes it.
    static void Join(std::uint8_t n, std::uint8_t session = 1) { Console::ChangeSession(session, n); }
    static std::uint8_t State(std::uint16_t n, std::uint8_t state, std::uint32_t machine,
                              std::uint16_t length = 40) {
        TestMsg msg(kCmdConsoleState, state, length);
        std::memcpy(msg.bytes + 12, &machine, sizeof machine);
        return Console::SetConsoleState(n, &msg);
    }
};

TEST_F(ConsoleTest, ConstructorSetsTheStartValues) {
    EXPECT_EQ(Console::mSession[0], 1);
    EXPECT_EQ(Console::mGrandmaster[7], 255);
    EXPECT_EQ(Console::mFader[3][12], 255);
    EXPECT_EQ(Console::mLastPingAge[32], 255);
    EXPECT_TRUE(Console::PartitionHolds(5, 2015));
    EXPECT_FALSE(Console::PartitionHolds(5, 2016));
    EXPECT_EQ(Console::FaderLevel(40, 1), 255);
}

TEST_F(ConsoleTest, ChangingSessionFreesTheOldOneOnlyWhenNobodyHoldsIt) {
    struct Case {
        bool anotherHoldsIt;
        std::uint8_t freed;
    };
    for (const Case c : {Case{false, 3}, Case{true, 0}}) {
        Reset();
        Join(1, 3);
        if (c.anotherHoldsIt) Join(2, 3);
        EXPECT_EQ(Console::ChangeSession(4, 1), c.freed);
        EXPECT_EQ(Console::mSession[3], c.anotherHoldsIt ? 1 : 0);
        EXPECT_EQ(Console::mSession[4], 1);
        EXPECT_TRUE(Console::mInitializedFlags[1] & Console::kSessionKnown);
    }
    EXPECT_EQ(Console::ChangeSession(40, 1), 0) << "a session number past the table is refused";
}

TEST_F(ConsoleTest, FourPingPeriodsWithoutStateTakeAConsoleOffline) {
    for (const int pings : {3, 4}) {
        Reset();
        Join(2);
        State(2, 0, 0);
        State(2, 0, 0);
        ASSERT_EQ(Console::mOnlineAge[2], 2);
        for (int i = 0; i < pings; ++i) Console::UpdatePingTimes();
        EXPECT_EQ(Console::mOnlineAge[2], pings >= 4 ? 0 : 2) << pings;
    }
}

TEST_F(ConsoleTest, ManualTimeIsTakenFromConsolesOnly) {
    TestMsg on(kCmdConsoleState, 1, 0, 9005);
    Console::ChangeManualTime(&on);
    EXPECT_EQ(Console::mManTimeEnabled[5], 1);
    EXPECT_TRUE(Console::mInitializedFlags[5] & Console::kManualTimeKnown);
    TestMsg stranger(kCmdConsoleState, 1, 0, 8000);
    Console::ChangeManualTime(&stranger);
    for (int n = 0; n < Console::kConsoles; ++n)
        if (n != 5) {
            EXPECT_EQ(Console::mManTimeEnabled[n], 0) << n;
        }
}

TEST_F(ConsoleTest, ElectionsOfThePrimaryConsole) {
    struct Case {
        const char* what;
        bool joined;
        std::uint8_t state;
        std::uint16_t length;
        std::uint8_t result;
        std::uint16_t primary;
    };
    const Case cases[] = {
        {"a claim from a registered console", true, 9, 40, 0, 3},
        {"a claim from a console nobody registered", false, 9, 40, 0, 0},
        {"ready with no primary elects", true, 0, 40, 1, 3},
        {"ready from a stranger elects nothing", false, 0, 40, 0, 0},
        {"an oversized state message", true, 9, 896, 0, 0},
    };
    for (const Case& c : cases) {
        Reset();
        if (c.joined) Join(3);
        EXPECT_EQ(State(3, c.state, 77, c.length), c.result) << c.what;
        EXPECT_EQ(Console::mPrimaryConsole, c.primary) << c.what;
        if (c.length == 896) {
            EXPECT_EQ(Console::mConsoleState[3], 0) << c.what;
        }
    }
}

TEST_F(ConsoleTest, ARivalWhileThePrimaryRunsIsQuarantinedOnce) {
    Join(1);
    Join(2);
    State(1, 9, 100);
    Console::mLastPingAge[1] = 2;
    ASSERT_EQ(Console::mPrimaryConsole, 1);
    EXPECT_EQ(State(2, 5, 200), 0);
    EXPECT_EQ(Console::sQuarantineTimeout, 1u);
    EXPECT_EQ(Console::mConsoleState[2], 0) << "the rival's state is not recorded";
    EXPECT_EQ(State(2, 5, 200), 0);
    EXPECT_EQ(Console::sQuarantineTimeout, 1u);
    EXPECT_EQ(Console::mPrimaryConsole, 1);
    for (int i = 0; i < 10; ++i) Console::UpdatePingTimes();
    EXPECT_EQ(Console::sQuarantineTimeout, 0u) << "the quarantine runs out after ten periods";
}

TEST_F(ConsoleTest, AConsoleTakingAnotherOnesMachineTakesItsSubmasters) {
    Join(1);
    Join(2);
    State(1, 0, 500);
    State(2, 1, 600);
    gSubmaster[4].mOwner = 1;
    gSubmaster[9].mOwner = 1;
    gSubmaster[10].mOwner = 3;
    State(2, 1, 500);
    EXPECT_EQ(gSubmaster[4].mOwner, 2);
    EXPECT_EQ(gSubmaster[9].mOwner, 2);
    EXPECT_EQ(gSubmaster[10].mOwner, 3);
    EXPECT_EQ(Console::mMachineID[1], 0u);
    EXPECT_EQ(Console::mMachineID[2], 500u);
    gSubmaster[4].mOwner = gSubmaster[9].mOwner = gSubmaster[10].mOwner = 0;
}

} // namespace
} // namespace vlum::test
