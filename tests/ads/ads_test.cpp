#include "ads/google_mobile_ads_script.h"
#include "ads/rewarded_ads_script.h"
#include "ads/video_ads_script.h"
#include "engine/game.h"
#include "platform/headless/headless_platform.h"
#include "platform/secure_prefs.h"
#include "support/scene_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace std::chrono;

namespace {

const platform::UtcTime NOW = zarnavo::testing::SCENE_START;

// The whole scene on the headless platform, with the fake ad SDKs driven as a play script would.
class AdsTest : public zarnavo::testing::SceneFixture {
protected:
    engine::Game& Start() { return Build(); }
    void Frames(int count = 3)
    {
        for (int i = 0; i < count; ++i) headless.RunFrame();
    }
    int Count(std::string_view call) const { return AdCalls(call); }
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : headless.log.lines) lines.push_back((line.isError ? "E " : "I ") + line.text);
        return lines;
    }
};

}  // namespace

TEST_F(AdsTest, WithoutAFormToShowTheAdsStartOnceAndTheBannerReSpacesTheViewOnce)
{
    Ads("banner 150");
    Start();
    EXPECT_EQ(game->BANNER_HEIGHT, 100.0f);  // the estimate, until the banner is there
    Frames();

    EXPECT_EQ(Count("update"), 1);
    EXPECT_EQ(Count("initialize"), 2);  // the mobile-ads SDK and the video-ad SDK, once each
    EXPECT_EQ(Count("banner-create"), 1);
    EXPECT_EQ(Count("interstitial-load"), 1);
    EXPECT_EQ(Count("form-load"), 0);
    EXPECT_EQ(game->BANNER_HEIGHT, 155.0f);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"I Adapter: headless is initialized."}));
    // The configuration goes out before the SDK starts, events on the main thread.
    const auto& calls = headless.ads.Calls();
    // (The scene's video-ad controller initializes its SDK first.)
    EXPECT_NE(calls[1].find("\"sdk\":\"consent\",\"call\":\"update"), std::string::npos) << calls[1];
    EXPECT_NE(calls[2].find("main-thread-events\",\"on\":true"), std::string::npos) << calls[2];
    EXPECT_NE(calls[3].find("\"sameAppKey\":false"), std::string::npos) << calls[3];
    EXPECT_NE(calls[4].find("mobile-ads\",\"call\":\"initialize"), std::string::npos) << calls[4];
}

// A banner that loads with no height at all still replaces the estimate: 0 pixels and the 5 units
// of the margin.
TEST_F(AdsTest, ABannerOfNoHeightLeavesOnlyTheMargin)
{
    Ads("banner 0");
    Start();
    Frames();
    EXPECT_EQ(Count("banner-create"), 1);
    EXPECT_EQ(game->BANNER_HEIGHT, 5.0f);
}

TEST_F(AdsTest, AConsentFormShownAndDismissedStartsTheAdsAgainButTheHeightIsTakenOnce)
{
    Ads("consent-form available");
    Ads("consent-status required");
    Ads("banner 150");
    Ads("hold");
    Start();
    // The first start answers, then the consent update; the form loads and is shown.
    Ads("release");
    Frames();
    Ads("banner 300");
    Ads("release");
    Frames(6);

    EXPECT_EQ(Count("form-show"), 1);
    EXPECT_EQ(Count("banner-create"), 2);
    EXPECT_EQ(Count("banner-destroy"), 1);  // the earlier banner goes before the next one comes
    EXPECT_EQ(Count("interstitial-load"), 2);
    EXPECT_EQ(Count("interstitial-destroy"), 1);  // the first one had loaded
    EXPECT_EQ(game->BANNER_HEIGHT, 155.0f);
}

TEST_F(AdsTest, AfterTheFirstBannerFailsTheNextOneThatLoadsGivesTheHeight)
{
    Ads("consent-form available");
    Ads("consent-status required");
    Ads("banner fail 3");
    Ads("form-show consent");
    Ads("hold");
    Start();
    Ads("release 1");  // the consent update: the form loads and waits to be shown
    Frames();
    Ads("release");  // the first start: its banner fails
    Frames();
    EXPECT_EQ(game->BANNER_HEIGHT, 100.0f);
    Ads("banner 80");
    Ads("release");  // the form is dismissed: the second start's banner loads
    Frames(6);
    EXPECT_EQ(game->BANNER_HEIGHT, 85.0f);
    EXPECT_EQ(Count("initialize"), 3);
}

