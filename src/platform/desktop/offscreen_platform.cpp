/*
 * Builds a headless game whose pictures and fonts come from an asset directory, and on request
 * gives it an SDL output to draw into.
 */
#include "platform/desktop/offscreen_platform.h"

namespace zarnavo::platform::desktop {

OffscreenPlatform::OffscreenPlatform(UtcTime now, SecurePrefs& prefs, const std::filesystem::path& assetDir,
                                     std::uint64_t seed)
    : resources(assetDir), headless(now, prefs, seed, Brought())
{
    AttachStandIns();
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
