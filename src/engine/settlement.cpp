/*
 * Books a finished spin and handles the sound switch and the bet buttons. UpdateResult adds the
 * win to the credits, stores the totals and the reels, and reports scores and achievements for a
 * signed-in player. The end of the credit count calls OnCountFinished, which releases isSpinning
 * after a win and ends the line highlight. While isSpinning is set, both bet buttons are ignored.
 */
#include "engine/game.h"
#include "engine/reel.h"
#include "platform/random.h"
#include "platform/secure_prefs.h"
#include "ui/widgets/number.h"

#include <limits>
#include <string>

namespace zarnavo::engine {

namespace {

// Stored counts come from files that may hold any value that parses: they stop at their type's
// largest value rather than wrap round to negative.
std::int64_t SaturatingAdd(std::int64_t value, std::int64_t add,
                           std::int64_t max = std::numeric_limits<std::int64_t>::max())
{
    // Compares before adding, so the sum itself cannot overflow; add must not be negative. With
    // max 2147483647 and add 1, a value of 2147483647 exceeds 2147483646 and the maximum is
    // returned.
    return value > max - add ? max : value + add;
}

// Bounds the spin count, which is narrowed to int before it is stored.
constexpr std::int64_t INT_LIMIT = std::numeric_limits<int>::max();

}  // namespace

void Game::SetSound(bool on)
{
    isSound = on;
    if (on) return;
    // What plays now stops at once; switching on again starts nothing that was missed.
    if (audioSource != nullptr) audioSource->Stop();
    // The reel sound loops, and OnReelStopped leaves it alone while isSound is false, so it has to
    // be stopped here.
    if (reelSource != nullptr) reelSource->Stop();
    services.audio.StopAll();
}

void Game::PlaySound(platform::AudioClip clip, float volume, float delay)
{
    if (!isSound || audioSource == nullptr) return;
    if (delay > 0.0f) {
        // A delayed sound takes over the channel's own clip, while the other branch passes its
        // clip along with the call.
        audioSource->clip = clip;
        audioSource->PlayDelayed(delay);
    } else {
        audioSource->PlayOneShot(clip, volume);
    }
}

void Game::UpdateResult()
{
    auto& prefs = services.prefs;
    _credit = SaturatingAdd(_credit, _win);
    if (creditNumber != nullptr) {
        creditNumber->SetNumberWithAnimation(
            _credit, [this] { OnCountFinished(); }, nullptr);
    } else {
        // Without a number to animate there is no count to wait for, so the end is signalled
        // directly.
        OnCountFinished();
    }
    if (winNumber != nullptr) winNumber->SetNumber(_win);

    // Falls back to an int stored under the same key, then to 0.
    const std::int64_t total = SaturatingAdd(prefs.GetLong(KEY_WIN_ALL, prefs.GetInt(KEY_WIN_ALL, 0)), _win);
    prefs.SetLong(KEY_CREDIT, _credit);
    prefs.SetLong(KEY_WIN_ALL, total);
    prefs.SetInt(KEY_BET, _bet);
    // Only the stored count rises here; _spinCount keeps the number of spins before this one until
    // StartSpin reads it again.
    prefs.SetInt(KEY_SPIN_COUNT, static_cast<int>(SaturatingAdd(prefs.GetInt(KEY_SPIN_COUNT, 0), 1, INT_LIMIT)));
    // Start reads these texts back, so the next launch shows the same stops.
    for (int m = 0; m < MACHINE; ++m) prefs.SetString(ReelKey(m), ReelText(_reelIndex[m]));

    // Everything is stored before this return, so a signed-out player's totals keep growing.
    if (!_games.IsSignedIn()) return;
    if (_win > 0) {
        _games.ReportScore(total);
        for (int m = 0; m < MACHINE; ++m) {
            for (const int type : _winType[m]) {
                // Types 1 to 5 map to entries 0 to 4 of achievementID; the lower wins and NO_WIN
                // have no entry.
                if (type >= WIN_THREE_WILDS && type <= WIN_SINGLE_BARS)
                    _games.ReportAchievement(achievementID[type - 1]);
            }
        }
    }
    // Groups hold winning machines only, so no check of _win is needed. Two separate pairs report
    // the same achievement twice.
    for (const auto& group : _identicals) {
        if (group.size >= 4) {
            _games.ReportAchievement(achievementXID[2]);
        } else if (group.size == 3) {
            _games.ReportAchievement(achievementXID[1]);
        } else if (group.size == 2) {
            _games.ReportAchievement(achievementXID[0]);
        }
    }
}

void Game::OnCountFinished()
{
    // StopSpin has already cleared the flag for a losing spin, so a count that ends later does
    // nothing.
    if (!isSpinning) return;
    isSpinning = false;
    isRunLineEffect = false;
    const int r = services.random.Range(0, 100);
    // A review is asked for in 5 of 100 cases, or 10 of 100 when the win is at least 50. As
    // _spinCount excludes the current spin, the 32nd spin is the first that can qualify.
    ShowReview((r < 5 || (r < 10 && _win >= 50)) && !isReview && _spinCount > 30);
}

platform::Sequence Game::RunLineEffect(int machine, int payline)
{
    // Restarts the highlight of the winning cells every half second while the count runs; the
    // cells go on pulsing until the next spin asks them to stop.
    while (isRunLineEffect) {
        for (int k = 0; k < REEL_COUNT; ++k) {
            Reel* reel = __reels[machine][k];
            // Rows 0 to 2 become offsets -1 to 1 from the centre, so the centre payline passes 0.
            if (_paylineWin[machine][payline][k] > 0 && reel != nullptr) reel->RunEffect(PAYLINE[payline][k] - 1);
        }
        co_await platform::WaitSeconds(0.5);
        payline = 0;
    }
}

void Game::OnMaxBet()
{
    if (isSpinning) return;
    PlaySound(buttonSound, 1.0f, 0.0f);
    if (_credit > 0) {
        // The minimum is taken in 64 bits before narrowing, so large credits cannot be cut off.
        // Whether all four machines can be paid for is left to StartSpin.
        _bet = static_cast<int>(std::min<std::int64_t>(MAXBET, _credit));
        if (betNumber != nullptr) betNumber->text = std::to_string(_bet);
        StartSpin();
    } else if (!IsFreeView()) {
        ShowFreeCredits();
    }
}

void Game::OnBetOne()
{
    if (isSpinning) return;
    PlaySound(buttonSound, 1.0f, 0.0f);
    // Cycles 1, 2, 3 and back to 1.
    _bet = _bet % MAXBET + 1;
    if (betNumber != nullptr) betNumber->text = std::to_string(_bet);
}

}  // namespace zarnavo::engine
