#include "math/par.h"
#include "math/cli.h"
#include "math/rtp.h"
#include "math/simulate.h"
#include "math/spin_sums.h"

#include "engine/spin_outcome.h"
#include "engine/symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace zarnavo::math;
using namespace zarnavo::engine;

namespace {

// The test's own band: 99.9 % (z = 3.29), so that the two dozen figures checked miss it together
// about once in fifty seeds; the seed is fixed, so the test is reproducible.
constexpr double Z_CHECK = 3.29;

#ifdef ZARNAVO_CHECK_SPINS
constexpr std::uint64_t CHECK_SPINS = ZARNAVO_CHECK_SPINS;
#else
constexpr std::uint64_t CHECK_SPINS = 10'000'000;
#endif

}  // namespace

// The distribution of one spin's total win is a distribution, and its mean is the exact expected
// total that ComputeRtp finds by another road (linearity over the lines); its tail ends at four
// machines of three wilds, each paid four times.
TEST(ParSheet, TheWinDistributionAgreesWithTheExactReturn)
{
    for (const int chance : {NORMAL_CHANCE, LUCKY_CHANCE}) {
        for (int bet = 1; bet <= MAXBET; ++bet) {
            SCOPED_TRACE(::testing::Message() << "chance " << chance << " bet " << bet);
            const SpinFigures f = ComputeSpinFigures(chance, bet, false);
            long double total = 0;
            for (const auto& [win, p] : f.distribution) total += p;
            EXPECT_NEAR(static_cast<double>(total), 1.0, 1e-15);
            const RtpFigures exact = ComputeRtp(chance, bet);
            EXPECT_NEAR(static_cast<double>(f.meanWin), static_cast<double>(ToLongDouble(exact.totalWin)), 1e-12);
            EXPECT_NEAR(static_cast<double>(f.rtp), static_cast<double>(ToLongDouble(exact.rtp)), 1e-14);
            const long double lose = 1 - ToLongDouble(exact.hitRate);
            EXPECT_NEAR(static_cast<double>(1 - f.hitRate), static_cast<double>(lose * lose * lose * lose), 1e-15);
            EXPECT_EQ(f.topWin, 4 * 4 * LineResult(WILD, WILD, WILD, bet).win);
            EXPECT_NEAR(static_cast<double>(f.vi95 / f.vi90), 1.959964 / 1.644854, 1e-6);
        }
    }
}

