#include "app/desktop_run.h"

#include "app/assets_location.h"
#include "app/profile.h"
#include "app/save_notice.h"
#include "app/scene.h"
#include "engine/game.h"
#include "platform/desktop/desktop_input.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/frame_pacer.h"
#include "platform/runtime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace zarnavo::app {

namespace {

using platform::desktop::DesktopVideo;

// The start-up benchmark learns of the first presented frame through a pipe it hands over as
// ZARNAVO_FIRST_FRAME_FD; without the variable nothing happens.
void SignalFirstFrame()
{
    const char* fd = std::getenv("ZARNAVO_FIRST_FRAME_FD");
    if (fd == nullptr || fd[0] == '\0') return;
    const int descriptor = std::atoi(fd);
    if (descriptor <= 2) return;
    const char done = '1';
    if (write(descriptor, &done, 1) < 0) return;
    close(descriptor);
}

void PrintNoDisplay(const std::string& reason)
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool noDisplay = (x11 == nullptr || x11[0] == '\0') && (wayland == nullptr || wayland[0] == '\0');
    std::fprintf(stderr, "zarnavo: cannot open a window: %s\n", reason.c_str());
    if (noDisplay) std::fprintf(stderr, "There is no display here (DISPLAY and WAYLAND_DISPLAY are unset).\n");
    std::fprintf(stderr,
                 "To see the game without a window, render a frame offscreen:\n"
                 "  zarnavo --screenshot zarnavo.png [--script FILE]\n"
                 "or play one spin in text with: zarnavo --headless\n");
}

}  // namespace

platform::Screen ScreenFrom(const Options& options)
{
    const int width = options.screenWidth > 0 ? options.screenWidth : DEFAULT_SCREEN_WIDTH;
    const int height = options.screenHeight > 0 ? options.screenHeight : DEFAULT_SCREEN_HEIGHT;
    platform::Screen screen = platform::Screen::Full(width, height, options.dpi.value_or(0.0f));
    if (options.safe) {
        screen.safeX = (*options.safe)[0];
        screen.safeY = (*options.safe)[1];
        screen.safeWidth = (*options.safe)[2];
        screen.safeHeight = (*options.safe)[3];
    }
    return screen;
}

int RunDesktop(const Options& options, const std::filesystem::path& profileDir)
{
    // The display comes first: without one nothing else is worth starting.
    const platform::Screen screen = ScreenFrom(options);
    DesktopVideo::Settings settings;
    settings.phoneWidth = screen.width;
    settings.phoneHeight = screen.height;
    std::string error;
    auto video = DesktopVideo::Open(settings, error);
    if (video == nullptr) {
        PrintNoDisplay(error);
        return 1;
    }
    auto profile = OpenProfile(profileDir);
    if (!profile) return 1;

    platform::desktop::DesktopPlatform desktop(std::move(video), *profile, AssetDir(options), screen,
                                               LoadDeployment(std::cerr));
    {
        platform::Runtime runtime(platform::desktop::MonotonicSeconds());
        platform::desktop::DesktopInput input(runtime.Root());
        desktop.AttachRuntime(runtime);
        desktop.ads.UseStateFile(profileDir / SANDBOX_ADS_FILE);
        desktop.ads.SetMode(
            platform::standin::ParseSandboxMode(options.testAds).value_or(platform::standin::SandboxMode::Normal));
        engine::Game& game = BuildScene(runtime, desktop.services);
        ShowSaveFailures(runtime, *profile);
        desktop.renderer.SetView(game.WIN_SIZE);
        input.SetView(game.WIN_SIZE);
        DesktopVideo& window = desktop.Video();
        runtime.SetInputHandler([&] { input.Poll(window.WindowWidth(), window.WindowHeight()); });
        bool isFirstFrame = true;
        runtime.SetRenderer([&] {
            desktop.renderer.Draw(runtime.Root());
            window.Present();
            if (isFirstFrame) SignalFirstFrame();
            isFirstFrame = false;
        });

        platform::desktop::FramePacer pacer;
        for (long long frame = 1;; ++frame) {
            runtime.RunFrame(platform::desktop::MonotonicSeconds());
            if (input.QuitRequested() || (options.frames > 0 && frame >= options.frames)) break;
            if (desktop.os.RunningOpeners() > 0) desktop.os.ReapOpeners();
            const double wait =
                pacer.WaitAfterFrame(platform::desktop::MonotonicSeconds(), runtime.Timer().TargetFrameDuration());
            if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
    return CloseProfile(*profile) ? 0 : 1;
}

}  // namespace zarnavo::app
