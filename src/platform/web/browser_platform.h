#pragma once

#include "platform/clock.h"
#include "platform/deployment.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/sdl/video.h"
#include "platform/sdl/window_parts.h"
#include "platform/services.h"
#include "platform/standin/android_bridge.h"
#include "platform/standin/notification_permission.h"
#include "platform/standin/sandbox_ads.h"
#include "platform/standin/sandbox_games.h"
#include "platform/standin/scheduled_notifications.h"
#include "platform/standin/server_games.h"
#include "platform/storage/directory_cache.h"
#include "platform/web/browser_os.h"
#include "platform/web/fetch_http.h"

#include <array>
#include <filesystem>
#include <memory>
#include <span>

namespace zarnavo::platform::web {

// The page's backend in one place: the SDL parts on the page's canvas, the browser's link opener
// (new tabs) and language, its requests (fetch) and its notifications, the browser's clock and a
// generator seeded by the system, the stand-ins for the phone's services and the cache directory
// (none until the caller names it). Prefs are the caller's (the profile in the page's database).
// The services the game gets are built here, once, from these members. A page has no threads:
// the renderer prepares its pictures on the page's one thread.
//
// The page's loop and its runtime are the caller's; the runtime must end before the platform does.
class BrowserPlatform : public sdl::WindowParts {
public:
    // `video` is the page's open canvas (DesktopVideo::Open succeeded).
    BrowserPlatform(std::unique_ptr<sdl::DesktopVideo> video, SecurePrefs& prefs, const std::filesystem::path& assetDir,
                    const Screen& phoneScreen = {}, DeploymentSettings settings = {});
    BrowserPlatform(const BrowserPlatform&) = delete;
    BrowserPlatform& operator=(const BrowserPlatform&) = delete;

    // The test options of its stand-ins, for the page's address.
    static constexpr std::array<const standin::TestOption*, 2> TEST_OPTIONS{&standin::SandboxAds::TEST_OPTION,
                                                                            &standin::SandboxGames::TEST_OPTION};

    // Hands the services that answer later the runtime whose frames deliver their answers; before
    // the scene is built.
    void AttachRuntime(Runtime& runtime);

    BrowserOs os;
    SystemClock clock;
    PlatformRandom random;
    Screen screen;
    DeploymentSettings deployment;
    // The notification permission with the system's prompt and the app's notification settings
    // page, and the bridge to the phone's runtime that opens that page, drawn on the stand-in layer.
    standin::NotificationPermission permission;
    standin::AndroidBridge bridge;
    FetchHttp http;
    DirectoryCache cache;
    // The ad networks: a sandbox that shows test screens on the stand-in layer.
    standin::SandboxAds ads;
    // The local notifications: a schedule kept in the profile (once the program names the file),
    // due entries shown as the browser's notifications.
    standin::ScheduledNotifications notifications;
    // The games service: a sandbox with its sign-in prompt, leaderboard and achievements screens,
    // or, when the deployment names a games server, that server's client.
    standin::SandboxGames games;
    standin::ServerGames serverGames;
    Services services;

    // The stand-ins that keep their state in the profile.
    std::span<standin::ProfileStandIn* const> StandIns() const { return _standIns; }

private:
    std::array<standin::ProfileStandIn*, 4> _standIns{&permission, &ads, &notifications, &games};
};

// The games service the page hands the game: the games server's client when its deployment names
// a server, else the sandbox.
GamesServices& GamesOf(BrowserPlatform& platform);

}  // namespace zarnavo::platform::web
