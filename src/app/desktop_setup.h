#pragma once

#include "app/options.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/geometry.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/sdl/input.h"

#include <filesystem>
#include <functional>

namespace zarnavo::app {

// The phone screen the options ask for: 640 x 1136 with a full safe area and unknown dpi unless
// --screen, --safe or --dpi say otherwise.
platform::Screen ScreenFrom(const Options& options);

// Hands the stand-ins for the phone's services their files in the profile, the cache its folder
// and the test modes the options ask for; before the scene is built.
void UseProfile(platform::desktop::DesktopPlatform& desktop, const Options& options,
                const std::filesystem::path& profileDir);

// Gives the runtime the window's input for the game's screen of size `view`, with the game's keys:
// F11 toggles fullscreen, and a window that lost its pixels is repainted whole.
void ConnectInput(platform::desktop::DesktopPlatform& desktop, platform::Runtime& runtime,
                  platform::sdl::DesktopInput& input, platform::Vec2 view);

// Gives the runtime the renderer that draws its tree with the input's focus and presents it; then
// `presented` runs.
void ConnectRenderer(platform::desktop::DesktopPlatform& desktop, platform::Runtime& runtime,
                     platform::sdl::DesktopInput& input, std::function<void()> presented);

// Holds the game's sounds while it is in the background, as the runtime's last frame told it, and
// lets them go on when it returns.
void HoldSoundsInBackground(platform::desktop::DesktopPlatform& desktop, const platform::Runtime& runtime);

}  // namespace zarnavo::app
