#pragma once

#include "math/rtp.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The PAR sheet: what a slot designer reads off a game. Figures of one spin at a luck chance follow
// exactly from the strips, the stop draw and the pay table (computed in extended precision); the luck
// control's long-run mix and the sessions come from seeded play of the game's rules, each with its
// 95 % confidence interval.
namespace zarnavo::math {

struct ParOptions {
    std::uint64_t seed = 1;       // of the simulated players; the sheet is the same for a seed
    int players = 2000;           // simulated players per bet and kind, each from a first start
    int horizon = 10000;          // spins a simulated player plays at most
    int threads = 0;              // 0: one per core; the sheet is the same for any
    double secondsPerSpin = 3.0;  // the bonus collector's pace: the reels, the count and the next tap
};

// The spins after which the return's confidence bands are given.
inline constexpr std::array<std::uint64_t, 3> BAND_SPINS = {1000, 10000, 1000000};
// The normal quantiles of two-sided 90 % and 95 % bands.
inline constexpr long double Z90 = 1.6448536269514722L;
inline constexpr long double Z95 = 1.9599639845400543L;

// The distribution of one spin's total win (four machines, identical-line bonus included): every
// total that can happen, ascending from 0, with its probability.
std::vector<std::pair<int, long double>> SpinWinDistribution(const LineDistribution& lines, int bet);

struct Band {
    std::uint64_t spins = 0;
    long double low90 = 0, high90 = 0, low95 = 0, high95 = 0;  // of the return, RTP +- z * SD / sqrt(spins)
};

// One spin at a luck chance and a bet, computed.
struct SpinFigures {
    int chance = 0;
    int bet = 0;
    long double rtp = 0;
    long double meanWin = 0;       // credits
    long double variance = 0;      // of the total win, credits^2
    long double returnSd = 0;      // standard deviation of the return per credit bet
    long double vi90 = 0;          // volatility index: Z90 * returnSd
    long double vi95 = 0;          // Z95 * returnSd
    long double fourthMoment = 0;  // E[(W - mean)^4], for the spread of a sample variance
    long double hitRate = 0;       // a spin with any win
    std::array<Band, BAND_SPINS.size()> bands{};
    // Probability of a total win of at least 10, 100 and 1000 times the cost of the spin.
    std::array<long double, 3> bigWins{};
    int topWin = 0;  // the largest total a spin can pay
    std::vector<std::pair<int, long double>> distribution;
};

SpinFigures ComputeSpinFigures(int chance, int bet);

// The odds of the awards at a luck chance (they do not depend on the bet).
struct AwardOdds {
    int chance = 0;
    std::array<long double, WIN_TYPES.size()> oneMachine{};  // a given machine shows the win type
    std::array<long double, WIN_TYPES.size()> anyMachine{};  // at least one of the four does
    long double twins = 0;     // a spin with at least one group of two identical winning lines
    long double twoTwins = 0;  // two groups of two
    long double triplets = 0;
    long double quadruplets = 0;
};

AwardOdds ComputeAwardOdds(int chance);

// A simulated figure with its 95 % confidence interval.
struct Estimate {
    long double value = 0;
    long double low = 0;
    long double high = 0;
};

// What one simulated kind of player saw over all players.
struct PlayerMix {
    std::uint64_t spins = 0;
    Estimate luckyShare;  // share of spins played at chance 60
    Estimate rtp;         // credits won over credits bet
};

// A quantile of the spins until broke: the spin number, or -1 when it lies beyond the horizon; the
// 95 % interval the same way.
struct Quantile {
    double q = 0;
    long long value = -1, low = -1, high = -1;
};

struct SessionFigures {
    std::array<Quantile, 3> quantiles{};    // 10 %, 50 %, 90 %
    std::array<Estimate, 3> brokeWithin{};  // within 100, 500 and 1000 spins
    Estimate stillPlaying;                  // after the horizon
    std::vector<long long> brokeAt;         // per player, ascending; -1s (never) at the end
};

inline constexpr std::array<int, 3> BROKE_WITHIN = {100, 500, 1000};

// One bet's simulated players: sessions without bonuses (also the mix of a player who never collects
// one) and a player who collects every hourly and daily bonus.
struct BetPlay {
    int bet = 0;
    PlayerMix neverCollects;
    PlayerMix collectsBonuses;
    SessionFigures sessions;
};

struct ParSheet {
    ParOptions options;
    std::vector<SpinFigures> spins;  // chance 30 then 60, bets 1 to 3
    std::vector<AwardOdds> awards;   // chance 30, 60
    std::vector<BetPlay> play;       // bets 1 to 3
};

ParSheet ComputeParSheet(const ParOptions& options);

// An independent check of the computed figures: `spins` spins at a fixed luck chance and bet,
// decided by the simulation's kernel on streams of the seed, with the sums a check needs.
struct FixedChanceTally {
    std::uint64_t spins = 0;
    long double winSum = 0;
    long double winSquares = 0;
    std::uint64_t winningSpins = 0;
    std::array<std::uint64_t, WIN_TYPES.size()> machineTypes{};  // machine results by win type
    std::array<std::uint64_t, 5> groups{};                       // identical-line groups by size
    std::uint64_t spinsWithTwins = 0;
};

FixedChanceTally SimulateAtChance(int chance, int bet, std::uint64_t spins, std::uint64_t seed, int threads);

std::string ParText(const ParSheet& sheet);
std::string ParJson(const ParSheet& sheet);
// One picture, readable by itself: the distribution of the win per spin at bet 3 on a log scale, and
// the sessions' survival curve for every bet.
std::string ParSvg(const ParSheet& sheet);

}  // namespace zarnavo::math
