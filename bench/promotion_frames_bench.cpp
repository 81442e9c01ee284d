// Frame times while the promotion brings a 4096 x 4096 noise JPEG (about 7 MB, the largest side
// the game takes): the reference server on this machine serves it, the desktop game on SDL's
// offscreen driver fetches it at its second start, decodes it and shows the overlay, frame after
// frame at 60 fps. Then a second start shows it from the cache. For each start it prints every
// frame over 16.7 ms, the slowest frame, the frames the overlay took to come and the peak memory.
// Goal: no frame over 16.7 ms while the picture comes. With "png", the picture is a black
// 4096 x 4096 PNG instead (some 65 kB that decode to 64 MiB).
//
//   build/release/bench/promotion_frames_bench [frames] [png]

#include "app/scene.h"
#include "engine/game.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "promo_server/promo_server.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zarnavo;
using platform::sdl::DesktopVideo;
namespace fs = std::filesystem;

constexpr double FRAME_MS = 1000.0 / 60.0;

double PeakMib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A JPEG of noise: every pixel random, so it compresses badly and decodes slowly.
std::vector<std::uint8_t> NoiseJpeg(int side)
{
    platform::Picture picture{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4)};
    std::mt19937 random(11);
    for (std::size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<std::uint8_t>(random());
    return platform::EncodeJpeg(picture, 75);
}

std::vector<std::uint8_t> BlackPng(int side)
{
    platform::Picture picture{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4)};
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
    return platform::EncodePng(picture);
}

// One start of the game at `origin`'s promotion, in this process: frames at 60 fps for `frames`
// frames; prints what it saw.
int RunStart(const char* what, const std::string& origin, const fs::path& cacheDir, int frames)
{
    DesktopVideo::Settings settings;
    settings.mode = DesktopVideo::Mode::Offscreen;
    settings.phoneWidth = 640;
    settings.phoneHeight = 1136;
    std::string error;
    auto video = DesktopVideo::Open(settings, error);
    if (video == nullptr) {
        std::fprintf(stderr, "promotion_frames_bench: %s\n", error.c_str());
        return 1;
    }
    platform::MemoryPrefs prefs;
    prefs.SetInt("OpenCount", 1);  // a second start fetches the promotion
    platform::DeploymentSettings deployment;
    deployment.promoServer = origin;
    platform::desktop::DesktopPlatform desktop(std::move(video), prefs, ZARNAVO_ASSETS, {}, deployment);
    desktop.cache.UseDirectory(cacheDir);
    const double before = PeakMib();
    std::vector<double> times;
    std::vector<double> drawTimes;
    double drawn = 0.0;  // the last frame's drawing, of its whole time
    int shownAt = -1;
    {
        platform::Runtime runtime(platform::sdl::MonotonicSeconds());
        desktop.AttachRuntime(runtime);
        engine::Game& game = app::BuildScene(runtime, desktop.services);
        desktop.renderer.SetView(game.WIN_SIZE);
        runtime.SetRenderer([&] {
            const double start = platform::sdl::MonotonicSeconds();
            desktop.renderer.Draw(runtime.Root());
            desktop.Video().Present();
            drawn = (platform::sdl::MonotonicSeconds() - start) * 1000.0;
        });
        // The first frames lay out and draw the screen; the frames timed are those after them.
        for (int i = 0; i < 5; ++i) runtime.RunFrame(platform::sdl::MonotonicSeconds());
        for (int frame = 0; frame < frames; ++frame) {
            const double start = platform::sdl::MonotonicSeconds();
            runtime.RunFrame(start);
            const double took = (platform::sdl::MonotonicSeconds() - start) * 1000.0;
            times.push_back(took);
            drawTimes.push_back(drawn);
            if (shownAt < 0 && game.IsBannerView()) shownAt = frame;
            if (took < FRAME_MS)
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(FRAME_MS - took));
        }
    }
    std::printf("%s: ", what);
    if (shownAt < 0) {
        std::printf("the overlay never showed in %d frames\n", frames);
    } else {
        std::printf("overlay shown after %d frames (%.2f s)\n", shownAt + 1, (shownAt + 1) / 60.0);
    }
    std::printf("  slowest frame %.2f ms, frames over %.1f ms: %ld of %zu\n",
                *std::max_element(times.begin(), times.end()), FRAME_MS,
                std::count_if(times.begin(), times.end(), [](double t) { return t > FRAME_MS; }), times.size());
    if (shownAt >= 0) {
        const auto at = static_cast<std::size_t>(shownAt);
        std::printf("  the frame that opened the overlay: %.2f ms, of which %.2f ms drawing\n", times[at],
                    drawTimes[at]);
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (times[i] > FRAME_MS) {
            std::printf("    frame %zu: %.2f ms, of which %.2f ms drawing\n", i, times[i], drawTimes[i]);
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("  median %.2f ms, p99 %.2f ms\n", times[times.size() / 2], times[times.size() * 99 / 100]);
    std::printf("  peak memory %.1f MiB (%.1f MiB before the first timed frame)\n", PeakMib(), before);
    return shownAt < 0 ? 1 : 0;
}

// Each start in a child process of its own, so that its peak memory is its own.
int InChild(const char* what, const std::string& origin, const fs::path& cacheDir, int frames)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int code = RunStart(what, origin, cacheDir, frames);
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 300;
    std::string pattern = (fs::temp_directory_path() / "zarnavo-promo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path work = pattern;
    fs::create_directories(work / "server");
    const bool isPng = argc > 2 && std::string(argv[2]) == "png";
    const std::vector<std::uint8_t> image = isPng ? BlackPng(4096) : NoiseJpeg(4096);
    const char* name = isPng ? "black.png" : "noise.jpg";
    std::ofstream(work / "server" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    std::ofstream(work / "server" / "promotions.txt") << "* " << name << " https://shop.test/\n";
    std::printf("a 4096x4096 %s of %.1f MB, served from this machine; %d frames at 60 fps a start\n",
                isPng ? "black PNG" : "noise JPEG", static_cast<double>(image.size()) / 1e6, frames);

    promo::PromoServer server({.folder = work / "server"});
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "promotion_frames_bench: %s\n", error.c_str());
        return 1;
    }
    int code = InChild("downloaded", server.Origin(), work / "cache", frames);
    code |= InChild("from the cache", server.Origin(), work / "cache", frames);
    server.Stop();
    fs::remove_all(work);
    return code;
}
