#include "engine/game.h"

namespace zarnavo::engine {

// Builds the machine screen; the node tree's widgets arrive with the screen.
void Game::InitGameView() {}

}  // namespace zarnavo::engine
