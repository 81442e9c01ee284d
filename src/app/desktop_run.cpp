#include "app/desktop_run.h"

#include "app/assets_location.h"
#include "app/desktop_setup.h"
#include "app/profile.h"
#include "app/save_notice.h"
#include "app/scene.h"
#include "engine/game.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/frame_pacer.h"
#include "platform/desktop/window_memory.h"
#include "platform/runtime.h"
#include "platform/sdl/input.h"
#include "platform/sdl/pixel_memory.h"
#include "platform/sdl/resources.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zarnavo::app {

namespace {

using platform::sdl::DesktopVideo;

#ifndef ZARNAVO_DESKTOP_ID
#define ZARNAVO_DESKTOP_ID "zarnavo"
#endif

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

// The display path the option asks for, else $ZARNAVO_DISPLAY, else the measured choice. A bad
// value of the variable is said once and left for the measured choice (the option was checked when
// parsed).
platform::sdl::DisplayPath DisplayPathFrom(const Options& options)
{
    using platform::sdl::DisplayPath;
    if (!options.display.empty()) return platform::sdl::ParseDisplayPath(options.display).value_or(DisplayPath::Auto);
    const char* variable = std::getenv("ZARNAVO_DISPLAY");
    if (variable == nullptr || variable[0] == '\0') return DisplayPath::Auto;
    if (const auto path = platform::sdl::ParseDisplayPath(variable)) return *path;
    std::fprintf(stderr, "zarnavo: ZARNAVO_DISPLAY wants auto, software or accelerated, not '%s'; taking auto\n",
                 variable);
    return DisplayPath::Auto;
}

// The window benchmark learns how long each frame took (input, update, drawing and present, in
// milliseconds, one a line) from the file ZARNAVO_FRAME_TIMES names, written at exit; without the
// variable nothing is kept.
class FrameTimes {
public:
    FrameTimes() : _file(std::getenv("ZARNAVO_FRAME_TIMES") != nullptr ? std::getenv("ZARNAVO_FRAME_TIMES") : "")
    {
        if (!_file.empty()) _times.reserve(1 << 16);
    }
    void Note(double seconds)
    {
        if (!_file.empty()) _times.push_back(seconds);
    }
    void Write() const
    {
        if (_file.empty()) return;
        std::FILE* out = std::fopen(_file.c_str(), "w");
        if (out == nullptr) return;
        for (const double seconds : _times) std::fprintf(out, "%.4f\n", seconds * 1000.0);
        std::fclose(out);
    }

private:
    std::string _file;
    std::vector<double> _times;
};

void PrintNoDisplay(const std::string& reason)
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool noDisplay = (x11 == nullptr || x11[0] == '\0') && (wayland == nullptr || wayland[0] == '\0');
    // Without a display SDL's last try is the console's (KMSDRM), whose complaint says nothing useful.
    if (noDisplay && (driver == nullptr || driver[0] == '\0')) {
        std::fprintf(stderr,
                     "zarnavo: cannot open a window: there is no display here (DISPLAY and WAYLAND_DISPLAY are "
                     "unset)\n");
    } else {
        std::fprintf(stderr, "zarnavo: cannot open a window: %s\n", reason.c_str());
        if (noDisplay) std::fprintf(stderr, "There is no display here (DISPLAY and WAYLAND_DISPLAY are unset).\n");
    }
    std::fprintf(stderr,
                 "To see the game without a window, render a frame offscreen:\n"
                 "  zarnavo --screenshot zarnavo.png [--script FILE]\n"
                 "or play one spin in text with: zarnavo --headless\n");
}

// What the notification schedule's file went through, if anything; at start and at exit.
void PrintWarnings(platform::standin::ScheduledNotifications& notifications)
{
    for (const auto& line : notifications.TakeWarnings()) std::fprintf(stderr, "zarnavo: %s\n", line.c_str());
}

}  // namespace

