#include "app/assets_location.h"

#include "platform/headless/headless_platform.h"
#include "platform/headless/headless_resources.h"

#include <cstdlib>
#include <ostream>

#ifndef ZARNAVO_DEFAULT_ASSET_DIR
#define ZARNAVO_DEFAULT_ASSET_DIR "assets"
#endif
#ifndef ZARNAVO_DEPLOYMENT_FILE
#define ZARNAVO_DEPLOYMENT_FILE "config/deployment.ini"
#endif

namespace zarnavo::app {

namespace {

void LoadHeadlessAssets(platform::headless::HeadlessResources& resources, const std::filesystem::path& assetDir,
                        std::ostream& err)
{
    std::string error;
    if (!resources.LoadAtlasManifest(assetDir / "SpriteAtlas.atlas", error)) err << "zarnavo: " << error << "\n";
    if (!resources.LoadPictureManifest(assetDir / "Pictures.txt", error)) err << "zarnavo: " << error << "\n";
}

}  // namespace

std::filesystem::path AssetDir(const Options& options)
{
    if (!options.assets.empty()) return options.assets;
    if (const char* dir = std::getenv("ZARNAVO_ASSETS"); dir != nullptr && dir[0] != '\0') return dir;
    return ZARNAVO_DEFAULT_ASSET_DIR;
}

platform::DeploymentSettings LoadDeployment(std::ostream& err)
{
    platform::DeploymentSettings settings = platform::DeploymentSettings::Load(ZARNAVO_DEPLOYMENT_FILE);
    for (const auto& warning : settings.warnings) err << "zarnavo: " << warning << "\n";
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
