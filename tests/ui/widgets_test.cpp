/*
 * Drives the number, timer, blink, effect and result banner widgets through a headless runtime and
 * checks what a player would see after given frames. WidgetTest owns the rig, its sprites and the
 * factory. Helpers hang widgets under the root, and running frames moves the clock, the fixed
 * steps and the per-frame updates together. Tests therefore state timing in frames of 1/60 s, in
 * fixed steps of 0.005 s or in seconds. Many callbacks capture locals by reference, so a widget
 * that could still call back must be gone before those locals are.
 */
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "support/headless_rig.h"
#include "ui/factory.h"
#include "ui/text_format.h"
#include "ui/widgets/blink.h"
#include "ui/widgets/effect.h"
#include "ui/widgets/number.h"
#include "ui/widgets/result_pop.h"
#include "ui/widgets/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace std::chrono;
using platform::Image;
using platform::Label;
using platform::Node;
using platform::Sprite;

namespace {

// The clock value the rig starts from, 10:00 UTC on a fixed day. Running frames moves the rig's
// clock on, so a target written as NOW plus an offset means that offset only before the first
// frame; later targets start from headless.clock.UtcNow().
const platform::UtcTime NOW = sys_days{year{2025} / 3 / 1} + 10h;

// Counts the fixed steps; put in the tree before the widgets, it runs first in every step.
class StepCounter final : public platform::Behaviour {
public:
    StepCounter() { SetFixedUpdateEnabled(true); }
    // Grows for the whole life of the fixture and is not cleared between cases, so a test notes
    // the value at its start and works with differences.
    int steps = 0;

protected:
    void FixedUpdate(float) override { ++steps; }
};

// A headless runtime with an element factory over its resources, as the game has one.
class WidgetTest : public ::testing::Test {
protected:
    // The body runs after the members below are built, so the factory exists before the sprites
    // do; it holds pointers to the resources and the atlas, not a snapshot. The sizes matter to
    // the tests: the glow has to be larger than the button for the tap check outside the button,
    // and overlays and banners are expected to take their sprite's size.
    WidgetTest()
    {
        headless.resources.Atlas().Add(Sprite{.name = "glow", .width = 120, .height = 80});
        headless.resources.Atlas().Add(Sprite{.name = "button", .width = 60, .height = 40});
        headless.resources.Atlas().Add(Sprite{.name = "machine_cover_on", .width = 200, .height = 150});
        headless.resources.AddSprite("txt_super", 300, 90);
        headless.resources.AddSprite("txt_triple", 280, 70);
    }

    Node& Root() { return headless.runtime.Root(); }
    double Now() const { return headless.runtime.RunningTime(); }
    void Frames(int count)
    {
        // One frame is 1/60 s, or 3 1/3 fixed steps on average. Three frames give about 10 fixed
        // steps, enough for one tick of a counter, which comes every 6 steps.
        for (int i = 0; i < count; ++i) headless.RunFrame();
    }

    // A node with a label and a counter showing `start`.
    ui::Number& MakeNumber(std::int64_t start)
    {
        Node& node = Root().CreateChild("Credits");
        label = &node.AddBehaviour<Label>();
        auto& number = node.AddBehaviour<ui::Number>();
        number.SetNumber(start);
        return number;
    }

    // Declaration order is build order: the rig takes the prefs, the factory takes the rig's
    // resources, and the step node needs the rig's root. Creating that node here, before a test
    // body runs, is what puts it ahead of the widgets.
    platform::MemoryPrefs prefs;
    zarnavo::testing::HeadlessRig headless{NOW, prefs};
    ui::Factory factory{&headless.resources, &headless.resources.Atlas()};
    StepCounter& counter = Root().CreateChild("Steps").AddBehaviour<StepCounter>();
    Label* label = nullptr;
};

// What a count did: the fixed step of every tick (counted from the start of the count), the label
// after each tick, and the steps at which the callback ran.
struct CountLog {
    std::vector<int> ticks;
    std::vector<std::string> texts;
    std::vector<int> arrivals;
};

}  // namespace

