/*
 * Runs the visible part of a spin whose result is already decided. SpinReels starts all the reels
 * but schedules a stop only for the first one of each machine; OnReelBroken then schedules the
 * next reel along. OnReelStopped clears the status flags, and when the last machine is done
 * StopSpin settles the result and starts the win effects.
 */
#include "engine/game.h"
#include "engine/reel.h"
#include "platform/random.h"
#include "ui/widgets/effect.h"
#include "ui/widgets/result_pop.h"

#include <algorithm>

namespace zarnavo::engine {

namespace {

// Delays of the spin cycle are counted in reel steps.
constexpr float STEP = Reel::ITEM_TIME;

// The banner of a winning spin: the last group of identical lines decides, else the best win type.
std::string_view ResultBanner(const SlotState& s)
{
    // Identical lines take precedence over win types. Two groups among four machines can only be
    // two pairs, so taking the last one loses nothing.
    if (s._identicals.count > 0) {
        switch (s._identicals.groups[s._identicals.count - 1].size) {
        case 4: return "txt_quadruplets";
        case 3: return "txt_triplets";
        default: return "txt_twins";
        }
    }
    int best = NO_WIN;
    // Lower codes are better wins and NO_WIN is the largest, so the minimum finds the best. Types
    // 2, 7, 100 and 5 give 2, the sevens.
    for (const auto& types : s._winType) best = std::min(best, types[0]);
    switch (best) {
    case WIN_THREE_WILDS: return "txt_super";
    case WIN_SEVENS: return "txt_triple";
    case WIN_TRIPLE_BARS:
    case WIN_DOUBLE_BARS:
    case WIN_SINGLE_BARS: return "txt_awesome";
    // An empty name makes StopSpin show no banner, as for mixed bars or symbol 6.
    default: return {};
    }
}

}  // namespace

void Game::SpinReels()
{
    if (isSound && reelSource != nullptr && !reelSound.empty()) {
        // The upper end is excluded, so the pick is a valid index; the emptiness check above keeps
        // the range from being empty.
        const int pick = services.random.Range(0, static_cast<int>(reelSound.size()));
        reelSource->clip = reelSound[static_cast<std::size_t>(pick)];
        reelSource->Play();
    }
    for (int m = 0; m < MACHINE; ++m) {
        for (int k = 0; k < REEL_COUNT; ++k) {
            if (__reels[m][k] != nullptr) __reels[m][k]->SpinReel(static_cast<float>(k) * 0.2f);
            // Flags are set for every reel and machine before any stop is reported, since
            // OnReelStopped takes all zeros to mean completion.
            _reelStatus[m][k] = 1;
        }
        _machineStatus[m] = 1;
        const float delay = static_cast<float>(services.random.Range(20, 30)) * STEP;
        // Hands over the stop chosen by DecideOutcome after 20 to 29 steps; the animation has no
        // say in the result.
        if (__reels[m][0] != nullptr) __reels[m][0]->StopReel(delay, _reelIndex[m][0]);
    }
}

void Game::OnReelBroken(int machine, int gap, int index)
{
    // Reel 2 is the last, so nothing follows it.
    if (index > 1) return;
    const int a = services.random.Range(5, 8);
    Reel* next = __reels[machine][index + 1];
    // Waits the given gap plus 5 to 7 steps; a gap of 3 and a draw of 6 make 9 steps.
    if (next != nullptr) next->StopReel(static_cast<float>(gap + a) * STEP, _reelIndex[machine][index + 1]);
}

void Game::OnReelStopped(int machine, int index)
{
    PlaySound(stopSound, 1.0f, 0.0f);
    _reelStatus[machine][index] = 0;
    for (const int status : _reelStatus[machine]) {
        if (status != 0) return;
    }
    // The reel sound ends when the first machine completes.
    if (isSound && reelSource != nullptr) reelSource->Stop();
    _machineStatus[machine] = 0;
    for (const int status : _machineStatus) {
        if (status != 0) return;
    }
    StopSpin();
}

void Game::StopSpin()
{
    if (_win >= 1) {
        PlaySound(winSound, 0.3f, 0.0f);
    } else {
        PlaySound(loseSound, 1.0f, 0.0f);
    }
    // Runs for losses too, because the charge, the spin count and the reels must be stored either
    // way.
    UpdateResult();
    // A loss unlocks the buttons at once; a win keeps them locked until OnCountFinished.
    if (_win == 0) {
        isSpinning = false;
        return;
    }
    // Must be set before the sequences start, as RunLineEffect tests it ahead of its first pass.
    isRunLineEffect = true;
    for (int m = 0; m < MACHINE; ++m) {
        if (_winType[m][0] >= NO_WIN) continue;
        StartSequence(RunLineEffect(m, 0));
        if (__covers[m] != nullptr) __covers[m]->RunEffect("machine_cover_on", 2);
    }

    const std::string_view banner = ResultBanner(*this);
    if (banner.empty() || _resultPop == nullptr || gameView == nullptr) return;
    auto copy = _resultPop->Clone();
    copy->SetPosition({0.0f, 0.0f});
    // Fetched before the move, after which copy no longer gives access to the popup.
    auto* script = copy->GetBehaviour<ui::ResultPopScript>();
    gameView->AddChild(std::move(copy));
    if (script != nullptr) script->SetText(banner);
}

}  // namespace zarnavo::engine
