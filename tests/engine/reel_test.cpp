#include "engine/reel.h"
#include "engine/item.h"
#include "platform/secure_prefs.h"
#include "support/headless_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace zarnavo::engine;
using platform::Node;

namespace {

constexpr float STEP = 0.005f;
constexpr int MACHINE_NO = 2;
constexpr int REEL_NO = 1;

struct Broken {
    int machine;
    int gap;
    int index;
};

struct Stopped {
    int machine;
    int index;
};

// Reel 1 of machine 2 on its node in a headless runtime, with the cell sprites in the atlas and
// every report recorded. Exact step counts come from calling FixedUpdate directly between frames in
// which no time passes.
class ReelTest : public ::testing::Test {
protected:
    platform::MemoryPrefs prefs;
    zarnavo::testing::HeadlessRig headless{platform::UtcTime{}, prefs};
    ui::Factory factory{&headless.resources, &headless.resources.Atlas()};
    Node& node = headless.runtime.Root().CreateChild("Reel_2_1");
    Reel& reel = node.AddBehaviour<Reel>(factory);
    std::vector<Broken> broken;
    std::vector<Stopped> stopped;

    void SetUp() override
    {
        auto& atlas = headless.resources.Atlas();
        for (int code = 0; code < SYMBOL_COUNT; ++code) {
            atlas.Add({.name = "item_" + std::to_string(code), .width = 100 + code, .height = 80});
            atlas.Add({.name = "item_" + std::to_string(code) + "_on", .width = 110, .height = 90});
        }
        reel.SetCallback(
            [this](int m, int gap, int i) {
                broken.push_back({m, gap, i});
            },
            [this](int m, int i) {
                stopped.push_back({m, i});
            });
    }

    // A frame in which no time passes: sequences that are due run, no fixed step does.
    void Settle() { headless.runtime.RunFrame(headless.runtime.RunningTime()); }

    float Y(int k) const { return reel.items.NodeAt(k)->Position().y; }

    // Starts the reel at once and runs it for `steps` fixed steps.
    void SpinFor(int steps)
    {
        reel.SpinReel(0.0f);
        Settle();
        ASSERT_TRUE(reel.isSpinning);
        for (int s = 0; s < steps; ++s) reel.FixedUpdate(STEP);
    }

    // Requests a stop at once.
    void RequestStop(int index)
    {
        reel.StopReel(0.0f, index);
        Settle();
        ASSERT_EQ(reel.StopAt(), index);
    }

    // Every cell 80 units above the one before it, x at 0.
    void ExpectSpacing() const
    {
        for (int k = 0; k < ItemRing::CAPACITY; ++k) {
            ASSERT_EQ(reel.items.NodeAt(k)->Position().x, 0.0f);
            if (k > 0) {
                ASSERT_NEAR(Y(k) - Y(k - 1), 80.0f, 1e-3f) << "cell " << k;
            }
        }
    }

    // Steps until the reel stops (or `limit` steps), checking the column on the way; returns the
    // steps taken and counts the cells that passed the centre row.
    int StepUntilStopped(int limit, int* passed = nullptr)
    {
        int steps = 0;
        Item* centre = reel.items[2];
        while (reel.isSpinning && steps < limit) {
            reel.FixedUpdate(STEP);
            ++steps;
            if (passed != nullptr && reel.isSpinning && reel.items[2] != centre) ++*passed;
            centre = reel.items[2];
            EXPECT_EQ(node.ChildCount(), 30u);
            ExpectSpacing();
        }
        return steps;
    }

