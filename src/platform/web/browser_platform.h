#pragma once

#include "platform/clock.h"
#include "platform/deployment.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/sdl/video.h"
#include "platform/sdl/window_parts.h"
#include "platform/services.h"
#include "platform/standin/phone_standins.h"
#include "platform/storage/directory_cache.h"
#include "platform/web/browser_os.h"
#include "platform/web/fetch_http.h"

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
    static constexpr const auto& TEST_OPTIONS = standin::PhoneStandIns::TEST_OPTIONS;

    // Hands the services that answer later the runtime whose frames deliver their answers; before
    // the scene is built.
    void AttachRuntime(Runtime& runtime)
    {
        standIns.Attach(runtime);
        http.Attach(runtime.Completions().GetPoster());
    }

    BrowserOs os;
    SystemClock clock;
    PlatformRandom random;
    Screen screen;
    DeploymentSettings deployment;
    FetchHttp http;
    DirectoryCache cache;
    // The stand-ins for the phone's services; its local notifications are shown as the browser's
    // notifications, and its games service is the games server's client when the deployment names
    // a server.
    standin::PhoneStandIns standIns;
    Services services;

    // The stand-ins that keep their state in the profile.
    std::span<standin::ProfileStandIn* const> StandIns() const { return standIns.StandIns(); }
};

}  // namespace zarnavo::platform::web
