#include "app/scene.h"

#include "ads/google_mobile_ads_script.h"
#include "ads/video_ads_script.h"
#include "platform/secure_prefs.h"
#include "platform/standin/standin_screen.h"
#include "ui/widgets/result_pop.h"

namespace zarnavo::app {

engine::Game& BuildScene(platform::Runtime& runtime, platform::Services& services)
{
    auto& root = runtime.Root();
    root.CreateChild("GameView");
    root.CreateChild("CoverView");
    // Stored keys reach the disk at the end of the frame that changed them.
    runtime.AddEndOfFrameCallback([&prefs = services.prefs] { prefs.Flush(); });
    // The ad controllers come before the game, which starts the ads as it is created. The video-ad
    // network's SDK is initialized here, loading nothing of its own: the rewarded ads use it.
    auto& adMob = root.CreateChild("Ads").AddBehaviour<ads::GoogleMobileAdsScript>(services);
    root.CreateChild("VideoAds").AddBehaviour<ads::VideoAdsScript>(services, true);
    auto& controller = root.CreateChild("Game");
    auto& game = controller.AddBehaviour<engine::Game>(services, &adMob);

    // The result banner: a picture that the spin cycle copies and names for each result.
    auto banner = std::make_unique<platform::Node>("ResultPop");
    auto& picture = banner->CreateChild("ResultImage");
    auto& image = picture.AddBehaviour<platform::Image>();
    image.raycastTarget = false;
    banner->AddBehaviour<ui::ResultPopScript>(game.GetFactory());
    game._resultPop = std::move(banner);

    // The stand-ins for the phone services draw their screens on the last layer, over all of the
    // game and taking taps before it.
    platform::standin::Layer::Create(runtime, services.resources, game.WIN_SIZE);
    return game;
}

}  // namespace zarnavo::app
