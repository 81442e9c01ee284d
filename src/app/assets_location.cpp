/*
 * Decides where the assets and deployment settings are read from, and loads them for a headless
 * game. Both lookups go through InstalledDataDir, which starts from the running program's own
 * path. Problems with the manifests or settings are written to the given stream, and loading
 * carries on.
 */
#include "app/assets_location.h"

#include "platform/headless/headless_platform.h"
#include "platform/headless/headless_resources.h"
#include "platform/random.h"
#include "platform/storage/deployment_file.h"

#include <cstdlib>
#include <ostream>
#include <system_error>

#ifndef ZARNAVO_DEFAULT_ASSET_DIR
// This fallback and the deployment file's are relative to the working directory; the installed one
// is relative to the program's directory.
#define ZARNAVO_DEFAULT_ASSET_DIR "assets"
#endif
#ifndef ZARNAVO_DEPLOYMENT_FILE
#define ZARNAVO_DEPLOYMENT_FILE "config/deployment.ini"
#endif
#ifndef ZARNAVO_INSTALLED_DATA_DIR
#define ZARNAVO_INSTALLED_DATA_DIR "../share/zarnavo"
#endif

namespace zarnavo::app {

namespace {

void LoadHeadlessAssets(platform::headless::HeadlessResources& resources, const std::filesystem::path& assetDir,
                        std::ostream& err)
{
    std::string error;
    // The manifests are independent: when one fails, the other is still loaded.
    if (!resources.LoadAtlasManifest(assetDir / "SpriteAtlas.atlas", error)) err << "zarnavo: " << error << "\n";
    if (!resources.LoadPictureManifest(assetDir / "Pictures.txt", error)) err << "zarnavo: " << error << "\n";
}

}  // namespace

std::filesystem::path InstalledDataDir(const std::filesystem::path& programDir)
{
    // Joined to an empty path, the relative data directory would be looked up from the working
    // directory.
    if (programDir.empty()) return {};
    // The ".." is folded in the text alone: /usr/bin gives /usr/share/zarnavo.
    const std::filesystem::path data = (programDir / ZARNAVO_INSTALLED_DATA_DIR).lexically_normal();
    std::error_code error;
    // With an error_code a path that cannot be examined counts as not installed instead of
    // throwing.
    return std::filesystem::is_regular_file(data / "SpriteAtlas.atlas", error) ? data : std::filesystem::path();
}

std::filesystem::path ProgramDir()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::filesystem::path AssetDir(const Options& options, const char* environment, const std::filesystem::path& programDir)
{
    // The option and the variable are taken as given, without checking that the directory exists.
    // A variable set to nothing counts as unset.
    if (!options.assets.empty()) return options.assets;
    if (environment != nullptr && environment[0] != '\0') return environment;
    if (auto installed = InstalledDataDir(programDir); !installed.empty()) return installed;
    return ZARNAVO_DEFAULT_ASSET_DIR;
}

std::filesystem::path AssetDir(const Options& options)
{
    return AssetDir(options, std::getenv("ZARNAVO_ASSETS"), ProgramDir());
}

platform::DeploymentSettings LoadDeployment(std::ostream& err)
{
    const std::filesystem::path installed = InstalledDataDir(ProgramDir());
    // The atlas decides what counts as installed, so an installed program looks for deployment.ini
    // there even if that file is absent.
    const std::filesystem::path file =
        installed.empty() ? std::filesystem::path(ZARNAVO_DEPLOYMENT_FILE) : installed / "deployment.ini";
    platform::DeploymentSettings settings = platform::LoadDeploymentSettings(file);
    for (const auto& warning : settings.warnings) err << "zarnavo: " << warning << "\n";
    return settings;
}

platform::DeploymentSettings LoadDeployment(std::ostream& err, const Options& options)
{
    platform::DeploymentSettings settings = LoadDeployment(err);
    // Applied after the file is read so that the option wins; an empty option keeps the file's
    // value.
    if (!options.gamesServer.empty()) settings.gamesServer = options.gamesServer;
    return settings;
}

void PrepareHeadlessGame(platform::headless::HeadlessPlatform& headless, const std::filesystem::path& assetDir,
                         std::ostream& err)
{
    headless.random = platform::PlatformRandom();
    headless.deployment = LoadDeployment(err);
    LoadHeadlessAssets(headless.resources, assetDir, err);
}

}  // namespace zarnavo::app