// The independent check: ten million spins at each luck chance, decided by the simulation's kernel,
// against the computed figures within the band they imply for that many spins: the mean win, the
// variance (spread from the fourth moment), the hit rate and the net-win frequency, the bonus's share
// of the return, the odds of each win type on a machine and of the identical-line groups. The sanitizer build runs a
// smaller count (ZARNAVO_CHECK_SPINS).
TEST(ParSheet, ComputedFiguresAgreeWithTenMillionSimulatedSpins)
{
    const int bet = MAXBET;
    for (const int chance : {NORMAL_CHANCE, LUCKY_CHANCE}) {
        SCOPED_TRACE(::testing::Message() << "chance " << chance);
        const SpinFigures f = ComputeSpinFigures(chance, bet);
        const AwardOdds odds = ComputeAwardOdds(chance);
        const FixedChanceTally t =
            SimulateAtChance(chance, bet, CHECK_SPINS, 7 + static_cast<std::uint64_t>(chance), 0);
        ASSERT_EQ(t.spins, CHECK_SPINS);
        const double n = static_cast<double>(t.spins);
        const double mean = static_cast<double>(t.winSum) / n;
        const double variance = static_cast<double>(t.winSquares) / n - mean * mean;
        const double sd = std::sqrt(static_cast<double>(f.variance));
        EXPECT_NEAR(mean, static_cast<double>(f.meanWin), Z_CHECK * sd / std::sqrt(n));
        const double varianceSpread = std::sqrt(static_cast<double>(f.fourthMoment - f.variance * f.variance) / n);
        EXPECT_NEAR(variance, static_cast<double>(f.variance), Z_CHECK * varianceSpread);

        const auto near = [&](std::uint64_t count, double trials, long double p, const char* what) {
            const double expected = static_cast<double>(p);
            const double spread = std::sqrt(expected * (1 - expected) / trials);
            EXPECT_NEAR(static_cast<double>(count) / trials, expected, Z_CHECK * spread + 1e-12) << what;
        };
        near(t.winningSpins, n, f.hitRate, "hit rate");
        near(t.netWinningSpins, n, f.netWinRate, "net win");
        // What the identical-line bonus adds to the return, against its exact share.
        const double bonusMean = static_cast<double>(t.bonusSum) / n;
        const double bonusSd = std::sqrt(static_cast<double>(t.bonusSquares) / n - bonusMean * bonusMean);
        EXPECT_NEAR(bonusMean / (4 * bet), static_cast<double>(ToLongDouble(f.exact.bonusReturn)),
                    Z_CHECK * bonusSd / std::sqrt(n) / (4 * bet));
        for (std::size_t type = 0; type < WIN_TYPES.size(); ++type) {
            near(t.machineTypes[type], 4 * n, odds.oneMachine[type], WinTypeName(WIN_TYPES[type]));
        }
        near(t.spinsWithTwins, n, odds.spinsWithTwins, "spins with twins");
        near(t.groups[3], n, odds.triplets, "triplets");
        near(t.groups[4], n, odds.quadruplets, "quadruplets");
        // Every simulated total appears in the distribution, and the 90 % band of a million spins holds
        // the return of the ten-million-spin run.
        EXPECT_LE(f.bands[2].low90, mean / (4 * bet));
        EXPECT_GE(f.bands[2].high90, mean / (4 * bet));
    }
}

namespace {

// A small case to work by hand: each machine shows seven, seven, seven with probability 1/10 (80 at
// bet 1) and blanks otherwise. With k of the four machines on sevens (binomial 4, 1/10) a spin pays
// 80 k^2: 0 with 0.6561, 80 with 0.2916, 320 with 0.0486, 720 with 0.0036, 1280 with 0.0001.
LineDistribution SevensOrBlanks()
{
    LineDistribution lines;
    lines.weight[static_cast<std::size_t>(LineIndex(SEVEN, SEVEN, SEVEN))] = 1;
    lines.weight[static_cast<std::size_t>(LineIndex(BLANK, BLANK, BLANK))] = 9;
    lines.denominator = 10;
    return lines;
}

double P(long double p)
{
    return static_cast<double>(p);
}

}  // namespace

