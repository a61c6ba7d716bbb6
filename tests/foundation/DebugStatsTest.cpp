#include "foundation/Trace.h"
#include "foundation/VHistogram.h"
#include "foundation/VObjectCounter.h"
#include "foundation/VSystemLog.h"
#include "foundation/VTimeStat.h"

#include "FakeQueueGlue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
std::vector<std::string> LoggedLines(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t nl = out.find('\n', start);
        lines.push_back(out.substr(start + 16, nl - start - 16)); // after "hh:mm:ss.mmm -d "
        start = nl + 1;
    }
    return lines;
}
} // namespace

TEST(VHistogram, ReStepsMergeBinsAndDoubleTheStep) {
    VHistogram h(nullptr, VStr255("h"), 10, 0, 10, 2);
    for (uint32_t v : {5u, 15u, 25u, 35u}) h.Add(v);
    h.Add(150);
    EXPECT_EQ(h.GetStep(), 20u);
    EXPECT_EQ(h.GetBin(0), 2u); // 5 and 15
    EXPECT_EQ(h.GetBin(1), 2u); // 25 and 35
    EXPECT_EQ(h.GetBin(7), 1u);
    h.Add(500);
    EXPECT_EQ(h.GetStep(), 40u);
    EXPECT_EQ(h.GetReStepsLeft(), 0u);
    EXPECT_EQ(h.GetAboveEnd(), 1u);
    EXPECT_EQ(h.GetBin(0), 4u);
    EXPECT_EQ(h.GetBin(3), 1u);  // 150
    EXPECT_EQ(h.GetBin(99), 1u); // past the last bin: the above-end count
    EXPECT_EQ(h.GetSamples(), 6u);
    EXPECT_EQ(h.GetFloor(), 5u);
    EXPECT_EQ(h.GetCeiling(), 500u);
}

TEST(VHistogram, BelowTheStartAndRemoval) {
    VHistogram h(nullptr, VStr255("h"), 4, 100, 10, 0);
    h.Add(50); // below the start whatever the step
    h.Add(99);
    h.Add(100);
    EXPECT_EQ(h.GetBelowStart(), 2u);
    EXPECT_EQ(h.GetBin(0), 1u);
    h.Remove(100);
    h.Remove(100); // already 0: stays 0
    h.Remove(10);
    EXPECT_EQ(h.GetBin(0), 0u);
    EXPECT_EQ(h.GetBelowStart(), 1u);
    EXPECT_EQ(h.GetSamples(), 0u);
    h.Remove(10);
    EXPECT_EQ(h.GetSamples(), 0u);
    EXPECT_EQ(h.GetSum(), 249u); // removal keeps the sum
    VHistogram zeroStep(nullptr, VStr255("z"), 2, 0, 0, 0);
    EXPECT_EQ(zeroStep.GetStep(), 1u);
}

TEST(VHistogram, ListsHandOutAndTakeBackIDs) {
    VHistogramList list;
    auto* a = new VHistogram(&list, VStr255("a"), 1, 0, 1, 0);
    VHistogram b(&list, VStr255("b"), 1, 0, 1, 0);
    EXPECT_EQ(a->GetID(), 1);
    EXPECT_EQ(b.GetID(), 2);
    EXPECT_EQ(list.GetHistogramByID(2), &b);
    delete a;
    EXPECT_EQ(list.GetHistogramByID(1), nullptr);
    EXPECT_EQ(list.GetHistogramByID(0), nullptr);
    EXPECT_EQ(list.GetHistogramByID(129), nullptr);
    std::vector<std::unique_ptr<VHistogram>> many;
    for (int i = 0; i < 127; ++i)
        many.push_back(std::make_unique<VHistogram>(&list, VStr255("m"), 1, 0, 1, 0));
    VHistogram overflow(&list, VStr255("o"), 1, 0, 1, 0);
    EXPECT_EQ(overflow.GetID(), 0);
}