TEST_F(WidgetTest, NumberCountsUpInShrinkingStepsEverySixthFixedStep)
{
    struct Case {
        std::int64_t from;
        std::int64_t to;
        int steps;
        const char* first;
    };
    // The fixed amount added per tick depends on the distance left. For 88000 to 89000: 6 ticks of
    // 123 leave 262, 6 of 31 leave 76, 4 of 13 leave 24, 5 of 3 leave 9, then 9 of 1, which is 30
    // ticks. For 1000 to 2001: one of 321, 4 of 123, 3 of 31, 5 of 13, 7 of 3 and 9 of 1, which is
    // 29.
    const Case cases[] = {
        {0, 100, 20, "13"},                                              // 13 six times, 3 four times, 1 ten times
        {88000, 89000, 30, "88,123"}, {999990, 1000000, 10, "999,991"},  // ten steps of 1
        {1000, 2001, 29, "1,321"},    {-5, 5, 10, "-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        ui::Number& number = MakeNumber(c.from);
        EXPECT_EQ(label->text, ui::FormatN0(c.from));
        // Starts the wait for the first tick from zero, so that tick i falls exactly on step 6 *
        // (i + 1) after `begin`.
        number.timer = 0;
        const int begin = counter.steps;
        CountLog log;
        number.SetNumberWithAnimation(
            c.to, [&] { log.arrivals.push_back(counter.steps - begin); },
            [&] {
                log.ticks.push_back(counter.steps - begin);
                log.texts.push_back(label->text);
            });
        EXPECT_EQ(label->text, ui::FormatN0(c.from)) << "the count begins on a later step";
        // Converts ticks to frames: 20 ticks are 120 fixed steps, 0.6 s or 36 frames. The 30
        // frames on top would expose a tick or a callback that comes after the end.
        Frames(static_cast<int>(std::ceil(c.steps * 6 * 0.005 * 60)) + 30);

        // A fatal check, because the loop and front() and back() below read entries that exist
        // only if the count matches.
        ASSERT_EQ(static_cast<int>(log.ticks.size()), c.steps);
        for (int i = 0; i < c.steps; ++i) EXPECT_EQ(log.ticks[static_cast<std::size_t>(i)], 6 * (i + 1));
        EXPECT_EQ(log.texts.front(), c.first);
        EXPECT_EQ(log.texts.back(), ui::FormatN0(c.to));
        EXPECT_EQ(log.arrivals, std::vector<int>{6 * c.steps}) << "the callback runs once, on the last tick";
        EXPECT_EQ(number.Current(), c.to);
        EXPECT_FALSE(number.IsCounting());
        // The widget keeps the tick function, which refers to this pass's log, so the node goes
        // before the log leaves scope.
        number.GetNode().DestroyNow();
    }
}

TEST_F(WidgetTest, NumberStepSizeChangesAtEachDistance)
{
    // {distance still to go, first step}: the step shrinks as the distance falls to each bound.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {1001, 321}, {1000, 123}, {301, 123}, {300, 31}, {101, 31}, {100, 13}, {31, 13}, {30, 3}, {11, 3}, {10, 1},
    };
    // Reads only the first tick of each count. The pairs sit on both sides of each bound: a
    // distance of 301 still steps by 123, while 300 steps by 31, so the upper end of each range
    // belongs to the smaller step.
    for (const auto& [distance, step] : cases) {
        ui::Number& number = MakeNumber(5000);
        std::vector<std::int64_t> shown;
        number.SetNumberWithAnimation(5000 + distance, nullptr, [&] { shown.push_back(number.Current()); });
        Frames(3);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front() - 5000, step) << "distance " << distance;
        // Most of these counts are still running here, and their tick function writes to `shown`.
        // Without this the next pass's frames would write to a vector that no longer exists.
        number.GetNode().DestroyNow();
    }
}

TEST_F(WidgetTest, NumberShownWithCommasWhileCounting)
{
    ui::Number& number = MakeNumber(0);
    std::vector<std::string> texts;
    number.SetNumberWithAnimation(100, nullptr, [&] { texts.push_back(label->text); });
    // One second is 200 fixed steps, or 33 ticks, and the count needs 20. Comparing the whole list
    // therefore also shows that no tick follows the last one.
    Frames(60);
    const std::vector<std::string> expected = {"13", "26", "39", "52", "65", "78", "81", "84", "87", "90",
                                               "91", "92", "93", "94", "95", "96", "97", "98", "99", "100"};
    EXPECT_EQ(texts, expected);

    number.SetNumber(88888);
    EXPECT_EQ(label->text, "88,888");
}

