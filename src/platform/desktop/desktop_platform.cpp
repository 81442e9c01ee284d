/*
 * Puts the desktop backend together: the members are built first, then the deployment's web
 * address and server hosts are handed to the link opener and the HTTP client.
 */
#include "platform/desktop/desktop_platform.h"

#include "platform/desktop/libnotify_shade.h"

#include <utility>

namespace zarnavo::platform::desktop {

DesktopPlatform::DesktopPlatform(std::unique_ptr<sdl::DesktopVideo> video, SecurePrefs& prefs,
                                 const std::filesystem::path& assetDir, const Screen& phoneScreen,
                                 DeploymentSettings settings)
    : WindowParts(std::move(video), assetDir),
      screen(phoneScreen),
      deployment(std::move(settings)),
      standIns(clock, screen, deployment, prefs, http, std::make_unique<LibnotifyShade>("Zarnavo", IconFile(assetDir))),
      services(standin::PhoneServices(*this, prefs))
{
    os.SetMarketWeb(deployment.marketWeb);
    // Both hosts have to be known before the first request; an empty one is ignored by
    // TrustServer.
    http.TrustServer(UrlHost(deployment.promoServer));
    http.TrustServer(UrlHost(deployment.gamesServer));
}

}  // namespace zarnavo::platform::desktop