// The new exact figures on the small case, worked by hand, and on the game where an independent
// computation gave them.
TEST(ParSheet, NewExactFiguresMatchASmallCaseWorkedByHand)
{
    const SpinFigures f = ComputeSpinFigures(SevensOrBlanks(), 1);
    const std::vector<std::pair<int, double>> spin = {
        {0, 0.6561}, {80, 0.2916}, {320, 0.0486}, {720, 0.0036}, {1280, 0.0001}};
    ASSERT_EQ(f.distribution.size(), spin.size());
    for (std::size_t i = 0; i < spin.size(); ++i) {
        EXPECT_EQ(f.distribution[i].first, spin[i].first);
        EXPECT_NEAR(P(f.distribution[i].second), spin[i].second, 1e-15);
    }
    // Net win: a total of at least the cost, 4: every spin with a seven line.
    EXPECT_NEAR(P(f.netWinRate), 0.3439, 1e-15);
    // The sevens' share: 80 x 1/10 over the bet; the bonus: 3 x (1/10)^2 x 80. Together the return,
    // 80 E[k^2] / 4 = 80 x 0.52 / 4.
    EXPECT_EQ(f.exact.typeReturn[static_cast<std::size_t>(WinTypeSlot(WIN_SEVENS))], MakeFraction(8, 1));
    EXPECT_EQ(f.exact.bonusReturn, MakeFraction(12, 5));
    EXPECT_EQ(f.exact.rtp, MakeFraction(52, 5));
    // The top award: all four on sevens, 80 x 16, with (1/10)^4.
    EXPECT_EQ(f.topWin, 1280);
    EXPECT_EQ(f.topOdds, MakeFraction(1, 10000));
    ASSERT_EQ(f.largest.size(), spin.size());
    EXPECT_EQ(f.largest[1].first, 720);

    // Two spins, stake 8: P(sum <= 0) = 0.6561^2 = 0.43046721; <= 80 adds 2 x 0.6561 x 0.2916
    // (0.81310473); <= 160 adds 0.2916^2 (0.89813529); <= 320 adds 2 x 0.6561 x 0.0486 (0.96190821);
    // <= 400 adds 2 x 0.2916 x 0.0486 (0.99025173).
    const SumDistribution two = SumOfSpins(f.distribution, 2);
    ASSERT_GE(two.probability.size(), 401u);
    EXPECT_EQ(two.lo, 0);
    EXPECT_NEAR(two.probability[0], 0.43046721, 1e-12);
    EXPECT_NEAR(two.probability[160], 0.08503056, 1e-12);
    EXPECT_NEAR(two.probability[400], 0.02834352, 1e-12);
    EXPECT_NEAR(two.probability[100], 0, 1e-12);
    const double qs[] = {0.4, 0.5, 0.85, 0.95, 0.975};
    const std::vector<long double> q = ReturnQuantiles(f.distribution, 4, 2, qs);
    const double returns[] = {0, 10, 20, 40, 50};
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_DOUBLE_EQ(P(q[i]), returns[i]) << "q " << qs[i];

    // The game at chance 30, bet 1: the net-win frequency and the bonus's share as an independent
    // computation found them, and the true 5th and 95th percentiles after 1,000 spins, which a direct
    // convolution of the spin's distribution gives as 3,516 and 5,164 credits of the 4,000 bet.
    SpinFigures game = ComputeSpinFigures(NORMAL_CHANCE, 1, false);
    AddBandQuantiles(game, 0);
    EXPECT_NEAR(P(game.netWinRate), 0.3446, 5e-5);
    EXPECT_NEAR(P(game.hitRate), 0.6648, 5e-5);
    EXPECT_NEAR(P(ToLongDouble(game.exact.bonusReturn)), 0.0092, 5e-5);
    EXPECT_EQ(game.topOdds, MakeFraction(1, Uint128{1000000000000} * 1000000000000));
    EXPECT_DOUBLE_EQ(P(game.bands[0].quantiles[1] * 4000), 3516);
    EXPECT_DOUBLE_EQ(P(game.bands[0].quantiles[2] * 4000), 5164);
    // Every award's share and the bonus make the return.
    Fraction sum;
    for (const Fraction& share : game.exact.typeReturn) sum = Add(sum, share);
    EXPECT_EQ(Add(sum, game.exact.bonusReturn), game.exact.rtp);
}

