#pragma once

#include "engine/game.h"
#include "platform/headless/headless_platform.h"
#include "platform/pointer_input.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace zarnavo::soak {

// The credits that came and went since the player sat down. Every figure comes from what the player
// did and the rules it knows (the bet it chose, the bonus it collected), except the wins, which are
// the game's own count of each finished spin.
struct Ledger {
    std::int64_t start = 0;
    std::int64_t bets = 0;
    std::int64_t wins = 0;
    std::int64_t bonuses = 0;

    std::int64_t Expected() const { return start - bets + wins + bonuses; }
};

// What the player has done so far.
struct PlayCounts {
    std::int64_t spins = 0;
    std::int64_t betOneTaps = 0;
    std::int64_t maxBetSpins = 0;
    std::int64_t hourly = 0;
    std::int64_t daily = 0;
    std::int64_t videos = 0;
    std::int64_t popups = 0;
    std::int64_t dialogs = 0;
    std::int64_t clockJumps = 0;
};

// Plays the real game on the headless backend as a person would, through its own buttons: spins,
// changes the bet now and then (BET ONE, MAX BET), opens the free-credits popup to collect the hourly
// and daily bonuses and to watch rewarded videos, answers the ads the fake shows and dismisses the
// dialogs that come up. Spins run frame by frame, only until the spin has ended. After every spin and
// every bonus it checks that the credits are conserved, that the counters show them and that the
// profile holds them. When the player runs out of credits with no bonus ready, it moves the clock on
// to the next one.
class Player {
public:
    // Prepares `headless` as the program does (with a generator seeded by `seed`, which also drives the
    // player's own choices) and builds the scene on it; the game starts with Start.
    Player(platform::headless::HeadlessPlatform& headless, std::uint64_t seed);

    // Runs the game's first frames and opens the ledger with the credits it loaded.
    void Start();

    // Plays until one more spin has ended (collecting bonuses first when the credits do not cover the
    // bet). False, with the reason in `failure`, when a check fails or the game stops answering.
    bool PlaySpin(std::string& failure);

    // Drops what the fakes recorded (sounds, ad calls, links, log lines), which would otherwise grow
    // with every spin.
    void ForgetRecordings();

    const Ledger& GetLedger() const { return _ledger; }
    const PlayCounts& Counts() const { return _counts; }
    engine::Game& GetGame() { return _game; }

private:
    platform::Node* Find(std::string_view name) const;
    bool IsUp(const platform::Node* node) const;
    bool Tap(std::string_view name, std::string& failure);
    bool TapNode(platform::Node& node);
    void Frames(int count);
    bool Chance(int percent);

    // The newest dialog over the game (an alert, a confirm, the review prompt), or null.
    platform::Node* OpenDialog() const;
    bool DismissDialogs(std::string& failure);
    bool CheckCredits(std::string_view when, std::string& failure) const;
    bool CollectBonuses(bool needCredits, std::string& failure);
    bool CollectRow(std::string_view button, int amount, std::int64_t& count, std::string& failure);
    bool WatchVideo(std::string& failure);
    bool ClosePopup(std::string& failure);
    bool Ads(std::string_view verb);
    // Moves UTC now on to just past the earliest bonus instant.
    void JumpToNextBonus();

    platform::headless::HeadlessPlatform& _headless;
    engine::Game& _game;
    platform::PointerInput _input;
    std::mt19937_64 _choices;
    Ledger _ledger;
    PlayCounts _counts;
    int _spinsSincePopup = 0;
};

}  // namespace zarnavo::soak
