#include "engine/game.h"

namespace zarnavo::engine {

// Signs the player in to the games service without a prompt; the service client arrives later.
void Game::SignInSilently() {}

}  // namespace zarnavo::engine
