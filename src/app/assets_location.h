#pragma once

#include "app/options.h"
#include "platform/deployment.h"

#include <filesystem>
#include <iosfwd>

namespace zarnavo::platform::headless {
class HeadlessPlatform;
}

namespace zarnavo::app {

// The asset directory: --assets, else $ZARNAVO_ASSETS, else the one the build made.
std::filesystem::path AssetDir(const Options& options);

// The deployment settings shipped with the build; what the file gets wrong is printed.
platform::DeploymentSettings LoadDeployment(std::ostream& err);

// Makes a headless platform play as the program does: a generator seeded by the system, the
// deployment settings and the sizes of the built atlas's sprites and pictures, so that a headless
// game lays out as the window does. What is missing is printed; the game then runs with sizeless
// sprites.
void PrepareHeadlessGame(platform::headless::HeadlessPlatform& headless, const std::filesystem::path& assetDir,
                         std::ostream& err);

}  // namespace zarnavo::app
