#include "platform/desktop/offscreen_platform.h"

namespace zarnavo::platform::desktop {

OffscreenPlatform::OffscreenPlatform(UtcTime now, SecurePrefs& prefs, const std::filesystem::path& assetDir,
                                     std::uint64_t seed)
    : resources(assetDir),
      headless(now, prefs, seed,
               {.resources = &resources,
                .permissions = &permission,
                .javaBridge = &bridge,
                .cache = &cache,
                .mobileAds = &sandbox,
                .consent = &sandbox,
                .videoAds = &sandbox,
                .games = &games}),
      sandbox(headless.screen),
      bridge(permission, headless.deployment),
      games(headless.clock, headless.deployment)
{
    sandbox.Attach(headless.runtime);
    permission.Attach(headless.runtime);
    games.Attach(headless.runtime);
}

bool OffscreenPlatform::OpenVideo(std::string& error)
{
    if (_video != nullptr) return true;
    sdl::DesktopVideo::Settings settings;
    settings.mode = sdl::DesktopVideo::Mode::Offscreen;
    settings.phoneWidth = headless.screen.width;
    settings.phoneHeight = headless.screen.height;
    _video = sdl::DesktopVideo::Open(settings, error);
    if (_video == nullptr) return false;
    resources.AttachRenderer(_video->Renderer());
    _renderer = std::make_unique<sdl::TreeRenderer>(_video->Renderer(), resources);
    return true;
}

}  // namespace zarnavo::platform::desktop
