/*
 * Checks the exact odds of the slot machines, the pay table, the simulation and the command line
 * built on them. The exact figures are compared, as reduced fractions, with full enumerations that
 * run the engine's own GetWin and DecideOutcome. The simulation is then held against those
 * figures, within a tolerance, and against its own bookkeeping. The command line tests run the
 * tool in-process through RunTool and look at its exit code and captured output.
 */
#include "math/cli.h"
#include "math/fraction.h"
#include "math/report.h"
#include "math/rtp.h"
#include "math/simulate.h"

#include "engine/spin_outcome.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace zarnavo::math;
using namespace zarnavo::engine;

namespace {

// P(stop = l) * 27000, written from the draw itself: with c percent any of the 30 positions,
// otherwise one of positions 2 to 28.
Uint128 StopProbability27000(int chance, int l)
{
    // Both divisions are exact: the first gives 9 * chance, the second 10 * (100 - chance). At
    // chance 30 that is 270 and 700, so stops 2 to 28 weigh 970 and the stops 0, 1 and 29 weigh
    // 270: 27 * 970 + 3 * 270 = 27000.
    const int whole = chance * 27000 / (100 * 30);
    const int narrow = (100 - chance) * 27000 / (100 * 27);
    return static_cast<Uint128>(whole + (l >= 2 && l <= 28 ? narrow : 0));
}

// A random source that sends every reel to the whole strip and hands out scripted stops, so that
// DecideOutcome lands the four machines on chosen lines. The luck control is kept out of the way by
// a running streak, which needs no draw.
class StopScript {
public:
    // Stops are handed out in the order they were pushed, which must be the order DecideOutcome
    // draws them in: all reels of the first machine, then the next machine.
    void Push(int stop) { _stops[_count++] = stop; }
    int Range(int a, int b)
    {
        // A draw from 0 to 100 is the percentage that picks the whole strip or the narrow range; 0
        // picks the whole strip and uses up no scripted stop.
        if (a == 0 && b == 100) return 0;
        // Any other draw has to be a stop on the whole strip. If the engine began to draw
        // something else, these checks would fail instead of the script silently running out of
        // step.
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, STRIP_LENGTH);
        return _stops[_next++];
    }

private:
    // Room for one spin: three reels on each of four machines. A script is used for a single
    // DecideOutcome and then thrown away.
    std::array<int, 12> _stops{};
    int _count = 0;
    int _next = 0;
};

// A stop of reel `reel` that shows `symbol` on the payline.
int StopShowing(int reel, int symbol)
{
    // Several stops may show the symbol; the first will do, since the line distribution in the
    // test supplies the odds. Element 1 of the window is the payline.
    for (int l = 0; l < STRIP_LENGTH; ++l) {
        if (ReelWindow(reel, l)[1] == symbol) return l;
    }
    ADD_FAILURE() << "no " << symbol << " on reel " << reel;
    return 0;
}

// Runs the tool without starting a process. `args` begins with the command, not with a program
// name. Output that the caller passes no string for is dropped.
int RunTool(std::vector<std::string_view> args, std::string* out = nullptr, std::string* err = nullptr)
{
    std::ostringstream o;
    std::ostringstream e;
    const int code = RunMathTool(args, o, e);
    if (out) *out = o.str();
    if (err) *err = e.str();
    return code;
}

}  // namespace

TEST(Fraction, ReducesPrintsAndRoundsExactly)
{
    EXPECT_EQ(MakeFraction(27000, 729000), (Fraction{1, 27}));
    EXPECT_EQ(MakeFraction(0, 5), (Fraction{0, 1}));
    // 2^127 does not fit in 64 bits, so this covers the printing of the upper half too.
    EXPECT_EQ(ToDecimalString(Uint128{1} << 127), "170141183460469231731687303715884105728");
    EXPECT_EQ(FractionText({6, 1}), "6");
    EXPECT_EQ(DecimalText({2, 3}, 3), "0.667");
    EXPECT_EQ(DecimalText({1, 3}, 3), "0.333");
    EXPECT_EQ(DecimalText({1999, 1000}, 2), "2.00");
    EXPECT_EQ(DecimalText({7, 2}, 0), "4");
}

