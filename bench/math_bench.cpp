#include "math/simulate.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Spins per second of the simulation: the game's outcome code on the platform generator, with a
// player rich enough never to run out of credits.
void BM_Simulate(benchmark::State& state)
{
    zarnavo::math::SimulationOptions options;
    options.spins = static_cast<std::uint64_t>(state.range(0));
    options.credit = 1'000'000'000'000;
    options.spinCount = 100;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        options.seed = seed++;
        const auto report = zarnavo::math::Simulate(options);
        benchmark::DoNotOptimize(report.won);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Simulate)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
