#include "RuntimeTestSupport.h"

#include "runtime/SbProgress.h"

namespace {

class SbProgressTest : public RuntimeFixture {};

TEST_F(SbProgressTest, TheIDPrefixComesFromTheConsoleID) {
    struct Case {
        uint16_t consoleID;
        uint32_t prefix;
    };
    const Case cases[] = {
        {9001, 0x01010000}, {9032, 0x20010000}, {10007, 0x21010000}, {9000, 0x21010000}, {9033, 0x21010000}};
    for (const auto& c : cases) {
        gConsoleID = c.consoleID;
        EXPECT_EQ(SbProgress::Instance()->GetID(), c.prefix) << c.consoleID;
    }
}

TEST_F(SbProgressTest, ReportsGoToTheMainThreadWithTheirSubCode) {
    SbProgress* p = SbProgress::Instance();
    p->SendUpdate(0x01010305, 7);
    p->SendNewTotal(0x01010305, 9);
    p->SendEnd(0x01010305);
    VPrograssNewInfo info{280, 0, "Opening show"};
    p->SendNewTask(0x01010305, info);
    auto taken = TakeAll(main());
    ASSERT_EQ(taken.size(), 4u);
    for (auto& t : taken) EXPECT_EQ(t.tag(), 99);
    EXPECT_EQ(taken[0].word2, 0x01010302u);
    EXPECT_EQ(taken[0].word3, 7u);
    EXPECT_EQ(taken[1].word2, 0x01010303u);
    EXPECT_EQ(taken[1].word3, 9u);
    EXPECT_EQ(taken[2].word2, 0x01010304u);
    EXPECT_EQ(taken[2].word3, 0u);
    EXPECT_EQ(taken[3].kind, kQEntryData);
    EXPECT_EQ(taken[3].word2, 0x01010301u);
    ASSERT_EQ(taken[3].data.size(), 72u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken[3].data.data()) + 8), "Opening show");
}

TEST_F(SbProgressTest, ATaskOfTheRelayIsPostedFromStartToEnd) {
    gConsoleID = 9002;
    SbProgress* p = SbProgress::Instance();
    uint8_t task = p->NewTask("Saving", 0, 100, 0);
    ASSERT_NE(task, 0);
    p->UpdateTask(task, 50);
    p->EndTask(task);
    auto taken = TakeAll(main());
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].word2 & 0xFFFF00FFu, 0x02010001u);
    EXPECT_EQ((taken[0].word2 >> 8) & 0xFF, task);
    EXPECT_EQ(taken[1].word2 & 0xFF, 2u);
    EXPECT_EQ(taken[1].word3, 50u);
    EXPECT_EQ(taken[2].word2 & 0xFF, 4u);
}

} // namespace