TEST_F(AdsTest, ConsentFailuresAreLoggedAndTheAdsRunOnTheFirstStart)
{
    struct Case {
        std::vector<std::string> setup;
        std::string logged;
        int formShows;
    };
    const std::vector<Case> cases = {
        {{"consent-update error 7"}, "E Consent information could not be updated.", 0},
        {{"consent-form available", "consent-status required", "form-load error 5"}, "E 5", 0},
        {{"consent-form available", "consent-status required", "form-show error 6"}, "E 6", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        platform::MemoryPrefs store;
        platform::headless::HeadlessPlatform run{NOW, store};
        for (const auto& line : c.setup) zarnavo::testing::RunFakeLine(run.ads, line);
        app::BuildScene(run.runtime, run.services);
        for (int i = 0; i < 8; ++i) run.RunFrame();
        std::vector<std::string> logged;
        for (const auto& line : run.log.lines) logged.push_back((line.isError ? "E " : "I ") + line.text);
        EXPECT_THAT(logged, ::testing::UnorderedElementsAre("I Adapter: headless is initialized.", c.logged));
        const auto shows = std::count_if(run.ads.Calls().begin(), run.ads.Calls().end(),
                                         [](const std::string& s) { return s.find("form-show") != std::string::npos; });
        EXPECT_EQ(shows, c.formShows);
        const auto starts = std::count_if(run.ads.Calls().begin(), run.ads.Calls().end(), [](const std::string& s) {
            return s.find("mobile-ads\",\"call\":\"initialize") != std::string::npos;
        });
        EXPECT_EQ(starts, 1);
    }
}

TEST_F(AdsTest, ANotRequiredOrObtainedConsentLoadsTheFormButDoesNotShowIt)
{
    Ads("consent-form available");
    Ads("consent-status obtained");
    Start();
    Frames(6);
    EXPECT_EQ(Count("form-load"), 1);
    EXPECT_EQ(Count("form-show"), 0);
    EXPECT_EQ(Count("banner-create"), 1);
}

TEST_F(AdsTest, AdaptersAreLoggedInTheirOrderAndAnEmptyMapStillRequestsTheAds)
{
    Ads("adapters video:not-ready banner:ready");
    Start();
    Frames();
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"I Adapter: video not ready.", "I Adapter: banner is initialized."}));

    platform::MemoryPrefs store;
    platform::headless::HeadlessPlatform run{NOW, store};
    zarnavo::testing::RunFakeLine(run.ads, "adapters none");
    app::BuildScene(run.runtime, run.services);
    for (int i = 0; i < 4; ++i) run.RunFrame();
    EXPECT_TRUE(run.log.lines.empty());
    EXPECT_EQ(std::count_if(run.ads.Calls().begin(), run.ads.Calls().end(),
                            [](const std::string& s) { return s.find("banner-create") != std::string::npos; }),
              1);
}

// The privacy options tell the video-ad network what the player chose, and start the ads again.
TEST_F(AdsTest, PrivacyOptionsDismissedHandTheActualChoiceToTheVideoNetwork)
{
    Start();
    Frames();
    Ads("consent-form available");
    for (const std::string answer : {"refuse", "consent"}) {
        Ads("form-show " + answer);
        game->_adMob->ShowPrivacyOptionsForm();
        Frames(6);
        const auto& calls = headless.ads.Calls();
        const std::string last = *std::find_if(calls.rbegin(), calls.rend(), [](const std::string& call) {
            return call.find("video-network-consent") != std::string::npos;
        });
        EXPECT_NE(last.find(std::string("\"value\":") + (answer == "consent" ? "true" : "false")), std::string::npos)
            << last;
    }
    EXPECT_EQ(Count("initialize"), 4);

    // Dismissed with an error: nothing follows.
    Ads("form-show error 9");
    game->_adMob->ShowPrivacyOptionsForm();
    Frames(6);
    EXPECT_EQ(Count("video-network-consent"), 2);
    EXPECT_EQ(Count("initialize"), 4);
}