// A count cut short by SetNumber (a bonus collected while a win counts in) still reports its end,
// once, with the new number shown: the spin waiting for it ends.
TEST_F(WidgetTest, NumberCountCutShortStillArrivesOnce)
{
    ui::Number& number = MakeNumber(0);
    std::vector<std::string> arrivals;
    number.SetNumberWithAnimation(
        1000, [&] { arrivals.push_back(label->text); }, nullptr);
    // About 16 fixed steps, so two ticks of 123 and a counter near 246, still far from 1000.
    Frames(5);
    ASSERT_TRUE(number.IsCounting());
    number.SetNumber(1100);
    // No frame has run since SetNumber, so the arrival is reported inside that call, after the
    // label has been written.
    EXPECT_EQ(arrivals, std::vector<std::string>{"1,100"});
    Frames(60);
    number.SetNumber(1200);  // nothing was counting: nobody is told
    EXPECT_EQ(arrivals.size(), 1u);
}

TEST_F(WidgetTest, NumberNotAboveTheShownValueJumpsAndCallsBackBeforeReturning)
{
    // One target below the shown 500 and one equal to it: neither leaves anything to count up.
    for (const std::int64_t target : {200, 500}) {
        ui::Number& number = MakeNumber(500);
        int ticks = 0;
        int calls = 0;
        std::string seen;
        number.SetAudio([&] { ++ticks; });
        number.SetNumberWithAnimation(
            target,
            [&] {
                ++calls;
                seen = label->text;
            },
            [&] { ++ticks; });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, ui::FormatN0(target)) << "the label already shows the value when the callback runs";
        EXPECT_EQ(number.Current(), target);
        Frames(30);
        EXPECT_EQ(calls, 1) << "the callback is not kept";
        // Both the tick sound stored by SetAudio and the one passed with the call add to this
        // counter, so zero means a jump plays neither.
        EXPECT_EQ(ticks, 0);
        number.GetNode().DestroyNow();
    }
}

TEST_F(WidgetTest, NumberKeepsTheTickSoundButNotTheCallback)
{
    ui::Number& number = MakeNumber(0);
    int ticks = 0;
    int firstCalls = 0;
    number.SetAudio([&] { ++ticks; });
    number.SetNumberWithAnimation(
        50, [&] { ++firstCalls; }, nullptr);
    Frames(3);
    ASSERT_GT(ticks, 0) << "a null audio keeps the stored tick sound";
    ASSERT_TRUE(number.IsCounting());

    // A new count with a null callback replaces the stored one; the tick sound still plays.
    const int before = ticks;
    // Starting another count drops the pending callback without running it, unlike SetNumber,
    // which reports the end of the count it cuts short. That is why firstCalls stays at 0 below.
    number.SetNumberWithAnimation(100, nullptr, nullptr);
    Frames(120);
    EXPECT_EQ(number.Current(), 100);
    EXPECT_GT(ticks, before);
    EXPECT_EQ(firstCalls, 0);

    // Setting a value ends a count at once.
    number.SetNumberWithAnimation(1000, nullptr, nullptr);
    Frames(3);
    number.SetNumber(7);
    // Taken after SetNumber has returned, so the check that follows covers only ticks in later
    // frames.
    const int atStop = ticks;
    Frames(30);
    EXPECT_EQ(label->text, "7");
    EXPECT_EQ(ticks, atStop);
}

TEST_F(WidgetTest, NumberCallbackMaySetTheCounterAgain)
{
    ui::Number& number = MakeNumber(0);
    std::vector<std::int64_t> arrivals;
    number.SetNumberWithAnimation(
        10,
        [&] {
            arrivals.push_back(number.Current());
            // The next count, from inside the callback, with a callback of its own.
            number.SetNumberWithAnimation(
                20, [&] { arrivals.push_back(number.Current()); }, nullptr);
        },
        nullptr);
    Frames(120);
    EXPECT_EQ(arrivals, (std::vector<std::int64_t>{10, 20}));
    EXPECT_EQ(label->text, "20");
}

TEST_F(WidgetTest, NumberSurvivesItsSoundDestroyingItsNode)
{
    ui::Number& number = MakeNumber(0);
    const platform::NodeHandle node = number.GetNode().Handle();
    int ticks = 0;
    int calls = 0;
    // With a distance of 1 the first tick is also the last, so the sound destroys the node in the
    // middle of the step that still owes the arrival. From then on `number` refers to a destroyed
    // widget, and only the handle may be used to ask about the node.
    number.SetNumberWithAnimation(
        1, [&] { ++calls; },
        [&] {
            ++ticks;
            number.GetNode().DestroyNow();
        });
    Frames(10);
    EXPECT_FALSE(node);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(calls, 1) << "the arrival in the same step still calls back";
}

