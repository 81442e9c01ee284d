#include "app/desktop_setup.h"

#include "app/desktop_keys.h"
#include "app/profile.h"
#include "notifications/utilities.h"

#include <string>

namespace zarnavo::app {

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

void UseProfile(platform::desktop::DesktopPlatform& desktop, const Options& options,
                const std::filesystem::path& profileDir)
{
    using namespace platform::standin;
    desktop.ads.UseStateFile(profileDir / SANDBOX_ADS_FILE);
    desktop.notifications.UseStateFile(profileDir / ScheduledNotifications::FILE_NAME);
    desktop.cache.UseDirectory(CacheDir(options, profileDir));
    desktop.ads.SetMode(ParseSandboxMode(options.testAds).value_or(SandboxMode::Normal));
    desktop.permission.UseStateFile(profileDir / STANDIN_PERMISSION_FILE);
    desktop.bridge.SetPlayerClass(std::string(notifications::Utilities::mainActivityClassName));
    desktop.games.UseStateFile(profileDir / SANDBOX_GAMES_FILE);
    desktop.games.SetMode(ParseSandboxGamesMode(options.testGames).value_or(SandboxGamesMode::Normal));
}

void ConnectInput(platform::desktop::DesktopPlatform& desktop, platform::Runtime& runtime,
                  platform::sdl::DesktopInput& input, platform::Vec2 view)
{
    desktop.renderer.SetView(view);
    input.SetView(view);
    input.SetKeys(GameKeys());
    runtime.SetInputHandler([&desktop, &input] {
        platform::sdl::DesktopVideo& window = desktop.Video();
        input.Poll(window.WindowWidth(), window.WindowHeight());
        if (input.TakeFullscreenToggle()) window.ToggleFullscreen();
        // The software renderer's output keeps the last frame, unless the window lost it.
        if (input.TakeRedraw()) desktop.renderer.RedrawAll();
    });
}

void ConnectRenderer(platform::desktop::DesktopPlatform& desktop, platform::Runtime& runtime,
                     platform::sdl::DesktopInput& input, std::function<void()> presented)
{
    runtime.SetRenderer([&desktop, &runtime, &input, presented = std::move(presented)] {
        desktop.renderer.SetFocus(input.Focus());
        desktop.renderer.Draw(runtime.Root());
        desktop.Video().Present(desktop.renderer.Repainted());
        if (presented) presented();
    });
}

void HoldSoundsInBackground(platform::desktop::DesktopPlatform& desktop, const platform::Runtime& runtime)
{
    if (runtime.IsApplicationPaused() == desktop.audio.IsPaused()) return;
    desktop.audio.SetPaused(runtime.IsApplicationPaused());
    desktop.log.Info(desktop.audio.IsPaused() ? "in the background: the sounds hold"
                                              : "in the foreground: the sounds go on");
}

}  // namespace zarnavo::app
