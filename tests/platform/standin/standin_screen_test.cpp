#include "platform/standin/standin_screen.h"
#include "support/headless_rig.h"

#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/ui_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace zarnavo;
using platform::Node;
using platform::Vec2;
using platform::standin::Backdrop;
using platform::standin::Layer;
using platform::standin::Screen;
using platform::standin::Strip;

namespace {

// A "game" whose one button covers the whole 640 x 1136 window, and the stand-in layer made after
// it, as the scene builder makes them.
struct StandInFixture {
    StandInFixture()
    {
        Node& button = headless.runtime.Root().CreateChild("Game Button");
        button.SetSize({640, 1136});
        button.AddBehaviour<platform::Image>();
        // The listener holds the fixture's address, so the fixture has to stay where it was made,
        // as a local of the test.
        button.AddBehaviour<platform::Button>().AddListener([this] { ++gameTaps; });
        layer = &Layer::Create(headless.runtime, headless.resources, {640, 1136});
        headless.RunFrame();
    }

    Node* Find(std::string_view name) const { return headless.runtime.Root().FindDescendant(name); }

    // A tap on the node of that name where it is, as a play script's `tap` line gives it.
    void Tap(std::string_view name)
    {
        const Node* node = Find(name);
        ASSERT_NE(node, nullptr) << name;
        TapAt(platform::WorldTransformOf(*node).position);
    }

    void TapAt(Vec2 point)
    {
        input.Press(point);
        input.Release(point);
        headless.RunFrame();
    }

    // A missing node and a node without a label both read `(none)`, so a wrong name fails the
    // comparison and does not crash.
    std::string TextOf(std::string_view name) const
    {
        const Node* node = Find(name);
        const auto* label = node != nullptr ? node->GetBehaviour<platform::Label>() : nullptr;
        return label != nullptr ? label->text : "(none)";
    }

    platform::MemoryPrefs prefs;
    zarnavo::testing::HeadlessRig headless{platform::UtcTime{std::chrono::seconds{1740823200}}, prefs};
    platform::PointerInput input{headless.runtime.Root()};
    Layer* layer = nullptr;
    int gameTaps = 0;
};

}  // namespace

TEST(StandInLayer, IsTheRootsLastChildAndTakesNoTapsWhileEmpty)
{
    StandInFixture f;
    const Node& root = f.headless.runtime.Root();
    EXPECT_EQ(root.ChildAt(root.ChildCount() - 1)->Name(), platform::standin::LAYER_NAME);
    EXPECT_EQ(Layer::Find(f.headless.runtime), f.layer);
    // The odd size shows that a second call hands back the existing layer and does not build one
    // from its arguments.
    EXPECT_EQ(&Layer::Create(f.headless.runtime, f.headless.resources, {1, 1}), f.layer) << "one layer a runtime";
    f.TapAt({0, 0});
    EXPECT_EQ(f.gameTaps, 1);
    EXPECT_EQ(f.layer->TopScreen(), nullptr);

    platform::MemoryPrefs prefs;
    zarnavo::testing::HeadlessRig other{platform::UtcTime{}, prefs};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad side discards the whole size: the usable 100 is replaced as well. This needs a
    // runtime of its own, since the first one already has its layer.
    EXPECT_EQ(Layer::Create(other.runtime, other.resources, {nan, 100}).Size(), (Vec2{640, 1136}));
}