int RunDesktop(const Options& options, const std::filesystem::path& profileDir)
{
    // Before SDL allocates anything.
    platform::sdl::UseLargePagesForPixels();
    // The display comes first: without one nothing else is worth starting.
    const platform::Screen screen = ScreenFrom(options);
    // The atlas is decoded while the display opens.
    const std::filesystem::path assetDir = AssetDir(options);
    platform::sdl::StartDecoding(assetDir / "SpriteAtlas.png");
    // And the machine screen's background, which its first frame shows.
    platform::sdl::StartDecoding(assetDir / "Pictures" / "bg.png");
    DesktopVideo::Settings settings;
    settings.phoneWidth = screen.width;
    settings.phoneHeight = screen.height;
    // The desktop entry's name, so that the desktop shows the window under the game's icon.
    settings.windowClass = ZARNAVO_DESKTOP_ID;
    const std::filesystem::path placementFile = platform::desktop::WindowPlacementFile();
    settings.placement = platform::desktop::LoadWindowPlacement(placementFile);
    settings.display = DisplayPathFrom(options);
    std::string error;
    auto video = DesktopVideo::Open(settings, error);
    if (video == nullptr) {
        PrintNoDisplay(error);
        return 1;
    }
    auto profile = OpenProfile(profileDir);
    if (!profile) return 1;

    video->SetIcon(assetDir / "Icon.png");
    const std::string displayReason = video->DisplayReason();
    platform::desktop::DesktopPlatform desktop(std::move(video), *profile, assetDir, screen,
                                               LoadDeployment(std::cerr, options));
    {
        platform::Runtime runtime(platform::sdl::MonotonicSeconds());
        platform::sdl::DesktopInput input(runtime.Root());
        desktop.AttachRuntime(runtime);
        UseProfile(desktop, options, profileDir);
        PrintWarnings(desktop.standIns.notifications);
        desktop.log.Info("display: " + displayReason);
        engine::Game& game = BuildScene(runtime, desktop.services);
        ShowSaveFailures(runtime, *profile);
        ConnectInput(desktop, runtime, input, game.WIN_SIZE);
        DesktopVideo& window = desktop.Video();
        // A frame that draws nothing, in which the game lays out its screen; then that screen's pictures
        // are prepared, scaled on other threads while this one makes their textures and the labels',
        // so that the first frame drawn only paints.
        runtime.RunFrame(platform::sdl::MonotonicSeconds());
        desktop.renderer.PrepareAhead(runtime.Root());
        bool isFirstFrame = true;
        ConnectRenderer(desktop, runtime, input, [&isFirstFrame] {
            if (isFirstFrame) SignalFirstFrame();
            isFirstFrame = false;
        });

        platform::desktop::FramePacer pacer;
        FrameTimes frameTimes;
        for (long long frame = 1;; ++frame) {
            const double frameStart = platform::sdl::MonotonicSeconds();
            runtime.RunFrame(frameStart);
            frameTimes.Note(platform::sdl::MonotonicSeconds() - frameStart);
            HoldSoundsInBackground(desktop, runtime);
            window.NoteWindowSize();
            if (input.QuitRequested() || (options.frames > 0 && frame >= options.frames)) break;
            if (desktop.os.RunningOpeners() > 0) desktop.os.ReapOpeners();
            const double wait =
                pacer.WaitAfterFrame(platform::sdl::MonotonicSeconds(), runtime.Timer().TargetFrameDuration());
            if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
        // The last frame is shown: neither the sound device nor the window is waited for (the
        // process's end closes them).
        desktop.audio.LeaveForExit();
        window.LeaveForExit();
        frameTimes.Write();
        if (!placementFile.empty() &&
            !platform::desktop::SaveWindowPlacement(placementFile, window.Placement(), error)) {
            std::fprintf(stderr, "zarnavo: cannot remember the window: %s\n", error.c_str());
        }
    }
    desktop.standIns.notifications.Flush();
    PrintWarnings(desktop.standIns.notifications);
    return CloseProfile(*profile) ? 0 : 1;
}

}  // namespace zarnavo::app
