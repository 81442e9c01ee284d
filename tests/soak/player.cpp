/*
 * Plays the game on the headless backend by tapping buttons found by node name, and keeps its own
 * ledger of bets, wins and bonuses to hold against the game's credits. Start must run first, since
 * it sets the ledger's opening balance. PlaySpin then plays one finished spin per call, closing
 * dialogs and collecting bonuses on the way when credits run short. Whatever moves credits is
 * booked in the ledger before CheckCredits compares it with the game, the profile and the counter
 * on screen. A check that fails returns false and leaves its reason in `failure`.
 */
#include "soak/player.h"

#include "app/assets_location.h"
#include "app/options.h"
#include "app/scene.h"
#include "engine/slot_rules.h"
#include "platform/node.h"
#include "platform/secure_prefs.h"
#include "platform/ui_parts.h"
#include "ui/widgets/number.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace zarnavo::soak {

namespace {

using platform::Node;

// A spin takes a few seconds; a count of a big win a little longer. Far past that, the game is stuck.
constexpr int MAX_SPIN_FRAMES = 60 * 60;
// Ads answer through the fake within a frame or two; a popup's video loads in about as long.
constexpr int SETTLE_FRAMES = 12;

std::string Number(std::int64_t value)
{
    return std::to_string(value);
}

// The program's own preparation (deployment settings, the built atlas's sizes, so that the buttons
// lie where the window has them), but with a seeded generator, so that a run can be repeated.
platform::headless::HeadlessPlatform& Prepared(platform::headless::HeadlessPlatform& headless, std::uint64_t seed)
{
    app::PrepareHeadlessGame(headless, app::AssetDir(app::Options{}), std::cerr);
    // Seeded after the preparation, so the game's draws start from `seed` whatever the preparation
    // did with the generator.
    headless.random.Seed(seed);
    return headless;
}

}  // namespace

// Prepared runs inside the initializer of `_game`, so the scene is built on a runtime that is
// already set up. `_choices` takes the same seed but is a generator of its own: the player's draws
// do not shift the game's.
Player::Player(platform::headless::HeadlessPlatform& headless, std::uint64_t seed)
    : _headless(headless),
      _game(app::BuildScene(Prepared(headless, seed).runtime, headless.services)),
      _input(headless.runtime.Root()),
      _choices(seed)
{}

// The balance is read only after the settling frames, so credits that change while the scene
// starts up belong to the opening balance and need no booking.
void Player::Start()
{
    Frames(SETTLE_FRAMES);
    _ledger.start = _game._credit;
}

Node* Player::Find(std::string_view name) const
{
    return _headless.runtime.Root().FindDescendant(name);
}

// Takes null, so a result of Find can be passed straight in. A node queued for destruction counts
// as gone.
bool Player::IsUp(const Node* node) const
{
    return node != nullptr && node->IsActiveInHierarchy() && !node->IsDestroyQueued();
}

void Player::Frames(int count)
{
    for (int i = 0; i < count; ++i) _headless.RunFrame();
}

// Draws 0 to 99, so Chance(12) holds for 0 to 11, 12 times in 100. Each call advances `_choices`;
// adding, dropping or moving one changes the rest of a seeded run.
bool Player::Chance(int percent)
{
    return std::uniform_int_distribution<int>(0, 99)(_choices) < percent;
}

// Press and release fall in the same frame at the node's position. The result is true whatever the
// tap did, so callers check its effect themselves.
bool Player::TapNode(Node& node)
{
    const platform::Vec2 at = platform::WorldTransformOf(node).position;
    _input.Press(at);
    _input.Release(at);
    _headless.RunFrame();
    return true;
}

bool Player::Tap(std::string_view name, std::string& failure)
{
    Node* node = Find(name);
    if (!IsUp(node)) {
        failure = "no button " + std::string(name) + " on screen";
        return false;
    }
    return TapNode(*node);
}

bool Player::Ads(std::string_view verb)
{
    std::string ignored;
    return _headless.ads.RunVerb(verb, {}, ignored);
}

// Searches from the last child back, so with two dialogs open the later one in child order is
// found first.
Node* Player::OpenDialog() const
{
    Node* cover = _game.coverView;
    if (cover == nullptr) return nullptr;
    for (std::size_t i = cover->ChildCount(); i-- > 0;) {
        Node* child = cover->ChildAt(i);
        if (child->Name() == "BG" && IsUp(child)) return child;
    }
    return nullptr;
}

