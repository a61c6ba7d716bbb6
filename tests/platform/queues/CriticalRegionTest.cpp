#include "platform/queues/CriticalRegion.h"
#include "platform/runloop/Thread.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

template <class Fn>
OSStatus OnOtherThread(Fn fn) {
    OSStatus rc = noErr;
    Thread t = Thread::Start({.name = "other"}, [&] { rc = fn(); });
    t.Join();
    return rc;
}

TEST(CriticalRegion, HolderReentersOthersTimeOut) {
    MPCriticalRegionID region = nullptr;
    ASSERT_EQ(MPCreateCriticalRegion(&region), noErr);
    ASSERT_EQ(MPEnterCriticalRegion(region, kDurationForever), noErr);
    ASSERT_EQ(MPEnterCriticalRegion(region, kDurationImmediate), noErr);

    const Duration waits[] = {kDurationImmediate, 20, -20'000};
    for (Duration d : waits)
        EXPECT_EQ(OnOtherThread([&] { return MPEnterCriticalRegion(region, d); }), kMPTimeoutErr) << d;
    EXPECT_EQ(OnOtherThread([&] { return MPExitCriticalRegion(region); }), kMPInvalidIDErr);

    EXPECT_EQ(MPExitCriticalRegion(region), noErr);
    EXPECT_EQ(OnOtherThread([&] { return MPEnterCriticalRegion(region, kDurationImmediate); }),
              kMPTimeoutErr);
    EXPECT_EQ(MPExitCriticalRegion(region), noErr);
    EXPECT_EQ(MPExitCriticalRegion(region), kMPInvalidIDErr);

    EXPECT_EQ(OnOtherThread([&] {
                  const OSStatus rc = MPEnterCriticalRegion(region, 10'000);
                  return rc != noErr ? rc : MPExitCriticalRegion(region);
              }),
              noErr);

    EXPECT_EQ(MPDeleteCriticalRegion(region), noErr);
    EXPECT_EQ(MPEnterCriticalRegion(region, kDurationImmediate), kMPDeletedErr);
}

} // namespace
} // namespace platform
