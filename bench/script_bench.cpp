#include "app/script.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace zarnavo;

constexpr int SPINS = 12;

// A fresh directory under the system's temporary one, removed with the object.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string name = (std::filesystem::temp_directory_path() / "zarnavo-script-bench-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        path = name;
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path path;
};

// One minute of game time as bench/script_minute.sh plays it: twelve spins of five seconds each, run
// by the script runner on the headless backend with the real assets and a scratch profile on disk
// (as --scratch-profile makes: saved, but not synced), each iteration on a new profile. Everything
// the program does for a script but start the process.
void BM_ScriptMinute(benchmark::State& state)
{
    const ScratchDir work;
    const auto script = work.path / "minute.txt";
    {
        std::ofstream lines(script);
        lines << "seed 3\nstart\n";
        for (int i = 0; i < SPINS; ++i) lines << "tap Spin Button\nadvance 5\n";
    }
    int run = 0;
    for (auto _ : state) {
        const auto profile = work.path / ("profile" + std::to_string(run++));
        std::ostringstream out;
        std::ostringstream err;
        if (app::RunScript(profile, profile / "cache", script, ZARNAVO_ASSETS, out, err,
                           platform::Durability::Scratch) != 0) {
            state.SkipWithError(("the script failed: " + err.str()).c_str());
            break;
        }
        benchmark::DoNotOptimize(out.str());
        state.PauseTiming();
        std::filesystem::remove_all(profile);
        state.ResumeTiming();
    }
    // A rate counter is divided by the CPU time the iterations took.
    state.counters["spins_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(SPINS * state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ScriptMinute)->Unit(benchmark::kMillisecond);
