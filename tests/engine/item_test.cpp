/*
 * Checks the highlight of a single reel cell: an overlay that fades in and out while the cell
 * swells and shrinks with it. RunEffect starts it, Update moves it on, and StopEffect ends it,
 * either at once on a second call or by letting it run past 1.8 s. Tests that need exact times
 * call Update directly, while the others let the headless frame loop do it at 60 frames per
 * second. ExpectIdle describes the state that a finished highlight must leave behind.
 */
#include "engine/item.h"
#include "engine/slot_rules.h"
#include "platform/secure_prefs.h"
#include "support/headless_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarnavo;
using namespace zarnavo::engine;
using platform::Node;

namespace {

// A cell of symbol 3 (as a reel makes it, at scale 0.95) in a headless runtime, with its sprites in
// the atlas.
class ItemTest : public ::testing::Test {
protected:
    static constexpr platform::Vec2 REST{0.95f, 0.95f};

    platform::MemoryPrefs prefs;
    zarnavo::testing::HeadlessRig headless{platform::UtcTime{}, prefs};
    // Holds pointers into the rig's resources, so it has to be declared after the rig.
    ui::Factory factory{&headless.resources, &headless.resources.Atlas()};
    Node& cell = headless.runtime.Root().CreateChild("Reel_0_0_8");
    Item& item = cell.AddBehaviour<Item>(factory);

    void SetUp() override
    {
        auto& atlas = headless.resources.Atlas();
        atlas.Add({.name = "item_3", .width = 100, .height = 80});
        // Sized differently from the plain sprite, so a test can tell that the overlay takes its
        // size from its own sprite.
        atlas.Add({.name = "item_3_on", .width = 110, .height = 90});
        cell.SetScale(REST);
        // Strip position 8 with symbol code 3, which is where the sprite names item_3 and
        // item_3_on come from.
        item.SetItem(8, TRIPLE_BAR);
    }

    // Child 0 is the newest overlay, as each restart puts its overlay in front of the older ones.
    float Alpha(std::size_t child) const { return cell.ChildAt(child)->GetBehaviour<platform::Image>()->color.a; }

    void ExpectIdle() const
    {
        EXPECT_FALSE(item.isRunningEffect);
        EXPECT_FALSE(item.IsUpdateEnabled());
        EXPECT_EQ(item.timerEffect, 0.0f);
        EXPECT_EQ(cell.ChildCount(), 0u);
        // Compared exactly: the resting scale has to be put back as it was, since dividing the
        // pulse out again could leave a rounding error.
        EXPECT_EQ(cell.Scale(), REST);
    }
};

TEST_F(ItemTest, RunEffectPutsATransparentOverlayOnTheCell)
{
    item.RunEffect();
    EXPECT_TRUE(item.isRunningEffect);
    EXPECT_FALSE(item.isStopRequested);
    EXPECT_TRUE(item.IsUpdateEnabled());
    ASSERT_EQ(cell.ChildCount(), 1u);
    const Node* overlay = cell.ChildAt(0);
    EXPECT_EQ(item.cover.Get(), overlay);
    EXPECT_EQ(overlay->Name(), "Effect");
    const auto* image = overlay->GetBehaviour<platform::Image>();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->sprite, nullptr);
    EXPECT_EQ(image->sprite->name, "item_3_on");
    EXPECT_EQ(overlay->Size(), (platform::Vec2{110.0f, 90.0f}));
    EXPECT_EQ(image->color, (platform::Color{1.0f, 1.0f, 1.0f, 0.0f}));
}

