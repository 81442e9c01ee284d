/*
 * Drives the settings panel by taps on the headless platform and checks what they leave behind in
 * the prefs, the audio channels, the opened links and the ad calls. A test first sets the fakes it
 * needs, then calls Start, opens the panel with ShowSettings and taps its buttons by node name.
 * Closing is a longer path: the tap on Close brings up an interstitial, and the panel counts as
 * open until that ad is closed and some time has passed.
 */
#include "engine/game.h"
#include "platform/headless/headless_platform.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/ui_parts.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace std::chrono;
using platform::Node;

namespace {

class SettingsTest : public zarnavo::testing::SceneFixture {
protected:
    // Fakes that must hold from the first frame, such as the app id or the permission answer, are
    // set before this call.
    void Start()
    {
        Build();
        headless.Advance(1);
    }
    // A running total since the start, so tests compare it with a count taken just before the tap.
    int Clicks() const { return headless.audio.CountPlays(game->buttonSound); }
};

}  // namespace

TEST_F(SettingsTest, TheSoundSwitchIsSilentGoingOffClicksGoingOnAndIsStored)
{
    Start();
    game->ShowSettings();
    headless.RunFrame();
    const int before = Clicks();
    Tap("Sound");
    EXPECT_FALSE(game->isSound);
    EXPECT_EQ(TextOf("Sound Label"), "SOUND OFF");
    EXPECT_EQ(Find("Sound")->GetBehaviour<platform::Image>()->sprite, game->GetFactory().FindSprite("bt_gray"));
    EXPECT_EQ(Find("Sound Icon")->GetBehaviour<platform::Image>()->sprite, game->GetFactory().FindSprite("icon_mute"));
    EXPECT_EQ(prefs.GetString("isSound", ""), "False");
    EXPECT_EQ(Clicks(), before);
    Tap("Sound");
    EXPECT_EQ(TextOf("Sound Label"), "SOUND ON");
    EXPECT_EQ(prefs.GetString("isSound", ""), "True");
    EXPECT_EQ(Clicks(), before + 1);
}

// Switching off while the reels spin silences the reel loop at once, and it stays silent after the
// reels stop, when the loop is stopped only with the sound on.
TEST_F(SettingsTest, SwitchingOffDuringASpinStopsTheReelLoop)
{
    Start();
    game->StartSpin();
    headless.RunFrame();
    // The channel number is taken while the loop plays, so the same channel can be asked again
    // once the sound is off.
    const int reelChannel = game->reelSource->Channel();
    ASSERT_TRUE(headless.audio.IsChannelPlaying(reelChannel));
    game->ShowSettings();
    headless.RunFrame();
    Tap("Sound");
    EXPECT_FALSE(headless.audio.IsChannelPlaying(reelChannel));
    // Long enough for the spin to end by itself, as the next check confirms.
    headless.Advance(10);
    EXPECT_FALSE(game->isSpinning);
    EXPECT_FALSE(headless.audio.IsChannelPlaying(reelChannel));
}

TEST_F(SettingsTest, OnlyOnePopupAndClosingGoesThroughAnInterstitial)
{
    Start();
    game->ShowSettings();
    // Asked again with no frame in between, so the first panel must already count as open.
    game->ShowSettings();
    int popups = 0;
    for (std::size_t i = 0; i < game->coverView->ChildCount(); ++i) {
        popups += game->coverView->ChildAt(i)->Name() == "InfoView";
    }
    EXPECT_EQ(popups, 1);
    Tap("Close");
    EXPECT_TRUE(game->IsInfoView());
    game->ShowSettings();  // nothing while the interstitial is up
    Ads("close");
    headless.Advance(0.2);
    EXPECT_FALSE(game->IsInfoView());
    EXPECT_EQ(Find("InfoView"), nullptr);
}

TEST_F(SettingsTest, PrivacyOptionsOnlyWithAConsentFormAndTheStoreLinksAsGiven)
{
    headless.deployment.appId = "com.example.slots";
    headless.deployment.publisher = "Maker";
    // With this answer the permission is not held, and the panel offers its Notifications button.
    zarnavo::testing::RunFakeLine(headless.permissions, "answer deny");
    Start();
    game->ShowSettings();
    EXPECT_EQ(Find("Privacy Options"), nullptr);  // the fake has no form by default
    EXPECT_NE(Find("Notifications"), nullptr);
    Tap("ReviewButton");
    Tap("MoreGamesButton");
    EXPECT_EQ(headless.os.links,
              (std::vector<std::string>{"market://details?id=com.example.slots", "market://search?q=pub:Maker"}));
    Tap("Close");
    Ads("close");
    // The form becomes available between two openings, and the panel opened next has the button.
    Ads("consent-form available");
    headless.Advance(0.2);
    game->ShowSettings();
    ASSERT_NE(Find("Privacy Options"), nullptr);
    Tap("Privacy Options");
    headless.Advance(0.2);
    EXPECT_EQ(AdCalls("privacy-options-show"), 1);
}

// Every button of the panel clicks as it is tapped, except the more-games link.
TEST_F(SettingsTest, TheButtonsClickButTheMoreGamesLink)
{
    zarnavo::testing::RunFakeLine(headless.permissions, "answer deny");
    Start();
    game->ShowSettings();
    headless.RunFrame();
    const struct {
        std::string_view button;
        int clicks;
    } cases[] = {{"ReviewButton", 1}, {"MoreGamesButton", 0}, {"Notifications", 1}, {"Close", 1}};
    // Close comes last because it starts taking away the panel that holds the other buttons.
    for (const auto& c : cases) {
        const int before = Clicks();
        Tap(c.button);
        EXPECT_EQ(Clicks() - before, c.clicks) << c.button;
    }
}