// Closing one dialog may bring up another, so it looks again before each tap. Seven in a row can
// be closed; an eighth tap ends the loop as a failure.
bool Player::DismissDialogs(std::string& failure)
{
    // An alert has only "Ok"; a confirm and the review prompt are turned down with "Cancel".
    for (int i = 0; i < 8; ++i) {
        Node* dialog = OpenDialog();
        if (dialog == nullptr) return true;
        Node* button = dialog->FindDescendant("Cancel");
        if (button == nullptr) button = dialog->FindDescendant("Ok");
        if (button == nullptr) {
            failure = "a dialog with no button to close it";
            return false;
        }
        TapNode(*button);
        Frames(1);
        ++_counts.dialogs;
    }
    failure = "dialogs keep opening";
    return false;
}

// Call it only once the ledger holds every change so far. A missing credit key reads as -1 and so
// shows up as a mismatch. The counter on screen is left out while it is still counting towards its
// value.
bool Player::CheckCredits(std::string_view when, std::string& failure) const
{
    const std::int64_t expected = _ledger.Expected();
    std::string problem;
    if (_game._credit != expected) {
        problem = "the game has " + Number(_game._credit) + " credits";
    } else if (const auto stored = _headless.services.prefs.GetLong(engine::KEY_CREDIT, -1); stored != expected) {
        problem = "the profile holds " + Number(stored) + " credits";
    } else if (_game.creditNumber != nullptr && !_game.creditNumber->IsCounting() &&
               _game.creditNumber->Current() != expected) {
        problem = "the counter shows " + Number(_game.creditNumber->Current()) + " credits";
    }
    if (problem.empty()) return true;
    failure = std::string(when) + ": " + problem + ", expected " + Number(expected) + " (start " +
              Number(_ledger.start) + " - bets " + Number(_ledger.bets) + " + wins " + Number(_ledger.wins) +
              " + bonuses " + Number(_ledger.bonuses) + ")";
    return false;
}

// An attempt that ends in the free credits popup plays no spin and goes round again with the
// credits collected.
bool Player::PlaySpin(std::string& failure)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!DismissDialogs(failure)) return false;
        if (_spinsSincePopup >= 200 && !_game.IsFreeView()) {
            // Now and then the player looks in on the free credits of its own accord.
            if (!Tap("Free Credits  Button", failure) || !CollectBonuses(false, failure)) return false;
        }
        if (Chance(12)) {
            const int before = _game._bet;
            if (!Tap("Bet Button", failure)) return false;
            ++_counts.betOneTaps;
            // The bet steps up by one and wraps: with a maximum of 3, 1 gives 2 and 3 gives 1.
            const int after = before % engine::MAXBET + 1;
            if (_game._bet != after || (_game.betNumber != nullptr && _game.betNumber->text != Number(after))) {
                failure = "BET ONE went from " + Number(before) + " to " + Number(_game._bet) + ", showing " +
                          (_game.betNumber != nullptr ? _game.betNumber->text : "nothing");
                return false;
            }
        }
        const bool maxBet = Chance(10);
        const std::int64_t before = _game._credit;
        // MAX BET stakes no more than the credits left: with a maximum of 3 and 2 credits, the bet
        // is 2. The minimum is taken in 64 bits, so a large balance is not cut before the
        // comparison.
        const int bet = maxBet ? static_cast<int>(std::min<std::int64_t>(engine::MAXBET, before)) : _game._bet;
        const std::int64_t charge = std::int64_t{bet} * engine::MACHINE;
        const int spinCount = _headless.services.prefs.GetInt(engine::KEY_SPIN_COUNT, 0);
        // Needs its own branch: the bet and the charge are both 0 here, so the `before < charge`
        // test below would not catch it.
        if (before == 0 && maxBet) {
            // MAX BET with nothing left opens the free credits instead.
            if (!Tap("Max Bet Button", failure)) return false;
            if (!_game.IsFreeView()) {
                failure = "MAX BET with no credits opened no free credits";
                return false;
            }
            if (!CollectBonuses(true, failure)) return false;
            continue;
        }
        if (!Tap(maxBet ? "Max Bet Button" : "Spin Button", failure)) return false;
        if (before < charge) {
            if (_game.isSpinning || !_game.IsFreeView()) {
                failure = "a spin short of credits (" + Number(before) + " for " + Number(charge) +
                          ") did not open the free credits";
                return false;
            }
            if (!CollectBonuses(true, failure)) return false;
            continue;
        }
        if (!_game.isSpinning) {
            failure = "the spin button started no spin";
            return false;
        }
        _ledger.bets += charge;
        if (maxBet) ++_counts.maxBetSpins;
        if (_game._bet != bet || _game._credit != before - charge) {
            failure = "a spin at bet " + Number(bet) + " charged " + Number(before - _game._credit) + " at bet " +
                      Number(_game._bet);
            return false;
        }
        int frames = 0;
        while (_game.isSpinning && frames < MAX_SPIN_FRAMES) {
            _headless.RunFrame();
            ++frames;
        }
        if (_game.isSpinning) {
            failure = "a spin still runs after " + Number(MAX_SPIN_FRAMES) + " frames";
            return false;
        }
        // Read only after the spin has ended, and booked before CheckCredits runs.
        _ledger.wins += _game._win;
        ++_counts.spins;
        ++_spinsSincePopup;
        if (_game._win < 0) {
            failure = "a negative win";
            return false;
        }
        if (const int stored = _headless.services.prefs.GetInt(engine::KEY_SPIN_COUNT, 0); stored != spinCount + 1) {
            failure = "the spin count went from " + Number(spinCount) + " to " + Number(stored);
            return false;
        }
        return CheckCredits("after a spin", failure);
    }
    failure = "no spin could be played, even after collecting bonuses";
    return false;
}

