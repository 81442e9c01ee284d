#pragma once

#include "engine/slot_rules.h"
#include "math/fraction.h"

#include <array>
#include <cstdint>

// The exact odds of the game: the stop draw of one reel, the resulting distribution of the symbols
// on a payline, and from it the expected win, return to player, hit rate and win-type odds, all as
// exact fractions. Nothing here samples; every figure follows from the strips and the pay table.
namespace zarnavo::math {

// Each reel's stop probabilities share this denominator for every luck chance: 100 (the percentage)
// times 30 (the whole strip) and 27 (positions 2 to 28) have 27000 as least common multiple.
inline constexpr std::uint64_t STOP_DENOMINATOR = 27000;

// The weights of strip positions 0 to 29 over STOP_DENOMINATOR for a luck chance of `chance`
// percent: 1000 - chance for positions 2 to 28, 9 * chance for 0, 1 and 29.
std::array<std::uint64_t, engine::STRIP_LENGTH> StopWeights(int chance);

// The number of three-symbol lines, and the index of a line (s0, s1, s2) in a LineDistribution.
inline constexpr int LINE_COUNT = engine::SYMBOL_COUNT * engine::SYMBOL_COUNT * engine::SYMBOL_COUNT;
constexpr int LineIndex(int s0, int s1, int s2)
{
    return (s0 * engine::SYMBOL_COUNT + s1) * engine::SYMBOL_COUNT + s2;
}

// The probability of every payline line of one machine: weight[LineIndex(...)] / denominator.
// The weights sum to the denominator, which must stay below 2^55 so that squared odds fit in 128 bits.
struct LineDistribution {
    std::array<Uint128, LINE_COUNT> weight{};
    Uint128 denominator = 1;
};

// The distribution of the payline symbols of one machine at a luck chance: the three reels draw
// their stops independently with StopWeights; the denominator is 27000^3.
LineDistribution PaylineDistribution(int chance);

// The win types in report order, NO_WIN last, and the slot of a win type in that order.
inline constexpr std::array<int, 10> WIN_TYPES = {1, 2, 3, 4, 5, 6, 7, 8, 9, engine::NO_WIN};
int WinTypeSlot(int type);

// The exact figures of one spin for one bet.
struct RtpFigures {
    int bet = 0;
    Fraction machineWin;  // expected win of one machine before the identical-line bonus
    Fraction totalWin;    // expected total win of the four machines, identical-line bonus included
    Fraction rtp;         // totalWin / (4 * bet)
    Fraction hitRate;     // probability that one machine's line pays
    std::array<Fraction, WIN_TYPES.size()> typeOdds{};  // probability of each win type, in WIN_TYPES order
    // The return's share by award: what each win type adds to rtp before the identical-line bonus
    // (its machines' expected win over the bet), and what the bonus adds; together they make rtp.
    std::array<Fraction, WIN_TYPES.size()> typeReturn{};
    Fraction bonusReturn;
    // Expected number of groups of two, three and four identical winning machines per spin ("twin
    // groups"); a spin holds at most one group of three or four, so those two are also their
    // probabilities.
    long double twinGroups = 0;
    long double triplets = 0;
    long double quadruplets = 0;
};

// The figures for four independent machines whose lines follow `lines`. A machine in a group of n
// identical winning lines is paid n times its win, so by linearity
// E[total] = 4 * (E[win] + 3 * sum over winning lines L of P(L)^2 * win(L)).
RtpFigures ComputeRtp(const LineDistribution& lines, int bet);

// The figures of the game at a luck chance (percent, 0 to 100) and a bet.
RtpFigures ComputeRtp(int chance, int bet);

}  // namespace zarnavo::math
