#include "app/scene.h"

namespace zarnavo::app {

engine::Game& BuildScene(platform::Runtime& runtime, platform::Services& services)
{
    auto& root = runtime.Root();
    root.CreateChild("GameView");
    root.CreateChild("CoverView");
    auto& controller = root.CreateChild("Game");
    return controller.AddBehaviour<engine::Game>(services);
}

}  // namespace zarnavo::app
