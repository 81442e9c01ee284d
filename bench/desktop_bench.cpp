#include "app/scene.h"
#include "engine/game.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/runtime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace zarnavo;
using platform::sdl::DesktopVideo;

constexpr double FRAME = 1.0 / 60.0;

// The game as the play command runs it, on SDL's offscreen driver with the software renderer:
// the real pictures and fonts, the sound mixed into the dummy sound driver, frames stepped exactly and a
// generator with a fixed seed, so that every run plays the same spins.
class DesktopGame {
public:
    // A first start is answered (see AnswerFirstStart) unless `answerFirstStart` is false.
    explicit DesktopGame(int width = 640, int height = 1136, bool answerFirstStart = true)
        : _desktop(OpenVideo(width, height), _prefs, ZARNAVO_ASSETS)
    {
        _prefs.SetLong("Credit", 1'000'000'000);
        _desktop.random.Seed(7);
        _runtime = std::make_unique<platform::Runtime>(0.0);
        _desktop.AttachRuntime(*_runtime);
        _input = std::make_unique<platform::PointerInput>(_runtime->Root());
        game = &app::BuildScene(*_runtime, _desktop.services);
        _desktop.renderer.SetView(game->WIN_SIZE);
        _runtime->SetInputHandler([this] { DeliverTap(); });
        _runtime->SetRenderer([this] { Render(); });
        // As the play command starts: a frame that draws nothing lays out the screen, whose pictures
        // are then prepared ahead of the first frame drawn.
        _isRendering = false;
        RunFrame();
        const auto prepareStart = std::chrono::steady_clock::now();
        _desktop.renderer.PrepareAhead(_runtime->Root());
        prepareMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - prepareStart).count();
        _isRendering = true;
        if (answerFirstStart) AnswerFirstStart();
    }

    // The game's nodes go before the platform whose pictures and sounds they hold.
    ~DesktopGame() { _runtime.reset(); }

    void RunFrame() { _runtime->RunFrame(_time += FRAME); }
    // Taps the spin button in the next frame's input phase.
    void TapSpin() { _tap = true; }
    void SetRendering(bool rendering) { _isRendering = rendering; }
    void Render()
    {
        if (!_isRendering) return;
        _desktop.renderer.Draw(_runtime->Root());
        _desktop.Video().Present();
    }

    engine::Game* game = nullptr;
    double prepareMs = 0.0;  // what PrepareAhead took on this thread

private:
    static std::unique_ptr<DesktopVideo> OpenVideo(int width, int height)
    {
        DesktopVideo::Settings settings;
        settings.mode = DesktopVideo::Mode::Offscreen;
        settings.phoneWidth = width;
        settings.phoneHeight = height;
        std::string error;
        auto video = DesktopVideo::Open(settings, error);
        if (video == nullptr) {
            std::fprintf(stderr, "desktop_bench: %s\n", error.c_str());
            std::exit(1);
        }
        return video;
    }

    // A first start asks for the notification permission and the ads consent over the game, which
    // would take the taps: the player allows and consents.
    void AnswerFirstStart()
    {
        const bool rendering = _isRendering;
        _isRendering = false;
        for (int frame = 0; frame < 120; ++frame) {
            RunFrame();
            for (const char* name : {"StandIn/Permission/Allow", "StandIn/Consent/Consent"}) {
                platform::Node* node = _runtime->Root().FindDescendant(name);
                if (node == nullptr || !node->IsActiveInHierarchy()) continue;
                if (auto* button = node->GetBehaviour<platform::Button>()) button->Click();
            }
        }
        _isRendering = rendering;
    }

    void DeliverTap()
    {
        if (!_tap) return;
        _tap = false;
        const platform::Node* spin = _runtime->Root().FindDescendant("Spin Button");
        if (spin == nullptr) return;
        const platform::Vec2 at = platform::WorldTransformOf(*spin).position;
        _input->Press(at);
        _input->Release(at);
    }

    platform::MemoryPrefs _prefs;
    platform::desktop::DesktopPlatform _desktop;
    std::unique_ptr<platform::Runtime> _runtime;
    std::unique_ptr<platform::PointerInput> _input;
    double _time = 0.0;
    bool _tap = false;
    bool _isRendering = true;
};