// The sum of a thousand spins of the small case, whose totals are 80 times 0, 1, 4, 9 or 16, against
// a convolution spin by spin in units of 80: the window of the transform sits far from 0 here, so
// this checks that each sum is read back at its own place.
TEST(ParSheet, TheSumOfManySpinsMatchesAConvolutionSpinBySpin)
{
    const SpinFigures f = ComputeSpinFigures(SevensOrBlanks(), 1, false);
    constexpr int SPINS = 1000;
    constexpr int UNITS[] = {0, 1, 4, 9, 16};
    std::vector<double> sum(1, 1.0);
    for (int spin = 0; spin < SPINS; ++spin) {
        std::vector<double> next(sum.size() + 16);
        for (std::size_t s = 0; s < sum.size(); ++s) {
            for (std::size_t i = 0; i < std::size(UNITS); ++i)
                next[s + static_cast<std::size_t>(UNITS[i])] += sum[s] * static_cast<double>(f.distribution[i].second);
        }
        sum = std::move(next);
    }
    const SumDistribution fast = SumOfSpins(f.distribution, SPINS);
    EXPECT_GT(fast.lo, 0);
    double worst = 0;
    for (std::size_t s = 0; s < sum.size(); ++s) {
        const long long credits = 80 * static_cast<long long>(s);
        const long long i = credits - fast.lo;
        const double mine = i >= 0 && i < static_cast<long long>(fast.probability.size())
                                ? fast.probability[static_cast<std::size_t>(i)]
                                : 0;
        worst = std::max(worst, std::abs(mine - sum[s]));
    }
    EXPECT_LT(worst, 1e-12);
    // The quantiles read off the same convolution.
    const double qs[] = {0.025, 0.5, 0.975};
    const std::vector<long double> q = ReturnQuantiles(f.distribution, 4, SPINS, qs);
    for (std::size_t k = 0; k < std::size(qs); ++k) {
        double cumulative = 0;
        std::size_t s = 0;
        for (; s < sum.size(); ++s) {
            cumulative += sum[s];
            if (cumulative >= qs[k]) break;
        }
        EXPECT_DOUBLE_EQ(P(q[k]), 80.0 * static_cast<double>(s) / (4.0 * SPINS)) << "q " << qs[k];
    }
}

// The game as played: the streak renewal's share at chance 60 by hand (9p / (1 + 8p)), against a
// simulated rich player; the first 50 spins of a first start by hand for a few spins, and against
// simulated first starts.
TEST(ParSheet, TheLuckStatesBlendAsTheStreaksRenew)
{
    EXPECT_EQ(RenewalLuckyShare(5), MakeFraction(9, 208));    // 45 / 1040
    EXPECT_EQ(RenewalLuckyShare(3), MakeFraction(27, 1024));  // 27 / 1024
    EXPECT_EQ(RenewalLuckyShare(1000), MakeFraction(1, 1));   // every spin in a streak
    const std::vector<SpinFigures> spins = {ComputeSpinFigures(NORMAL_CHANCE, 2, false),
                                            ComputeSpinFigures(LUCKY_CHANCE, 2, false)};
    const std::vector<CreditBand> bands = ComputeCreditBands(spins);
    ASSERT_EQ(bands.size(), 4u);
    const long double share = ToLongDouble(bands[1].luckyShare);
    EXPECT_NEAR(P(ToLongDouble(bands[1].rtp[1])),
                P((1 - share) * ToLongDouble(spins[0].exact.rtp) + share * ToLongDouble(spins[1].exact.rtp)), 1e-15);
    EXPECT_EQ(bands[0].rtp[1], spins[1].exact.rtp);

    // Four million spins of a player far above 10,000 credits: streaks start with 0.3 %. The share's
    // spread over some 11,000 streaks is about 0.03 points; the test allows 0.12.
    SimulationOptions rich;
    rich.spins = 4'000'000;
    rich.seed = 11;
    rich.credit = 1'000'000'000'000;
    rich.bet = 1;
    rich.spinCount = 1000;
    const SimulationReport report = Simulate(rich);
    const double simulated = static_cast<double>(report.spinsAt[1]) / static_cast<double>(report.played);
    EXPECT_NEAR(simulated, 27.0 / 1024, 0.0012);

    // The first spin always starts a streak of at least 7; the eighth spin is still in it unless the
    // streak was 7 long (1 in 5), when it starts one with 20 % + 80 % x 0.5 % = 20.4 %.
    EXPECT_NEAR(P(FirstSpinsLucky(1)), 1, 1e-15);
    EXPECT_NEAR(P(FirstSpinsLucky(7)), 7, 1e-15);
    EXPECT_NEAR(P(FirstSpinsLucky(8)), 7 + 0.8 + 0.2 * 0.204, 1e-15);
    // 20,000 first starts of 50 spins at bet 1 stay between ten bets and 1,999 credits all but never.
    double lucky = 0;
    constexpr int STARTS = 20000;
    for (int i = 0; i < STARTS; ++i) {
        SimulationOptions first;
        first.spins = 50;
        first.seed = static_cast<std::uint64_t>(i);
        first.bet = 1;
        first.threads = 1;
        lucky += static_cast<double>(Simulate(first).spinsAt[1]);
    }
    EXPECT_NEAR(lucky / STARTS, P(FirstSpinsLucky(50)), 0.25);
}

