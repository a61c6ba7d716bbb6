#include "RuntimeTestSupport.h"

#include "runtime/SbIdler.h"

#include <memory>
#include <vector>

namespace {

class CountingIdler : public SbIdler {
public:
    explicit CountingIdler(int answer) : mAnswer(answer) {}
    int Idle() override {
        ++calls;
        if (onIdle) onIdle();
        return mAnswer;
    }
    void SetAnswer(int answer) { mAnswer = answer; }
    int calls = 0;
    std::function<void()> onIdle;

private:
    int mAnswer;
};

class SbIdlerTest : public RuntimeFixture {};

TEST_F(SbIdlerTest, WithoutIdlersTheDelayIsOneSecond) {
    EXPECT_EQ(SbIdler::GetDelay(), 1000u);
}

TEST_F(SbIdlerTest, ANewIdlerIsDueAtOnceAndThenWhenItAsks) {
    CountingIdler idler(300);
    EXPECT_EQ(SbIdler::GetDelay(), 0u);
    SbIdler::DoIdlers();
    EXPECT_EQ(idler.calls, 1);
    EXPECT_EQ(SbIdler::GetDelay(), 300u);
    EXPECT_EQ(idler.GetMyDelay(), 300u);
    AdvanceMs(299);
    SbIdler::DoIdlers();
    EXPECT_EQ(idler.calls, 1);
    EXPECT_EQ(SbIdler::GetDelay(), 1u);
    AdvanceMs(1);
    SbIdler::DoIdlers();
    EXPECT_EQ(idler.calls, 2);
}

TEST_F(SbIdlerTest, AZeroOrNegativeAnswerIsDueAgainAtOnce) {
    for (int answer : {0, -1, -5000}) {
        CountingIdler idler(answer);
        SbIdler::DoIdlers();
        EXPECT_EQ(SbIdler::GetDelay(), 0u) << answer;
        SbIdler::DoIdlers();
        EXPECT_EQ(idler.calls, 2) << answer;
    }
}

TEST_F(SbIdlerTest, TheDelayIsTheNearestIdlerAndAtMostOneSecond) {
    CountingIdler slow(5000), medium(700), fast(40);
    SbIdler::DoIdlers();
    EXPECT_EQ(SbIdler::GetDelay(), 40u);
    fast.SetIdleDelay(2000);
    EXPECT_EQ(SbIdler::GetDelay(), 700u);
    medium.SetIdleDelay(1500);
    EXPECT_EQ(SbIdler::GetDelay(), 1000u);
}

TEST_F(SbIdlerTest, OnlyThirtyIdlersAreKept) {
    std::vector<std::unique_ptr<CountingIdler>> idlers;
    for (int i = 0; i < SbIdler::kMaxIdlers + 1; ++i) idlers.push_back(std::make_unique<CountingIdler>(100));
    EXPECT_TRUE(idlers[SbIdler::kMaxIdlers - 1]->IsRegistered());
    EXPECT_FALSE(idlers[SbIdler::kMaxIdlers]->IsRegistered());
    SbIdler::DoIdlers();
    EXPECT_EQ(idlers[SbIdler::kMaxIdlers]->calls, 0);
    EXPECT_EQ(idlers[SbIdler::kMaxIdlers]->GetMyDelay(), 0u);
    // A freed entry takes the next idler.
    idlers[3].reset();
    CountingIdler late(100);
    EXPECT_TRUE(late.IsRegistered());
}

TEST_F(SbIdlerTest, AnIdlerMadeOrDestroyedByAnotherIsHandledSafely) {
    auto first = std::make_unique<CountingIdler>(100);
    std::unique_ptr<CountingIdler> made;
    CountingIdler killer(100);
    // The killer destroys the idler after it, whose slot the new one takes.
    auto later = std::make_unique<CountingIdler>(100);
    killer.onIdle = [&] {
        later.reset();
        if (!made) made = std::make_unique<CountingIdler>(100);
    };
    SbIdler::DoIdlers();
    EXPECT_EQ(killer.calls, 1);
    EXPECT_EQ(first->calls, 1);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->calls, 0) << "an idler made while others run waits for the next call";
    SbIdler::DoIdlers();
    EXPECT_EQ(made->calls, 1);
}

} // namespace