    void ExpectRestingOn(int position) const
    {
        EXPECT_FALSE(reel.isSpinning);
        EXPECT_EQ(reel.StopAt(), -1);
        EXPECT_EQ(reel.items[2]->Index(), position);
        for (int k = 0; k < ItemRing::CAPACITY; ++k) {
            EXPECT_EQ(Y(k), static_cast<float>((k - 2) * 80)) << "cell " << k;
            EXPECT_EQ(reel.items[k]->Index(), (position - 2 + k + 30) % 30);
        }
        const Node* centre = node.FindChild("Reel_2_1_" + std::to_string(position));
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(centre->Position().y, 0.0f);
    }
};

TEST_F(ReelTest, InitReelLaysTheStripOutAroundTheCentreRow)
{
    reel.InitReel(MACHINE_NO, REEL_NO, REEL[0], 0);
    EXPECT_EQ(reel.Machine(), MACHINE_NO);
    EXPECT_EQ(reel.ReelIndex(), REEL_NO);
    EXPECT_FALSE(reel.isSpinning);
    ASSERT_EQ(reel.items.size(), 30);
    ASSERT_EQ(node.ChildCount(), 30u);

    // Position 29 (blank) below the centre, the wild in it, position 1 (blank) above.
    EXPECT_EQ(reel.items[0]->Index(), 29);
    EXPECT_EQ(reel.items[1]->Index(), 0);
    EXPECT_EQ(reel.items[2]->Index(), 1);
    EXPECT_EQ(reel.items[0]->Type(), BLANK);
    EXPECT_EQ(reel.items[1]->Type(), WILD);
    EXPECT_EQ(reel.items[2]->Type(), BLANK);
    for (int c = 0; c < 30; ++c) {
        const Node* cell = reel.items.NodeAt(c);
        const int p = (29 + c) % 30;
        EXPECT_EQ(reel.items[c]->Index(), p);
        EXPECT_EQ(reel.items[c]->Type(), REEL[0][static_cast<std::size_t>(p)]);
        EXPECT_EQ(&reel.items[c]->GetNode(), cell);
        EXPECT_EQ(cell->Name(), "Reel_2_1_" + std::to_string(p));
        EXPECT_EQ(cell->Position(), (platform::Vec2{0.0f, static_cast<float>((c - 1) * 80)}));
        EXPECT_EQ(cell->Scale(), (platform::Vec2{0.95f, 0.95f}));
        const auto* image = cell->GetBehaviour<platform::Image>();
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->sprite, nullptr);
        EXPECT_EQ(image->sprite->name, "item_" + std::to_string(REEL[0][static_cast<std::size_t>(p)]));
        EXPECT_EQ(cell->Size(), (platform::Vec2{static_cast<float>(image->sprite->width), 80.0f}));
    }
    EXPECT_EQ(Y(29), 2240.0f);

    // Building again replaces the cells rather than adding to them.
    reel.InitReel(MACHINE_NO, REEL_NO, REEL[1], 7);
    Settle();
    EXPECT_EQ(node.ChildCount(), 30u);
    EXPECT_EQ(reel.items[1]->Index(), 7);
    EXPECT_EQ(reel.items[1]->Type(), REEL[1][7]);
}

TEST_F(ReelTest, KicksBackUpThenAcceleratesAndWrapsAtASteadyPace)
{
    reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], 5);
    reel.SpinReel(0.0f);
    Settle();
    EXPECT_TRUE(reel.isSpinning);
    EXPECT_EQ(reel.speed, -600.0f);

    // The column rises while the speed is negative, about 32 units, then falls.
    float previous = Y(1);
    int risingSteps = 0;
    for (int s = 0; reel.speed < 0.0f && s < 100; ++s) {
        reel.FixedUpdate(STEP);
        if (Y(1) > previous) ++risingSteps;
        previous = Y(1);
    }
    EXPECT_EQ(risingSteps, 22);
    EXPECT_NEAR(Y(1), 32.2f, 0.1f);
    EXPECT_EQ(reel.items[1]->Index(), 5);
    reel.FixedUpdate(STEP);
    EXPECT_LT(Y(1), previous);

    // Full speed 0.5 s after standing still, held while no stop is requested; the bottom cell
    // wraps at a steady pace, each time with the whole column exactly on its rows.
    for (int s = 0; s < 110; ++s) reel.FixedUpdate(STEP);
    EXPECT_EQ(reel.speed, Reel::FULL_SPEED);
    ExpectSpacing();
    std::vector<int> wrapSteps;
    for (int s = 0; s < 120; ++s) {
        const Item* bottom = reel.items[0];
        reel.FixedUpdate(STEP);
        if (reel.items[0] == bottom) continue;
        wrapSteps.push_back(s);
        EXPECT_EQ(reel.items[29], bottom);
        EXPECT_EQ(reel.items[0]->Index(), (bottom->Index() + 1) % 30);
        for (int k = 0; k < 30; ++k) {
            ASSERT_EQ(Y(k), static_cast<float>((k - 2) * 80)) << "cell " << k;
        }
    }
    ASSERT_GE(wrapSteps.size(), 15u);
    const int pace = wrapSteps[2] - wrapSteps[1];
    EXPECT_GE(static_cast<float>(pace) * STEP, Reel::ITEM_TIME - 1e-6f);
    for (std::size_t w = 2; w < wrapSteps.size(); ++w) EXPECT_EQ(wrapSteps[w] - wrapSteps[w - 1], pace);
    EXPECT_EQ(node.ChildCount(), 30u);
    EXPECT_TRUE(stopped.empty());
}

