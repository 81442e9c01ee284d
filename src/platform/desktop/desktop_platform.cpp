#include "platform/desktop/desktop_platform.h"

#include <utility>

namespace zarnavo::platform::desktop {

DesktopPlatform::DesktopPlatform(std::unique_ptr<DesktopVideo> video, SecurePrefs& prefs,
                                 const std::filesystem::path& assetDir, const Screen& phoneScreen,
                                 DeploymentSettings settings)
    : _video(std::move(video)),
      resources(assetDir),
      screen(phoneScreen),
      deployment(std::move(settings)),
      ads(screen),
      services{
          .clock = clock,
          .random = random,
          .prefs = prefs,
          .resources = resources,
          .audio = audio,
          .screen = screen,
          .os = os,
          .deployment = deployment,
          .http = http,
          .cache = cache,
          .mobileAds = ads,
          .consent = ads,
          .videoAds = ads,
          .log = log,
      },
      renderer(_video->Renderer(), resources)
{
    resources.AttachRenderer(_video->Renderer());
    // Clips are decoded for the mixer as the game loads them.
    resources.SetClipStore(&audio);
}

}  // namespace zarnavo::platform::desktop

namespace zarnavo::platform::desktop {

void DesktopPlatform::AttachRuntime(Runtime& runtime)
{
    ads.Attach(runtime);
    http.Attach(runtime.Completions().GetPoster());
}

}  // namespace zarnavo::platform::desktop
