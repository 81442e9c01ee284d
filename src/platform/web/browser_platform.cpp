#include "platform/web/browser_platform.h"

#include "platform/web/browser_shade.h"

#include <utility>

namespace zarnavo::platform::web {

GamesServices& GamesOf(BrowserPlatform& platform)
{
    if (!platform.deployment.gamesServer.empty()) return platform.serverGames;
    return platform.games;
}

BrowserPlatform::BrowserPlatform(std::unique_ptr<sdl::DesktopVideo> video, SecurePrefs& prefs,
                                 const std::filesystem::path& assetDir, const Screen& phoneScreen,
                                 DeploymentSettings settings)
    : WindowParts(std::move(video), assetDir),
      screen(phoneScreen),
      deployment(std::move(settings)),
      bridge(permission, deployment),
      ads(screen),
      notifications(clock, std::make_unique<BrowserShade>("Zarnavo", IconFile(assetDir))),
      games(clock, deployment),
      serverGames(prefs, deployment, http),
      services{
          .clock = clock,
          .random = random,
          .prefs = prefs,
          .resources = resources,
          .audio = audio,
          .screen = screen,
          .os = os,
          .permissions = permission,
          .javaBridge = bridge,
          .deployment = deployment,
          .http = http,
          .cache = cache,
          .mobileAds = ads,
          .consent = ads,
          .videoAds = ads,
          .notifications = notifications,
          .games = GamesOf(*this),
          .log = log,
      }
{
    os.SetMarketWeb(deployment.marketWeb);
    renderer.SetWorkerCount(0);
}

void BrowserPlatform::AttachRuntime(Runtime& runtime)
{
    permission.Attach(runtime);
    ads.Attach(runtime);
    notifications.Attach(runtime);
    games.Attach(runtime);
    serverGames.Attach(runtime);
    http.Attach(runtime.Completions().GetPoster());
}

}  // namespace zarnavo::platform::web
