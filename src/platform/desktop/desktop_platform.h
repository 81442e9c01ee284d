#pragma once

#include "platform/clock.h"
#include "platform/deployment.h"
#include "platform/desktop/curl_http.h"
#include "platform/desktop/desktop_os.h"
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

#include <array>
#include <filesystem>
#include <memory>
#include <span>

namespace zarnavo::platform::desktop {

// The whole desktop backend in one place: the SDL parts on the video it is handed (a window, or
// SDL's offscreen output for the benchmarks), the desktop's link opener and locale, the system
// clock and a generator seeded by the system, the desktop's notifications, HTTP through libcurl and
// the cache directory (none until the caller names it). Prefs are the caller's (the profile). The
// services the game gets are built here, once, from these members.
//
// The frame loop and its runtime are the caller's; the runtime must end before the platform does,
// since its nodes play the platform's sounds and show its pictures.
class DesktopPlatform : public sdl::WindowParts {
public:
    // `video` is an open video (DesktopVideo::Open succeeded); the resources draw with its renderer.
    DesktopPlatform(std::unique_ptr<sdl::DesktopVideo> video, SecurePrefs& prefs, const std::filesystem::path& assetDir,
                    const Screen& phoneScreen = {}, DeploymentSettings settings = {});
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    // The test options of its stand-ins, for the command line.
    static constexpr std::array<const standin::TestOption*, 2> TEST_OPTIONS{&standin::SandboxAds::TEST_OPTION,
                                                                            &standin::SandboxGames::TEST_OPTION};

    // Hands the services that answer later the runtime whose frames deliver their answers; before
    // the scene is built.
    void AttachRuntime(Runtime& runtime);

    DesktopOs os;
    SystemClock clock;
    PlatformRandom random;
    Screen screen;
    DeploymentSettings deployment;
    // The notification permission with the system's prompt and the app's notification settings
    // page, and the bridge to the phone's runtime that opens that page, drawn on the stand-in layer.
    standin::NotificationPermission permission;
    standin::AndroidBridge bridge;
    CurlHttp http;
    DirectoryCache cache;
    // The ad networks: a sandbox that shows test screens on the stand-in layer.
    standin::SandboxAds ads;
    // The local notifications: a schedule kept in the profile (once the program names the file),
    // due entries shown through the desktop's notification server with the game's icon.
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

// The games service a platform hands the game: the games server's client when its deployment names
// a server, else the sandbox.
GamesServices& GamesOf(DesktopPlatform& platform);

}  // namespace zarnavo::platform::desktop
