#include "engine/game.h"

namespace zarnavo::engine {

// Fetches the maker's promotion from its server; the HTTP client arrives later.
void Game::FetchCrossPromotion() {}

}  // namespace zarnavo::engine
