#pragma once

#include "engine/slot_rules.h"

#include <array>
#include <cstdint>

// Plays spins through the game's own outcome code, as the spin button does, and counts what happened.
namespace zarnavo::math {

struct SimulationOptions {
    std::uint64_t spins = 1;     // spins to play
    std::uint64_t seed = 0;      // seed of the platform generator
    std::int64_t credit = 1000;  // credits before the first spin
    int bet = engine::MAXBET;    // bet per machine, 1 to 3
    int spinCount = 0;           // spins finished before the first one (the stored "SpinCount")
    int threads = 0;             // threads to play on, 0 for one per core; the report is the same for any
    std::uint64_t blockSpins = std::uint64_t{1} << 20;  // spins of one block, at least 1 (see below)
};

// The run is played in blocks of `blockSpins` spins, block b on the generator seeded with the seed and
// jumped b times (Xoshiro256::Jump). Within a block the draws follow each other as in the game; a run
// of at most one block draws exactly what the game would from that seed. Threads play blocks side by
// side; the tool keeps 2^20, and tests choose small blocks to have many.

// The threads that `threads` asks for: itself, or one per core for 0.
int ThreadCount(int threads);

// The shortest and longest lucky streak.
inline constexpr int SHORTEST_STREAK = 7;
inline constexpr int LONGEST_STREAK = 11;

struct SimulationReport {
    SimulationOptions options;
    std::uint64_t played = 0;  // spins played
    bool outOfCredit = false;  // stopped early: the credits could not pay the next spin
    std::int64_t finalCredit = 0;
    std::uint64_t charged = 0;          // credits bet, 4 * bet per spin
    std::uint64_t won = 0;              // credits won, identical-line bonus included
    std::uint64_t winningSpins = 0;     // spins with a total win above 0
    std::uint64_t winningMachines = 0;  // machine results with a win above 0 (4 per spin)
    // By luck chance, [0] for 30 and [1] for 60: spins, credits charged and won.
    std::array<std::uint64_t, 2> spinsAt{};
    std::array<std::uint64_t, 2> chargedAt{};
    std::array<std::uint64_t, 2> wonAt{};
    // Completed lucky streaks by their length in spins (7 to 11).
    std::array<std::uint64_t, LONGEST_STREAK + 1> streaks{};
    // The streak still running when the run ended: its drawn length and the spins of it played (0, 0
    // when none was running).
    int openStreakLength = 0;
    int openStreakPlayed = 0;
    // Groups of identical winning lines by size (2, 3 or 4 machines).
    std::array<std::uint64_t, engine::MACHINE + 1> groups{};
};

// Plays up to `options.spins` spins: each spin stops the run when the credits cannot pay it, charges
// 4 * bet, sets the spin count to the spins finished, decides the outcome with the game's luck
// control and pays the total win. Credits and lucky streaks carry over from spin to spin and from
// block to block, so the result is that of one player playing every spin in order, whatever the
// number of threads.
SimulationReport Simulate(const SimulationOptions& options);

}  // namespace zarnavo::math
