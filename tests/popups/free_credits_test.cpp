#include "engine/game.h"
#include "platform/headless/headless_platform.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/ui_parts.h"
#include "support/scene_fixture.h"
#include "ui/widgets/number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace std::chrono;
using platform::Node;

namespace {

class FreeCreditsTest : public zarnavo::testing::SceneFixture {
protected:
    void Start()
    {
        Build();
        headless.RunFrame();
    }
    // A node queued for destruction can still be found in the tree, so it is counted as gone here.
    bool IsShown(std::string_view name) const
    {
        const Node* node = Find(name);
        return node != nullptr && node->IsActiveInHierarchy() && !node->IsDestroyQueued();
    }
    // The title of the newest dialog on the cover layer, or "" with none open over the popup.
    std::string DialogTitle() const
    {
        const Node& cover = *game->coverView;
        if (cover.ChildCount() == 0) return "";
        const Node* top = cover.ChildAt(cover.ChildCount() - 1);
        // A dialog that was just dismissed may still be the last child; it counts as closed.
        if (top->IsDestroyQueued()) return "";
        const Node* title = top->FindDescendant("Title");
        const auto* label = title != nullptr ? title->GetBehaviour<platform::Label>() : nullptr;
        return label != nullptr ? label->text : "";
    }
    // A missing node gives false, but a node that is found must carry a Button, since the result
    // is used without a check.
    bool Interactable(std::string_view button) const
    {
        const Node* node = Find(button);
        return node != nullptr && node->GetBehaviour<platform::Button>()->IsInteractable();
    }
};

}  // namespace

// A row whose time has come at the opening is ready, also one that comes back in that very second
// (the clock reads whole seconds in the stored keys); a row whose time is ahead waits for it.
TEST_F(FreeCreditsTest, EachRowIsReadyOnceItsTimeHasComeAndWaitsOtherwise)
{
    prefs.SetString("hourly", "2025-03-01T09:59:59Z");  // just past
    prefs.SetString("daily", "2025-03-01T10:00:00Z");   // the opening time itself
    prefs.SetString("video", "2025-03-01T10:05:30Z");
    Start();
    game->ShowFreeCredits();
    for (const char* row : {"Hourly", "Daily"}) {
        const std::string name(row);
        EXPECT_TRUE(IsShown(name + "Label")) << row;
        EXPECT_FALSE(IsShown(name + "Timer")) << row;
        EXPECT_TRUE(Interactable(name + "Button")) << row;
    }
    EXPECT_TRUE(game->isHourly);
    EXPECT_TRUE(game->isDaily);
    EXPECT_FALSE(game->isAdTimed);
    EXPECT_EQ(Find("RewardAdTimer")->GetBehaviour<platform::Label>()->text, "Next Ad in 05:30");
    EXPECT_FALSE(Interactable("RewardAdButton"));
    headless.Advance(330.5);
    EXPECT_TRUE(game->isAdTimed) << "the video row becomes ready when its time comes";
    EXPECT_TRUE(IsShown("RewardAdLabel"));
    EXPECT_TRUE(Interactable("RewardAdButton"));
    // A second opening while one is open does nothing.
    game->ShowFreeCredits();
    int popups = 0;
    for (std::size_t i = 0; i < game->coverView->ChildCount(); ++i)
        popups += game->coverView->ChildAt(i)->Name() == "FreeView";
    EXPECT_EQ(popups, 1);
}

TEST_F(FreeCreditsTest, CollectingTheHourlyBonusAddsItAndBringsTheRowBackAnHourLater)
{
    prefs.SetString("hourly", "2025-03-01T09:00:00Z");
    prefs.SetString("Credit", "5");
    Start();
    game->ShowFreeCredits();
    headless.RunFrame();
    // The tap's click is handled at once, at the clock of the last frame.
    const platform::UtcTime collected = headless.clock.UtcNow();
    Tap("HourlyButton");
    EXPECT_EQ(game->_credit, 105);
    EXPECT_EQ(prefs.GetLong("Credit", 0), 105);
    EXPECT_EQ(game->hourlyDateTime, collected + 1h);
    EXPECT_GT(collected, zarnavo::testing::SCENE_START) << "some frames in, a fraction of a second on";
    EXPECT_EQ(prefs.Find("hourly"), "2025-03-01T11:00:00Z") << "stored to the whole second";
    EXPECT_FALSE(game->isHourly);
    EXPECT_TRUE(IsShown("HourlyTimer"));
    EXPECT_FALSE(Interactable("HourlyButton"));
    Tap("HourlyButton");  // one collect per availability
    EXPECT_EQ(game->_credit, 105);
    // Its reminder fires as the bonus comes back, an hour on in local time.
    const auto* reminder = headless.notifications.Find(101);
    ASSERT_NE(reminder, nullptr);
    EXPECT_EQ(reminder->record.fireTime, platform::ToLocal(collected + 1h));
    EXPECT_EQ(reminder->record.fireInstant, collected + 1h);
    EXPECT_EQ(reminder->record.title, "💎100 Free Credits🎁 are now available!");

    headless.Advance(3599);
    EXPECT_FALSE(game->isHourly);
    headless.Advance(2);
    EXPECT_TRUE(game->isHourly);
    EXPECT_TRUE(Interactable("HourlyButton"));
}

