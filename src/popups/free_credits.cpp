#include "engine/game.h"

namespace zarnavo::engine {

// Opens the free-credits popup; it arrives with the popups.
void Game::ShowFreeCredits() {}

// The free-credits button: opens the popup unless it is open.
void Game::OnFreeCredits() {}

}  // namespace zarnavo::engine
