#include "RuntimeTestSupport.h"

#include <gmock/gmock.h>

#include "runtime/SbPThread.h"
#include "runtime/Timer.h"

#include <atomic>

namespace {

class Task : public SbPThread {
public:
    explicit Task(const char* name) : SbPThread(name) {}
    int Main() override {
        ran = true;
        return 7;
    }
    std::atomic<bool> ran{false};
};

TEST(SbPThreadTest, ATaskRunsItsRoutineOnAThreadOfItsOwnAndLeavesTheTable) {
    StdoutCapture out;
    Task task("Worker");
    EXPECT_EQ(SbPThread::GetActiveTaskCount(), 0) << "nothing before the first start";
    task.Start(0, 0, 0);
    EXPECT_NE(task.GetTaskID(), 0u);
    task.Stop();
    EXPECT_TRUE(task.ran);
    EXPECT_NE(task.GetStartupTime(), 0u);
    EXPECT_GE(task.GetStartupTime(), task.GetCreationTime());
    EXPECT_EQ(SbPThread::GetActiveTaskCount(), 0);
    EXPECT_EQ(SbPThread::GetThread(0), nullptr);
    EXPECT_THAT(out.Take(), testing::HasSubstr("Task Worker Returned from Main.  Status: 7\n"));
}

TEST(SbPThreadTest, ANameIsKeptToSixtyFourCharacters) {
    Task task("0123456789012345678901234567890123456789012345678901234567890123456789");
    EXPECT_EQ(std::string(task.GetName(), 64),
              "0123456789012345678901234567890123456789012345678901234567890123");
}

TEST(TimerTest, AnArmedTimerPostsItsTickAndACancelledOneDoesNot) {
    SbTaskQueue* q = SbTaskQueue::Create();
    Timer timer(q, (uint32_t{kQEntryTimerTick} << 24) | 5);
    timer.Set(1);
    SbQueueEntry e;
    ASSERT_TRUE(q->Wait(e, 5000));
    EXPECT_EQ(e.w1, (uintptr_t{kQEntryTimerTick} << 24) | 5);
    EXPECT_EQ(e.w2, 0u);
    EXPECT_EQ(timer.Clear(), 0) << "a fired timer has nothing left";

    timer.Set(2000, q, 9);
    int left = timer.Clear();
    EXPECT_GT(left, 9000);
    EXPECT_LE(left, 10000);
    EXPECT_EQ(q->Count(), 0u);
    SbTaskQueue::Delete(q);
}

} // namespace