// One frame of the spinning machine screen on the software renderer at the screen size given as
// the arguments: the tree drawn and presented, each frame one 1/60 s on from the last (the update
// is not timed), the reels moving from half a second into a spin until they stop, then a new spin.
// Targets: median under 1.2 ms at 640 x 1136, under 3 ms at 1080 x 1920.
void BM_RenderSpinningFrame(benchmark::State& state)
{
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    DesktopGame desktop(width, height);
    const auto spin = [&] {
        desktop.SetRendering(false);
        desktop.TapSpin();
        for (int i = 0; i < 30; ++i) desktop.RunFrame();
        desktop.SetRendering(true);
        desktop.Render();
    };
    desktop.SetRendering(false);
    desktop.RunFrame();
    spin();
    if (!desktop.game->isSpinning) state.SkipWithError("the reels are not spinning");
    for (auto _ : state) {
        state.PauseTiming();
        desktop.SetRendering(false);
        desktop.RunFrame();
        if (!desktop.game->isSpinning) spin();
        desktop.SetRendering(true);
        state.ResumeTiming();
        desktop.Render();
    }
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height) + ", software renderer, one core");
}

// Whole frames (update and render) of a minute of play at the given screen size: twelve spins, one
// every five seconds, from the first frame on. Reports the median, the 99th percentile and the
// slowest frame in milliseconds; a frame of 60 fps lasts 16.7 ms.
void BM_MinuteOfPlayFrames(benchmark::State& state)
{
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    std::vector<double> frames;
    for (auto _ : state) {
        DesktopGame desktop(width, height);
        frames.clear();
        for (int frame = 0; frame < 3600; ++frame) {
            if (frame % 300 == 1) desktop.TapSpin();
            const auto start = std::chrono::steady_clock::now();
            desktop.RunFrame();
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(frames.begin(), frames.end());
    const auto at = [&](double share) {
        return frames[static_cast<std::size_t>(share * static_cast<double>(frames.size() - 1))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = frames.back();
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

// The first frame drawn (update and render) of a first start at the given screen size, run right
// after the start as the play command runs it: what the preparation of the pictures, begun once the
// screen was laid out, has left for it. In milliseconds; a frame of 60 fps lasts 16.7 ms.
void BM_FirstFrame(benchmark::State& state)
{
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        auto desktop = std::make_unique<DesktopGame>(width, height, false);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        desktop->RunFrame();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        desktop.reset();
        state.ResumeTiming();
    }
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["max_ms"] = frames.back();
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

// PrepareAhead at a first start: on this thread it makes the textures of the pictures and lays out
// and draws every label of the first screen (the scaling it starts goes on on other threads). In
// milliseconds.
void BM_PrepareAhead(benchmark::State& state)
{
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    std::vector<double> times;
    for (auto _ : state) {
        const auto desktop = std::make_unique<DesktopGame>(width, height, false);
        times.push_back(desktop->prepareMs);
        state.SetIterationTime(desktop->prepareMs / 1000.0);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

// Starts a program with extra environment entries; -1 when it cannot be started.
pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment)
{
    std::vector<std::string> environment;
    // The extra variables replace those of the same name.
    const auto isReplaced = [&](std::string_view entry) {
        for (const auto& extra : extraEnvironment) {
            const auto name = extra.substr(0, extra.find('=') + 1);
            if (entry.starts_with(name)) return true;
        }
        return false;
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!isReplaced(*entry)) environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return child;
}

// Runs a program and waits for it; its exit status, -1 when it did not exit.
int RunAndWait(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment)
{
    const pid_t child = Start(args, extraEnvironment);
    if (child < 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One run of `zarnavo --frames 1` in a window of SDL's offscreen driver on a fresh profile, which
// reports its first (and last) presented frame through a pipe: when it started, showed the frame
// and ended.
struct OneFrameRun {
    bool ok = false;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point shown;
    std::chrono::steady_clock::time_point ended;
};
OneFrameRun RunOneFrame(const std::filesystem::path& profile)
{
    OneFrameRun run;
    std::filesystem::remove_all(profile);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    run.started = std::chrono::steady_clock::now();
    const pid_t child =
        Start({ZARNAVO_PROGRAM, "--profile", profile.string(), "--frames", "1"},
              {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
               // The remembered window goes with the profile, not to the user's.
               "XDG_CONFIG_HOME=" + profile.string(), "ZARNAVO_FIRST_FRAME_FD=" + std::to_string(pipeEnds[1])});
    close(pipeEnds[1]);
    char done = 0;
    const bool presented = child > 0 && read(pipeEnds[0], &done, 1) == 1;
    run.shown = std::chrono::steady_clock::now();
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    run.ended = std::chrono::steady_clock::now();
    run.ok = presented && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// From the start of the process to its first presented frame. Target: under 50 ms.
void BM_StartToFirstFrame(benchmark::State& state)
{
    const auto profile = std::filesystem::temp_directory_path() / ("zarnavo-bench-" + std::to_string(getpid()));
    for (auto _ : state) {
        const OneFrameRun run = RunOneFrame(profile);
        if (!run.ok) state.SkipWithError("zarnavo --frames 1 failed");
        state.SetIterationTime(std::chrono::duration<double>(run.shown - run.started).count());
    }
    std::filesystem::remove_all(profile);
}

// From the last frame presented to the end of the process: the one frame of the run above is its
// last. Target: 5 ms.
void BM_ExitAfterLastFrame(benchmark::State& state)
{
    const auto profile = std::filesystem::temp_directory_path() / ("zarnavo-exit-" + std::to_string(getpid()));
    for (auto _ : state) {
        const OneFrameRun run = RunOneFrame(profile);
        if (!run.ok) state.SkipWithError("zarnavo --frames 1 failed");
        state.SetIterationTime(std::chrono::duration<double>(run.ended - run.shown).count());
    }
    std::filesystem::remove_all(profile);
}

// The peak resident memory of this process in kilobytes, as the kernel counts it for its own
// address space (VmHWM), which starts anew at exec; -1 when it cannot be read.
long OwnPeakKb()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long peak = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return peak;
}

// Peak memory of a minute of play: twelve spins, one every five seconds, every frame rendered and
// every sound mixed, in a process of its own. The child reports its own peak (VmHWM): the peak
// wait4 gives a spawned child starts at its parent's, this benchmark's own. Target: under 50 MB.
void BM_MinuteOfPlayPeakMemory(benchmark::State& state)
{
    long peakKb = 0;
    for (auto _ : state) {
        char self[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        const auto file = std::filesystem::temp_directory_path() / ("zarnavo-peak-" + std::to_string(getpid()));
        if (length <= 0 || RunAndWait({self, "--minute-of-play", file.string()}, {"SDL_AUDIODRIVER=dummy"}) != 0) {
            state.SkipWithError("the minute of play failed");
        }
        std::FILE* report = std::fopen(file.c_str(), "r");
        if (report == nullptr || std::fscanf(report, "%ld", &peakKb) != 1) state.SkipWithError("no peak reported");
        if (report != nullptr) std::fclose(report);
        std::filesystem::remove(file);
    }
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}

// The minute of play of BM_MinuteOfPlayPeakMemory, in the child; its peak goes to `report`.
int MinuteOfPlay(const char* report)
{
    {
        DesktopGame desktop;
        for (int frame = 0; frame < 3600; ++frame) {
            if (frame % 300 == 1) desktop.TapSpin();
            desktop.RunFrame();
        }
    }
    std::FILE* file = std::fopen(report, "w");
    if (file == nullptr) return 1;
    std::fprintf(file, "%ld\n", OwnPeakKb());
    return std::fclose(file) == 0 ? 0 : 1;
}

}  // namespace

BENCHMARK(BM_RenderSpinningFrame)
    ->Args({640, 1136})
    ->Args({1080, 1920})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MinuteOfPlayFrames)->Args({640, 1136})->Args({1080, 1920})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FirstFrame)->Args({640, 1136})->Args({1080, 1920})->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PrepareAhead)
    ->Args({640, 1136})
    ->Args({1080, 1920})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK(BM_StartToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ExitAfterLastFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MinuteOfPlayPeakMemory)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    // No sound card is needed: the game mixes into SDL's dummy driver.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (argc > 2 && std::strcmp(argv[1], "--minute-of-play") == 0) return MinuteOfPlay(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
