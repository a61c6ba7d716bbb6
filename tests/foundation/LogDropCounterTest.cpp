#include "foundation/LogDropCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder {
    std::uint64_t now = 5000;
    std::vector<std::string> lines;
    LogDropCounter counter{"OSC input", [this] { return now; }, [this](const std::string& l) { lines.push_back(l); }};
};

// A flood of junk costs one line at once and then one a second per source
// and kind, with the count of what was dropped meanwhile.
TEST(LogDropCounter, ASteadyFloodIsSaidOnceASecondPerSourceAndKind) {
    Recorder r;
    // A drop answers whether it was said, so that a reader's own line for it
    // goes out as seldom.
    std::size_t said = 0;
    for (int ms = 0; ms < 3000; ++ms) {
        said += r.counter.drop("10.0.0.7", "malformed packet");
        said += r.counter.drop("10.0.0.7", "malformed packet");
        if (ms % 10 == 0) said += r.counter.drop("10.0.0.8", "refused client");
        ++r.now;
    }
    EXPECT_EQ(r.counter.total(), 6300u);
    EXPECT_EQ(said, r.lines.size());
    const std::vector<std::string> expected = {
        "OSC input: malformed packet from 10.0.0.7 dropped",
        "OSC input: refused client from 10.0.0.8 dropped",
        "OSC input: malformed packet from 10.0.0.7 dropped: 2000 more in the last 1.0 s, 2001 in all",
        "OSC input: refused client from 10.0.0.8 dropped: 100 more in the last 1.0 s, 101 in all",
        "OSC input: malformed packet from 10.0.0.7 dropped: 2000 more in the last 1.0 s, 4001 in all",
        "OSC input: refused client from 10.0.0.8 dropped: 100 more in the last 1.0 s, 201 in all",
    };
    EXPECT_EQ(r.lines, expected);
    // The rest of the burst is said once its second is over.
    r.counter.flush();
    EXPECT_EQ(r.lines.size(), expected.size() + 2);
    r.counter.flush();
    EXPECT_EQ(r.lines.size(), expected.size() + 2) << "nothing new to say";
}

// Sources come from the wire: their number is bounded, and what they name
// is shown bounded and printable.
TEST(LogDropCounter, ManySourcesShareOneEntryAndNamesAreShownSafely) {
    Recorder r;
    for (int i = 0; i < 1000; ++i) r.counter.drop("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), "junk");
    EXPECT_EQ(r.lines.size(), LogDropCounter::kMaxSources + 1);
    EXPECT_EQ(r.lines.back(), "OSC input: junk from other sources dropped");
    r.counter.drop(std::string(500, 'a') + "\n\x1b[2J", "kind");
    ASSERT_FALSE(r.lines.empty());
    EXPECT_LT(r.lines.back().size(), 200u);
    EXPECT_EQ(r.lines.back().find('\n'), std::string::npos);
    EXPECT_EQ(r.lines.back().find('\x1b'), std::string::npos);
}

} // namespace
