#include "engine/spin_outcome.h"
#include "math/simulate.h"
#include "platform/random.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Spins per second of zarnavo-math simulate: the simulation's kernel with a player rich enough never
// to run out of credits, on one thread (pin it with taskset -c 0) and on every core.
void BM_Simulate(benchmark::State& state)
{
    zarnavo::math::SimulationOptions options;
    options.spins = static_cast<std::uint64_t>(state.range(0));
    options.threads = static_cast<int>(state.range(1));
    options.credit = 1'000'000'000'000;
    options.spinCount = 100;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        options.seed = seed++;
        const auto report = zarnavo::math::Simulate(options);
        benchmark::DoNotOptimize(report.won);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel(options.threads == 0 ? "all cores" : "one thread");
}

// The same spins decided by the game's DecideOutcome on the platform generator, the way the tool
// decided them before it had a kernel of its own: the figure to compare BM_Simulate's with.
void BM_GameDecideOutcome(benchmark::State& state)
{
    zarnavo::engine::SlotState slot;
    slot._credit = 1'000'000'000'000;
    slot._spinCount = 100;
    zarnavo::platform::PlatformRandom random(1);
    for (auto _ : state) {
        for (int spin = 0; spin < 1 << 20; ++spin) {
            slot._credit -= 12;
            zarnavo::engine::DecideOutcome(slot, random);
            slot._credit += slot._win;
        }
        benchmark::DoNotOptimize(slot._credit);
    }
    state.SetItemsProcessed(state.iterations() * (1 << 20));
}

}  // namespace

BENCHMARK(BM_Simulate)->Args({1 << 22, 1})->Args({1 << 29, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GameDecideOutcome)->Unit(benchmark::kMillisecond);
