#include "app/desktop_run.h"

#include "app/assets_location.h"
#include "app/profile.h"
#include "app/scene.h"
#include "engine/game.h"
#include "platform/desktop/desktop_audio.h"
#include "platform/desktop/desktop_input.h"
#include "platform/desktop/desktop_os.h"
#include "platform/desktop/desktop_resources.h"
#include "platform/desktop/desktop_video.h"
#include "platform/desktop/frame_pacer.h"
#include "platform/desktop/tree_renderer.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/services.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <unistd.h>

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
    const int width = options.screenWidth > 0 ? options.screenWidth : 640;
    const int height = options.screenHeight > 0 ? options.screenHeight : 1136;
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
    platform::Screen screen = ScreenFrom(options);
    DesktopVideo::Settings settings;
    settings.phoneWidth = screen.width;
    settings.phoneHeight = screen.height;
    std::string error;
    const auto video = DesktopVideo::Open(settings, error);
    if (video == nullptr) {
        PrintNoDisplay(error);
        return 1;
    }
    auto profile = OpenProfile(profileDir);
    if (!profile) return 1;

    platform::desktop::DesktopResources resources(AssetDir(options));
    resources.AttachRenderer(video->Renderer());
    platform::desktop::DesktopAudio audio;
    resources.SetClipStore(&audio);
    platform::desktop::DesktopOs os;
    platform::SystemClock clock;
    platform::PlatformRandom random;
    const platform::DeploymentSettings deployment = LoadDeployment(std::cerr);
    platform::Services services{clock, random, *profile, resources, audio, screen, os, deployment};
    {
        platform::Runtime runtime(platform::desktop::MonotonicSeconds());
        platform::desktop::TreeRenderer renderer(video->Renderer(), resources);
        platform::desktop::DesktopInput input(runtime.Root());
        engine::Game& game = BuildScene(runtime, services);
        renderer.SetView(game.WIN_SIZE);
        input.SetView(game.WIN_SIZE);
        runtime.SetInputHandler([&] { input.Poll(video->WindowWidth(), video->WindowHeight()); });
        bool isFirstFrame = true;
        runtime.SetRenderer([&] {
            renderer.Draw(runtime.Root());
            video->Present();
            if (isFirstFrame) SignalFirstFrame();
            isFirstFrame = false;
        });

        platform::desktop::FramePacer pacer;
        for (long long frame = 1;; ++frame) {
            runtime.RunFrame(platform::desktop::MonotonicSeconds());
            if (input.QuitRequested() || (options.frames > 0 && frame >= options.frames)) break;
            if (os.RunningOpeners() > 0) os.ReapOpeners();
            const double wait =
                pacer.WaitAfterFrame(platform::desktop::MonotonicSeconds(), runtime.Timer().TargetFrameDuration());
            if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
    CloseProfile(*profile);
    return 0;
}

}  // namespace zarnavo::app