TEST(StandInScreen, SwallowsTapsMeantForTheGameAndItsButtonFiresOnceAndCloses)
{
    StandInFixture f;
    int accepted = 0;
    Screen& screen = Screen::Open(*f.layer, "Consent");
    screen.Title("Your privacy").Text("May we show you personalised ads?").AddButton("Accept", [&] { ++accepted; });
    EXPECT_EQ(screen.Name(), "StandIn/Consent");
    EXPECT_EQ(f.TextOf("StandIn/Consent/Test Mode"), "TEST MODE");
    EXPECT_EQ(f.TextOf("StandIn/Consent/Accept"), "Accept");

    // On the game's button, on the dimmed margin, on the panel's text: all swallowed.
    f.Tap("Game Button");
    // Close to the top right corner at 320, 568, so outside the panel but still on the screen's
    // backdrop.
    f.TapAt({300, 540});
    f.Tap("StandIn/Consent/Text");
    EXPECT_EQ(f.gameTaps, 0);
    EXPECT_EQ(accepted, 0);

    Node* accept = f.Find("StandIn/Consent/Accept");
    ASSERT_NE(accept, nullptr);
    auto* button = accept->GetBehaviour<platform::Button>();
    // Taken while the screen is alive. After the tap `screen` must not be used, but the handle can
    // still be asked and gives null.
    const platform::NodeHandle handle = screen.Handle();
    f.Tap("StandIn/Consent/Accept");
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(Screen::From(handle), nullptr);
    EXPECT_EQ(f.Find("StandIn/Consent"), nullptr);
    EXPECT_EQ(f.layer->ScreenCount(), 0u);
    EXPECT_EQ(f.gameTaps, 0) << "the tap that closed the screen is the screen's";

    f.Tap("Game Button");
    EXPECT_EQ(f.gameTaps, 1);

    // A click in the same frame, before the closed screen's memory goes, runs nothing again.
    Screen& again = Screen::Open(*f.layer, "Consent");
    again.AddButton("Accept", [&] { ++accepted; });
    button = f.Find("StandIn/Consent/Accept")->GetBehaviour<platform::Button>();
    button->Click();
    // The first click raised the count from 1 to 2 and closed the screen. No frame has run since,
    // so the button's memory is still there to be clicked.
    button->Click();
    EXPECT_EQ(accepted, 2);
}

TEST(StandInScreen, StackNewestOnTopUnderNamesOfTheirOwn)
{
    StandInFixture f;
    std::string log;
    Screen& first = Screen::Open(*f.layer, "Ad");
    first.AddButton("Close", [&] { log += "first "; });
    // Same name as the screen below, so this one becomes `Ad 2`. Names in use must differ, since a
    // tap finds its node by name.
    Screen& second = Screen::Open(*f.layer, "Ad", Backdrop::Opaque);
    second.AddButton("Close", [&] {
        log += "second ";
        // A button may open the next screen: it is not closed with the one clicked.
        Screen::Open(*f.layer, "Next")
            .AddButton(
                "Done", [&] { log += "next "; }, "All done");
    });
    // Button names are numbered within a screen in the same way, and an empty callback is allowed.
    second.AddButton("Close", {});
    EXPECT_EQ(second.Name(), "StandIn/Ad 2");
    EXPECT_NE(f.Find("StandIn/Ad 2/Close 2"), nullptr);
    EXPECT_EQ(f.layer->TopScreen(), &second);
    EXPECT_EQ(f.layer->ScreenCount(), 2u);

    // The lower screen's button lies under the upper screen's backdrop.
    f.Tap("StandIn/Ad/Close");
    // The point of the lower Close is covered by the upper screen, so its callback did not run and
    // both screens are still open.
    EXPECT_EQ(log, "");
    EXPECT_EQ(f.layer->ScreenCount(), 2u);
    f.Tap("StandIn/Ad 2/Close");
    EXPECT_EQ(log, "second ");
    // The third argument sets the caption only. The node keeps the name `Done`, and taps go by
    // that.
    EXPECT_EQ(f.TextOf("StandIn/Next/Done"), "All done");
    f.Tap("StandIn/Next/Done");
    f.Tap("StandIn/Ad/Close");
    EXPECT_EQ(log, "second next first ");
    EXPECT_EQ(f.layer->ScreenCount(), 0u);
    EXPECT_EQ(f.gameTaps, 0);
}