namespace {

// A label node with a countdown on it.
struct Countdown {
    Label& label;
    ui::Timer& timer;
};

}  // namespace

class TimerTest : public WidgetTest {
protected:
    Countdown MakeTimer()
    {
        Node& node = Root().CreateChild("Timer");
        auto& text = node.AddBehaviour<Label>();
        // A marker text: a label that still reads "keep" was not written to by the timer.
        text.text = "keep";
        return {text, node.AddBehaviour<ui::Timer>(headless.clock)};
    }
};

TEST_F(TimerTest, ShowsTheTimeLeftInItsFormat)
{
    struct Case {
        seconds left;
        std::string_view format;
        const char* shown;
    };
    // Units above the format's largest are dropped, not carried into it: 25 h shows as 01:00:00
    // with the day left out, and 1 h 2 min 3 s in the minutes format shows as 02:03.
    const Case cases[] = {
        {25h, ui::SPAN_HH_MM_SS, "Next Ad in 01:00:00"},
        {1h + 2min + 3s, ui::SPAN_HH_MM_SS, "Next Ad in 01:02:03"},
        {1h + 2min + 3s, ui::SPAN_MM_SS, "Next Ad in 02:03"},
    };
    for (const Case& c : cases) {
        auto [text, timer] = MakeTimer();
        timer.SetTimer(headless.clock.UtcNow() + c.left, &text, nullptr, "Next Ad in ", std::string(c.format));
        EXPECT_EQ(text.text, c.shown);
        EXPECT_EQ(timer.Status(), ui::Timer::RUNNING);
    }
}

// The clock reads to the millisecond: a time a fraction of a second ahead counts down as a whole
// second and is reached at the frame it comes, not at the next whole second.
TEST_F(TimerTest, ATimeAFractionOfASecondAheadIsReachedAtTheFrameItComes)
{
    auto [text, timer] = MakeTimer();
    int calls = 0;
    timer.SetTimer(
        NOW + 250ms, &text, [&calls] { ++calls; }, "", std::string(ui::SPAN_MM_SS));
    EXPECT_EQ(text.text, "00:01");
    // Runs 14 frames, about 233 ms, so the 15th frame is the first at which 250 ms have passed.
    for (int frame = 1; frame < 15; ++frame) headless.RunFrame();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(text.text, "00:01");
    headless.RunFrame();  // 250 ms in
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(text.text, "");
}

TEST_F(TimerTest, RewritesTheLabelOnlyWhenTheClockSecondChanges)
{
    auto [text, timer] = MakeTimer();
    timer.SetTimer(NOW + 10s, &text, nullptr, "", std::string(ui::SPAN_MM_SS));
    EXPECT_EQ(text.text, "00:10");

    // Mark the label after every frame to see each rewrite, even of the same text.
    std::vector<std::pair<int, std::string>> writes;
    text.text = "-";
    for (int frame = 1; frame <= 180; ++frame) {
        headless.RunFrame();
        if (text.text != "-") writes.emplace_back(frame, text.text);
        text.text = "-";
    }
    const std::vector<std::pair<int, std::string>> expected = {{60, "00:09"}, {120, "00:08"}, {180, "00:07"}};
    EXPECT_EQ(writes, expected);
}

