#include "app/scene.h"
#include "platform/headless/headless_platform.h"
#include "platform/secure_prefs.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zarnavo;

// One 5 ms step of the spinning machine screen: the twelve reels, the covers, the counters and the
// per-frame widgets, run as a frame of exactly one fixed step. A new spin starts whenever one ends.
void BM_SpinningScreenStep(benchmark::State& state)
{
    platform::MemoryPrefs prefs;
    prefs.SetLong("Credit", 1'000'000'000);
    platform::headless::HeadlessPlatform headless(platform::UtcTime{std::chrono::seconds{1740823200}}, prefs, 7);
    engine::Game& game = app::BuildScene(headless.runtime, headless.services);
    double time = 0.0;
    headless.runtime.RunFrame(time += 1.0 / 60.0);
    game.StartSpin();
    for (auto _ : state) {
        if (!game.isSpinning) game.StartSpin();
        headless.runtime.RunFrame(time += 0.005);
    }
    state.SetLabel("one fixed step and one frame update per iteration");
}

}  // namespace

BENCHMARK(BM_SpinningScreenStep)->Unit(benchmark::kMicrosecond);
