#include "math/simulate.h"

#include "engine/spin_outcome.h"
#include "platform/random.h"

#include <limits>

namespace zarnavo::math {

SimulationReport Simulate(const SimulationOptions& options)
{
    SimulationReport report;
    report.options = options;

    // The concrete, final generator: its draws inline into the outcome code.
    platform::PlatformRandom random(options.seed);
    engine::SlotState state;
    state._credit = options.credit;
    state._bet = options.bet;
    state._luckyTimer = 0;

    const std::int64_t cost = std::int64_t{engine::MACHINE} * options.bet;
    auto finished = static_cast<std::uint64_t>(options.spinCount);
    constexpr auto MAX_SPIN_COUNT = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    int streakLength = 0;

    for (std::uint64_t spin = 0; spin < options.spins; ++spin) {
        if (!engine::CanAffordSpin(state._credit, state._bet)) {
            report.outOfCredit = true;
            break;
        }
        state._credit -= cost;
        state._spinCount = static_cast<int>(finished < MAX_SPIN_COUNT ? finished : MAX_SPIN_COUNT);
        const bool inStreak = state._luckyTimer > 0;
        const int chance = engine::DecideOutcome(state, random);
        state._credit += state._win;
        ++finished;
        ++report.played;

        const auto lucky = static_cast<std::size_t>(chance == engine::LUCKY_CHANCE);
        const auto win = static_cast<std::uint64_t>(state._win);
        ++report.spinsAt[lucky];
        report.chargedAt[lucky] += static_cast<std::uint64_t>(cost);
        report.wonAt[lucky] += win;
        report.winningSpins += win > 0 ? 1 : 0;
        for (const int machineWin : state._machineWin) report.winningMachines += machineWin > 0 ? 1 : 0;
        for (const auto& group : state._identicals) ++report.groups[static_cast<std::size_t>(group.size)];

        if (lucky != 0 && !inStreak) streakLength = state._luckyTimer + 1;
        if (lucky != 0 && state._luckyTimer == 0) {
            ++report.streaks[static_cast<std::size_t>(streakLength)];
            streakLength = 0;
        }
    }

    if (state._luckyTimer > 0) {
        report.openStreakLength = streakLength;
        report.openStreakPlayed = streakLength - state._luckyTimer;
    }
    report.finalCredit = state._credit;
    report.charged = report.chargedAt[0] + report.chargedAt[1];
    report.won = report.wonAt[0] + report.wonAt[1];
    return report;
}

}  // namespace zarnavo::math
