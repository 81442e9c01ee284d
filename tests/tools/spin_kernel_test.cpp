#include "math/spin_kernel.h"
#include "math/simulate.h"

#include "engine/spin_outcome.h"
#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

using namespace zarnavo;
using namespace zarnavo::math;

namespace {

// The groups of a decided spin by size, as the kernel counts them.
std::array<int, engine::MACHINE + 1> GroupSizes(const engine::SlotState& s)
{
    std::array<int, engine::MACHINE + 1> sizes{};
    for (const auto& group : s._identicals) ++sizes[static_cast<std::size_t>(group.size)];
    return sizes;
}

}  // namespace

// A million spins from one seed, decided twice: by the kernel on the plain generator, and by the
// game's DecideOutcome on the platform generator behind the Random interface, which is what StartSpin
// calls after the charge. Players of every kind take turns (first spins, the early and the poor rows
// of the luck control, middle and rich credits, every bet), their credits moving with their wins, so
// every row of the luck control draws; one missed or extra draw would shift every spin after it.
TEST(SpinKernel, DecidesWhatTheGameDecidesForAMillionSeededSpins)
{
    constexpr std::uint64_t SEED = 20240601;
    platform::Xoshiro256 fast(SEED);
    platform::PlatformRandom platform(SEED);
    platform::Random& gameRandom = platform;

    const std::int64_t credits[] = {12, 29, 30, 120, 1999, 2000, 9999, 10000, 1'000'000};
    const int spinCounts[] = {0, 1, 49, 50, 100000};
    LuckState luck;
    engine::SlotState game;
    SpinOutcome out;
    std::array<int, 12> stops{};
    int mismatches = 0;
    for (int spin = 0; spin < 1'000'000 && mismatches < 5; ++spin) {
        const int player = spin / 400;
        if (spin % 400 == 0 || !engine::CanAffordSpin(luck._credit, luck._bet)) {
            luck._credit = credits[player % 9];
            luck._bet = 1 + player % 3;
            luck._spinCount = spinCounts[player % 5];
            luck._luckyTimer = 0;
        }
        luck._credit -= std::int64_t{engine::MACHINE} * luck._bet;
        game._credit = luck._credit;
        game._bet = luck._bet;
        game._spinCount = luck._spinCount;
        game._luckyTimer = luck._luckyTimer;

        DecideSpin(luck, fast, out, stops.data());
        const int chance = engine::DecideOutcome(game, gameRandom);

        bool same = chance == out.chance && game._luckyTimer == luck._luckyTimer && game._win == out.win &&
                    game._machineWin == out.machineWin && GroupSizes(game) == out.groups;
        int winners = 0;
        for (int m = 0; m < engine::MACHINE; ++m) {
            winners += game._machineWin[static_cast<std::size_t>(m)] > 0 ? 1 : 0;
            for (int k = 0; k < engine::REEL_COUNT; ++k) {
                same = same && game._reelIndex[static_cast<std::size_t>(m)][static_cast<std::size_t>(k)] ==
                                   stops[static_cast<std::size_t>(m * engine::REEL_COUNT + k)];
            }
        }
        same = same && winners == out.winningMachines;
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << "spin " << spin << ": chance " << out.chance << " / " << chance << ", win " << out.win
                          << " / " << game._win;
        }
        luck._credit += out.win;
        luck._spinCount = luck._spinCount < std::numeric_limits<int>::max() ? luck._spinCount + 1 : luck._spinCount;
    }
}

