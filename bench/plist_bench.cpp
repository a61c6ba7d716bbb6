// Saving and loading the show data: the binary property list of the show
// file and the settings mirror, at show sizes from small to very large. The
// time per value must stay flat as the show grows (the writer is linear).

#include "platform/foundation/Foundation.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace platform;

// A show data dictionary of `fixtures` fixtures with 50 keyframes of 6 values each.
PlDictionary ShowData(int fixtures) {
    PlDictionary byName = PlDictionary::mutableDictionary();
    for (int f = 0; f < fixtures; ++f) {
        PlDictionary keyframes = PlDictionary::mutableDictionary();
        for (int k = 0; k < 50; ++k) {
            PlDictionary values = PlDictionary::mutableDictionary();
            for (int v = 0; v < 6; ++v)
                values.setObject(PlNumber::of(f * 1000 + k * 10 + v + 0.5),
                                 std::string("p").append(std::to_string(v)));
            keyframes.setObject(values, PlString::stringWithFormat("%08x", k * 40));
        }
        byName.setObject(PlDictionary::mutableDictionaryWith({{"Type", "Layer"},
                                                              {"FixID", PlNumber::of(9187)},
                                                              {"Keyframes", keyframes},
                                                              {"Location", PlString("{{0, 0}, {100, 95}}")}}),
                         "Layer " + std::to_string(f));
    }
    return PlDictionary::dictionaryWith(
        {{"Data", PlDictionary::dictionaryWith({{"DataByFixtureName", byName}})}});
}

void BM_WriteShowFile(benchmark::State& state) {
    const PlDictionary show = ShowData(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const PlData data = PlPropertyList::dataWithPropertyList(show, PlPropertyListFormat::Binary);
        bytes = data.length();
        benchmark::DoNotOptimize(data.bytes());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 50 * 7);
}
BENCHMARK(BM_WriteShowFile)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ReadShowFile(benchmark::State& state) {
    const PlData data = PlPropertyList::dataWithPropertyList(ShowData(static_cast<int>(state.range(0))),
                                                             PlPropertyListFormat::Binary);
    for (auto _ : state) {
        const PlObject o = PlPropertyList::propertyListWithData(data, PlMutability::MutableContainers);
        benchmark::DoNotOptimize(o.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 50 * 7);
}
BENCHMARK(BM_ReadShowFile)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DeepMutableCopy(benchmark::State& state) {
    const PlDictionary show = ShowData(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const PlObject copy = show.deepMutableCopy();
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 50 * 7);
}
BENCHMARK(BM_DeepMutableCopy)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