TEST_F(ReelTest, AStopAtTheCellAboveTheCentreLandsOnTheNextStepWithGapOne)
{
    reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], 12);
    SpinFor(200);
    // At full speed, with the cell from the centre row part of the way down to the row below.
    for (int s = 0; Y(2) > -30.0f && s < 10; ++s) reel.FixedUpdate(STEP);
    ASSERT_LE(Y(2), -30.0f);
    const int target = reel.items[2]->Index();
    RequestStop(target);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].machine, MACHINE_NO);
    EXPECT_EQ(broken[0].gap, 1);
    EXPECT_EQ(broken[0].index, REEL_NO);

    reel.FixedUpdate(STEP);
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].machine, MACHINE_NO);
    EXPECT_EQ(stopped[0].index, REEL_NO);
    ExpectRestingOn(target);
}

TEST_F(ReelTest, AStopAtTheCellBelowTheCentreReportsGapZeroAndTakesAFullTurn)
{
    reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], 12);
    SpinFor(200);
    const int target = reel.items[1]->Index();
    RequestStop(target);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].gap, 0);

    int passed = 0;
    StepUntilStopped(1000, &passed);
    EXPECT_EQ(passed, 29);
    ASSERT_EQ(stopped.size(), 1u);
    ExpectRestingOn(target);
}

TEST_F(ReelTest, EveryStopPositionLandsExactlyAndReportsOnce)
{
    for (int target = 0; target < STRIP_LENGTH; ++target) {
        SCOPED_TRACE("stop at " + std::to_string(target));
        broken.clear();
        stopped.clear();
        reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], 10);
        Settle();
        std::vector<const Node*> cells;
        for (int k = 0; k < 30; ++k) cells.push_back(reel.items.NodeAt(k));

        SpinFor(150);  // still accelerating
        const int below = reel.items[1]->Index();
        const int cellsLeft = (target - reel.items[2]->Index() + 30) % 30;
        RequestStop(target);
        ASSERT_EQ(broken.size(), 1u);
        EXPECT_EQ(broken[0].machine, MACHINE_NO);
        EXPECT_EQ(broken[0].index, REEL_NO);
        EXPECT_EQ(broken[0].gap, (target - below + 30) % 30);

        int passed = 0;
        const int steps = StepUntilStopped(2000, &passed);
        EXPECT_LT(steps, 2000);
        EXPECT_EQ(passed, cellsLeft);
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_EQ(stopped[0].machine, MACHINE_NO);
        EXPECT_EQ(stopped[0].index, REEL_NO);
        ExpectRestingOn(target);

        // A resting reel stays put and reports nothing more.
        for (int s = 0; s < 20; ++s) reel.FixedUpdate(STEP);
        EXPECT_EQ(stopped.size(), 1u);
        ExpectRestingOn(target);
        ASSERT_EQ(node.ChildCount(), 30u);
        for (int k = 0; k < 30; ++k)
            EXPECT_EQ(node.ChildAt(static_cast<std::size_t>(k)), cells[static_cast<std::size_t>(k)]);
    }
}

// The motion of a reel written out cell by cell, as plainly as it can be: each cell's y moves on its
// own towards the row below the one it started from, landing when within reach. The reel must put
// every cell at exactly these floats, bit for bit, on every fixed step.
struct PlainColumn {
    std::array<float, 30> y{};
    int bottomIndex = 0;  // the strip position of entry 0
    float speed = Reel::KICK_BACK_SPEED;

    // One fixed step towards a stop at `stopAt` (-1: none); false once at rest.
    bool Step(float dt, int stopAt)
    {
        const int d = stopAt < 0 ? 30 : (stopAt - (bottomIndex + 2) % 30 + 30) % 30;
        if (d == 0) {
            for (int k = 0; k < 30; ++k) y[static_cast<std::size_t>(k)] = static_cast<float>((k - 2) * 80);
            return false;
        }
        const float target = d <= 2 ? Reel::SLOW_SPEED : Reel::FULL_SPEED;
        const float maxDelta = dt * Reel::ACCELERATION;
        if (std::fabs(target - speed) <= maxDelta) {
            speed = target;
        } else {
            speed += target > speed ? maxDelta : -maxDelta;
        }
        const float delta = dt * speed;
        for (int k = 0; k < 30; ++k) {
            float& cell = y[static_cast<std::size_t>(k)];
            const float row = static_cast<float>((k - 3) * 80);
            const float difference = row - cell;
            if (difference == 0.0f || (delta >= 0.0f && std::fabs(difference) <= delta)) {
                cell = row;
            } else {
                cell = difference > 0.0f ? cell + delta : cell - delta;
            }
        }
        if (y[0] <= Reel::WRAP_LINE) {
            const float top = y[29] + 80.0f;
            std::rotate(y.begin(), y.begin() + 1, y.end());
            y[29] = top;
            bottomIndex = (bottomIndex + 1) % 30;
        }
        return true;
    }
};