TEST(VHistogram, DumpsAHeaderAndAlignedRows) {
    FakeQueueGlue glue;
    VHistogram h(nullptr, VStr255("Idle"), 3, 0, 100, 0);
    h.Add(10);
    h.Add(150);
    h.Add(160);
    h.Add(1000);
    auto lines = LoggedLines([&] { h.DumpToLog(); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Idle  below start: 0  above end: 1  step size: 100  floor: 10  ceiling: 1000"
                        "  average: 330  total: 4");
    EXPECT_EQ(lines[1], "   0 :   1   2   0");
    VHistogram empty(nullptr, VStr255("None"), 3, 0, 1, 0);
    EXPECT_EQ(LoggedLines([&] { empty.DumpToLog(); }), std::vector<std::string>{"NoneEmpty"});
}

TEST(VHistogram, ScopesAddTheirDurationAndTheHandlerDumpsOnRequest) {
    FakeQueueGlue glue;
    VDebugHandler handler;
    VHistogram h(&handler.GetList(), VStr255("Scope"), 10, 0, 1000, 0);
    {
        StHistogramAdd timing(&h);
        glue.nowMs += 3; // 3000 microseconds
    }
    EXPECT_EQ(h.GetBin(3), 1u);
    handler.HandleNotify(VDebugHandler::kTag, 1, 42);
    EXPECT_EQ(handler.GetLastValue(), 42u);
    auto lines = LoggedLines([&] { handler.HandleNotify(VDebugHandler::kTag, 2, 0); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Scope  below start: 0", 0), 0u);
    EXPECT_TRUE(LoggedLines([&] { handler.HandleNotify(VDebugHandler::kTag, 5, 0); }).empty());
}

TEST(VTimeStat, IntervalsAddUpAndAreReported) {
    FakeQueueGlue glue;
    VTimeStat stat("Model idle");
    stat.Start();
    glue.nowMs += 2;
    EXPECT_EQ(stat.End(), 2000u);
    stat.Start();
    glue.nowMs += 1;
    stat.End();
    EXPECT_EQ(stat.GetIntervals(), 2u);
    EXPECT_EQ(stat.GetTotal(), 3000u);
    auto lines = LoggedLines([] { VTimeStat::GetStats(true); });
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Time Stats For: Model idle  Idles: 2  Total Time: 3000  Avg Time: 1500"),
              lines.end());
    EXPECT_TRUE(LoggedLines([] { VTimeStat::GetStats(false); }).empty());
    VTimeStat::ResetStats();
    EXPECT_EQ(stat.GetIntervals(), 0u);
    EXPECT_EQ(stat.GetTotal(), 0u);
}

TEST(Trace, DumpsTheNewestItemsOldestFirst) {
    std::string home = std::getenv("HOME");
    std::string previous = fs::current_path().string();
    fs::current_path(home);
    Trace t("t", 3, true);
    t.Log(1, "one");
    t.Log(2, "two");
    t.Log(0, "three");
    t.Log(4, "four");
    t.Log(5, "a text much longer than thirty-one characters");
    EXPECT_TRUE(t.IsWrapped());
    std::string path = t.Dump();
    fs::current_path(previous);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind("Trace Dump  ", 0), 0u);
    std::ifstream in(fs::path(home) / path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t cr = content.find('\r', start);
        lines.push_back(content.substr(start, cr - start));
        start = cr + 1;
    }
    ASSERT_EQ(lines.size(), 7u) << content;
    EXPECT_NE(lines[0].find("      time format = sss:mmm:uuu"), std::string::npos);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "            Abs Time          Delta Time          Value   Message");
    EXPECT_EQ(lines[3].substr(40), "        "
                                   "   three");
    EXPECT_EQ(lines[4].substr(40), "              4   four");
    EXPECT_EQ(lines[5].substr(40), "              5   a text much longer than thirty-");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(t.GetPosition(), 0u);
    EXPECT_FALSE(t.IsWrapped());
    Trace off("off", 3, false);
    off.Log(1, "ignored");
    EXPECT_EQ(off.GetPosition(), 0u);
    EXPECT_TRUE(off.Dump().empty());
}

TEST(VObjectCounter, LogsEachTimeTheTotalMovesByTheStep) {
    std::vector<std::string> system;
    VSystemLogInstallSink([&](const std::string& line) { system.push_back(line); });
    VObjectCounter::reset();
    for (int i = 0; i < 5; ++i) VObjectCounter::inc("Never");
    EXPECT_TRUE(system.empty());
    VObjectCounter::autoLogInc(10);
    struct Probe {
        virtual ~Probe() = default;
    } probe;
    int logs = 0;
    for (int i = 0; i < 15; ++i) VObjectCounter::inc(probe);
    logs = static_cast<int>(std::count(system.begin(), system.end(), "\nObject Increment Log"));
    EXPECT_EQ(logs, 2); // at 10 and at 20
    for (int i = 0; i < 10; ++i) VObjectCounter::dec(probe);
    logs = static_cast<int>(std::count(system.begin(), system.end(), "\nObject Increment Log"));
    EXPECT_EQ(logs, 3); // back at 10
    EXPECT_EQ(VObjectCounter::total(), 10);
    auto counts = VObjectCounter::counts();
    EXPECT_EQ(counts["Never"], 5);
    EXPECT_EQ(counts.size(), 2u);
    VSystemLogInstallSink(nullptr);
    VObjectCounter::reset();
}
