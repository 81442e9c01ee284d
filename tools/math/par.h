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
    double secondsPerSpin = 3.0;  // the players' pace: the reels, the count and the next tap
    double videoSeconds = 30;     // how long a rewarded video runs, for the player who watches them
    int videoFill = 90;           // percent of the tries at a rewarded video that show one to the end
    bool exactBands = true;       // false leaves the bands' true percentiles out (0), for a quicker sheet
};

// The spins a player makes in an hour at the options' pace.
int SpinsPerHour(const ParOptions& options);

// The spins after which the return's confidence bands are given.
inline constexpr std::array<std::uint64_t, 3> BAND_SPINS = {1000, 10000, 1000000};
// The normal quantiles of two-sided 90 % and 95 % bands.
inline constexpr long double Z90 = 1.6448536269514722L;
inline constexpr long double Z95 = 1.9599639845400543L;

// The distribution of one spin's total win (four machines, identical-line bonus included): every
// total that can happen, ascending from 0, with its probability.
std::vector<std::pair<int, long double>> SpinWinDistribution(const LineDistribution& lines, int bet);

// The quantiles of the return after n spins that the bands' ends stand for: 2.5 %, 5 %, 95 %, 97.5 %.
inline constexpr std::array<double, 4> BAND_QUANTILES = {0.025, 0.05, 0.95, 0.975};

struct Band {
    std::uint64_t spins = 0;
    long double low90 = 0, high90 = 0, low95 = 0, high95 = 0;  // of the return, RTP +- z * SD / sqrt(spins)
    // The same ends from the distribution of the sum of the spins itself (BAND_QUANTILES order).
    std::array<long double, BAND_QUANTILES.size()> quantiles{};
};

// How many of the largest totals a spin can pay the sheet lists with their odds.
inline constexpr std::size_t LARGEST_TOTALS = 5;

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
    long double hitRate = 0;       // a spin with any win above 0
    long double netWinRate = 0;    // a spin that pays back at least its cost
    std::array<Band, BAND_SPINS.size()> bands{};
    // Probability of a total win of at least 10, 100 and 1000 times the cost of the spin.
    std::array<long double, 3> bigWins{};
    int topWin = 0;    // the largest total a spin can pay: the most a spin can cost the house
    Fraction topOdds;  // its probability: every machine shows three wilds
    std::vector<std::pair<int, long double>> largest;  // the LARGEST_TOTALS largest totals, largest first
    RtpFigures exact;  // the exact figures of one machine, with the return's share by award
    std::vector<std::pair<int, long double>> distribution;
};

// `exactBands` false leaves the bands' quantiles at 0 (they take the longest to work out).
SpinFigures ComputeSpinFigures(int chance, int bet, bool exactBands = true);
// The same for any distribution of the machines' lines (chance left 0). The top total's odds are
// exact as long as the best line's probability has a denominator below 2^32.
SpinFigures ComputeSpinFigures(const LineDistribution& lines, int bet, bool exactBands = true);

// Works out the quantiles of band `band` of `f` (ComputeSpinFigures does so for every band).
void AddBandQuantiles(SpinFigures& f, std::size_t band);

// The luck control for a player past the first 50 spins whose credits after the charge stay in one
// band: outside a streak each spin starts one with a chance of perThousand / 1000, and a streak plays
// 7 to 11 spins (9 on average) at chance 60. Renewal: the share at chance 60 is 9p / (1 + 8p).
struct CreditBand {
    const char* credits = "";  // the band, as the sheet names it
    int perThousand = 0;
    Fraction luckyShare;
    std::array<Fraction, 3> rtp{};  // per bet 1 to 3: the blend of the return at chance 30 and 60
};

// The bands from the lowest: below ten bets (every test starts a streak), ten bets to 1,999, 2,000 to
// 9,999 and 10,000 up.
std::vector<CreditBand> ComputeCreditBands(const std::vector<SpinFigures>& spins);

// The share at chance 60 of 9p / (1 + 8p) for p = perThousand / 1000, exactly.
Fraction RenewalLuckyShare(int perThousand);

