#include "engine/game.h"

namespace zarnavo::engine {

// Opens the settings popup; it arrives with the popups.
void Game::ShowSettings() {}

}  // namespace zarnavo::engine
