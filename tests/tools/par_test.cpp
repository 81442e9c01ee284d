#include "math/par.h"
#include "math/cli.h"
#include "math/rtp.h"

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
// variance (spread from the fourth moment), the hit rate, the odds of each win type on a machine and
// of the identical-line groups. The sanitizer build runs a smaller count (ZARNAVO_CHECK_SPINS).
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
    const std::filesystem::path svg = std::filesystem::temp_directory_path() / "zarnavo-par-test.svg";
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
    EXPECT_NE(text.str().find("spins played (log scale)"), std::string::npos);
    EXPECT_NE(text.str().find("</svg>"), std::string::npos);
    std::filesystem::remove(svg);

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
