#include "app/scene.h"

namespace zarnavo::app {

engine::Game& BuildScene(platform::Runtime& runtime, platform::Services& services)
{
    auto& root = runtime.Root();
    root.CreateChild("GameView");
    root.CreateChild("CoverView");
    // Stored keys reach the disk at the end of the frame that changed them.
    runtime.AddEndOfFrameCallback([&prefs = services.prefs] { prefs.Flush(); });
    auto& controller = root.CreateChild("Game");
    return controller.AddBehaviour<engine::Game>(services);
}

}  // namespace zarnavo::app
