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
#include "platform/standin/phone_standins.h"
#include "platform/storage/directory_cache.h"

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
    static constexpr const auto& TEST_OPTIONS = standin::PhoneStandIns::TEST_OPTIONS;

    // Hands the services that answer later the runtime whose frames deliver their answers; before
    // the scene is built.
    void AttachRuntime(Runtime& runtime)
    {
        standIns.Attach(runtime);
        http.Attach(runtime.Completions().GetPoster());
    }

    DesktopOs os;
    SystemClock clock;
    PlatformRandom random;
    Screen screen;
    DeploymentSettings deployment;
    CurlHttp http;
    DirectoryCache cache;
    // The stand-ins for the phone's services; its local notifications are shown through the
    // desktop's notification server with the game's icon, and its games service is the games
    // server's client when the deployment names a server.
    standin::PhoneStandIns standIns;
    Services services;

    // The stand-ins that keep their state in the profile.
    std::span<standin::ProfileStandIn* const> StandIns() const { return standIns.StandIns(); }
};

}  // namespace zarnavo::platform::desktop