TEST_F(ReelTest, EveryCellIsExactlyWhereThePlainMotionPutsItOnEveryStep)
{
    struct Case {
        int shift;        // the strip position InitReel puts in the centre row
        bool restFirst;   // spin once before, so that the spin starts from the resting layout
        int stepsBefore;  // fixed steps before the stop is requested
        int cellsAhead;   // the stop, counted in cells from the centre one at that moment
    };
    const Case cases[] = {
        {0, false, 0, 7},      // a stop asked for at once, during the kick-back
        {5, false, 20, 1},     // still kicking back
        {12, true, 60, 2},     // accelerating
        {3, true, 150, 0},     // a full turn from near full speed
        {21, false, 200, 29},  // at full speed
        {9, true, 333, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("shift " + std::to_string(c.shift) + ", " + std::to_string(c.stepsBefore) + " steps");
        reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], c.shift);
        if (c.restFirst) {
            SpinFor(100);
            RequestStop(reel.items[2]->Index());
            StepUntilStopped(2000);
        }
        reel.SpinReel(0.0f);
        Settle();
        ASSERT_TRUE(reel.isSpinning);
        PlainColumn plain;
        plain.bottomIndex = reel.items[0]->Index();
        for (int k = 0; k < 30; ++k) plain.y[static_cast<std::size_t>(k)] = Y(k);

        int stopAt = -1;
        bool moving = true;
        for (int step = 0; moving && step < 3000; ++step) {
            if (step == c.stepsBefore) {
                stopAt = (reel.items[2]->Index() + c.cellsAhead) % 30;
                RequestStop(stopAt);
            }
            reel.FixedUpdate(STEP);
            moving = plain.Step(STEP, stopAt);
            ASSERT_EQ(reel.isSpinning, moving) << "step " << step;
            ASSERT_EQ(reel.items[0]->Index(), plain.bottomIndex) << "step " << step;
            for (int k = 0; k < 30; ++k) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(Y(k)),
                          std::bit_cast<std::uint32_t>(plain.y[static_cast<std::size_t>(k)]))
                    << "cell " << k << " at step " << step << ": " << Y(k) << " against "
                    << plain.y[static_cast<std::size_t>(k)];
                ASSERT_EQ(reel.items.NodeAt(k)->Position().x, 0.0f);
            }
        }
        EXPECT_FALSE(moving);
        ExpectRestingOn(stopAt);
    }
}

TEST_F(ReelTest, AReelRemovedOrRebuiltWhileSpinningLetsItsCellsGoWhereTheyAre)
{
    // The cells' heights live in the reel while it spins: a reel built afresh, or taken off its
    // node, must leave every cell with its own y again.
    SpinFor(77);
    reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], 4);
    EXPECT_FALSE(reel.isSpinning);
    for (int k = 0; k < ItemRing::CAPACITY; ++k) EXPECT_EQ(Y(k), static_cast<float>((k - 1) * 80)) << "cell " << k;
    SpinFor(123);
    std::vector<float> heights;
    for (int k = 0; k < ItemRing::CAPACITY; ++k) heights.push_back(Y(k));
    std::vector<Node*> cells;
    for (int k = 0; k < ItemRing::CAPACITY; ++k) cells.push_back(reel.items.NodeAt(k));
    node.RemoveBehaviour(reel);
    Settle();  // the reel's memory goes at the end of the frame
    for (std::size_t k = 0; k < cells.size(); ++k) {
        EXPECT_EQ(cells[k]->Position().y, heights[k]) << "cell " << k;
        cells[k]->SetPosition({0.0f, 1.0f});
        EXPECT_EQ(cells[k]->Position().y, 1.0f);
    }
}