TEST_F(ItemTest, PulsesAsATriangleWave)
{
    struct Case {
        float time;
        float v;
    };
    // The wave climbs from 0 to 1 in 0.3 s and falls back in the next 0.3 s. At 0.45 s it is
    // halfway down, so v is 0.5, and 0.9 s is 0.3 s into the second wave, so v is 1 again.
    for (const Case c : {Case{0.15f, 0.5f}, Case{0.3f, 1.0f}, Case{0.45f, 0.5f}, Case{0.6f, 0.0f}, Case{0.9f, 1.0f}}) {
        SCOPED_TRACE("at " + std::to_string(c.time));
        // Starting again sets the timer back to 0, so the single Update below lands exactly on the
        // case's time.
        item.RunEffect();
        item.Update(c.time);
        EXPECT_FLOAT_EQ(item.timerEffect, c.time);
        EXPECT_NEAR(cell.Scale().x, 0.95f * (1.0f + 0.05f * c.v), 1e-6f);
        EXPECT_NEAR(cell.Scale().y, 0.95f * (1.0f + 0.05f * c.v), 1e-6f);
        EXPECT_NEAR(Alpha(0), c.v, 1e-5f);
    }
    // Exactly on the turning points.
    item.RunEffect();
    item.Update(0.3f);
    EXPECT_FLOAT_EQ(cell.Scale().x, 0.95f * 1.05f);
    EXPECT_EQ(Alpha(0), 1.0f);
    item.Update(0.3f);
    EXPECT_EQ(cell.Scale(), REST);
    EXPECT_EQ(Alpha(0), 0.0f);
}

