#include "platform/desktop/desktop_platform.h"

#if defined(__EMSCRIPTEN__)
#include "platform/web/browser_shade.h"
#else
#include "platform/desktop/libnotify_shade.h"
#endif

#include <system_error>
#include <utility>

namespace zarnavo::platform::desktop {

namespace {

// The game's icon for its desktop notifications, made by the asset build; none when it is missing.
std::filesystem::path NotificationIcon(const std::filesystem::path& assetDir)
{
    std::error_code error;
    const auto icon = std::filesystem::absolute(assetDir / "Icons" / "zarnavo.png", error);
    return !error && std::filesystem::is_regular_file(icon, error) ? icon : std::filesystem::path{};
}

// The shade that shows due notifications: the browser's in a page, the desktop's elsewhere.
std::unique_ptr<standin::NotificationShade> SystemShade(const std::filesystem::path& assetDir)
{
#if defined(__EMSCRIPTEN__)
    return std::make_unique<web::BrowserShade>("Zarnavo", NotificationIcon(assetDir));
#else
    return std::make_unique<LibnotifyShade>("Zarnavo", NotificationIcon(assetDir));
#endif
}

}  // namespace

// The games service the game gets: the games server's client when the deployment names a server.
GamesServices& GamesOf(DesktopPlatform& platform)
{
    if (!platform.deployment.gamesServer.empty()) return platform.serverGames;
    return platform.games;
}

DesktopPlatform::DesktopPlatform(std::unique_ptr<sdl::DesktopVideo> video, SecurePrefs& prefs,
                                 const std::filesystem::path& assetDir, const Screen& phoneScreen,
                                 DeploymentSettings settings)
    : _video(std::move(video)),
      resources(assetDir),
      screen(phoneScreen),
      deployment(std::move(settings)),
      bridge(permission, deployment),
      ads(screen),
      notifications(clock, SystemShade(assetDir)),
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
      },
      renderer(_video->Renderer(), resources)
{
    resources.AttachRenderer(_video->Renderer());
    os.SetMarketWeb(deployment.marketWeb);
#if !defined(__EMSCRIPTEN__)
    http.TrustServer(UrlHost(deployment.promoServer));
    http.TrustServer(UrlHost(deployment.gamesServer));
#endif
    // Clips are decoded for the mixer as the game loads them.
    resources.SetClipStore(&audio);
}

}  // namespace zarnavo::platform::desktop

namespace zarnavo::platform::desktop {

void DesktopPlatform::AttachRuntime(Runtime& runtime)
{
    permission.Attach(runtime);
    ads.Attach(runtime);
    notifications.Attach(runtime);
    games.Attach(runtime);
    serverGames.Attach(runtime);
    http.Attach(runtime.Completions().GetPoster());
}

}  // namespace zarnavo::platform::desktop