TEST_F(ReelTest, SlowsOverTheLastTwoCells)
{
    reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], 0);
    SpinFor(200);
    const int target = (reel.items[2]->Index() + 2) % 30;
    RequestStop(target);
    float previous = reel.speed;
    ASSERT_EQ(previous, Reel::FULL_SPEED);
    for (int steps = 0; reel.isSpinning && steps < 100; ++steps) {
        reel.FixedUpdate(STEP);
        if (reel.isSpinning) {
            EXPECT_EQ(reel.speed, previous - STEP * Reel::ACCELERATION);
            previous = reel.speed;
        }
    }
    ASSERT_EQ(stopped.size(), 1u);
    ExpectRestingOn(target);
}

TEST_F(ReelTest, RunsOnTheFrameLoopWithItsDelays)
{
    reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], 3);
    reel.SpinReel(0.2f);
    reel.StopReel(0.8f, 17);
    headless.Advance(0.1);
    EXPECT_FALSE(reel.isSpinning);
    headless.Advance(0.15);
    EXPECT_TRUE(reel.isSpinning);
    EXPECT_TRUE(broken.empty());
    headless.Advance(0.6);
    ASSERT_EQ(broken.size(), 1u);
    headless.Advance(1.5);
    ASSERT_EQ(stopped.size(), 1u);
    ExpectRestingOn(17);
    EXPECT_EQ(node.ChildCount(), 30u);
}

TEST_F(ReelTest, TheStoppedCallbackMayHighlightAndSpinAgain)
{
    reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], 3);
    int spins = 0;
    reel.SetCallback({}, [&](int, int) {
        stopped.push_back({0, 0});
        reel.RunEffect(0);
        EXPECT_TRUE(reel.items[2]->isRunningEffect);
        if (++spins == 1) {
            reel.SpinReel(0.0f);
            reel.StopReel(0.5f, 22);
        }
    });
    reel.SpinReel(0.0f);
    reel.StopReel(0.5f, 9);
    for (int frame = 0; frame < 120 && stopped.empty(); ++frame) headless.RunFrame();
    ASSERT_EQ(stopped.size(), 1u);
    ExpectRestingOn(9);
    headless.Advance(1.5);
    ASSERT_EQ(stopped.size(), 2u);
    ExpectRestingOn(22);
}

TEST_F(ReelTest, SpinReelAsksTheCentreCellToStopItsHighlightOnlyWhenItStarts)
{
    reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], 0);
    SpinFor(200);
    RequestStop(4);
    StepUntilStopped(1000);
    reel.RunEffect(0);
    Item& centre = *reel.items[2];
    ASSERT_TRUE(centre.isRunningEffect);

    reel.SpinReel(0.5f);
    headless.Advance(0.45);
    EXPECT_FALSE(centre.isStopRequested);
    EXPECT_FALSE(reel.isSpinning);
    headless.Advance(0.05);
    EXPECT_TRUE(reel.isSpinning);
    EXPECT_TRUE(centre.isStopRequested);
    EXPECT_TRUE(centre.isRunningEffect);
}

TEST_F(ReelTest, WhileSpinningRunEffectIsIgnoredAndStopEffectStillReachesTheCell)
{
    reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], 0);
    SpinFor(200);
    RequestStop(4);
    StepUntilStopped(1000);
    reel.RunEffect(0);
    Item& centre = *reel.items[2];

    reel.SpinReel(0.0f);
    Settle();
    ASSERT_TRUE(reel.isSpinning);
    ASSERT_TRUE(centre.isStopRequested);
    // The second request ends the highlight at once.
    reel.StopEffect(0);
    EXPECT_FALSE(centre.isRunningEffect);
    EXPECT_EQ(centre.GetNode().ChildCount(), 0u);

    for (int adjust = -1; adjust <= 1; ++adjust) reel.RunEffect(adjust);
    for (int k = 0; k < 30; ++k) {
        EXPECT_FALSE(reel.items[k]->isRunningEffect);
        EXPECT_EQ(reel.items.NodeAt(k)->ChildCount(), 0u);
    }
}

TEST_F(ReelTest, OutOfRangeRequestsAreHarmless)
{
    reel.RunEffect(0);
    reel.StopEffect(0);
    reel.SpinReel(0.0f);
    Settle();
    reel.FixedUpdate(STEP);

    reel.InitReel(MACHINE_NO, REEL_NO, REEL[REEL_NO], -31);
    EXPECT_EQ(reel.items[1]->Index(), 29);
    reel.RunEffect(5000);
    reel.StopEffect(-5000);
    SpinFor(10);
    reel.StopReel(0.0f, 35);
    Settle();
    EXPECT_EQ(reel.StopAt(), 5);
    StepUntilStopped(2000);
    ExpectRestingOn(5);
}

}  // namespace
