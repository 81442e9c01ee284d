#include "engine/game.h"

namespace zarnavo::engine {

// Opens the free-credits popup; it arrives with the popups.
void Game::ShowFreeCredits() {}

}  // namespace zarnavo::engine
