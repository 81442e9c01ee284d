/*
 * Feeds clock readings to a frame timer and checks how many fixed steps and how much time each
 * frame gets. Advance takes an absolute reading in seconds, not a difference, and the timer
 * carries the unused part of a step over to the next frame.
 */
#include "platform/frame_timer.h"

#include <gtest/gtest.h>

#include <limits>

using zarnavo::platform::FrameTimer;

TEST(FrameTimer, FramesOfOneSixtiethGiveThreeThreeFourStepsAndTwoHundredASecond)
{
    FrameTimer timer;
    int total = 0;
    for (int k = 1; k <= 60; ++k) {
        const FrameTimer::Frame frame = timer.Advance(k / 60.0);
        // Steps are 0.005 s long. After frames 1, 2 and 3 the time holds 3.33, 6.67 and 10 steps,
        // so the frames run 3, 3 and 4.
        EXPECT_EQ(frame.fixedSteps, k % 3 == 0 ? 4 : 3) << "frame " << k;
        EXPECT_NEAR(frame.dt, 1.0 / 60.0, 1e-12);
        total += frame.fixedSteps;
    }
    EXPECT_EQ(total, 200);
    EXPECT_NEAR(timer.RunningTime(), 1.0, 1e-12);
    EXPECT_EQ(timer.FrameCount(), 60u);

    // No drift over a long run: an hour of frames gives exactly 200 steps a second.
    for (int k = 61; k <= 60 * 3600; ++k) {
        total += timer.Advance(k / 60.0).fixedSteps;
    }
    EXPECT_EQ(total, 200 * 3600);
}

TEST(FrameTimer, AStallIsCappedToTheBacklogAndTheExcessDropped)
{
    FrameTimer timer(10.0);
    for (int k = 1; k <= 6; ++k) {
        timer.Advance(10.0 + k / 60.0);
    }
    const FrameTimer::Frame stall = timer.Advance(10.1 + 2.0);
    // The 2 s gap is cut to 0.25 s, which is 50 steps; running time is 0.1 + 0.25 = 0.35.
    EXPECT_EQ(stall.fixedSteps, 50);
    EXPECT_NEAR(stall.dt, 0.25, 1e-9);
    EXPECT_NEAR(timer.RunningTime(), 0.35, 1e-9);

    // Straight back to the normal pace: no burst of catch-up steps after the stall.
    int total = 0;
    for (int k = 1; k <= 60; ++k) {
        const FrameTimer::Frame frame = timer.Advance(12.1 + k / 60.0);
        EXPECT_LE(frame.fixedSteps, 4);
        total += frame.fixedSteps;
    }
    EXPECT_EQ(total, 200);
    EXPECT_NEAR(timer.RunningTime(), 1.35, 1e-9);
}

TEST(FrameTimer, ABadOrBackwardReadingCountsAsNoTime)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The last value is finite but lies before the 0.05 s reached by the three good frames.
    for (const double bad : {nan, inf, -inf, 0.01}) {
        FrameTimer timer;
        for (int k = 1; k <= 3; ++k) {
            timer.Advance(k / 60.0);
        }
        const FrameTimer::Frame none = timer.Advance(bad);
        EXPECT_EQ(none.fixedSteps, 0) << bad;
        EXPECT_EQ(none.dt, 0.0) << bad;
        EXPECT_NEAR(timer.RunningTime(), 0.05, 1e-12) << bad;

        // The next good reading is measured from the last one the timer accepted.
        const double from = bad == 0.01 ? 0.01 : 3 / 60.0;
        // The backward reading becomes the new base, while a non-finite one leaves the base at
        // 0.05.
        const FrameTimer::Frame next = timer.Advance(from + 1 / 60.0);
        EXPECT_NEAR(next.dt, 1 / 60.0, 1e-12) << bad;
        // The first three frames used up exactly ten steps, so no fraction is carried in and 1/60
        // s gives three.
        EXPECT_EQ(next.fixedSteps, 3) << bad;
    }
}