TEST(StandInScreen, CountdownReachesZeroOnTheGameClock)
{
    StandInFixture f;
    int zeros = 0;
    Screen& screen = Screen::Open(*f.layer, "Video");
    screen.Title("Test video ad").AddCountdown("Reward in", 3, [&] {
        ++zeros;
        EXPECT_EQ(f.Find("StandIn/Video/Countdown"), nullptr) << "the row leaves first";
        screen.AddButton("Close", {});
    });
    EXPECT_EQ(f.TextOf("StandIn/Video/Countdown"), "Reward in 3");
    f.headless.Advance(1.0);
    EXPECT_EQ(f.TextOf("StandIn/Video/Countdown"), "Reward in 2");
    f.headless.Advance(1.0);
    // With the two seconds before, these 59 frames stop one short of three seconds. The fraction
    // left is shown rounded up, as 1, and the next frame reaches zero.
    for (int i = 0; i < 59; ++i) f.headless.RunFrame();
    EXPECT_EQ(f.TextOf("StandIn/Video/Countdown"), "Reward in 1");
    EXPECT_EQ(zeros, 0);
    f.headless.RunFrame();
    EXPECT_EQ(zeros, 1);
    EXPECT_NE(f.Find("StandIn/Video/Close"), nullptr);
    // Once at zero the countdown is over: two more seconds do not call back again.
    f.headless.Advance(2.0);
    EXPECT_EQ(zeros, 1);

    // No time at all (or less) reaches zero in the next frame, never inside the call.
    int now = 0;
    Screen& quick = Screen::Open(*f.layer, "Quick");
    // A negative time counts as zero, and an empty caption leaves just the number. The callback
    // closes the very screen that is running the countdown, which has to work.
    quick.AddCountdown("", -5, [&] {
        ++now;
        quick.Close();
    });
    EXPECT_EQ(f.TextOf("StandIn/Quick/Countdown"), "0");
    EXPECT_EQ(now, 0);
    f.headless.RunFrame();
    EXPECT_EQ(now, 1);
    EXPECT_EQ(f.Find("StandIn/Quick"), nullptr);
}

TEST(StandInStrip, TakesOnlyTheTapsOnItselfAndLiesBelowTheScreens)
{
    StandInFixture f;
    int clicks = 0;
    Strip& strip = Strip::Open(*f.layer, "Banner", 100, "Test banner ad", [&] { ++clicks; });
    const Node* node = f.Find("StandIn/Banner");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Size(), (Vec2{640, 100}));
    // The bottom edge is at -568 and half the height is 50, which puts the centre at -518 and the
    // top edge at -468.
    EXPECT_FLOAT_EQ(node->Position().y, -518.0f) << "along the bottom edge";
    EXPECT_EQ(f.TextOf("StandIn/Banner/Text"), "Test banner ad");
    EXPECT_EQ(f.TextOf("StandIn/Banner/Test Mode"), "TEST MODE");

    f.Tap("Game Button");
    f.TapAt({0, 300});
    // Eight above the strip's top edge, so the game gets it. The later tap at -560 is inside, near
    // the bottom corner.
    f.TapAt({0, -460});
    EXPECT_EQ(f.gameTaps, 3) << "the strip ends at its top edge";
    f.Tap("StandIn/Banner/Text");
    f.TapAt({300, -560});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(f.gameTaps, 3);

    // A screen covers the strips, even those opened after it.
    Screen::Open(*f.layer, "Interstitial").AddButton("Close", {});
    int secondClicks = 0;
    Strip::Open(*f.layer, "Banner", 50, "second", [&] { ++secondClicks; });
    EXPECT_NE(f.Find("StandIn/Banner 2"), nullptr);
    f.Tap("StandIn/Banner");
    f.Tap("StandIn/Banner 2");
    // Still the two clicks from before: neither strip got its tap, not even the one opened after
    // the screen.
    EXPECT_EQ(clicks + secondClicks, 2);
    f.Tap("StandIn/Interstitial/Close");
    // The newer strip is 50 high and lies over the lower half of the first, so it takes the tap at
    // its centre.
    f.Tap("StandIn/Banner 2");
    EXPECT_EQ(secondClicks, 1);

    strip.Close();
    EXPECT_EQ(f.Find("StandIn/Banner"), nullptr);
    // Inside the closed strip's old area but above the second one, which ends at -518, so the tap
    // reaches the game again.
    f.TapAt({0, -490});
    EXPECT_EQ(f.gameTaps, 4);
}

TEST(StandInStrip, HeightsOutsideTheWindowFallBack)
{
    StandInFixture f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero, negative, not a number and infinite heights all give the default of 100. A finite
    // height beyond the window is cut to 1136 instead.
    const struct {
        float height;
        float expected;
    } cases[] = {{0, 100}, {-20, 100}, {nan, 100}, {std::numeric_limits<float>::infinity(), 100}, {5000, 1136}};
    for (const auto& c : cases) {
        Strip& strip = Strip::Open(*f.layer, "Banner", c.height, "");
        EXPECT_EQ(strip.GetNode().Size().y, c.expected) << c.height;
        // Closed in each round, so that no strip of an earlier case is left on the layer for the
        // next.
        strip.Close();
    }
}
