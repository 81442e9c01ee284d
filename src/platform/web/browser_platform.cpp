/*
 * Builds the page's backend from its parts. Members are made in declaration order, so the clock,
 * screen, deployment and http exist before standIns takes them.
 */
#include "platform/web/browser_platform.h"

#include "platform/web/browser_shade.h"

#include <utility>

namespace zarnavo::platform::web {

BrowserPlatform::BrowserPlatform(std::unique_ptr<sdl::DesktopVideo> video, SecurePrefs& prefs,
                                 const std::filesystem::path& assetDir, const Screen& phoneScreen,
                                 DeploymentSettings settings)
    : WindowParts(std::move(video), assetDir),
      screen(phoneScreen),
      deployment(std::move(settings)),
      standIns(clock, screen, deployment, prefs, http, std::make_unique<BrowserShade>("Zarnavo", IconFile(assetDir))),
      services(standin::PhoneServices(*this, prefs))
{
    // Read from the member, as settings has been moved from by now.
    os.SetMarketWeb(deployment.marketWeb);
    renderer.SetWorkerCount(0);
}

}  // namespace zarnavo::platform::web
