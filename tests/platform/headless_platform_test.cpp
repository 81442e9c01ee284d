#include "platform/headless/headless_platform.h"
#include "platform/secure_prefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace std::chrono;
using namespace zarnavo::platform;
using zarnavo::platform::headless::HeadlessClock;
using zarnavo::platform::headless::HeadlessPlatform;

namespace {

const UtcTime START = sys_days{year{2025} / 3 / 1} + 10h;

class HeadlessStepping : public ::testing::Test {
protected:
    MemoryPrefs prefs;
    HeadlessPlatform headless{START, prefs};
};

TEST_F(HeadlessStepping, WallClockFollowsTheRunningTimeToTheMillisecond)
{
    for (int frame = 1; frame <= 59; ++frame) headless.RunFrame();
    EXPECT_EQ(headless.clock.UtcNow(), START + 983ms);
    EXPECT_NEAR(headless.runtime.RunningTime(), 59 * HeadlessPlatform::FRAME, 1e-12);
    // The sixtieth frame is exactly one second in: no rounding piles up.
    headless.RunFrame();
    EXPECT_EQ(headless.clock.UtcNow(), START + 1s);
    headless.Advance(2.5);
    EXPECT_EQ(headless.runtime.FrameIndex(), 210u);
    EXPECT_EQ(headless.clock.UtcNow(), START + 3500ms);
    headless.Advance(3600);
    EXPECT_EQ(headless.clock.UtcNow(), START + 3603500ms);
}

TEST_F(HeadlessStepping, SetTimeGoesOnWithTheRunningTime)
{
    headless.Advance(1.5);
    const UtcTime later = START + 24h;
    headless.SetUtcNow(later);
    EXPECT_EQ(headless.clock.UtcNow(), later);
    headless.Advance(0.4);
    EXPECT_EQ(headless.clock.UtcNow(), later + 400ms);
    headless.Advance(0.1);
    EXPECT_EQ(headless.clock.UtcNow(), later + 500ms);
    // A time set back is kept too: the clock follows what it is told.
    headless.SetUtcNow(START);
    headless.Advance(1.0);
    EXPECT_EQ(headless.clock.UtcNow(), START + 1s);
}

TEST(HeadlessAdvance, RunsWholeFramesAndNothingForOddTimes)
{
    struct Case {
        double seconds;
        std::uint64_t frames;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case c : {Case{1.0, 60}, Case{0.5, 30}, Case{0.024, 1}, Case{0.005, 0}, Case{0.0, 0}, Case{-1.0, 0},
                         Case{inf, 0}, Case{-inf, 0}, Case{std::nan(""), 0}}) {
        MemoryPrefs prefs;
        HeadlessPlatform headless(START, prefs);
        headless.Advance(c.seconds);
        EXPECT_EQ(headless.runtime.FrameIndex(), c.frames) << c.seconds;
        // The running time, to the nearest millisecond.
        EXPECT_EQ(headless.clock.UtcNow(),
                  START + milliseconds(std::llround(static_cast<double>(c.frames) * 1000 / 60)))
            << c.seconds;
    }
}

// What a caller brings reaches the game; everything else stays the platform's.
TEST(HeadlessServices, ReplacementsReachTheGameAndTheRestStayThePlatforms)
{
    MemoryPrefs prefs;
    HeadlessClock clock(START - 24h, "C");
    HeadlessPlatform replaced(START, prefs, 1, {.clock = &clock});
    EXPECT_EQ(&replaced.services.clock, &clock);
    EXPECT_EQ(&replaced.services.random, &replaced.random);
    EXPECT_EQ(&replaced.services.resources, &replaced.resources);
    EXPECT_EQ(&replaced.services.prefs, &prefs);
    // Frames move the platform's own clock; the replacement stays where its owner put it.
    replaced.Advance(1.0);
    EXPECT_EQ(replaced.clock.UtcNow(), START + 1s);
    EXPECT_EQ(clock.UtcNow(), START - 24h);
}

// A script drives the fakes the game asks, and no fake whose services the caller brought in full.
TEST(HeadlessServices, ScriptsReachOnlyTheFakesTheGameUses)
{
    MemoryPrefs prefs;
    HeadlessPlatform own(START, prefs);
    EXPECT_EQ(own.Fake("ads"), &own.ads);
    EXPECT_EQ(own.Fake("permission"), &own.permissions);
    EXPECT_EQ(own.Fake("log"), &own.log);
    EXPECT_EQ(own.Fake("ad"), nullptr);

    HeadlessPlatform other(START, prefs);
    // The video ads stay the fake's, so the script still drives it.
    HeadlessPlatform replaced(
        START, prefs, 1,
        {.permissions = &other.permissions, .mobileAds = &other.ads, .consent = &other.ads, .games = &other.games});
    EXPECT_EQ(replaced.Fake("permission"), nullptr);
    EXPECT_EQ(replaced.Fake("games"), nullptr);
    EXPECT_EQ(replaced.Fake("ads"), &replaced.ads);
    EXPECT_EQ(replaced.Fake("bridge"), &replaced.bridge);
}

}  // namespace
