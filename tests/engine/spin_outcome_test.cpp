/*
 * Checks the rules that settle a spin: the luck chance, the draw of each stop, the price, and the
 * wins with their groups of identical lines. Draws come from a script that fails on a wrong range
 * or an extra draw, and Done shows that none was left out, so the tests fix the order of the draws
 * as well as the results. DecideOutcome takes the luck draws first, then the stops machine by
 * machine and reel by reel.
 */
#include "engine/spin_outcome.h"
#include "scripted_random.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zarnavo::engine;
using zarnavo::testing::ScriptedRandom;

namespace {

// The first three numbers set the state and the last two are expected results. Draw ranges leave
// out their end, so {7, 12} gives a streak of 7 to 11 spins.
struct LuckCase {
    const char* what;
    int spinCount;
    std::int64_t credit;
    int bet;
    std::vector<ScriptedRandom::Draw> draws;  // every draw the row needs, streak length included
    int chance;
    int luckyTimer;
};

}  // namespace

TEST(LuckControl, RowsAreTestedInOrderWithOnlyTheDrawsTheyNeed)
{
    // A lucky row draws the streak length and uses one spin of it at once: length 9 leaves a timer
    // of 8. The rare row's limit falls as credits grow: a draw of 4 is lucky at 1999 credits but
    // misses at 9999, and 3 is lucky at 2000 but misses at 500000.
    const LuckCase cases[] = {
        {"first spin", 0, 1000, 3, {{7, 12, 9}}, 60, 8},
        {"credits below ten bets", 80, 29, 3, {{7, 12, 7}}, 60, 6},
        {"ten bets exactly is not low", 80, 30, 3, {{0, 1000, 5}}, 30, 0},
        {"early spins, draw below 20", 49, 1999, 1, {{0, 100, 19}, {7, 12, 11}}, 60, 10},
        {"early spins, draw 20 falls to the rare row", 49, 1999, 1, {{0, 100, 20}, {0, 1000, 4}, {7, 12, 7}}, 60, 6},
        {"early spins, both draws miss", 10, 500, 1, {{0, 100, 99}, {0, 1000, 5}}, 30, 0},
        {"spin 50 skips the early row", 50, 1999, 1, {{0, 1000, 4}, {7, 12, 8}}, 60, 7},
        {"2000 credits skip both low rows", 10, 2000, 1, {{0, 1000, 3}, {7, 12, 7}}, 60, 6},
        {"middle credits miss", 10, 9999, 1, {{0, 1000, 4}}, 30, 0},
        {"rich player", 10, 10000, 1, {{0, 1000, 2}, {7, 12, 10}}, 60, 9},
        {"rich player misses", 10, 500000, 3, {{0, 1000, 3}}, 30, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each row, since a timer left from a lucky row would skip the tests of the next
        // one.
        SlotState state;
        state._spinCount = c.spinCount;
        state._credit = c.credit;
        state._bet = c.bet;
        ScriptedRandom random;
        for (const auto& d : c.draws) random.Expect(d.a, d.b, d.value);
        EXPECT_EQ(LuckChance(state, random), c.chance);
        EXPECT_EQ(state._luckyTimer, c.luckyTimer);
        EXPECT_TRUE(random.Done()) << random.Left() << " scripted draws unused";
    }
}

TEST(LuckControl, AStreakOfSevenCoversThisSpinAndTheNextSix)
{
    SlotState state;
    // Past the early spins and low credits, so only the rare row is drawn.
    state._spinCount = 100;
    state._credit = 5000;
    ScriptedRandom random;
    random.Expect(0, 1000, 0);
    random.Expect(7, 12, 7);
    // The first call makes both draws and leaves 6 on the timer; the next six count it down to 0.
    // The script is empty by then, so a draw during the streak would fail.
    for (int spin = 1; spin <= 7; ++spin) EXPECT_EQ(LuckChance(state, random), LUCKY_CHANCE) << spin;
    EXPECT_EQ(state._luckyTimer, 0);
    // The eighth spin tests the rows again.
    random.Expect(0, 1000, 999);
    EXPECT_EQ(LuckChance(state, random), NORMAL_CHANCE);
    EXPECT_TRUE(random.Done());
}

TEST(StopDraw, ChanceDecidesBetweenTheWholeStripAndTheWildFreeRange)
{
    ScriptedRandom random;
    // The first argument of DrawStop is the chance, the 30 in the range is the strip's end. A draw
    // of 29 is below the chance and opens the whole strip; 30 is not, and leaves stops 2 to 28.
    random.Expect(0, 100, 29);
    random.Expect(0, 30, 0);
    EXPECT_EQ(DrawStop(30, random), 0);
    random.Expect(0, 100, 30);
    random.Expect(2, 29, 28);
    EXPECT_EQ(DrawStop(30, random), 28);
    EXPECT_TRUE(random.Done());
}

TEST(CreditCheck, FourBetsAndAtLeastOneCreditPayForASpin)
{
    // Bet 3 costs 12, so 12 credits are just enough and 11 are not.
    EXPECT_TRUE(CanAffordSpin(12, 3));
    EXPECT_FALSE(CanAffordSpin(11, 3));
    EXPECT_TRUE(CanAffordSpin(4, 1));
    EXPECT_FALSE(CanAffordSpin(3, 1));
    EXPECT_FALSE(CanAffordSpin(0, 1));
    EXPECT_FALSE(CanAffordSpin(-8, 1));
    // More credits than 32 bits can hold.
    EXPECT_TRUE(CanAffordSpin(5'000'000'000, 3));
}

namespace {

// Stops (reel 0, 1, 2) that put these payline lines on the machines.
constexpr std::array<int, 3> SEVENS{10, 8, 4};
// Each reel has its own strip, so a stop number means nothing without its reel: stop 8 is a seven
// on reel 1 but a triple bar on reel 0.
constexpr std::array<int, 3> WILD_SEVEN_SEVEN{0, 8, 4};
constexpr std::array<int, 3> SEVEN_WILD_SEVEN{10, 0, 4};
constexpr std::array<int, 3> TRIPLE_BARS{8, 4, 8};
constexpr std::array<int, 3> BLANKS{1, 3, 5};
constexpr std::array<int, 3> BLANK_BLANK_SEVEN{1, 3, 4};

// Decides a spin at chance 30 whose twelve stops are the given ones.
SlotState SpinWithStops(const std::array<std::array<int, 3>, MACHINE>& stops, int bet)
{
    // These counts leave only the rare row, and its draw of 999 misses, which gives the chance of
    // 30 that the stop draws below are scripted for.
    SlotState state;
    state._spinCount = 100;
    state._credit = 50000;
    state._bet = bet;
    ScriptedRandom random;
    random.Expect(0, 1000, 999);
    for (const auto& machine : stops) {
        for (const int stop : machine) {
            // Stops 0, 1 and 29 lie outside the wild-free range and can only come from the whole
            // strip, so their chance draw is 0. For stop 10 it is 99, followed by 10 from the
            // narrower range.
            if (stop < 2 || stop > 28) {
                random.Expect(0, 100, 0);
                random.Expect(0, 30, stop);
            } else {
                random.Expect(0, 100, 99);
                random.Expect(2, 29, stop);
            }
        }
    }
    EXPECT_EQ(DecideOutcome(state, random), NORMAL_CHANCE);
    EXPECT_TRUE(random.Done());
    return state;
}

std::vector<std::vector<int>> Groups(const SlotState& state)
{
    std::vector<std::vector<int>> groups;
    // Only the first `size` entries of a group's array belong to it.
    for (const auto& group : state._identicals)
        groups.emplace_back(group.machines.begin(), group.machines.begin() + group.size);
    return groups;
}

}  // namespace

TEST(IdenticalLines, GroupsMultiplyTheirMachinesWins)
{
    struct Case {
        const char* what;
        std::array<std::array<int, 3>, MACHINE> stops;
        int bet;
        std::array<int, MACHINE> machineWin;
        int win;
        std::vector<std::vector<int>> groups;
    };
    // A machine's win is its line's pay times the bet times the size of its group. Triple bars pay
    // 40, so four of them at bet 2 give 40 * 2 * 4 = 320 each and 1280 in all. In the wild row
    // machine 0 also has a wild and two sevens, but in another order, so it keeps 240 while the
    // matching pair doubles to 480 each.
    const Case cases[] = {
        {"twins double", {SEVENS, BLANKS, SEVENS, BLANKS}, 1, {160, 0, 160, 0}, 320, {{0, 2}}},
        {"the wild's place matters",
         {SEVEN_WILD_SEVEN, WILD_SEVEN_SEVEN, BLANKS, WILD_SEVEN_SEVEN},
         1,
         {240, 480, 0, 480},
         1200,
         {{1, 3}}},
        {"quadruplets",
         {TRIPLE_BARS, TRIPLE_BARS, TRIPLE_BARS, TRIPLE_BARS},
         2,
         {320, 320, 320, 320},
         1280,
         {{0, 1, 2, 3}}},
        {"triplets", {SEVENS, SEVENS, BLANKS, SEVENS}, 3, {720, 720, 0, 720}, 2160, {{0, 1, 3}}},
        {"two pairs", {SEVENS, TRIPLE_BARS, TRIPLE_BARS, SEVENS}, 1, {160, 80, 80, 160}, 480, {{0, 3}, {1, 2}}},
        {"losing lines never group", {BLANK_BLANK_SEVEN, BLANK_BLANK_SEVEN, SEVENS, BLANKS}, 1, {0, 0, 80, 0}, 80, {}},
        {"no two alike", {SEVENS, TRIPLE_BARS, WILD_SEVEN_SEVEN, BLANKS}, 1, {80, 40, 240, 0}, 360, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SlotState state = SpinWithStops(c.stops, c.bet);
        EXPECT_EQ(state._machineWin, c.machineWin);
        EXPECT_EQ(state._win, c.win);
        EXPECT_EQ(Groups(state), c.groups);
        EXPECT_EQ(state._reelIndex[0], c.stops[0]);
    }
}

TEST(IdenticalLines, MergesIntoTheFirstMatchingGroupKeepingItsMachinesFirst)
{
    // Groups arrive as one-machine groups in machine order; 2 matches 0, 3 matches 1.
    SlotState state;
    const std::array<std::array<int, 3>, MACHINE> stops{SEVENS, TRIPLE_BARS, SEVENS, TRIPLE_BARS};
    for (int m = 0; m < MACHINE; ++m) {
        state._reelIndex[m] = stops[m];
        // Needs the stops set just above, and must come before the grouping, which compares the
        // lines in the windows.
        FillWindow(state, m);
        state._identicals.AppendSingle(m);
    }
    GroupIdenticalLines(state);
    EXPECT_EQ(Groups(state), (std::vector<std::vector<int>>{{0, 2}, {1, 3}}));
}
