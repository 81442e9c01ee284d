#pragma once

#include "engine/slot_rules.h"

#include <array>
#include <cstdint>

// The decision of one spin across the four machines, before any reel moves: the luck control, the
// twelve stops, each machine's payline and the identical-line bonus. Templated on the random source
// so that the game (through the platform's generator) and zarnavo-math run the same code.
namespace zarnavo::engine {

// Groups of two or more machines whose winning lines show the same three symbols; each group in
// ascending machine order, the groups ordered by their first machine. Fixed capacity, no allocation.
struct Identicals {
    struct Group {
        std::array<int, MACHINE> machines{};
        int size = 0;
    };

    std::array<Group, MACHINE> groups{};
    int count = 0;

    void Clear() { count = 0; }
    void AppendSingle(int machine) { groups[count++] = Group{{machine}, 1}; }
    void Remove(int index);
    const Group* begin() const { return groups.data(); }
    const Group* end() const { return groups.data() + count; }
};

// The slot engine's player and spin state: the fields of `Game` that a spin reads and decides.
struct SlotState {
    std::int64_t _credit = CREDITS;
    int _bet = MAXBET;
    int _win = 0;
    int _spinCount = 0;
    int _luckyTimer = 0;
    std::array<std::array<int, REEL_COUNT>, MACHINE> _reelIndex{};
    std::array<Window, MACHINE> _reelItem{};
    std::array<std::array<int, PAYLINES>, MACHINE> _winType{};
    std::array<std::array<Marks, PAYLINES>, MACHINE> _paylineWin{};
    std::array<int, MACHINE> _machineWin{};
    Identicals _identicals;
};

inline constexpr int NORMAL_CHANCE = 30;
inline constexpr int LUCKY_CHANCE = 60;

// Whether the credits pay for a spin of all machines at `bet`.
constexpr bool CanAffordSpin(std::int64_t credit, int bet)
{
    return credit >= 1 && credit >= std::int64_t{MACHINE} * bet;
}

// The luck chance of this spin, 30 or 60, from the state after the charge; starts or counts down a
// lucky streak in `_luckyTimer`. A random draw is made only where the rows before it did not decide.
// `State` is SlotState or any type with its `_luckyTimer`, `_credit`, `_spinCount` and `_bet`.
template <class State, class Rng>
int LuckChance(State& s, Rng& rng)
{
    if (s._luckyTimer > 0) {
        --s._luckyTimer;
        return LUCKY_CHANCE;
    }
    const std::int64_t credit = s._credit;
    const bool streak = s._spinCount == 0                                                    //
                        || credit < 10 * std::int64_t{s._bet}                                //
                        || (s._spinCount <= 49 && credit <= 1999 && rng.Range(0, 100) < 20)  //
                        || (credit <= 1999 && rng.Range(0, 1000) < 5)                        //
                        || (credit >= 2000 && credit <= 9999 && rng.Range(0, 1000) < 4)      //
                        || (credit >= 10000 && rng.Range(0, 1000) < 3);
    if (!streak) return NORMAL_CHANCE;
    s._luckyTimer = rng.Range(7, 12) - 1;
    return LUCKY_CHANCE;
}

// One reel's stop: with `chance` percent from the whole strip, otherwise from positions 2 to 28,
// which keeps the wild out of all three rows.
template <class Rng>
int DrawStop(int chance, Rng& rng)
{
    // Written without a branch: the two ranges differ only in their ends.
    const bool wholeStrip = rng.Range(0, 100) < chance;
    return rng.Range(wholeStrip ? 0 : 2, wholeStrip ? STRIP_LENGTH : STRIP_LENGTH - 1);
}

// Fills machine m's window from its stops in `_reelIndex`.
inline void FillWindow(SlotState& s, int m)
{
    for (int k = 0; k < REEL_COUNT; ++k) s._reelItem[m][k] = ReelWindow(k, s._reelIndex[m][k]);
}

// Merges the one-machine groups of winning machines in `_identicals` into groups of identical
// lines and drops the groups of one.
void GroupIdenticalLines(SlotState& s);

// Steps after the charge: the luck chance, the twelve stops with their windows and wins, the
// identical-line multipliers and the total `_win`. Returns the luck chance used.
template <class Rng>
int DecideOutcome(SlotState& s, Rng& rng)
{
    const int chance = LuckChance(s, rng);
    s._identicals.Clear();
    for (int m = 0; m < MACHINE; ++m) {
        for (auto& stop : s._reelIndex[m]) stop = DrawStop(chance, rng);
        FillWindow(s, m);
        s._machineWin[m] = GetWin(s._reelItem[m], s._paylineWin[m], s._winType[m], PAYLINES, s._bet);
        if (s._machineWin[m] > 0) s._identicals.AppendSingle(m);
    }
    if (s._identicals.count > 1)
        GroupIdenticalLines(s);
    else
        s._identicals.Clear();
    for (const auto& group : s._identicals) {
        for (int i = 0; i < group.size; ++i) s._machineWin[group.machines[i]] *= group.size;
    }
    s._win = 0;
    for (const int win : s._machineWin) s._win += win;
    return chance;
}

}  // namespace zarnavo::engine
