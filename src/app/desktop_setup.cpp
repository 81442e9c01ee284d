#include "app/desktop_setup.h"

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

}  // namespace zarnavo::app