// The expected spins at chance 60 among the first `spins` spins of a first start whose credits stay
// from ten bets to 1,999: the first spin starts a streak, later tests do with 20 % + 80 % x 0.5 %.
long double FirstSpinsLucky(int spins);

// The odds of the awards at a luck chance (they do not depend on the bet).
struct AwardOdds {
    int chance = 0;
    std::array<long double, WIN_TYPES.size()> oneMachine{};  // a given machine shows the win type
    std::array<long double, WIN_TYPES.size()> anyMachine{};  // at least one of the four does
    long double spinsWithTwins = 0;     // a spin with at least one group of two identical winning lines
    long double spinsWithTwoTwins = 0;  // a spin with two groups of two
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

// A proportion of k in n with its 95 % Wilson interval.
Estimate Proportion(std::uint64_t k, std::uint64_t n);

// What one simulated kind of player saw over all players.
struct PlayerMix {
    std::uint64_t spins = 0;
    Estimate luckyShare;   // share of spins played at chance 60
    Estimate rtp;          // credits won over credits bet
    Estimate freeCredits;  // bonus credits collected per hour of play
    Estimate videos;       // rewarded videos watched to the end per hour of play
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
    // The credits after an hour of play (SpinsPerHour spins, or what a broke player was left with):
    // 10 %, 50 % and 90 % of the players, and the mean; none when the horizon is shorter than an hour.
    bool hasHour = false;
    std::array<long long, 3> hourCredits{};
    Estimate hourMean;
};

inline constexpr std::array<int, 3> BROKE_WITHIN = {100, 500, 1000};

// The kinds of simulated player, as the sheet names them.
enum class PlayerKind { NEVER_COLLECTS, HOURLY_AND_DAILY, EVERY_BONUS };
inline constexpr std::array<PlayerKind, 3> PLAYER_KINDS = {PlayerKind::NEVER_COLLECTS, PlayerKind::HOURLY_AND_DAILY,
                                                           PlayerKind::EVERY_BONUS};

// One bet's simulated players: sessions without bonuses (also the mix of a player who never collects
// one), a player who collects every hourly and daily bonus, and one who watches rewarded videos too.
struct BetPlay {
    int bet = 0;
    std::array<PlayerMix, PLAYER_KINDS.size()> players{};  // in PLAYER_KINDS order
    SessionFigures sessions;
};

struct ParSheet {
    ParOptions options;
    std::vector<SpinFigures> spins;   // chance 30 then 60, bets 1 to 3
    std::vector<AwardOdds> awards;    // chance 30, 60
    std::vector<CreditBand> bands;    // the game as played, by credit band
    long double firstSpinsLucky = 0;  // FirstSpinsLucky(50)
    std::vector<BetPlay> play;        // bets 1 to 3
};

ParSheet ComputeParSheet(const ParOptions& options);

// An independent check of the computed figures: `spins` spins at a fixed luck chance and bet,
// decided by the simulation's kernel on streams of the seed, with the sums a check needs.
struct FixedChanceTally {
    std::uint64_t spins = 0;
    long double winSum = 0;
    long double winSquares = 0;
    std::uint64_t winningSpins = 0;
    std::uint64_t netWinningSpins = 0;  // spins that paid back at least their cost
    long double bonusSum = 0;           // what the identical-line bonus added to the wins
    long double bonusSquares = 0;
    std::array<std::uint64_t, WIN_TYPES.size()> machineTypes{};  // machine results by win type
    std::array<std::uint64_t, 5> groups{};                       // identical-line groups by size
    std::uint64_t spinsWithTwins = 0;
};

FixedChanceTally SimulateAtChance(int chance, int bet, std::uint64_t spins, std::uint64_t seed, int threads);

std::string ParText(const ParSheet& sheet);
std::string ParJson(const ParSheet& sheet);
// One picture, readable by itself: the distribution of the win per spin in multiples of its cost at
// every bet on a log scale, and the sessions' survival curve for every bet with its 95 % band.
std::string ParSvg(const ParSheet& sheet);

}  // namespace zarnavo::math