// The fast stop draw leaves the one-step path when a value falls where Below tests for rejection. Here
// the generator is put where its next output has such a value: a percent draw that Below rejects (0,
// and 2^32 + 4 over 100), one it tests but keeps (low product 96), a position draw that is rejected,
// each with and without a half kept from before. The stop and every draw after it agree with DrawStop.
TEST(SpinKernel, RejectedDrawsAreDrawnAsTheGameDraws)
{
    // The state[1] whose next output is `output`: the output is rotl(s1 * 5, 7) * 9.
    const auto stateFor = [](std::uint64_t output) {
        std::uint64_t inverse9 = 9;  // Newton's iteration for the inverse of 9 modulo 2^64
        for (int i = 0; i < 6; ++i) inverse9 *= 2 - 9 * inverse9;
        std::uint64_t inverse5 = 5;
        for (int i = 0; i < 6; ++i) inverse5 *= 2 - 5 * inverse5;
        const std::uint64_t rotated = output * inverse9;
        return ((rotated >> 7) | (rotated << 57)) * inverse5;
    };
    const std::uint32_t keptPercent = static_cast<std::uint32_t>((24 * (std::uint64_t{1} << 32) + 96) / 100);
    ASSERT_EQ(keptPercent * 100u, 96u);
    const std::uint32_t rejectedPercent = static_cast<std::uint32_t>(((std::uint64_t{1} << 32) + 4) / 100);
    ASSERT_EQ(rejectedPercent * 100u, 4u);
    struct Case {
        const char* what;
        std::uint32_t first;
        std::uint32_t second;
    };
    const Case cases[] = {
        {"percent 0 rejected", 0, 0x9000'0000},
        {"percent rejected past zero", rejectedPercent, 0x1234'5678},
        {"percent tested and kept", keptPercent, 0x8765'4321},
        {"position 0 rejected", 0x4000'0000, 0},
        {"both ordinary", 0x4000'0000, 0x4000'0000},
    };
    for (const Case& c : cases) {
        for (const bool kept : {false, true}) {
            for (const int chance : {30, 60}) {
                SCOPED_TRACE(::testing::Message() << c.what << (kept ? ", a half kept" : "") << ", chance " << chance);
                // Without a kept half both values are the halves of the next output. With one, the first is
                // the low half of an output already drawn from and the second the high half of the output
                // after it: one step turns state[1] into state[1] ^ state[0] ^ state[2].
                platform::Xoshiro256 start;
                if (!kept) {
                    start = platform::Xoshiro256::FromState(
                        {0x1111, stateFor((std::uint64_t{c.first} << 32) | c.second), 0x3333, 0x4444});
                } else {
                    const std::uint64_t s1 = stateFor((std::uint64_t{0xABCD} << 32) | c.first);
                    const std::uint64_t next = stateFor((std::uint64_t{c.second} << 32) | 0x5555);
                    const std::uint64_t s2 = 0x2222;
                    start = platform::Xoshiro256::FromState({s1 ^ next ^ s2, s1, s2, 0x4444});
                    EXPECT_EQ(start.Next32(), 0xABCDu);
                }
                platform::Xoshiro256 fast = start;
                platform::Xoshiro256 game = start;
                const int fastStop = DrawStopFast(WholeStripBelow(chance), fast, chance);
                EXPECT_EQ(fastStop, engine::DrawStop(chance, game));
                for (int i = 0; i < 4; ++i) EXPECT_EQ(fast.Next32(), game.Next32());
            }
        }
    }
}

namespace {

void ExpectSameReport(const SimulationReport& a, const SimulationReport& b)
{
    EXPECT_EQ(a.played, b.played);
    EXPECT_EQ(a.outOfCredit, b.outOfCredit);
    EXPECT_EQ(a.finalCredit, b.finalCredit);
    EXPECT_EQ(a.won, b.won);
    EXPECT_EQ(a.charged, b.charged);
    EXPECT_EQ(a.winningSpins, b.winningSpins);
    EXPECT_EQ(a.winningMachines, b.winningMachines);
    EXPECT_EQ(a.spinsAt, b.spinsAt);
    EXPECT_EQ(a.wonAt, b.wonAt);
    EXPECT_EQ(a.streaks, b.streaks);
    EXPECT_EQ(a.groups, b.groups);
    EXPECT_EQ(a.openStreakLength, b.openStreakLength);
    EXPECT_EQ(a.openStreakPlayed, b.openStreakPlayed);
}

}  // namespace

// Blocks played side by side give the one-thread report: rich players (blocks played ahead hold),
// streaks running across block ends (those blocks are played again), poor players near the luck
// control's thresholds, and a run that goes broke in the middle.
TEST(Simulation, TheReportIsTheSameOnAnyNumberOfThreads)
{
    struct Case {
        const char* what;
        std::int64_t credit;
        int bet;
        std::uint64_t spins;
        std::uint64_t blockSpins;
    };
    const Case cases[] = {
        {"rich", 1'000'000'000, 3, 600'000, 4096},
        {"short blocks, many streaks across their ends", 1'000'000'000, 2, 30'000, 7},
        {"from a first start", 1000, 3, 400'000, 5000},
        {"poor, near the thresholds", 40, 1, 300'000, 300},
        {"broke early", 12, 3, 1'000'000, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulationOptions options;
        options.seed = 99;
        options.credit = c.credit;
        options.bet = c.bet;
        options.spins = c.spins;
        options.blockSpins = c.blockSpins;
        options.threads = 1;
        const SimulationReport one = Simulate(options);
        for (const int threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            options.threads = threads;
            ExpectSameReport(Simulate(options), one);
        }
    }
}

// A run of one block is the game's own sequence of spins from the seed: the same report as spins
// decided one after the other by DecideOutcome on the platform generator.
TEST(Simulation, ARunOfOneBlockPlaysTheGamesSpinsFromTheSeed)
{
    SimulationOptions options;
    options.seed = 31;
    options.credit = 5000;
    options.bet = 2;
    options.spins = 300'000;
    const SimulationReport report = Simulate(options);

    SimulationReport game;
    platform::PlatformRandom random(options.seed);
    platform::Random& gameRandom = random;
    engine::SlotState state;
    state._credit = options.credit;
    state._bet = options.bet;
    int streakLength = 0;
    for (std::uint64_t spin = 0; spin < options.spins; ++spin) {
        if (!engine::CanAffordSpin(state._credit, state._bet)) {
            game.outOfCredit = true;
            break;
        }
        state._credit -= 4 * state._bet;
        state._spinCount = static_cast<int>(spin);
        const bool inStreak = state._luckyTimer > 0;
        const auto lucky = static_cast<std::size_t>(engine::DecideOutcome(state, gameRandom) == engine::LUCKY_CHANCE);
        state._credit += state._win;
        ++game.played;
        ++game.spinsAt[lucky];
        game.wonAt[lucky] += static_cast<std::uint64_t>(state._win);
        game.winningSpins += state._win > 0 ? 1 : 0;
        for (const int win : state._machineWin) game.winningMachines += win > 0 ? 1 : 0;
        for (const auto& group : state._identicals) ++game.groups[static_cast<std::size_t>(group.size)];
        if (lucky != 0 && !inStreak) streakLength = state._luckyTimer + 1;
        if (lucky != 0 && state._luckyTimer == 0) ++game.streaks[static_cast<std::size_t>(streakLength)];
    }
    game.finalCredit = state._credit;
    game.won = game.wonAt[0] + game.wonAt[1];
    game.charged = 4 * static_cast<std::uint64_t>(options.bet) * game.played;
    if (state._luckyTimer > 0) {
        game.openStreakLength = streakLength;
        game.openStreakPlayed = streakLength - state._luckyTimer;
    }
    ExpectSameReport(report, game);
}
