#pragma once

#include "engine/game.h"
#include "platform/runtime.h"

namespace zarnavo::app {

// Builds the scene the game runs in: the "GameView" and "CoverView" layers (the second drawn over
// the first), the controller node with the Game, the result-banner template, and last the
// "StandInView" layer of the stand-ins' screens (platform/standin), drawn over all of the game. The
// game starts on the runtime's next frame.
engine::Game& BuildScene(platform::Runtime& runtime, platform::Services& services);

}  // namespace zarnavo::app
