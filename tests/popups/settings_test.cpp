#include "app/scene.h"
#include "engine/game.h"
#include "platform/headless/headless_platform.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/ui_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace std::chrono;
using platform::Node;

namespace {

const platform::UtcTime NOW = sys_days{year{2025} / 3 / 1} + 10h;

class SettingsTest : public ::testing::Test {
protected:
    platform::MemoryPrefs prefs;
    platform::headless::HeadlessPlatform headless{NOW, prefs};
    platform::PointerInput input{headless.runtime.Root()};
    engine::Game* game = nullptr;

    void Start()
    {
        game = &app::BuildScene(headless.runtime, headless.services);
        headless.Advance(1);
    }
    Node* Find(std::string_view name) const { return headless.runtime.Root().FindDescendant(name); }
    void Tap(std::string_view name)
    {
        const Node* node = Find(name);
        ASSERT_NE(node, nullptr) << name;
        const platform::Vec2 at = platform::WorldTransformOf(*node).position;
        input.Press(at);
        input.Release(at);
        headless.RunFrame();
    }
    std::string TextOf(std::string_view name) const
    {
        const Node* node = Find(name);
        const auto* label = node != nullptr ? node->GetBehaviour<platform::Label>() : nullptr;
        return label != nullptr ? label->text : "(none)";
    }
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
    const int reelChannel = game->reelSource->Channel();
    ASSERT_TRUE(headless.audio.IsChannelPlaying(reelChannel));
    game->ShowSettings();
    headless.RunFrame();
    Tap("Sound");
    EXPECT_FALSE(headless.audio.IsChannelPlaying(reelChannel));
    headless.Advance(10);
    EXPECT_FALSE(game->isSpinning);
    EXPECT_FALSE(headless.audio.IsChannelPlaying(reelChannel));
}

TEST_F(SettingsTest, OnlyOnePopupAndClosingGoesThroughAnInterstitial)
{
    Start();
    game->ShowSettings();
    game->ShowSettings();
    int popups = 0;
    for (std::size_t i = 0; i < game->coverView->ChildCount(); ++i) {
        popups += game->coverView->ChildAt(i)->Name() == "InfoView";
    }
    EXPECT_EQ(popups, 1);
    Tap("Close");
    EXPECT_TRUE(game->isInfoView);
    game->ShowSettings();  // nothing while the interstitial is up
    std::string failure;
    ASSERT_TRUE(headless.ads.RunVerb("close", {}, failure)) << failure;
    headless.Advance(0.2);
    EXPECT_FALSE(game->isInfoView);
    EXPECT_EQ(Find("InfoView"), nullptr);
}

TEST_F(SettingsTest, PrivacyOptionsOnlyWithAConsentFormAndTheStoreLinksAsGiven)
{
    headless.deployment.appId = "com.example.slots";
    headless.deployment.publisher = "Maker";
    Start();
    game->ShowSettings();
    EXPECT_EQ(Find("Privacy Options"), nullptr);  // the fake has no form by default
    EXPECT_NE(Find("Notifications"), nullptr);
    Tap("ReviewButton");
    Tap("MoreGamesButton");
    EXPECT_EQ(headless.os.links,
              (std::vector<std::string>{"market://details?id=com.example.slots", "market://search?q=pub:Maker"}));
    Tap("Close");
    std::string failure;
    ASSERT_TRUE(headless.ads.RunVerb("close", {}, failure)) << failure;
    ASSERT_TRUE(headless.ads.RunVerb("consent-form", std::vector<std::string>{"available"}, failure)) << failure;
    headless.Advance(0.2);
    game->ShowSettings();
    ASSERT_NE(Find("Privacy Options"), nullptr);
    Tap("Privacy Options");
    headless.Advance(0.2);
    const auto& calls = headless.ads.Calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.find("privacy-options-show") != std::string::npos;
    }));
}
