#include "engine/game.h"

namespace zarnavo::engine {

// Offers the review prompt when `show` is true; the dialogs arrive with the screen.
void Game::ShowReview(bool show) { static_cast<void>(show); }

}  // namespace zarnavo::engine