// Every way Game::ShowInterstitial can go runs the popup's follow-up exactly once.
TEST_F(AdsTest, ShowInterstitialRunsTheFollowUpExactlyOnceOnEveryPath)
{
    Start();
    Frames();
    int runs = 0;
    const auto followUp = [&runs] { ++runs; };

    // Ready: shown; the follow-up waits for the player to close the ad, then a new one loads.
    ASSERT_TRUE(game->_adMob->IsInterstitialLoaded());
    game->ShowInterstitial(followUp);
    Frames();
    EXPECT_EQ(runs, 0);
    Ads("close");
    Frames();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Count("interstitial-load"), 2);

    // Fails to show: the follow-up runs and a reload starts.
    Ads("ad-show error 1");
    game->ShowInterstitial(followUp);
    Frames();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Count("interstitial-load"), 3);

    // Nothing ready (the load failed): at once, and no load is asked for.
    Ads("interstitial no-fill");
    Ads("ad-show ok");
    game->ShowInterstitial(followUp);
    Frames();
    Ads("close");
    Frames();
    EXPECT_EQ(runs, 3);
    const int loads = Count("interstitial-load");
    game->ShowInterstitial(followUp);
    EXPECT_EQ(runs, 4);
    Frames();
    EXPECT_EQ(Count("interstitial-load"), loads);

    // No ad controller at all.
    platform::Node alone{"Game"};
    auto& bare = alone.AddBehaviour<engine::Game>(headless.services);
    bare.ShowInterstitial(followUp);
    EXPECT_EQ(runs, 5);
}

// A new start of the ads while an interstitial is on screen (here the privacy options dismissed)
// destroys it, and a network need not report a close for an ad it destroyed: the follow-up runs
// then. The close the fake still reports afterwards runs nothing more and loads nothing.
TEST_F(AdsTest, AnInterstitialDestroyedOnScreenRunsItsFollowUpOnceWithoutAClose)
{
    Ads("consent-form available");
    Start();
    Frames();
    int runs = 0;
    game->ShowInterstitial([&runs] { ++runs; });
    Frames();
    ASSERT_EQ(runs, 0);
    game->_adMob->ShowPrivacyOptionsForm();
    Frames(6);
    EXPECT_EQ(Count("interstitial-destroy"), 1);
    EXPECT_EQ(runs, 1);
    const int loads = Count("interstitial-load");
    EXPECT_EQ(loads, 2);
    Ads("close");
    Frames();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Count("interstitial-load"), loads);
    EXPECT_TRUE(game->_adMob->IsInterstitialLoaded()) << "the one the new start loaded is ready";
}

namespace {

// A free-credits popup's rewarded controller, on a node of its own in the scene.
class RewardedTest : public AdsTest {
protected:
    ads::RewardedAdsScript& Controller()
    {
        Start();
        Frames();
        auto& node = headless.runtime.Root().CreateChild("Watch");
        auto& rewarded = node.AddBehaviour<ads::RewardedAdsScript>(headless.services).LoadAd();
        Frames();
        return rewarded;
    }
    std::vector<bool> reports;
    std::function<void(bool)> Callback()
    {
        return [this](bool earned) { reports.push_back(earned); };
    }
};

}  // namespace

TEST_F(RewardedTest, TheMobileAdsAdReportsTheRewardOnceAndNothingWhenClosedEarly)
{
    auto& rewarded = Controller();
    ASSERT_TRUE(rewarded.IsLoaded());
    rewarded.ShowAd(Callback());
    Frames();
    Ads("earn");
    Frames();
    Ads("close");
    Frames();
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_EQ(Count("rewarded-load"), 2);

    rewarded.ShowAd(Callback());
    Frames();
    Ads("close");
    Frames();
    EXPECT_EQ(reports, std::vector<bool>{true});  // closed early: no report at all
    EXPECT_EQ(Count("rewarded-load"), 3);

    Ads("ad-show error 2");
    rewarded.ShowAd(Callback());
    Frames();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_EQ(Count("rewarded-load"), 4);
    // Both networks were ready: the video placement was never shown.
    EXPECT_EQ(Count("show"), 0);
}

