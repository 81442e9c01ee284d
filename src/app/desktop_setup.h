#pragma once

#include "app/options.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/screen.h"

#include <filesystem>

namespace zarnavo::app {

// The phone screen the options ask for: 640 x 1136 with a full safe area and unknown dpi unless
// --screen, --safe or --dpi say otherwise.
platform::Screen ScreenFrom(const Options& options);

// Hands the stand-ins for the phone's services their files in the profile, the cache its folder
// and the test modes the options ask for; before the scene is built.
void UseProfile(platform::desktop::DesktopPlatform& desktop, const Options& options,
                const std::filesystem::path& profileDir);

}  // namespace zarnavo::app
