#pragma once

#include "app/options.h"
#include "platform/deployment.h"

#include <filesystem>
#include <iosfwd>

namespace zarnavo::platform::headless {
class HeadlessPlatform;
}

namespace zarnavo::app {

// The data directory of an installed program: ZARNAVO_INSTALLED_DATA_DIR ("../share/zarnavo")
// from the directory the program lives in, if it holds the assets (SpriteAtlas.atlas); empty for a
// program that is not installed, such as the build's, or an empty `programDir`.
std::filesystem::path InstalledDataDir(const std::filesystem::path& programDir);
// The directory of the running program, read from /proc/self/exe; empty when unknown.
std::filesystem::path ProgramDir();

// The asset directory: --assets, else `environment` (the value of $ZARNAVO_ASSETS, may be null),
// else the installed data directory next to `programDir`, else the one the build made.
std::filesystem::path AssetDir(const Options& options, const char* environment,
                               const std::filesystem::path& programDir);
// The same for the running program and its environment.
std::filesystem::path AssetDir(const Options& options);

// The deployment settings: those installed with the program (deployment.ini in its data
// directory), else those of the source tree it was built from; what the file gets wrong is printed.
platform::DeploymentSettings LoadDeployment(std::ostream& err);
// The same, with what the options put in their place (--games-server).
platform::DeploymentSettings LoadDeployment(std::ostream& err, const Options& options);

// Makes a headless platform play as the program does: a generator seeded by the system, the
// deployment settings and the sizes of the built atlas's sprites and pictures, so that a headless
// game lays out as the window does. What is missing is printed; the game then runs with sizeless
// sprites.
void PrepareHeadlessGame(platform::headless::HeadlessPlatform& headless, const std::filesystem::path& assetDir,
                         std::ostream& err);

}  // namespace zarnavo::app