TEST_F(RewardedTest, TheVideoPlacementReportsTrueOnlyWhenOurPlacementCompletes)
{
    struct Case {
        std::string complete;
        bool report;
        int loadsAfter;  // video loads of the placement after the show
    };
    const std::vector<Case> cases = {
        {"complete completed", true, 1},
        {"complete skipped", false, 0},
        {"complete unknown", false, 0},
        {"complete completed iOS_Rewarded", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complete);
        platform::MemoryPrefs store;
        platform::headless::HeadlessPlatform run{NOW, store};
        zarnavo::testing::RunFakeLine(run.ads, "rewarded no-fill");
        app::BuildScene(run.runtime, run.services);
        for (int i = 0; i < 3; ++i) run.RunFrame();
        auto& rewarded =
            run.runtime.Root().CreateChild("Watch").AddBehaviour<ads::RewardedAdsScript>(run.services).LoadAd();
        for (int i = 0; i < 3; ++i) run.RunFrame();
        ASSERT_TRUE(rewarded.IsLoaded());
        std::vector<bool> got;
        rewarded.ShowAd([&got](bool earned) { got.push_back(earned); });
        for (int i = 0; i < 3; ++i) run.RunFrame();
        const auto loadsBefore =
            std::count_if(run.ads.Calls().begin(), run.ads.Calls().end(),
                          [](const std::string& s) { return s.find("\"load\"") != std::string::npos; });
        zarnavo::testing::RunFakeLine(run.ads, c.complete);
        for (int i = 0; i < 3; ++i) run.RunFrame();
        EXPECT_EQ(got, std::vector<bool>{c.report});
        const auto loadsAfter = std::count_if(run.ads.Calls().begin(), run.ads.Calls().end(), [](const std::string& s) {
            return s.find("\"load\"") != std::string::npos;
        });
        EXPECT_EQ(loadsAfter - loadsBefore, c.loadsAfter);
    }
}

TEST_F(RewardedTest, AFailedVideoShowReportsFalseAndReloadsAndNothingReadyReportsAtOnce)
{
    Ads("rewarded no-fill");
    auto& rewarded = Controller();
    Ads("video-show error 4");
    rewarded.ShowAd(Callback());
    Frames();
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_EQ(Count("load"), 2);

    Ads("video-load error 1");
    auto& node = headless.runtime.Root().CreateChild("Watch2");
    auto& empty = node.AddBehaviour<ads::RewardedAdsScript>(headless.services).LoadAd();
    Frames();
    EXPECT_FALSE(empty.IsLoaded());
    empty.ShowAd(Callback());
    EXPECT_EQ(reports, (std::vector<bool>{false, false}));  // at once
    empty.ShowAd(nullptr);                                  // nothing ready and nobody to tell: nothing happens
    Frames();
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(AdsTest, TheVideoAdsControllerLoadsOnlyWithAutoLoadAndReloadsAfterEveryCompletedShow)
{
    Start();
    Frames();
    // The scene's controller initializes without auto-load: nothing loads.
    EXPECT_EQ(Count("load"), 0);
    EXPECT_EQ(Count("show"), 0);

    auto& node = headless.runtime.Root().CreateChild("Video");
    auto& video = node.AddBehaviour<ads::VideoAdsScript>(headless.services, false);
    video.InitializeAds(true);
    Frames();
    ASSERT_TRUE(video.IsLoaded());
    int overs = 0;
    video.ShowAd([&overs] { ++overs; });
    Frames();
    Ads("complete skipped Android_Rewarded");  // another placement: ignored
    Frames();
    EXPECT_EQ(overs, 0);

    // A placement plays once per load, so this show fails: the callback runs, nothing reloads and
    // the placement stays marked loaded.
    video.ShowAd([&overs] { ++overs; });
    Frames();
    EXPECT_EQ(overs, 1);
    EXPECT_EQ(Count("load"), 1);
    EXPECT_TRUE(video.IsLoaded());

    // A skipped show of our placement still ends the show and reloads it.
    auto& second =
        headless.runtime.Root().CreateChild("Video2").AddBehaviour<ads::VideoAdsScript>(headless.services, false);
    second.InitializeAds(true);
    Frames();
    second.ShowAd([&overs] { ++overs; });
    Frames();
    Ads("complete skipped");
    // The end of the show reaches the controller in the next frame, never inside the verb: nothing
    // has run, and the placement still counts as loaded.
    EXPECT_EQ(overs, 1);
    EXPECT_TRUE(second.IsLoaded());
    EXPECT_EQ(Count("load"), 2);
    Frames();
    EXPECT_EQ(overs, 2);
    EXPECT_EQ(Count("load"), 3);
    EXPECT_TRUE(second.IsLoaded());
}

TEST_F(AdsTest, AVideoShowBeforeAnythingLoadedStillGoesToTheSdkAndEndsWithItsAnswer)
{
    Start();
    Frames();
    auto& node = headless.runtime.Root().CreateChild("Video");
    auto& video = node.AddBehaviour<ads::VideoAdsScript>(headless.services, false);
    video.InitializeAds(false);
    Frames();
    EXPECT_FALSE(video.IsLoaded());
    int overs = 0;
    video.ShowAd([&overs] { ++overs; });
    EXPECT_EQ(overs, 0);  // never inside the call
    Frames();
    EXPECT_EQ(overs, 1);
    EXPECT_EQ(Count("show"), 1);
}