// The pulse grows the cell from the scale it rests at, and every way a highlight ends puts it back
// there, so a cell that won is not left larger than its neighbours.
TEST_F(ItemTest, PulsesFromItsRestingScaleAndEndsBackAtIt)
{
    enum class End { StopTwice, StopAndRunOut, RestartThenStopTwice };
    struct Case {
        const char* name;
        platform::Vec2 rest;
        End end;
    };
    // The uneven scale shows that each axis pulses from its own rest: at the top 0.5 becomes 0.525
    // and 0.8 becomes 0.84.
    const Case cases[] = {
        {"two stops", REST, End::StopTwice},
        {"a stop that runs out", REST, End::StopAndRunOut},
        {"a restart mid-pulse, then two stops", REST, End::RestartThenStopTwice},
        {"an uneven scale", {0.5f, 0.8f}, End::StopAndRunOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cell.SetScale(c.rest);
        item.RunEffect();
        item.Update(Item::HALF_PERIOD);  // the top of the pulse
        EXPECT_FLOAT_EQ(cell.Scale().x, c.rest.x * (1.0f + Item::PULSE_SCALE));
        EXPECT_FLOAT_EQ(cell.Scale().y, c.rest.y * (1.0f + Item::PULSE_SCALE));
        switch (c.end) {
        case End::StopTwice:
            item.StopEffect();
            item.StopEffect();
            break;
        case End::StopAndRunOut:
            item.StopEffect();
            // Long enough to carry the timer past 1.8 s, where a requested stop takes effect.
            headless.Advance(2.0);
            break;
        case End::RestartThenStopTwice:
            // At 0.4 s the cell is still about 3 % too large. If the restart took that scale as
            // the resting one, the cell would stay enlarged after the stops.
            item.Update(0.1f);
            item.RunEffect();
            headless.Advance(0.1);
            item.StopEffect();
            item.StopEffect();
            break;
        }
        EXPECT_FALSE(item.isRunningEffect);
        EXPECT_EQ(cell.Scale(), c.rest);
    }
}

TEST_F(ItemTest, StopEffectOnAnIdleCellDoesNothing)
{
    item.StopEffect();
    item.StopEffect();
    EXPECT_FALSE(item.isRunningEffect);
    // A stop on an idle cell must not be remembered as a pending request.
    EXPECT_FALSE(item.isStopRequested);
    EXPECT_EQ(cell.Scale(), REST);
    EXPECT_EQ(cell.ChildCount(), 0u);
}

TEST_F(ItemTest, TwoStopEffectsInARowEndTheHighlightAtOnce)
{
    item.RunEffect();
    headless.Advance(0.1);
    // The first call only notes the request, and the overlay stays until the second.
    item.StopEffect();
    EXPECT_TRUE(item.isRunningEffect);
    EXPECT_TRUE(item.isStopRequested);
    EXPECT_EQ(cell.ChildCount(), 1u);
    item.StopEffect();
    ExpectIdle();
    EXPECT_FALSE(item.cover.IsAlive());

    // Idle again: the next frames leave the cell alone, and a new start works as the first did.
    headless.Advance(0.1);
    EXPECT_EQ(cell.Scale(), REST);
    item.RunEffect();
    EXPECT_FALSE(item.isStopRequested);
    headless.Advance(0.1);
    EXPECT_GT(cell.Scale().x, REST.x);
}

TEST_F(ItemTest, AStopAskedMidwayLetsTheHighlightRunToOnePointEightSeconds)
{
    item.RunEffect();
    headless.Advance(0.5);
    item.StopEffect();
    float lastTimer = item.timerEffect;
    // The 0.5 s already run are 30 frames. The bound of 200 in the loop ends the test even if the
    // highlight never does.
    int frames = 30;
    while (item.isRunningEffect && frames < 200) {
        // Taken before the frame, so after the loop it holds the time at which the last frame
        // began.
        lastTimer = item.timerEffect;
        headless.RunFrame();
        ++frames;
        if (frames == 100) {
            // Still pulsing well after the request.
            EXPECT_TRUE(item.isRunningEffect);
            // Frame 100 is at about 1.67 s, on the falling side of the third wave with v near
            // 0.44, so both scale and alpha are clearly above rest.
            EXPECT_GT(cell.Scale().x, REST.x);
            EXPECT_GT(Alpha(0), 0.0f);
        }
    }
    // It ends in the first frame that begins past 1.8 s.
    EXPECT_GT(lastTimer, Item::STOP_TIME);
    EXPECT_LE(lastTimer - 1.0f / 60.0f, Item::STOP_TIME);
    // 108 frames come to about 1.8 s, which is not yet past the limit. Frame 109 brings the timer
    // to about 1.817, and frame 110 sees that and ends the highlight.
    EXPECT_EQ(frames, 110);
    ExpectIdle();
}

TEST_F(ItemTest, AStoppingHighlightEndsOnlyOncePastTheThreshold)
{
    item.RunEffect();
    item.StopEffect();
    item.timerEffect = Item::STOP_TIME;
    // Exactly 1.8 s is not past the limit.
    item.Update(0.0f);
    EXPECT_TRUE(item.isRunningEffect);
    // Update compares the timer before adding the new time, so this call only moves it past the
    // limit and the next one ends the highlight.
    item.Update(1e-6f);
    EXPECT_TRUE(item.isRunningEffect);
    item.Update(0.0f);
    ExpectIdle();
}

TEST_F(ItemTest, RestartsLeaveFrozenOverlaysBehindWhichTheNewestPulses)
{
    std::vector<const Node*> overlays;
    std::vector<float> frozen;
    for (int start = 0; start < 3; ++start) {
        // Read just before the restart, while child 0 is still the overlay about to be replaced.
        // So frozen[0] belongs to the first overlay, which ends up as child 2, and frozen[1] to
        // the second, as child 1.
        if (start > 0) frozen.push_back(Alpha(0));
        item.RunEffect();
        overlays.insert(overlays.begin(), item.cover.Get());
        headless.Advance(0.5);
    }
    ASSERT_EQ(cell.ChildCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(cell.ChildAt(i), overlays[i]);
    EXPECT_EQ(item.cover.Get(), cell.ChildAt(0));
    // The older overlays keep the alpha they had when replaced, about a third after 0.5 s.
    EXPECT_EQ(Alpha(1), frozen[1]);
    EXPECT_EQ(Alpha(2), frozen[0]);
    // At 0.5 s the wave has 0.1 of its 0.3 s left to fall, hence a third. One frame changes alpha
    // by about 0.056, so the tolerance allows for one frame.
    EXPECT_NEAR(frozen[0], 1.0f / 3.0f, 0.06f);
    headless.Advance(0.2);
    EXPECT_EQ(Alpha(1), frozen[1]);
    EXPECT_EQ(Alpha(2), frozen[0]);
    EXPECT_NE(Alpha(0), frozen[1]);

    item.StopEffect();
    item.StopEffect();
    // Ending the highlight clears the two frozen overlays as well as the newest.
    ExpectIdle();
}

TEST_F(ItemTest, KeepsPulsingWhenItsOverlayIsDestroyedElsewhere)
{
    item.RunEffect();
    headless.Advance(0.1);
    // Destroyed without the item being told, so Update and the stops below must cope with a cover
    // that is no longer alive.
    item.cover.Get()->DestroyNow();
    headless.Advance(0.1);
    EXPECT_TRUE(item.isRunningEffect);
    EXPECT_GT(cell.Scale().x, REST.x);
    item.StopEffect();
    item.StopEffect();
    ExpectIdle();
}

}  // namespace