// The single-machine figures against every one of the 27000 stop combinations of a machine, each
// evaluated by GetWin on the window the engine shows.
TEST(ExactOdds, MatchEveryStopCombinationOfOneMachine)
{
    // 0 and 100 are the ends of the range, with only the narrow draw and only the whole strip; 30
    // and 60 mix the two.
    for (const int chance : {0, 30, 60, 100}) {
        // Each stop is weighted out of 27000, so three reels together are out of 27000^3 =
        // 19,683,000,000,000. Sums of whole weights keep the comparison free of rounding.
        const Uint128 denominator = Uint128{27000} * 27000 * 27000;
        for (int bet = 1; bet <= MAXBET; ++bet) {
            SCOPED_TRACE(::testing::Message() << "chance " << chance << " bet " << bet);
            Uint128 winSum = 0;
            Uint128 hits = 0;
            Uint128 total = 0;
            std::array<Uint128, WIN_TYPES.size()> types{};
            for (int l0 = 0; l0 < STRIP_LENGTH; ++l0) {
                for (int l1 = 0; l1 < STRIP_LENGTH; ++l1) {
                    for (int l2 = 0; l2 < STRIP_LENGTH; ++l2) {
                        const Uint128 p = StopProbability27000(chance, l0) * StopProbability27000(chance, l1) *
                                          StopProbability27000(chance, l2);
                        const Window window{ReelWindow(0, l0), ReelWindow(1, l1), ReelWindow(2, l2)};
                        // Both arrays are made anew for each window, so no mark or win type is
                        // left over from the one before.
                        std::array<Marks, PAYLINES> marks{};
                        std::array<int, PAYLINES> type{};
                        const int win = GetWin(window, marks, type, PAYLINES, bet);
                        total += p;
                        winSum += p * static_cast<Uint128>(win);
                        hits += win > 0 ? p : 0;
                        types[static_cast<std::size_t>(WinTypeSlot(type[0]))] += p;
                    }
                }
            }
            // The weights of all combinations must add up to the denominator. If they did not, the
            // sums below would prove nothing, so the test stops here.
            ASSERT_EQ(total, denominator);
            const RtpFigures figures = ComputeRtp(chance, bet);
            EXPECT_EQ(figures.machineWin, MakeFraction(winSum, denominator));
            EXPECT_EQ(figures.hitRate, MakeFraction(hits, denominator));
            for (std::size_t t = 0; t < types.size(); ++t) {
                EXPECT_EQ(figures.typeOdds[t], MakeFraction(types[t], denominator)) << "type " << WIN_TYPES[t];
            }
        }
    }
}

// The identical-line bonus: every way four machines can land on a handful of lines, run through
// DecideOutcome, against the expected total of ComputeRtp for the same line distribution. The lines
// include two different one-six lines with equal pays (they must not group), a two-wild line that
// loses (losing machines never group) and the jackpot.
TEST(ExactOdds, IdenticalLineBonusMatchesEveryLandingOfFourMachines)
{
    // A line of three symbols with its weight. The weights are small whole numbers that sum to 36,
    // so a line's probability is its weight over 36.
    struct ToyLine {
        std::array<int, 3> symbols;
        int weight;
    };
    const ToyLine lines[] = {
        {{SEVEN, SEVEN, SEVEN}, 5},    {{WILD, SEVEN, SEVEN}, 3},   {{SYMBOL_6, BLANK, BLANK}, 7},
        {{BLANK, SYMBOL_6, BLANK}, 7}, {{BLANK, BLANK, BLANK}, 11}, {{WILD, WILD, BLANK}, 2},
        {{WILD, WILD, WILD}, 1},
    };
    constexpr int N = static_cast<int>(std::size(lines));
    LineDistribution toy;
    // Cleared first, because the loop adds up the weights of the toy lines and they alone are to
    // make the denominator.
    toy.denominator = 0;
    for (const auto& line : lines) {
        toy.weight[static_cast<std::size_t>(LineIndex(line.symbols[0], line.symbols[1], line.symbols[2]))] =
            static_cast<Uint128>(line.weight);
        toy.denominator += static_cast<Uint128>(line.weight);
    }

    for (int bet = 1; bet <= MAXBET; ++bet) {
        SCOPED_TRACE(::testing::Message() << "bet " << bet);
        Uint128 expected = 0;  // over denominator^4
        std::array<double, MACHINE + 1> groups{};
        // N is 7, so there are 7^4 = 2401 ways for four machines to land.
        for (int combo = 0; combo < N * N * N * N; ++combo) {
            StopScript script;
            Uint128 p = 1;
            for (int m = 0, rest = combo; m < MACHINE; ++m, rest /= N) {
                const ToyLine& line = lines[rest % N];
                // The machines are independent, so the weights multiply; the product is over 36^4.
                p *= static_cast<Uint128>(line.weight);
                for (int k = 0; k < REEL_COUNT; ++k)
                    script.Push(StopShowing(k, line.symbols[static_cast<std::size_t>(k)]));
            }
            SlotState state;
            state._bet = bet;
            state._luckyTimer = 5;
            DecideOutcome(state, script);
            expected += p * static_cast<Uint128>(state._win);
            const double share = static_cast<double>(p) / std::pow(static_cast<double>(toy.denominator), 4);
            // Each group counts by itself. A spin with two separate pairs adds its share twice to
            // groups[2], which makes these expected numbers of groups and not probabilities.
            for (const auto& group : state._identicals) groups[static_cast<std::size_t>(group.size)] += share;
        }
        const RtpFigures figures = ComputeRtp(toy, bet);
        const Uint128 d2 = toy.denominator * toy.denominator;
        EXPECT_EQ(figures.totalWin, MakeFraction(expected, d2 * d2));
        // A spin costs the bet on every machine, so the return is the expected win over MACHINE *
        // bet.
        EXPECT_EQ(figures.rtp, MakeFraction(expected, d2 * d2 * static_cast<Uint128>(MACHINE * bet)));
        // The group figures are compared as doubles, which the sum over 2401 shares rounds a
        // little, hence the small tolerance; the money above is compared exactly.
        EXPECT_NEAR(static_cast<double>(figures.twinGroups), groups[2], 1e-12);
        EXPECT_NEAR(static_cast<double>(figures.triplets), groups[3], 1e-12);
        EXPECT_NEAR(static_cast<double>(figures.quadruplets), groups[4], 1e-12);
    }
}

