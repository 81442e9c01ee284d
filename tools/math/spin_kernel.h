#pragma once

#include "engine/slot_rules.h"
#include "engine/spin_outcome.h"
#include "platform/random.h"

#include <array>
#include <cstdint>

// The simulation's spin: what DecideOutcome decides, with the same draws in the same order (the
// game's own LuckChance and DrawStop), but keeping only what the tool counts. It looks up the one
// payline symbol of each reel instead of filling the window, names a machine's line by one code
// instead of its marks, and works out the identical-line groups from those codes without a list.
namespace zarnavo::math {

// The luck control's inputs and its streak, as LuckChance reads and writes them.
struct LuckState {
    std::int64_t _credit = 0;
    int _bet = engine::MAXBET;
    int _spinCount = 0;
    int _luckyTimer = 0;
};

// One spin's outcome.
struct SpinOutcome {
    int chance = 0;
    int win = 0;                                    // the total, identical-line bonus included
    std::array<int, engine::MACHINE> machineWin{};  // each machine's win, bonus included
    std::array<int, engine::MACHINE> line{};        // each machine's payline as LineCode
    std::array<int, engine::MACHINE + 1> groups{};  // identical-line groups by size (2 to 4)
    int winningMachines = 0;
};

// A payline's three symbols as one number, s0 * 49 + s1 * 7 + s2, the index of the line tables.
constexpr int LineCode(int s0, int s1, int s2)
{
    return (s0 * engine::SYMBOL_COUNT + s1) * engine::SYMBOL_COUNT + s2;
}

namespace detail {

// Per reel and stop, that reel's share of the line code: its payline symbol times 49, 7 or 1.
struct StopCodes {
    std::array<std::array<int, engine::STRIP_LENGTH>, engine::REEL_COUNT> code{};
};

constexpr StopCodes MakeStopCodes()
{
    StopCodes table{};
    constexpr int SCALE[engine::REEL_COUNT] = {engine::SYMBOL_COUNT * engine::SYMBOL_COUNT, engine::SYMBOL_COUNT, 1};
    for (int k = 0; k < engine::REEL_COUNT; ++k) {
        for (int l = 0; l < engine::STRIP_LENGTH; ++l) {
            table.code[k][l] = engine::ReelWindow(k, l)[engine::PAYLINE[0][k]] * SCALE[k];
        }
    }
    return table;
}

inline constexpr StopCodes STOP_CODES = MakeStopCodes();

// Per bet, what each line code pays.
struct LinePays {
    std::array<std::array<int, LineCode(6, 6, 6) + 1>, engine::MAXBET> pay{};
};

constexpr LinePays MakeLinePays()
{
    LinePays table{};
    for (int bet = 1; bet <= engine::MAXBET; ++bet) {
        for (int code = 0; code <= LineCode(6, 6, 6); ++code) {
            table.pay[bet - 1][code] = engine::LineResult(code / 49, code / engine::SYMBOL_COUNT % engine::SYMBOL_COUNT,
                                                          code % engine::SYMBOL_COUNT, bet)
                                           .win;
        }
    }
    return table;
}

inline constexpr LinePays LINE_PAYS = MakeLinePays();

}  // namespace detail

// Two values of Next32 already taken, then the generator's next ones: a source that draws exactly
// what the generator would have drawn had the two values not been taken.
class Replay {
public:
    Replay(const std::array<std::uint32_t, 2>& taken, platform::Xoshiro256& rng) : _taken(taken), _rng(rng) {}