// The player who watches rewarded videos: with no video ever filled he plays exactly what the hourly
// and daily collector plays (the kinds share their draws); otherwise a try comes a minute after the
// last reward or miss, up to a spin (3 s) late, and a filled one runs 30 s: at fill f the videos an
// hour are f x 3600 / (60 + 30 f + up to 3).
TEST(ParSheet, RewardedVideosArePlayedAtTheirStatedPaceAndFill)
{
    ParOptions options;
    options.players = 40;
    options.horizon = 3000;
    options.exactBands = false;
    options.videoFill = 0;
    const ParSheet none = ComputeParSheet(options);
    for (const BetPlay& p : none.play) {
        EXPECT_EQ(p.players[2].spins, p.players[1].spins);
        EXPECT_EQ(P(p.players[2].rtp.value), P(p.players[1].rtp.value));
        EXPECT_EQ(P(p.players[2].freeCredits.value), P(p.players[1].freeCredits.value));
        EXPECT_EQ(P(p.players[2].videos.value), 0);
    }
    for (const int fill : {100, 50}) {
        SCOPED_TRACE(fill);
        options.videoFill = fill;
        const ParSheet sheet = ComputeParSheet(options);
        const double f = fill / 100.0;
        for (const BetPlay& p : sheet.play) {
            // The fill draws of 40 players over some 4 hours each leave a spread of about 1 %.
            EXPECT_GT(P(p.players[2].videos.value), 0.96 * f * 3600 / (60 + 30 * f + 3));
            EXPECT_LT(P(p.players[2].videos.value), 1.04 * f * 3600 / (60 + 30 * f));
        }
    }
}

// The simulated parts: a player who never collects a bonus plays until broke, so their share at
// chance 60 includes every streak that low credits start; the figures are the same on any number of
// threads, each within its own interval, and the sessions are ordered.
TEST(ParSheet, SimulatedPlayIsReproducibleAndConsistent)
{
    ParOptions options;
    options.players = 200;
    options.horizon = 3000;
    options.seed = 5;
    options.threads = 1;
    options.exactBands = false;
    const ParSheet one = ComputeParSheet(options);
    options.threads = 6;
    const ParSheet six = ComputeParSheet(options);
    EXPECT_EQ(ParJson(one), ParJson(six));
    ASSERT_EQ(one.play.size(), 3u);
    for (const BetPlay& p : one.play) {
        SCOPED_TRACE(p.bet);
        for (const PlayerMix& mix : p.players) {
            EXPECT_GT(mix.spins, 0u);
            EXPECT_LE(mix.luckyShare.low, mix.luckyShare.value);
            EXPECT_GE(mix.luckyShare.high, mix.luckyShare.value);
            // Every player's first spin starts a streak of at least 7 spins.
            EXPECT_GT(mix.luckyShare.value, 0.02);
            EXPECT_LE(mix.rtp.low, mix.rtp.value);
        }
        // The collectors play every one of their spins.
        EXPECT_EQ(p.players[1].spins, static_cast<std::uint64_t>(options.players * options.horizon));
        EXPECT_EQ(p.players[2].spins, static_cast<std::uint64_t>(options.players * options.horizon));
        const SessionFigures& s = p.sessions;
        ASSERT_EQ(s.brokeAt.size(), static_cast<std::size_t>(options.players));
        for (std::size_t i = 0; i + 1 < BROKE_WITHIN.size(); ++i) {
            EXPECT_LE(s.brokeWithin[i].value, s.brokeWithin[i + 1].value);
        }
        // 1000 credits pay at least 1000 / (4 * bet) spins even if none wins.
        if (s.quantiles[0].value >= 0) {
            EXPECT_GE(s.quantiles[0].value, 1000 / (4 * p.bet));
        }
        EXPECT_EQ(s.brokeWithin[0].value, 0);
    }
}

