#pragma once

#include "app/options.h"
#include "app/profile.h"
#include "notifications/utilities.h"
#include "platform/geometry.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/sdl/input.h"
#include "platform/sdl/window_parts.h"

#include <filesystem>
#include <functional>
#include <string>

namespace zarnavo::app {

// The phone screen the options ask for: 640 x 1136 with a full safe area and unknown dpi unless
// --screen, --safe or --dpi say otherwise.
platform::Screen ScreenFrom(const Options& options);

// Hands the stand-ins for the phone's services their files in the profile, the cache its folder
// and the test modes the options ask for; before the scene is built. For the window's bundle and
// the page's, which hold the same stand-ins.
template <class Bundle>
void UseProfile(Bundle& bundle, const Options& options, const std::filesystem::path& profileDir)
{
    for (platform::standin::ProfileStandIn* standIn : bundle.StandIns())
        UseProfileStandIn(*standIn, options, profileDir);
    bundle.cache.UseDirectory(CacheDir(options, profileDir));
    bundle.standIns.bridge.SetPlayerClass(std::string(notifications::Utilities::mainActivityClassName));
}

// Gives the runtime the window's input for the game's screen of size `view`, with the game's keys:
// F11 toggles fullscreen, and a window that lost its pixels is repainted whole.
void ConnectInput(platform::sdl::WindowParts& window, platform::Runtime& runtime, platform::sdl::DesktopInput& input,
                  platform::Vec2 view);

// Gives the runtime the renderer that draws its tree with the input's focus and presents it; then
// `presented` runs.
void ConnectRenderer(platform::sdl::WindowParts& window, platform::Runtime& runtime, platform::sdl::DesktopInput& input,
                     std::function<void()> presented);

// Holds the game's sounds while it is in the background, as the runtime's last frame told it, and
// lets them go on when it returns.
void HoldSoundsInBackground(platform::sdl::WindowParts& window, const platform::Runtime& runtime);

}  // namespace zarnavo::app