    int Range(int a, int b)
    {
        return platform::Xoshiro256::Range(a, b, [this] { return _used < 2 ? _taken[_used++] : _rng.Next32(); });
    }

private:
    std::array<std::uint32_t, 2> _taken;
    std::size_t _used = 0;
    platform::Xoshiro256& _rng;
};

// DrawStop for one reel from one step of the generator: its two bounded draws take the two values
// that Next32 would hand out next. Where either value falls in the range that makes Below test for
// rejection (about one reel in 30 million), DrawStop itself draws the reel from those two values
// onwards, so a rejection draws exactly what the game draws.
[[gnu::always_inline]] inline int DrawStopFast(std::uint64_t wholeBelow, platform::Xoshiro256& rng, int chance)
{
    std::array<std::uint32_t, 2> taken;
    rng.Next32Pair(taken[0], taken[1]);
    // The two ranges are told apart by arithmetic, not by a branch that would guess wrong on every
    // third reel: the whole strip is 30 positions from 0, the wild-free range 27 from 2.
    const auto wholeStrip = static_cast<std::uint32_t>(taken[0] < wholeBelow);
    const std::uint32_t span = engine::STRIP_LENGTH - 3 + 3 * wholeStrip;
    const std::uint64_t position = std::uint64_t{taken[1]} * span;
    if (taken[0] * 100u < 100u || static_cast<std::uint32_t>(position) < span) [[unlikely]] {
        Replay replay(taken, rng);
        return engine::DrawStop(chance, replay);
    }
    return static_cast<int>(2 - 2 * wholeStrip + static_cast<std::uint32_t>(position >> 32));
}

// Below(100) < chance, that is (x * 100) >> 32 < chance, holds for the 32-bit values x below this.
constexpr std::uint64_t WholeStripBelow(int chance)
{
    return ((static_cast<std::uint64_t>(chance) << 32) + 99) / 100;
}

// The stop draw of a generator without Next32Pair: DrawStop itself.
template <class Rng>
[[gnu::always_inline]] inline int DrawStopFast(std::uint64_t, Rng& rng, int chance)
{
    return engine::DrawStop(chance, rng);
}

// Decides the reels of one spin at a luck chance and a bet: machine by machine and reel by reel the
// stops, the pays and the identical-line bonus. `stops`, when given, receives the twelve stops in draw
// order.
template <class Rng>
[[gnu::always_inline]] inline void DecideReels(int chance, int bet, Rng& rng, SpinOutcome& out, int* stops = nullptr)
{
    out.chance = chance;
    const auto& pays = detail::LINE_PAYS.pay[static_cast<std::size_t>(bet - 1)];
    const std::uint64_t wholeBelow = WholeStripBelow(out.chance);
    int total = 0;
    int winners = 0;
#pragma GCC unroll 4
    for (int m = 0; m < engine::MACHINE; ++m) {
        int code = 0;
#pragma GCC unroll 3
        for (int k = 0; k < engine::REEL_COUNT; ++k) {
            const int stop = DrawStopFast(wholeBelow, rng, out.chance);
            if (stops != nullptr) *stops++ = stop;
            code += detail::STOP_CODES.code[static_cast<std::size_t>(k)][static_cast<std::size_t>(stop)];
        }
        const int pay = pays[static_cast<std::size_t>(code)];
        out.line[static_cast<std::size_t>(m)] = code;
        out.machineWin[static_cast<std::size_t>(m)] = pay;
        total += pay;
        winners += pay > 0 ? 1 : 0;
    }
    out.winningMachines = winners;
    out.groups = {};
    if (winners >= 2) [[unlikely]] {
        // Winning machines with equal lines form a group of n, each paid n times. Equal codes pay
        // equally, so counting every machine with the same code counts only winners.
        total = 0;
        for (int m = 0; m < engine::MACHINE; ++m) {
            const int pay = out.machineWin[static_cast<std::size_t>(m)];
            if (pay == 0) continue;
            int size = 0;
            bool first = true;
            for (int j = 0; j < engine::MACHINE; ++j) {
                const bool same = out.line[static_cast<std::size_t>(j)] == out.line[static_cast<std::size_t>(m)];
                size += same ? 1 : 0;
                first = first && !(same && j < m);
            }
            if (size >= 2 && first) ++out.groups[static_cast<std::size_t>(size)];
            out.machineWin[static_cast<std::size_t>(m)] = pay * size;
            total += pay * size;
        }
    }
    out.win = total;
}

// Decides one spin after the charge: the luck chance from `luck` (whose streak it advances), then the
// reels.
template <class Rng>
[[gnu::always_inline]] inline void DecideSpin(LuckState& luck, Rng& rng, SpinOutcome& out, int* stops = nullptr)
{
    const int chance = engine::LuckChance(luck, rng);
    DecideReels(chance, luck._bet, rng, out, stops);
}

}  // namespace zarnavo::math