// A row that is hidden or not ready is no failure and books nothing. Otherwise the amount is
// booked before the check, so a tap that pays a different sum shows up as a credit mismatch.
bool Player::CollectRow(std::string_view button, int amount, std::int64_t& count, std::string& failure)
{
    Node* node = Find(button);
    if (!IsUp(node) || !node->GetBehaviour<platform::Button>()->IsInteractable()) return true;
    TapNode(*node);
    _ledger.bonuses += amount;
    ++count;
    return CheckCredits(std::string(button), failure);
}

bool Player::WatchVideo(std::string& failure)
{
    Node* node = Find("RewardAdButton");
    if (!IsUp(node) || !node->GetBehaviour<platform::Button>()->IsInteractable()) return true;
    TapNode(*node);
    Frames(2);
    if (OpenDialog() != nullptr) return DismissDialogs(failure);  // "Not Ready" yet
    // The comma runs two frames between "earn" and "close", and only if "earn" succeeded.
    if (!Ads("earn") || (Frames(2), !Ads("close"))) {
        failure = "the rewarded video did not play";
        return false;
    }
    Frames(2);
    _ledger.bonuses += engine::AD_REWARD;
    ++_counts.videos;
    // The counters show the reward once its alert is collected.
    return DismissDialogs(failure) && CheckCredits("a rewarded video", failure);
}

bool Player::ClosePopup(std::string& failure)
{
    if (!Tap("Close", failure)) return false;
    // Closing goes through an interstitial when one is ready; the player sits it out.
    for (int i = 0; i < SETTLE_FRAMES && _game.IsFreeView(); ++i) {
        Ads("close");
        Frames(1);
    }
    if (_game.IsFreeView()) {
        failure = "the free-credits popup does not close";
        return false;
    }
    Frames(2);
    return DismissDialogs(failure);
}

void Player::JumpToNextBonus()
{
    const platform::UtcTime next = std::min({_game.hourlyDateTime, _game.dailyDateTime, _game.videoAdDateTime});
    const platform::UtcTime now = _headless.clock.UtcNow();
    // One second past the earliest time, so 11:00:00 becomes 11:00:01. The clock is never moved
    // back.
    if (next >= now) _headless.SetUtcNow(next + std::chrono::seconds(1));
    ++_counts.clockJumps;
}

// Expects the popup to be open already. Without `needCredits` one round is enough; otherwise up to
// four rounds run until the credits cover the current bet, and PlaySpin tries again if they still
// fall short.
bool Player::CollectBonuses(bool needCredits, std::string& failure)
{
    ++_counts.popups;
    _spinsSincePopup = 0;
    for (int round = 0; round < 4; ++round) {
        // The popup's rewarded video loads in its first frames.
        Frames(SETTLE_FRAMES);
        if (!CollectRow("HourlyButton", engine::HOURLY_REWARD, _counts.hourly, failure) ||
            !CollectRow("DailyButton", engine::DAILY_REWARD, _counts.daily, failure) || !WatchVideo(failure)) {
            return false;
        }
        if (!needCredits || _game._credit >= std::int64_t{_game._bet} * engine::MACHINE) break;
        // Nothing left to collect yet: wait, in game time, for the next bonus to come round; its row
        // turns ready on the popup that is open.
        JumpToNextBonus();
    }
    return ClosePopup(failure);
}

// Drops only what the backend's fakes have recorded; the ledger, the counts and the game's state
// stay as they are.
void Player::ForgetRecordings()
{
    _headless.audio.Clear();
    _headless.ads.ForgetCalls();
    _headless.games.ForgetCalls();
    _headless.notifications.ForgetCalls();
    _headless.permissions.ForgetCalls();
    _headless.bridge.ForgetCalls();
    _headless.http.ForgetRequests();
    _headless.os.links.clear();
    _headless.log.lines.clear();
}

}  // namespace zarnavo::soak
