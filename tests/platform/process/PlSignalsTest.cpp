// The operator's signals once caught: kept as requests until taken, none of
// them ending the process, and a second termination before the first was
// taken ending it at once.

#include "platform/process/PlSignals.h"

#include <gtest/gtest.h>

#include <csignal>

#include <poll.h>

namespace {

using platform::PlSignalRequests;

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

TEST(PlSignals, CaughtSignalsWaitAsRequestsUntilTakenAndNoneEndsTheProcess) {
    ASSERT_TRUE(platform::PlCatchOperatorSignals());
    ASSERT_GE(platform::PlSignalRequestFd(), 0);
    EXPECT_FALSE(Readable(platform::PlSignalRequestFd()));
    // Before the program is ready for them, and after.
    ASSERT_EQ(::raise(SIGUSR2), 0);
    ASSERT_EQ(::raise(SIGUSR1), 0);
    platform::PlMarkReadyForSignalRequests();
    ASSERT_EQ(::raise(SIGUSR2), 0);
    ASSERT_EQ(::raise(SIGUSR2), 0);
    ASSERT_EQ(::raise(SIGUSR1), 0);
    EXPECT_TRUE(Readable(platform::PlSignalRequestFd()));
    PlSignalRequests taken = platform::PlTakeSignalRequests();
    EXPECT_EQ(taken.earlyPlayPauses, 1);
    EXPECT_TRUE(taken.earlySave);
    EXPECT_EQ(taken.playPauses, 2);
    EXPECT_TRUE(taken.save);
    EXPECT_FALSE(taken.quit);
    EXPECT_FALSE(platform::PlQuitSignalCaught());
    EXPECT_FALSE(Readable(platform::PlSignalRequestFd()));

    for (int signal : {SIGTERM, SIGINT}) {
        ASSERT_EQ(::raise(signal), 0);
        taken = platform::PlTakeSignalRequests();
        EXPECT_TRUE(taken.quit) << signal;
        EXPECT_EQ(taken.playPauses, 0);
        EXPECT_TRUE(platform::PlQuitSignalCaught());
    }
}

TEST(PlSignalsDeathTest, ASecondTerminationBeforeTheFirstWasTakenEndsTheProcessAtOnce) {
    EXPECT_EXIT(
        {
            platform::PlCatchOperatorSignals();
            ::raise(SIGTERM);
            ::raise(SIGTERM);
        },
        testing::ExitedWithCode(128 + SIGTERM), "a second termination request");
}

} // namespace