TEST(PayTable, EveryCellPaysOneAmountAndTheCellsCoverAllLines)
{
    for (int bet = 1; bet <= MAXBET; ++bet) {
        const PayTable table = BuildPayTable(bet);
        int lines = 0;
        for (const auto& row : table) {
            for (const PayCell& cell : row) {
                lines += cell.lines;
                EXPECT_TRUE(cell.uniform) << "bet " << bet;
            }
        }
        // Seven symbols on three reels make 7^3 = 343 lines. Each has to fall into some cell, or
        // the sum comes out short.
        EXPECT_EQ(lines, 343);
        const auto& sevens = table[static_cast<std::size_t>(WinTypeSlot(WIN_SEVENS))];
        // The pay grows in step with the bet: 240 at bet 1, 480 at bet 2 and 720 at bet 3.
        EXPECT_EQ(sevens[1].pay, 240 * bet);
        EXPECT_EQ(table[static_cast<std::size_t>(WinTypeSlot(WIN_TWO_SYMBOL_6))][1].lines, 0);
    }
}

TEST(Simulation, AFixedSeedReproducesAndTheBooksBalance)
{
    SimulationOptions options;
    options.spins = 20000;
    options.seed = 42;
    // Enough for the whole run even without a win: 20000 spins at 8 credits cost 160,000.
    options.credit = 1'000'000;
    options.bet = 2;
    const SimulationReport a = Simulate(options);
    const SimulationReport b = Simulate(options);
    EXPECT_EQ(a.won, b.won);
    EXPECT_EQ(a.finalCredit, b.finalCredit);
    EXPECT_EQ(a.spinsAt, b.spinsAt);
    EXPECT_EQ(a.streaks, b.streaks);
    EXPECT_EQ(a.groups, b.groups);
    // Only the seed changes. That the two totals differ shows that it is really used.
    options.seed = 43;
    EXPECT_NE(Simulate(options).won, a.won);

    EXPECT_EQ(a.played, options.spins);
    EXPECT_FALSE(a.outOfCredit);
    // Four machines at bet 2 cost 8 credits a spin.
    EXPECT_EQ(a.charged, 8 * a.played);
    EXPECT_EQ(a.finalCredit, options.credit - static_cast<std::int64_t>(a.charged) + static_cast<std::int64_t>(a.won));
    // Every spin at chance 60 belongs to a streak, completed or cut short by the end of the run.
    std::uint64_t streakSpins = static_cast<std::uint64_t>(a.openStreakPlayed);
    // streaks[n] counts the completed streaks of n spins, so each adds n spins to the sum. Two
    // streaks of 7 and an open one with 3 played would make 17. The open streak is added first
    // because it is in no entry of `streaks`.
    for (int length = 0; length <= LONGEST_STREAK; ++length) {
        if (length < SHORTEST_STREAK) {
            EXPECT_EQ(a.streaks[static_cast<std::size_t>(length)], 0u);
        }
        streakSpins += static_cast<std::uint64_t>(length) * a.streaks[static_cast<std::size_t>(length)];
    }
    EXPECT_EQ(streakSpins, a.spinsAt[1]);
    // The first spin of a player (spin count 0) always starts a streak.
    EXPECT_GE(a.streaks[7] + a.streaks[8] + a.streaks[9] + a.streaks[10] + a.streaks[11], 1u);
}

