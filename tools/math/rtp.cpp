/*
 * Turns the reel strips and the pay rules into exact odds by counting integer weights, with no
 * sampling. Stop weights are summed into symbol weights per reel, these are multiplied into a
 * weight for each three-symbol line, and ComputeRtp runs every line through the engine's own
 * EvaluateLine. Sums stay in 128-bit integers over a common denominator until the end, where they
 * become fractions; only the group counts use floating point.
 */
#include "math/rtp.h"

namespace zarnavo::math {

using engine::MACHINE;
using engine::PAYLINE;
using engine::REEL_COUNT;
using engine::STRIP_LENGTH;
using engine::SYMBOL_COUNT;

std::array<std::uint64_t, STRIP_LENGTH> StopWeights(int chance)
{
    const auto c = static_cast<std::uint64_t>(chance);
    std::array<std::uint64_t, STRIP_LENGTH> weights{};
    for (int l = 0; l < STRIP_LENGTH; ++l) {
        // The weights add up to 27000 for any chance: 27 * (1000 - c) + 3 * 9 * c. At chance 0 the
        // three outer positions weigh 0 and never stop; at 100 all thirty weigh 900, a uniform
        // draw.
        const bool inNarrowRange = l >= 2 && l <= STRIP_LENGTH - 2;
        weights[static_cast<std::size_t>(l)] = inNarrowRange ? 1000 - c : 9 * c;
    }
    return weights;
}

LineDistribution PaylineDistribution(int chance)
{
    const auto stops = StopWeights(chance);
    // Per reel, the weight of each symbol on the payline row.
    std::array<std::array<Uint128, SYMBOL_COUNT>, REEL_COUNT> symbols{};
    for (int k = 0; k < REEL_COUNT; ++k) {
        for (int l = 0; l < STRIP_LENGTH; ++l) {
            const int symbol =
                engine::ReelWindow(k, l)[static_cast<std::size_t>(PAYLINE[0][static_cast<std::size_t>(k)])];
            // Added, not assigned, because a symbol can stand at several stops of a strip.
            symbols[static_cast<std::size_t>(k)][static_cast<std::size_t>(symbol)] +=
                stops[static_cast<std::size_t>(l)];
        }
    }
    LineDistribution lines;
    lines.denominator = Uint128{STOP_DENOMINATOR} * STOP_DENOMINATOR * STOP_DENOMINATOR;
    for (int s0 = 0; s0 < SYMBOL_COUNT; ++s0) {
        for (int s1 = 0; s1 < SYMBOL_COUNT; ++s1) {
            for (int s2 = 0; s2 < SYMBOL_COUNT; ++s2) {
                lines.weight[static_cast<std::size_t>(LineIndex(s0, s1, s2))] =
                    symbols[0][static_cast<std::size_t>(s0)] * symbols[1][static_cast<std::size_t>(s1)] *
                    symbols[2][static_cast<std::size_t>(s2)];
            }
        }
    }
    return lines;
}

int WinTypeSlot(int type)
{
    for (std::size_t i = 0; i < WIN_TYPES.size(); ++i) {
        if (WIN_TYPES[i] == type) return static_cast<int>(i);
    }
    // A type not in WIN_TYPES shares the last slot with NO_WIN, so the result is always a valid
    // index.
    return static_cast<int>(WIN_TYPES.size()) - 1;
}

RtpFigures ComputeRtp(const LineDistribution& lines, int bet)
{
    const Uint128 d = lines.denominator;
    Uint128 winSum = 0;      // sum of P(L) * win(L), over d
    Uint128 squaredSum = 0;  // sum of P(L)^2 * win(L), over d^2
    Uint128 hits = 0;
    std::array<Uint128, WIN_TYPES.size()> types{};
    std::array<Uint128, WIN_TYPES.size()> typeWins{};  // sum of P(L) * win(L) by type, over d
    long double twins = 0;
    long double triplets = 0;
    long double quadruplets = 0;

    for (int s0 = 0; s0 < SYMBOL_COUNT; ++s0) {
        for (int s1 = 0; s1 < SYMBOL_COUNT; ++s1) {
            for (int s2 = 0; s2 < SYMBOL_COUNT; ++s2) {
                const Uint128 w = lines.weight[static_cast<std::size_t>(LineIndex(s0, s1, s2))];
                const engine::LineWin line = engine::EvaluateLine(s0, s1, s2, bet);
                // Counted before the skip below, so losing lines get their odds too and the type
                // odds sum to 1.
                types[static_cast<std::size_t>(WinTypeSlot(line.type))] += w;
                if (line.win <= 0 || w == 0) continue;
                const auto win = static_cast<Uint128>(line.win);
                hits += w;
                winSum += w * win;
                typeWins[static_cast<std::size_t>(WinTypeSlot(line.type))] += w * win;
                squaredSum += w * w * win;
                // The machines showing this line are binomial(4, p); each count of two or more is a group.
                const long double p = static_cast<long double>(w) / static_cast<long double>(d);
                const long double q = 1 - p;
                // Six is the number of ways to pick two of four machines. Two pairs on different
                // lines count as two groups, one under each line.
                twins += 6 * p * p * q * q;
                triplets += 4 * p * p * p * q;
                quadruplets += p * p * p * p;
            }
        }
    }

    RtpFigures figures;
    figures.bet = bet;
    figures.machineWin = MakeFraction(winSum, d);
    // Each of the three other machines matches with probability P(L) and then adds one more win.
    // Two machines sharing a line that pays 10 get 20 each. Multiplying winSum by d brings both
    // terms over d^2.
    const Uint128 perMachine = winSum * d + 3 * squaredSum;  // over d^2
    figures.totalWin = MakeFraction(Uint128{MACHINE} * perMachine, d * d);
    // The machine count cancels against the four bets charged, so neither appears. The bet must
    // not be 0, as it is a factor of the denominator.
    figures.rtp = MakeFraction(perMachine, d * d * static_cast<Uint128>(bet));
    figures.hitRate = MakeFraction(hits, d);
    for (std::size_t i = 0; i < types.size(); ++i) {
        figures.typeOdds[i] = MakeFraction(types[i], d);
        figures.typeReturn[i] = MakeFraction(typeWins[i], d * static_cast<Uint128>(bet));
    }
    figures.bonusReturn = MakeFraction(3 * squaredSum, d * d * static_cast<Uint128>(bet));
    figures.twinGroups = twins;
    figures.triplets = triplets;
    figures.quadruplets = quadruplets;
    return figures;
}

RtpFigures ComputeRtp(int chance, int bet)
{
    return ComputeRtp(PaylineDistribution(chance), bet);
}

}  // namespace zarnavo::math
