#include "foundation/VProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Recorder : public VProgress {
public:
    uint32_t prefix = 0x50000000;
    std::vector<std::string> events;

protected:
    void SendNewTask(ProgressNotifyID id, const VPrograssNewInfo& info) override {
        events.push_back("new " + Hex(id) + " " + std::to_string(info.total) + " " +
                         std::to_string(info.start) + " " +
                         std::string(info.name, strnlen(info.name, sizeof info.name)));
    }
    void SendUpdate(ProgressNotifyID id, uint32_t value) override {
        events.push_back("update " + Hex(id) + " " + std::to_string(value));
    }
    void SendNewTotal(ProgressNotifyID id, uint32_t total) override {
        events.push_back("total " + Hex(id) + " " + std::to_string(total));
    }
    void SendEnd(ProgressNotifyID id) override { events.push_back("end " + Hex(id)); }
    uint32_t GetID() override { return prefix; }

private:
    static std::string Hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%08X", v);
        return b;
    }
};

} // namespace

TEST(VProgress, ReportsOnlyMovesOfFourStepsOrBackwards) {
    Recorder r;
    uint8_t task = r.NewTask("Loading", 0, 280, 0);
    ASSERT_EQ(task, 1);
    for (uint32_t v : {1u, 2u, 3u, 4u, 3u, 5u}) r.UpdateTask(task, v);
    r.UpdateTask(task, 3, 560); // a new total is always reported
    r.EndTask(task);
    r.UpdateTask(task, 200); // ended: nothing
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"new 50000100 280 0 Loading", "update 50000100 4",
                                        "update 50000100 3", "total 50000100 560", "end 50000100"}));
}

TEST(VProgress, TaskNumbersAreLimitedAndADisabledReporterStartsNothing) {
    Recorder r;
    for (int i = 1; i <= 31; ++i) EXPECT_EQ(r.NewTask("t", 0, 10, 0), i);
    EXPECT_EQ(r.NewTask("one too many", 0, 10, 0), 0);
    EXPECT_EQ(r.NewTask("out of range", 32, 10, 0), 0);
    r.EndTask(7);
    EXPECT_EQ(r.NewTask("reused", 0, 10, 0), 7);
    Recorder off;
    off.prefix = 0x00FFFFFF;
    EXPECT_EQ(off.NewTask("t", 0, 10, 0), 0);
    EXPECT_TRUE(off.events.empty());
    // Long names are cut to the record's 64 bytes; a zero total never divides.
    Recorder named;
    uint8_t t = named.NewTask(std::string(80, 'n').c_str(), 3, 0, 0);
    EXPECT_EQ(t, 3);
    named.UpdateTask(t, 100);
    EXPECT_EQ(named.events.size(), 1u);
    EXPECT_EQ(named.events[0], "new 50000300 0 0 " + std::string(64, 'n'));
}

TEST(VProgress, ScopedTasksEndWithTheirScope) {
    Recorder r;
    {
        VProgressTask task(&r, "Saving", 0, 100, 0);
        task.Update(50);
    }
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"new 50000100 100 0 Saving", "update 50000100 50", "end 50000100"}));
}

TEST(VProgress, CeilingHandlerCountsDownFromThePeak) {
    Recorder r;
    {
        VProgressCeilingHandler ceiling(&r, "Queue", 0, 10);
        for (uint32_t count : {5u, 12u, 20u, 15u, 8u}) ceiling.Update(count);
        ceiling.Update(30);
    }
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"new 50000100 12 0 Queue", "total 50000100 20", "update 50000100 5",
                                        "end 50000100", "new 50000100 30 0 Queue", "end 50000100"}));
}
