#include "engine/spin_outcome.h"
#include "math/par.h"
#include "math/simulate.h"
#include "math/spin_sums.h"
#include "platform/random.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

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

// The true percentiles of the PAR sheet's return bands, its slowest computed figure: the return after
// n spins at chance 30 and bet 3 (the widest window), from the distribution of the sum of the spins.
void BM_ReturnQuantiles(benchmark::State& state)
{
    const zarnavo::math::SpinFigures spin = zarnavo::math::ComputeSpinFigures(30, 3, false);
    const auto spins = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        const auto q = zarnavo::math::ReturnQuantiles(spin.distribution, 12, spins, zarnavo::math::BAND_QUANTILES);
        benchmark::DoNotOptimize(q.data());
    }
    state.SetLabel(std::to_string(spins) + " spins");
}

}  // namespace

BENCHMARK(BM_ReturnQuantiles)->Arg(1000)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simulate)->Args({1 << 22, 1})->Args({1 << 29, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GameDecideOutcome)->Unit(benchmark::kMillisecond);
