/*
 * Reads the command line and hands over to one way of running: a screenshot, a script or a single
 * spin without a window, or the game in a window. Help and version are answered first and touch no
 * profile. A command line that cannot be used exits with 2, a throwaway profile that cannot be
 * made with 1, and otherwise the chosen run decides the exit code.
 */
#include "app/assets_location.h"
#include "app/desktop_run.h"
#include "app/headless_run.h"
#include "app/options.h"
#include "app/profile.h"
#include "app/screenshot_run.h"
#include "app/script.h"
#include "engine/slot_rules.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/label_ink.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace zarnavo;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = app::ParseOptions(args, platform::desktop::DesktopPlatform::TEST_OPTIONS, error);
    if (!options) {
        std::fprintf(stderr, "zarnavo: %s\nTry 'zarnavo --help' for more information.\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(app::UsageText(platform::desktop::DesktopPlatform::TEST_OPTIONS).c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("zarnavo %s\n", engine::PROJECT_VERSION);
        return 0;
    }
    // Comes before the headless branch and passes the options on whole, so the profile is not
    // chosen here. ParseOptions has already refused both modes together.
    if (!options->screenshot.empty()) return app::RunScreenshot(*options, std::cout, std::cerr);
    if (options->headless) {
        // A scratch profile lives in a directory of its own, removed when the run ends.
        std::optional<app::ThrowawayProfileDir> scratch;
        if (options->scratchProfile) {
            scratch.emplace();
            if (scratch->Path().empty()) {
                std::fprintf(stderr, "zarnavo: cannot make a throwaway profile for --scratch-profile\n");
                return 1;
            }
        }
        // The throwaway directory wins, then --profile, then the default. `scratch` stays in scope
        // until the run below has returned, so the directory lasts as long as the run needs it.
        const auto profile = scratch                    ? scratch->Path()
                             : options->profile.empty() ? app::DefaultProfileDir()
                                                        : options->profile;
        const auto durability = scratch ? platform::Durability::Scratch : platform::Durability::Durable;
        if (!options->script.empty()) {
            // `dump layout` lays the labels out with the fonts the window draws with.
            platform::desktop::AssetFontInk ink(app::AssetDir(*options));
            return app::RunScript(profile, app::CacheDir(*options, profile), options->script, app::AssetDir(*options),
                                  std::cout, std::cerr, durability, &ink);
        }
        return app::RunHeadlessSpin(profile, app::AssetDir(*options), durability);
    }
    const auto profile = options->profile.empty() ? app::DefaultProfileDir() : options->profile;
    return app::RunDesktop(*options, profile);
}
