// OSC control names arrive from the network and are matched as patterns
// against a fixture's parameter names. Hostile patterns (runs of repeats
// against long names that almost match) must stay linear: every case here
// has to stay well under a millisecond, where a backtracking matcher takes
// exponential time.

#include "control/osc/OscCodec.h"
#include "fixtures/OscNameMatcher.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Compiles the pattern and matches it against the name, whole and as a
// prefix, as a name lookup does.
void Match(benchmark::State& state, const std::string& pattern, const std::string& name) {
    for (auto _ : state) {
        const auto m = OscNameMatcher::compile(OscNameMatcher::patternText(pattern));
        bool hit = false;
        if (m) hit = m->matches(name) || m->matchesPrefix(name);
        benchmark::DoNotOptimize(hit);
    }
}

const std::string kLongName = Repeat("a", 255) + "b";

void BM_SixtyFourStars(benchmark::State& state) {
    Match(state, Repeat("*", 64), kLongName);
}
void BM_ThirtyTwoRepeatedLetters(benchmark::State& state) {
    Match(state, Repeat("a*", 32), kLongName);
}
void BM_QuestionMarks(benchmark::State& state) {
    Match(state, Repeat("a?", 32), kLongName);
}
void BM_RepeatedSets(benchmark::State& state) {
    Match(state, Repeat("[a-z]*", 10) + "c", kLongName);
}
void BM_PlusRepeats(benchmark::State& state) {
    Match(state, Repeat("a+", 32), kLongName);
}

// A whole hostile packet: decoded, its last component matched against the
// three hundred names of a large layer.
void BM_HostilePacketAgainstALayer(benchmark::State& state) {
    const std::string path = "/wy/server1/layer1/" + Repeat("a*", 32);
    const platform::PlData packet = OscMessageForPath(path, 0.5f);
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back(Repeat("a", 200) + std::to_string(i));
    for (auto _ : state) {
        int hits = 0;
        OscDecodePacket(packet.span(), platform::PlString(), [&](const platform::PlDictionary& m) {
            const std::string p = m.stringForKey("path").str();
            const auto pattern = OscNameMatcher::compile(OscNameMatcher::patternText(p.substr(p.rfind('/') + 1)));
            if (!pattern) return;
            for (const std::string& n : names) hits += pattern->matchesPrefix(n) ? 1 : 0;
        });
        benchmark::DoNotOptimize(hits);
    }
}

} // namespace

BENCHMARK(BM_SixtyFourStars);
BENCHMARK(BM_ThirtyTwoRepeatedLetters);
BENCHMARK(BM_QuestionMarks);
BENCHMARK(BM_RepeatedSets);
BENCHMARK(BM_PlusRepeats);
BENCHMARK(BM_HostilePacketAgainstALayer);
BENCHMARK_MAIN();
