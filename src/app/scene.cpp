#include "app/scene.h"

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
    auto& controller = root.CreateChild("Game");
    auto& game = controller.AddBehaviour<engine::Game>(services);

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