TEST(ParSheet, CommandLineWritesTheSheetAndThePicture)
{
    // Named by the process, so the same test running in another build tree never writes the same file.
    const std::filesystem::path svg =
        std::filesystem::temp_directory_path() / ("zarnavo-par-test-" + std::to_string(getpid()) + ".svg");
    std::ostringstream out;
    std::ostringstream err;
    const std::string svgArg = svg.string();
    const std::vector<std::string_view> args = {"par",       "--players", "50",    "--horizon", "500",
                                                "--threads", "2",         "--svg", svgArg};
    ASSERT_EQ(RunMathTool(args, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("2. One spin at a fixed luck chance (computed)"), std::string::npos);
    EXPECT_NE(out.str().find("7. Sessions from 1,000 credits without bonuses"), std::string::npos);
    std::ifstream picture(svg);
    std::stringstream text;
    text << picture.rdbuf();
    EXPECT_EQ(text.str().rfind("<svg", 0), 0u);
    EXPECT_NE(text.str().find("</svg>"), std::string::npos);
    // The picture's note states the rules its players follow, the rare draws and the first 50 spins'
    // draw with them; it marks the horizon and the hour.
    for (const char* said : {"spins played (log scale)", "first start", "first 50 spins", "20 %", "0.5 %", "0.4 %",
                             "0.3 %", "fewer credits than 4 x bet", "No bonus, no",
                             "restart (the streak timer is not stored)", "horizon: 500 spins"}) {
        EXPECT_NE(text.str().find(said), std::string::npos) << said;
    }
    EXPECT_EQ(text.str().find("an hour"), std::string::npos) << "the hour lies beyond a horizon of 500 spins";
    std::filesystem::remove(svg);

    // The sheet states every definition, in the text and in the JSON.
    std::ostringstream json;
    const std::vector<std::string_view> jsonArgs = {"par", "--players", "20", "--horizon", "1200", "--json"};
    ASSERT_EQ(RunMathTool(jsonArgs, json, err), 0) << err.str();
    for (const auto& [key, term] : std::vector<std::pair<std::string, std::string>>{
             {"hitRate", "hit rate: "},
             {"netWinRate", "net win: "},
             {"spinsWithTwins", "spins with twins: "},
             {"firstStart", "first start: "},
             {"noRestart", "no restart: "},
             {"broke", "broke: "},
             {"beyondHorizon", "beyond the horizon: "},
             {"hour", "an hour: "},
             {"collectsHourlyAndDaily", "collects hourly and daily: "},
             {"collectsEveryBonus", "collects every bonus: "},
         }) {
        EXPECT_NE(out.str().find("  " + term), std::string::npos) << term;
        EXPECT_NE(json.str().find("\"" + key + "\":\"" + term), std::string::npos) << key;
    }
    EXPECT_NE(json.str().find("\"creditsAfterAnHour\":{"), std::string::npos);
    EXPECT_NE(out.str().find("Credits after an hour (1,200 spins): beyond the horizon."), std::string::npos);

    for (const std::vector<std::string_view>& bad : std::vector<std::vector<std::string_view>>{
             {"par", "--players", "1"},
             {"par", "--horizon", "0"},
             {"par", "--seconds-per-spin", "0"},
             {"par", "--spins", "10"},
             {"par", "--svg"},
             {"par", "--svg", ""},
             {"par", "--svg", "/nonexistent-folder/x.svg"},
             {"par", "--threads", "0"},
             {"simulate", "--spins", "5", "--threads", "1025"},
         }) {
        std::ostringstream o;
        std::ostringstream e;
        EXPECT_EQ(RunMathTool(bad, o, e), 2) << bad.back();
        EXPECT_NE(e.str().find("usage: zarnavo-math"), std::string::npos);
    }
}