TEST_F(FreeCreditsTest, ClosingShowsAnInterstitialFirstUnlessAVideoWasWatched)
{
    Start();
    headless.Advance(1);
    game->ShowFreeCredits();
    headless.Advance(1);
    Tap("Close");
    EXPECT_EQ(AdCalls("interstitial-show"), 1);
    EXPECT_TRUE(game->IsFreeView()) << "the popup counts as open while the interstitial is up";
    EXPECT_TRUE(IsShown("Loading"));
    game->ShowFreeCredits();  // a spin short of credits now opens nothing
    Ads("close");
    headless.Advance(0.2);
    EXPECT_FALSE(game->IsFreeView());
    EXPECT_EQ(Find("FreeView"), nullptr);
    if (DialogTitle() == "Free Credits Alarm<i>!</i>") Tap("Cancel");  // the draw may offer the alarm

    // Again, now watching a video to the end: no interstitial on the way out.
    game->ShowFreeCredits();
    headless.Advance(1);
    ASSERT_TRUE(game->isAdTimed);
    Tap("RewardAdButton");
    headless.Advance(0.2);
    Ads("earn");
    headless.Advance(0.2);
    Ads("close");
    headless.Advance(0.2);
    EXPECT_EQ(game->_credit, 1000 + 150);
    EXPECT_EQ(game->creditNumber->Current(), 1000) << "the counters change only on COLLECT";
    Tap("Ok");
    EXPECT_EQ(game->creditNumber->Current(), 1150);
    EXPECT_FALSE(game->isAdTimed);
    Tap("Close");
    headless.Advance(0.2);
    EXPECT_EQ(AdCalls("interstitial-show"), 1);
    EXPECT_FALSE(game->IsFreeView());
}

TEST_F(FreeCreditsTest, AVideoThatIsNotReadySaysSo)
{
    // Set before Start, so that the scene meets these answers from the beginning.
    Ads("rewarded no-fill");
    Ads("video-load error 1");
    Start();
    headless.Advance(1);
    game->ShowFreeCredits();
    headless.Advance(1);
    Tap("RewardAdButton");
    EXPECT_EQ(DialogTitle(), "Not Ready");
    // A failed attempt does not use up the row; the player can try again.
    EXPECT_TRUE(game->isAdTimed);
}

// The alarm is offered only while a timed bonus is still to come and the permission is not held;
// over many closings the draw offers it about a third of the time.
TEST_F(FreeCreditsTest, TheAlarmIsNeverOfferedWithBothBonusesReadyOrThePermissionHeld)
{
    struct Case {
        const char* name;
        bool bothReady;
        const char* permission;
        bool offered;
    };
    for (const Case c : {Case{"both ready", true, "deny", false}, Case{"permission held", false, "allow", false},
                         Case{"neither", false, "deny", true}}) {
        SCOPED_TRACE(c.name);
        platform::MemoryPrefs store;
        platform::headless::HeadlessPlatform run{zarnavo::testing::SCENE_START, store};
        if (c.bothReady) {
            store.SetString("hourly", "2025-03-01T09:00:00Z");
            store.SetString("daily", "2025-03-01T09:00:00Z");
        }
        zarnavo::testing::RunFakeLine(run.permissions, std::string("answer ") + c.permission);
        zarnavo::testing::RunFakeLine(run.ads, "interstitial no-fill");
        engine::Game& played = app::BuildScene(run.runtime, run.services);
        run.Advance(1);
        int offers = 0;
        for (int i = 0; i < 40; ++i) {
            played.ShowFreeCredits();
            run.RunFrame();
            played.coverView->FindDescendant("Close")->GetBehaviour<platform::Button>()->Click();
            run.RunFrame();
            ASSERT_FALSE(played.IsFreeView());
            const Node& cover = *played.coverView;
            const Node* top = cover.ChildCount() > 0 ? cover.ChildAt(cover.ChildCount() - 1) : nullptr;
            if (top == nullptr || top->IsDestroyQueued()) continue;
            const Node* title = top->FindDescendant("Title");
            const auto* label = title != nullptr ? title->GetBehaviour<platform::Label>() : nullptr;
            if (label != nullptr && label->text == "Free Credits Alarm<i>!</i>") ++offers;
            top->FindDescendant("Cancel")->GetBehaviour<platform::Button>()->Click();
            run.RunFrame();
        }
        EXPECT_EQ(offers > 0, c.offered) << offers;
    }
}

// A bonus collected while a spin's win is still counting in: the spin still ends, with the credit
// shown right, and the next spin can start.
TEST_F(FreeCreditsTest, CollectingWhileAWinCountsInStillEndsTheSpin)
{
    prefs.SetString("hourly", "2025-03-01T09:00:00Z");
    // Fixes the spin's outcome, since the test needs a win to count in.
    headless.random.Seed(11);
    Start();
    game->StartSpin();
    // Runs to the first frame in which the counter is moving. The limit of 600 frames keeps a
    // losing spin from looping forever, and the assertion below then reports it.
    for (int frame = 0; frame < 600 && !(game->creditNumber->IsCounting()); ++frame) headless.RunFrame();
    ASSERT_TRUE(game->creditNumber->IsCounting()) << "seed 11 wins";
    game->ShowFreeCredits();
    // The bonus changes the credit while the counter is still on its way to the win's total, so
    // the two updates overlap.
    Tap("HourlyButton");
    headless.Advance(30);
    EXPECT_FALSE(game->isSpinning);
    // The counter must settle on the full credit, win and bonus together, and not on the target it
    // had before the bonus.
    EXPECT_EQ(game->creditNumber->Current(), game->_credit);
}