TEST(Simulation, TheFirstSpinStartsAStreakThatTheEndOfTheRunCuts)
{
    SimulationOptions options;
    // Three spins are fewer than the shortest streak, so the streak begun by the first spin must
    // still be open at the end, with all three spins counted at the lucky chance.
    options.spins = 3;
    options.seed = 9;
    options.spinCount = 0;
    const SimulationReport r = Simulate(options);
    EXPECT_EQ(r.spinsAt[1], 3u);
    EXPECT_EQ(r.openStreakPlayed, 3);
    EXPECT_GE(r.openStreakLength, SHORTEST_STREAK);
    EXPECT_LE(r.openStreakLength, LONGEST_STREAK);
}

TEST(Simulation, StopsWhenTheCreditsCannotPayASpin)
{
    SimulationOptions options;
    options.bet = 3;
    options.spins = 5;

    // A spin at bet 3 costs 4 * 3 = 12, so 11 is one credit short: nothing is played and the
    // credit is untouched.
    options.credit = 11;
    SimulationReport r = Simulate(options);
    EXPECT_TRUE(r.outOfCredit);
    EXPECT_EQ(r.played, 0u);
    EXPECT_EQ(r.finalCredit, 11);

    // A long run from few credits at bet 3 ends broke for this seed; what was played is reported.
    options.credit = 60;
    options.spins = 1'000'000;
    // A count well past 0 keeps the streak given to a new player out of this run.
    options.spinCount = 1000;
    options.seed = 3;
    r = Simulate(options);
    ASSERT_TRUE(r.outOfCredit);
    EXPECT_LT(r.played, options.spins);
    // The run ended because fewer than the 12 credits of a spin were left, though some may remain.
    EXPECT_LT(r.finalCredit, 12);
    EXPECT_EQ(r.finalCredit, 60 - static_cast<std::int64_t>(r.charged) + static_cast<std::int64_t>(r.won));
    EXPECT_NE(SimulationText(r, true).find("Stopped after"), std::string::npos);
}

// The simulation plays the same game the exact figures describe: a rich player's machine hit rate and
// return at chance 30 agree with them within a few standard deviations.
TEST(Simulation, AgreesWithTheExactOdds)
{
    SimulationOptions options;
    options.spins = 300'000;
    options.seed = 2024;
    // Far more than the run can cost, so it is not cut short and all 300,000 spins count.
    options.credit = 1'000'000'000;
    options.spinCount = 1000;
    const SimulationReport r = Simulate(options);
    const RtpFigures normal = ComputeRtp(NORMAL_CHANCE, options.bet);
    const RtpFigures lucky = ComputeRtp(LUCKY_CHANCE, options.bet);
    // The part of the spins played at the lucky chance. The simulated hit rate covers both kinds
    // of spin, so the exact rates are mixed in the same proportion.
    const double share = static_cast<double>(r.spinsAt[1]) / static_cast<double>(r.played);
    const double hitRate = (1 - share) * static_cast<double>(ToLongDouble(normal.hitRate)) +
                           share * static_cast<double>(ToLongDouble(lucky.hitRate));
    // 1.2 million machine results: one standard deviation of the hit rate is about 0.0004.
    EXPECT_NEAR(static_cast<double>(r.winningMachines) / static_cast<double>(4 * r.played), hitRate, 0.002);
    // One spin's return has a standard deviation near 3, so about 0.0055 over 300000 spins.
    EXPECT_NEAR(static_cast<double>(r.wonAt[0]) / static_cast<double>(r.chargedAt[0]),
                static_cast<double>(ToLongDouble(normal.rtp)), 0.03);
}

