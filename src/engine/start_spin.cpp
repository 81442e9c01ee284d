/*
 * Charges a spin and decides its whole outcome before any reel moves, then hands over to
 * SpinReels. When the credits fall short it offers free credits instead and changes nothing.
 */
#include "engine/game.h"
#include "platform/random.h"
#include "platform/secure_prefs.h"
#include "ui/widgets/number.h"

namespace zarnavo::engine {

void Game::StartSpin()
{
    if (isSpinning) return;
    PlaySound(buttonSound, 1.0f, 0.0f);

    if (!CanAffordSpin(_credit, _bet)) {
        if (!IsFreeView()) ShowFreeCredits();
        return;
    }

    _credit -= std::int64_t{_bet} * MACHINE;
    // Locks the bet buttons and further spins until the result is settled.
    isSpinning = true;
    // LuckChance reads this count, and UpdateResult raises only the stored one, so it is fetched
    // again before the draw.
    _spinCount = services.prefs.GetInt(KEY_SPIN_COUNT, 0);
    _win = 0;
    _identicals.Clear();
    if (creditNumber != nullptr) creditNumber->SetNumber(_credit);
    if (winNumber != nullptr) winNumber->SetNumber(0);

    _chance = DecideOutcome(*this, services.random);
    SpinReels();
}

}  // namespace zarnavo::engine
