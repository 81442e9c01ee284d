#include "engine/game.h"

namespace zarnavo::engine {

// Animates the twelve reels onto the decided stops; the reels arrive with the game view.
void Game::SpinReels() {}

}  // namespace zarnavo::engine
