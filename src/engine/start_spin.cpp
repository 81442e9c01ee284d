#include "engine/game.h"

namespace zarnavo::engine {

void Game::StartSpin()
{
    if (isSpinning) return;
    PlaySound(buttonSound, 1.0f, 0.0f);

    if (!CanAffordSpin(_credit, _bet)) {
        if (!isFreeView) ShowFreeCredits();
        return;
    }

    _credit -= std::int64_t{_bet} * MACHINE;
    isSpinning = true;
    _spinCount = services.prefs.GetInt(KEY_SPIN_COUNT, 0);
    _win = 0;
    _identicals.Clear();
    // The credit counter shows the charged credits and the win counter 0 once the counters exist.

    _chance = DecideOutcome(*this, services.random);
    SpinReels();
}

}  // namespace zarnavo::engine