TEST(CommandLine, BadArgumentsPrintTheUsageAndExitWithTwo)
{
    // Besides missing, unknown, repeated and surplus arguments, these try the edges: symbol 7 is
    // one past the last of the seven, the seed is 2^64 and the spin count 2^31, each one more than
    // its type can hold. Numbers have to be plain digits, so "2x", " 2", "+5" and "3.0" are
    // refused rather than read in part.
    const std::vector<std::vector<std::string_view>> cases = {
        {},
        {"spin"},
        {"eval", "1", "2"},
        {"eval", "1", "2", "7"},
        {"eval", "1", "2", "3", "4"},
        {"eval", "1", "2", "x"},
        {"eval", "1", "2", "-1"},
        {"eval", "1", "2", "3", "--bet", "4"},
        {"eval", "1", "2", "3", "--bet", "0"},
        {"eval", "1", "2", "3", "--bet", "2x"},
        {"eval", "1", "2", "3", "--bet", " 2"},
        {"eval", "1", "2", "3", "--bet"},
        {"eval", "1", "2", "3", "--chance", "30"},
        {"paytable", "--bet", "1", "--bet", "2"},
        {"paytable", "extra"},
        {"rtp", "--chance", "101"},
        {"rtp", "--chance", "-1"},
        {"rtp", "--spins", "5"},
        {"rtp", "--verbose"},
        {"simulate"},
        {"simulate", "--spins", "0"},
        {"simulate", "--spins", "+5"},
        {"simulate", "--spins", "10", "--credit", "-1"},
        {"simulate", "--spins", "10", "--seed", "18446744073709551616"},
        {"simulate", "--spins", "10", "--spin-count", "2147483648"},
        {"simulate", "--spins", "10", "--bet", "3.0"},
    };
    for (const auto& args : cases) {
        std::string argsText;
        for (const auto arg : args) argsText += std::string(arg) + " ";
        SCOPED_TRACE(argsText);
        std::string out;
        std::string err;
        EXPECT_EQ(RunTool(args, &out, &err), 2);
        // The usage goes to stderr and stdout stays empty, so a script reading the output does not
        // take the usage for a result.
        EXPECT_TRUE(out.empty());
        EXPECT_NE(err.find("usage: zarnavo-math"), std::string::npos);
    }
}

TEST(CommandLine, CommandsReportOnStdout)
{
    std::string out;
    // Help that was asked for is a result: it goes to stdout and the exit code is 0, unlike the
    // same text after a bad argument.
    EXPECT_EQ(RunTool({"--help"}, &out), 0);
    EXPECT_NE(out.find("usage: zarnavo-math"), std::string::npos);

    // The wild stands in for a seven, so 1, 2, 2 pays as three sevens: 240 at bet 1. The whole
    // text is compared, which fixes the order of the fields and the newline at the end.
    EXPECT_EQ(RunTool({"eval", "1", "2", "2", "--bet", "1", "--json"}, &out), 0);
    EXPECT_EQ(out,
              "{\"command\":\"eval\",\"line\":[1,2,2],\"symbols\":[\"wild\",\"seven\",\"seven\"],\"type\":2,"
              "\"typeName\":\"sevens\",\"marks\":[1,1,1],\"wins\":[{\"bet\":1,\"win\":240}]}\n");

    EXPECT_EQ(RunTool({"rtp", "--chance", "30", "--bet", "3", "--json"}, &out), 0);
    // The expected fraction is computed here and not written out, so the check follows the odds if
    // the strips or pays change.
    EXPECT_NE(out.find("\"rtp\":{\"exact\":\"" + FractionText(ComputeRtp(30, 3).rtp) + "\""), std::string::npos);
    // With a chance given, only that one is reported.
    EXPECT_EQ(out.find("\"chance\":60"), std::string::npos);

    EXPECT_EQ(RunTool({"paytable"}, &out), 0);
    EXPECT_NE(out.find("Pay table at bet 3"), std::string::npos);

    std::string again;
    // The two runs differ only in the order of their options. Equal text shows that the order does
    // not matter and that nothing varying from run to run, such as a time, gets into the output.
    EXPECT_EQ(RunTool({"simulate", "--spins", "1000", "--seed", "5", "--json"}, &out), 0);
    EXPECT_EQ(RunTool({"simulate", "--json", "--seed", "5", "--spins", "1000"}, &again), 0);
    EXPECT_EQ(out, again);
    EXPECT_NE(out.find("\"seed\":5,\"seedGiven\":true"), std::string::npos);
    EXPECT_EQ(RunTool({"simulate", "--spins", "10"}, &out), 0);
    // Without --seed the report has to say that the seed was picked at random.
    EXPECT_NE(out.find("(random)"), std::string::npos);
}
