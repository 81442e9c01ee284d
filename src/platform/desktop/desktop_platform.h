#pragma once

#include "platform/clock.h"
#include "platform/deployment.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/sdl/audio_device.h"
#include "platform/sdl/debug_log.h"
#include "platform/sdl/resources.h"
#include "platform/sdl/tree_renderer.h"
#include "platform/sdl/video.h"
#include "platform/services.h"
#include "platform/standin/android_bridge.h"
#include "platform/standin/notification_permission.h"
#include "platform/standin/sandbox_ads.h"
#include "platform/standin/sandbox_games.h"
#include "platform/standin/scheduled_notifications.h"
#include "platform/standin/server_games.h"
#include "platform/storage/directory_cache.h"

#if defined(__EMSCRIPTEN__)
#include "platform/web/browser_os.h"
#include "platform/web/fetch_http.h"
#else
#include "platform/desktop/curl_http.h"
#include "platform/desktop/desktop_os.h"
#endif

#include <filesystem>
#include <memory>

namespace zarnavo::platform::desktop {

// In a browser page the same backend opens links in new tabs and makes its requests through the
// browser; everything else is SDL's there too.
#if defined(__EMSCRIPTEN__)
using SystemOs = web::BrowserOs;
using SystemHttp = web::FetchHttp;
#else
using SystemOs = DesktopOs;
using SystemHttp = CurlHttp;
#endif

// The whole desktop backend in one place: the video it is handed (a window, or SDL's offscreen
// output for the benchmarks), the pictures, fonts and sounds of the asset directory with the
// renderer that draws the node tree, the sound mixer, the desktop's link opener and locale, the
// system clock and a generator seeded by the system, the desktop's notifications, HTTP through
// libcurl and the cache directory (none until the caller names it). Prefs are the caller's (the
// profile). The services the game gets are built here, once, from these members.
//
// The frame loop and its runtime are the caller's; the runtime must end before the platform does,
// since its nodes play the platform's sounds and show its pictures.
class DesktopPlatform {
public:
    // `video` is an open video (sdl::DesktopVideo::Open succeeded); the resources draw with its renderer.
    DesktopPlatform(std::unique_ptr<sdl::DesktopVideo> video, SecurePrefs& prefs, const std::filesystem::path& assetDir,
                    const Screen& phoneScreen = {}, DeploymentSettings settings = {});
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    sdl::DesktopVideo& Video() const { return *_video; }
    // Hands the services that answer later the runtime whose frames deliver their answers; before
    // the scene is built.
    void AttachRuntime(Runtime& runtime);

private:
    // First made and last gone: the textures of the resources and of the renderer belong to it.
    std::unique_ptr<sdl::DesktopVideo> _video;

public:
    sdl::DesktopResources resources;
    sdl::DesktopAudio audio;
    SystemOs os;
    SystemClock clock;
    PlatformRandom random;
    Screen screen;
    DeploymentSettings deployment;
    // The notification permission with the system's prompt and the app's notification settings
    // page, and the bridge to the phone's runtime that opens that page, drawn on the stand-in layer.
    standin::NotificationPermission permission;
    standin::AndroidBridge bridge;
    SystemHttp http;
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
    sdl::DesktopDebugLog log;
    Services services;
    sdl::TreeRenderer renderer;
};

// The games service a platform hands the game: the games server's client when its deployment names
// a server, else the sandbox.
GamesServices& GamesOf(DesktopPlatform& platform);

}  // namespace zarnavo::platform::desktop