TEST_F(TimerTest, EmptiesTheLabelThenCallsBackOnceWhenReached)
{
    auto [text, timer] = MakeTimer();
    int calls = 0;
    std::string seen = "<not called>";
    timer.SetTimer(
        NOW + 2s, &text,
        [&, &text = text, &timer = timer] {
            ++calls;
            seen = text.text;
            EXPECT_EQ(timer.Status(), ui::Timer::REACHED);
        },
        "Next in ", std::string(ui::SPAN_HH_MM_SS));
    headless.Advance(1.5);
    // Half a second is left and still shows as 1, since the time left is rounded up to whole
    // seconds.
    EXPECT_EQ(text.text, "Next in 00:00:01");
    EXPECT_EQ(calls, 0);
    headless.Advance(1.0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "");
    EXPECT_FALSE(timer.IsUpdateEnabled()) << "a reached timer costs nothing per frame";

    text.text = "after";
    headless.Advance(3.0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(text.text, "after");
}

TEST_F(TimerTest, TargetNotInTheFutureCallsBackInsideTheCallAndLeavesTheLabel)
{
    for (const platform::UtcTime target : {NOW - 1h, NOW}) {
        auto [text, timer] = MakeTimer();
        int calls = 0;
        timer.SetTimer(
            target, &text, [&] { ++calls; }, "x ", std::string(ui::SPAN_MM_SS));
        EXPECT_EQ(calls, 1);
        // A target already past takes another path than a countdown that runs out: the label is
        // neither written nor emptied, and the callback runs before SetTimer returns.
        EXPECT_EQ(text.text, "keep");
        EXPECT_EQ(timer.Status(), ui::Timer::REACHED);
        headless.Advance(1.5);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(text.text, "keep");
    }
}

TEST_F(TimerTest, ResetRestartsASetTimerAndIsIgnoredByANewOne)
{
    auto [text, timer] = MakeTimer();
    // Reset supplies only a new time and relies on the label, callback, prefix and format from an
    // earlier SetTimer. A timer without them stays NEVER_SET and does not start.
    timer.Reset(NOW + 1h);
    EXPECT_EQ(timer.Status(), ui::Timer::NEVER_SET);
    EXPECT_EQ(text.text, "keep");
    headless.Advance(1.5);
    EXPECT_EQ(text.text, "keep");

    // A bonus timer that restarts itself for another hour each time it is reached.
    int calls = 0;
    timer.SetTimer(
        headless.clock.UtcNow() + 1s, &text,
        [&, &timer = timer] {
            ++calls;
            // Runs while the timer is still handling its arrival. The order has to be: empty the
            // label, mark the timer reached, then call back. Emptying or marking after the
            // callback would wipe the restarted countdown.
            timer.Reset(headless.clock.UtcNow() + 1h);
        },
        "Bonus ", std::string(ui::SPAN_HH_MM_SS));
    headless.Advance(1.0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timer.Status(), ui::Timer::RUNNING);
    EXPECT_EQ(text.text, "Bonus 01:00:00") << "the restarted countdown writes its first time after the emptying";
    headless.Advance(1.0);
    EXPECT_EQ(text.text, "Bonus 00:59:59");
}

TEST_F(TimerTest, RunsWithoutALabel)
{
    auto [text, timer] = MakeTimer();
    int calls = 0;
    // A null label is allowed: the countdown still runs and calls back. The node's own label keeps
    // its text, because the timer writes only to the label it is given.
    timer.SetTimer(
        NOW + 1s, nullptr, [&] { ++calls; }, "", std::string(ui::SPAN_MM_SS));
    headless.Advance(1.5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(text.text, "keep");
}

class BlinkTest : public WidgetTest {
protected:
    // A button with a glow, at the root's centre.
    ui::Blink& MakeBlink(std::string name = "Free")
    {
        Node& button = Root().AddChild(factory.CreateButton(name, "button", {0.0f, 0.0f}, nullptr, "", ""));
        return button.AddBehaviour<ui::Blink>(factory);
    }
    // Valid only after StartBlink, which creates the cover; before that the handle has no node to
    // follow.
    static Image& Glow(const ui::Blink& blink) { return *blink.cover.Get()->GetBehaviour<Image>(); }
    // The opacity the pulse has at a running time.
    static float Pulse(double t)
    {
        // A triangle wave with a period of one second. At t = 0.25 r is 0.5 and the opacity 0.5;
        // at t = 0.5 r is 1 and the opacity 1; at t = 0.75 r is 1.5 and the opacity 0.5 again; at
        // t = 1 r wraps to 0 and the glow is invisible.
        const double r = std::fmod(2.0 * t, 2.0);
        return static_cast<float>(1.0 - std::abs(r - 1.0));
    }
};

TEST_F(BlinkTest, StartsOnceWithAnInvisibleCentredGlow)
{
    ui::Blink& blink = MakeBlink();
    EXPECT_FALSE(blink.IsUpdateEnabled()) << "an idle blink costs nothing per frame";
    blink.StartBlink("glow");
    ASSERT_TRUE(blink.isBlinking);
    ASSERT_TRUE(blink.cover);
    Node& glow = *blink.cover.Get();
    EXPECT_EQ(glow.Name(), "Blink");
    EXPECT_EQ(glow.Parent(), &blink.GetNode());
    EXPECT_EQ(glow.Position(), (platform::Vec2{0.0f, 0.0f}));
    EXPECT_EQ(glow.Size(), (platform::Vec2{120.0f, 80.0f}));
    EXPECT_EQ(Glow(blink).color, (platform::Color{1.0f, 1.0f, 1.0f, 0.0f}));

    const platform::NodeHandle first = blink.cover;
    // A second start with another sprite is ignored while the glow exists: there is still one
    // child, and the handle names the same node.
    blink.StartBlink("button");
    EXPECT_EQ(blink.GetNode().ChildCount(), 1u);
    EXPECT_TRUE(blink.cover == first);
}

TEST_F(BlinkTest, GlowFollowsTheRunningTimeForEveryBlink)
{
    ui::Blink& early = MakeBlink("Early");
    early.StartBlink("glow");
    Frames(10);
    ui::Blink& late = MakeBlink("Late");
    late.StartBlink("glow");
    // The second blink started 10 frames after the first, yet both must match exactly, because the
    // opacity comes from the shared running time and not from the time since StartBlink.
    for (const int frames : {5, 15, 15, 15, 7}) {
        Frames(frames);
        SCOPED_TRACE(::testing::Message() << "t = " << Now());
        EXPECT_NEAR(Glow(early).color.a, Pulse(Now()), 1e-5);
        EXPECT_EQ(Glow(late).color, Glow(early).color);
    }
    // Full at every half second, nothing at every whole second.
    const auto frame = static_cast<int>(headless.runtime.FrameIndex());
    // Runs to the half second after the next whole second. From frame 67, for instance, it runs (1
    // + 1) * 60 + 30 - 67 = 83 frames to frame 150, which is 2.5 s.
    Frames((frame / 60 + 1) * 60 + 30 - frame);
    EXPECT_NEAR(Glow(early).color.a, 1.0f, 1e-5);
    Frames(30);
    EXPECT_NEAR(Glow(early).color.a, 0.0f, 1e-5);
}

TEST_F(BlinkTest, APressHidesTheGlowUntilItEnds)
{
    ui::Blink& blink = MakeBlink();
    blink.StartBlink("glow");
    platform::PointerInput input(Root());
    // Twenty frames are a third of a second, where the pulse is about 0.67, so the glow is clearly
    // visible before it is hidden.
    Frames(20);
    ASSERT_GT(Glow(blink).color.a, 0.5f);

    // The game pauses the glow itself first; a press and release on the button brings it back.
    blink.PauseBlink();
    input.Press({0.0f, 0.0f});
    EXPECT_TRUE(blink.isPaused);
    EXPECT_EQ(Glow(blink).color.a, 0.0f);
    Frames(10);
    EXPECT_EQ(Glow(blink).color.a, 0.0f) << "held invisible while pressed";
    input.Release({0.0f, 0.0f});
    EXPECT_FALSE(blink.isPaused);
    // Release only clears the pause; the opacity is computed again in the next frame's update.
    Frames(1);
    EXPECT_NEAR(Glow(blink).color.a, Pulse(Now()), 1e-5);
    EXPECT_GT(Glow(blink).color.a, 0.0f);

    // The glow reaches past the button (120 x 80 over 60 x 40) but does not take taps there.
    input.Press({50.0f, 0.0f});
    EXPECT_FALSE(blink.isPaused);
    input.Release({50.0f, 0.0f});
}

class EffectTest : public WidgetTest {
protected:
    ui::Effect& MakeEffect() { return Root().CreateChild("Cover1").AddBehaviour<ui::Effect>(factory); }
};

TEST_F(EffectTest, FlashesForItsPeriodsThenRemovesTheOverlay)
{
    struct Case {
        int repeat;
        double lasts;
    };
    for (const Case c : {Case{2, 2.0}, Case{1, 1.0}}) {
        SCOPED_TRACE(::testing::Message() << "repeat " << c.repeat);
        ui::Effect& effect = MakeEffect();
        EXPECT_FALSE(effect.IsUpdateEnabled());
        effect.RunEffect("machine_cover_on", c.repeat);
        ASSERT_NE(effect.cover, nullptr);
        Node& overlay = effect.cover->GetNode();
        const platform::NodeHandle handle = overlay.Handle();
        EXPECT_EQ(overlay.Name(), "Effect");
        EXPECT_EQ(overlay.Parent(), &effect.GetNode());
        EXPECT_EQ(overlay.Size(), (platform::Vec2{200.0f, 150.0f}));
        EXPECT_EQ(effect.cover->color, platform::WHITE);
        EXPECT_EQ(effect.times, c.repeat);

        // Each flash: the 0.1 floor near its ends, half opacity at mid-period.
        std::vector<float> alphas;
        // Stops 6 frames before the end because `cover` is null once the effect has finished. For
        // two flashes that is 114 frames, or 1.9 s, and the Advance(0.2) below then crosses the 2
        // s mark.
        for (int frame = 1; frame <= static_cast<int>(c.lasts * 60.0) - 6; ++frame) {
            headless.RunFrame();
            alphas.push_back(effect.cover->color.a);
        }
        for (int flash = 0; flash < c.repeat; ++flash) {
            // Entry i holds the opacity after frame i + 1, so at + 2 is the third frame of the
            // flash, at 0.05 s. The opacity rises with time to 0.5 at mid-period and falls back
            // the same way, never below 0.1.
            const auto at = static_cast<std::size_t>(60 * flash);
            EXPECT_NEAR(alphas[at + 2], 0.1f, 1e-5);   // 0.05 s in, raised to the floor
            EXPECT_NEAR(alphas[at + 17], 0.3f, 1e-4);  // 0.3 s in
            EXPECT_NEAR(alphas[at + 29], 0.5f, 1e-4);  // 0.5 s in
            EXPECT_NEAR(alphas[at + 41], 0.3f, 1e-4);  // 0.7 s in
        }
        EXPECT_TRUE(effect.isRunningEffect);
        EXPECT_TRUE(handle);

        headless.Advance(0.2);
        EXPECT_FALSE(effect.isRunningEffect);
        EXPECT_FALSE(handle) << "the overlay is destroyed";
        EXPECT_EQ(effect.GetNode().ChildCount(), 0u);
        EXPECT_EQ(effect.cover, nullptr);
        EXPECT_EQ(effect.timer, 0.0f);
        EXPECT_FALSE(effect.IsUpdateEnabled());
        effect.GetNode().DestroyNow();
    }
}

TEST_F(EffectTest, ASecondStartAddsAnOverlayAndRestartsTheTiming)
{
    ui::Effect& effect = MakeEffect();
    effect.RunEffect("machine_cover_on", 2);
    const platform::NodeHandle first = effect.cover->GetNode().Handle();
    // `cover` moves to the newest overlay on the next RunEffect, so the first image is kept here
    // to watch it afterwards.
    Image* firstImage = effect.cover;
    headless.Advance(0.5);
    const float kept = firstImage->color.a;
    EXPECT_NEAR(kept, 0.5f, 1e-4);

    effect.RunEffect("machine_cover_on", 2);
    const platform::NodeHandle second = effect.cover->GetNode().Handle();
    EXPECT_EQ(effect.GetNode().ChildCount(), 2u);
    EXPECT_EQ(effect.timer, 0.0f);
    // This is 2.3 s after the first start and 1.8 s after the second. The older overlay keeps the
    // opacity it had at the restart, since only the overlay in `cover` is animated.
    headless.Advance(1.8);
    EXPECT_TRUE(first) << "the earlier overlay stays until the effect stops";
    EXPECT_EQ(firstImage->color.a, kept);
    EXPECT_TRUE(effect.isRunningEffect) << "2 s from the second start, not the first";

    headless.Advance(0.3);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(effect.GetNode().ChildCount(), 0u);
}

TEST_F(EffectTest, StopTakesEveryChildOffAtOnce)
{
    ui::Effect& effect = MakeEffect();
    // A child the effect did not create. Stopping clears the whole node, so anything else placed
    // under an effect's node goes with the overlays.
    const platform::NodeHandle other = effect.GetNode().CreateChild("Other").Handle();
    effect.RunEffect("machine_cover_on", 2);
    effect.RunEffect("missing_sprite", 2);
    headless.Advance(0.2);
    effect.StopEffect();
    EXPECT_EQ(effect.GetNode().ChildCount(), 0u);
    EXPECT_FALSE(other);
    EXPECT_FALSE(effect.isRunningEffect);
    headless.Advance(0.5);
    // Stopping an effect that is no longer running is allowed and changes nothing.
    effect.StopEffect();
    EXPECT_EQ(effect.GetNode().ChildCount(), 0u);
}

class ResultPopTest : public WidgetTest {};

TEST_F(ResultPopTest, BannerShowsItsPictureAndGoesAfterTwoSeconds)
{
    Node& banner = Root().CreateChild("ResultPop");
    auto& image = banner.AddBehaviour<Image>();
    // Added after the image, so the script finds it on its own node and fills in resultImage
    // itself.
    auto& script = banner.AddBehaviour<ui::ResultPopScript>(factory);
    EXPECT_EQ(script.resultImage, &image);
    const platform::NodeHandle handle = banner.Handle();
    headless.Advance(0.5);

    script.SetText("txt_super");
    EXPECT_EQ(image.sprite, headless.resources.LoadSprite("txt_super"));
    EXPECT_EQ(banner.Size(), (platform::Vec2{300.0f, 90.0f}));
    // The two seconds start at SetText, not when the banner is created: it has existed for 2.45 s
    // here and is still up.
    headless.Advance(1.95);
    EXPECT_TRUE(handle);
    headless.Advance(0.1);
    EXPECT_FALSE(handle);
}

TEST_F(ResultPopTest, CopiesOfATemplateShowTheirOwnPicture)
{
    // The picture on a child (not named as the script looks for) or on the banner itself, added
    // after the script.
    for (const bool onChild : {true, false}) {
        SCOPED_TRACE(onChild ? "picture on a child" : "picture on the banner");
        auto templ = std::make_unique<Node>("ResultPop");
        auto& script = templ->AddBehaviour<ui::ResultPopScript>(factory);
        // A decoy image placed before the real one. A copy that simply took its first child image
        // would end up on "Shadow", which the name check below catches.
        templ->CreateChild("Shadow").AddBehaviour<Image>();
        Node& pictureNode = onChild ? templ->CreateChild("Picture") : *templ;
        auto& picture = pictureNode.AddBehaviour<Image>();
        // Set by hand because the script was added before any image existed. A clone must turn
        // this pointer into its own matching image; copying it as it is would make all banners
        // draw on the template.
        script.resultImage = &picture;

        std::vector<platform::NodeHandle> copies;
        for (const char* file : {"txt_super", "txt_triple"}) {
            auto copy = templ->Clone();
            // Fetched before the copy is moved into the tree. The move hands over ownership of the
            // same node, so the pointer stays good.
            auto* copyScript = copy->GetBehaviour<ui::ResultPopScript>();
            ASSERT_NE(copyScript, nullptr);
            Node& added = Root().AddChild(std::move(copy));
            copies.push_back(added.Handle());
            copyScript->SetText(file);

            ASSERT_NE(copyScript->resultImage, nullptr);
            EXPECT_NE(copyScript->resultImage, &picture);
            Node& shown = copyScript->resultImage->GetNode();
            EXPECT_EQ(shown.Name(), pictureNode.Name());
            EXPECT_EQ(copyScript->resultImage->sprite, headless.resources.LoadSprite(file));
            EXPECT_EQ(shown.Size(), (platform::Vec2{static_cast<float>(copyScript->resultImage->sprite->width),
                                                    static_cast<float>(copyScript->resultImage->sprite->height)}));
            headless.Advance(0.5);
        }
        EXPECT_EQ(picture.sprite, nullptr) << "the template is untouched";
        EXPECT_EQ(script.resultImage, &picture);

        // The first banner was given its text 1.0 s ago and the second 0.5 s ago. After 1.1 s they
        // stand at 2.1 s and 1.6 s, so only the first is gone; another 0.5 s brings the second to
        // 2.1 s.
        headless.Advance(1.1);
        EXPECT_FALSE(copies[0]);
        EXPECT_TRUE(copies[1]);
        headless.Advance(0.5);
        EXPECT_FALSE(copies[1]);
    }
}

TEST_F(ResultPopTest, MissingPictureStillRemovesTheBanner)
{
    Node& banner = Root().CreateChild("ResultPop");
    auto& image = banner.AddBehaviour<Image>();
    auto& script = banner.AddBehaviour<ui::ResultPopScript>(factory);
    const platform::NodeHandle handle = banner.Handle();
    script.SetText("txt_unknown");
    EXPECT_EQ(image.sprite, nullptr);
    // A game that has gone leaves its widgets an empty factory.
    factory = ui::Factory();
    script.SetText("txt_super");
    EXPECT_EQ(image.sprite, nullptr);
    headless.Advance(2.1);
    EXPECT_FALSE(handle);
}
