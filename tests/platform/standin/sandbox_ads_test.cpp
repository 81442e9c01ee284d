#include "platform/standin/sandbox_ads.h"
#include "support/headless_rig.h"

#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/standin/standin_screen.h"
#include "standin_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace zarnavo::platform;
using platform::standin::Layer;
using platform::standin::SandboxAds;
using platform::standin::SandboxMode;

namespace {

// The sandbox network on the headless runtime, with the stand-in layer, asked as the game asks it.
struct Sandbox : zarnavo::testing::StandInRig {
    // The headless platform belongs to the base class, so its screen exists before ads is built on
    // it. An empty stateFile skips UseStateFile, for tests that do not look at what is kept
    // between runs.
    explicit Sandbox(SandboxMode mode = SandboxMode::Normal, std::filesystem::path stateFile = {})
        : StandInRig(UtcTime{std::chrono::seconds{1740823200}}), ads(headless.screen, mode)
    {
        ads.Attach(headless.runtime);
        if (!stateFile.empty()) ads.UseStateFile(stateFile);
        headless.RunFrame();
    }

    // Asks for consent as from the EEA and waits for the answer.
    FormResult UpdateFromEea()
    {
        ConsentRequestParameters request;
        request.consentDebugSettings.debugGeography = DebugGeography::EEA;
        std::optional<FormResult> answer;
        ads.Update(request).Then(*owner, [&answer](const FormResult& result) { answer = result; });
        Wait(1);
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(FormError{-1, "no answer"});
    }
    // Loads and shows the consent form; the answer arrives once the player has left it.
    std::optional<FormResult>& ShowForm()
    {
        ads.LoadConsentForm().Then(*owner, [this](const ConsentFormLoad& load) {
            // ASSERT_NE leaves the enclosing function with a plain return, so it works in this
            // void lambda but would not compile in a function that returns a value.
            ASSERT_NE(load.form, nullptr);
            load.form->Show().Then(*owner, [this](const FormResult& result) { formAnswer = result; });
        });
        Wait(1);
        return formAnswer;
    }

    SandboxAds ads;
    std::optional<FormResult> formAnswer;
};

// Owns a fresh directory, not a file: Path names a file that does not exist until something writes
// it. The destructor removes the directory with all it holds, so this has to be declared before
// the Sandbox that uses the path.
struct TempFile {
    TempFile()
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/zarnavo-sandbox-XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~TempFile() { std::filesystem::remove_all(dir); }
    std::filesystem::path Path() const { return dir / "sandbox-ads.txt"; }
    std::filesystem::path dir;
};

}  // namespace

TEST(SandboxConsent, TheEeaNeedsAnAnswerOnceAndTheAnswerIsKeptInTheProfile)
{
    TempFile file;
    {
        // The enclosing scope destroys this Sandbox before the next one is built, so what the next
        // one knows of the answer comes from the file.
        Sandbox sandbox(SandboxMode::Normal, file.Path());
        EXPECT_EQ(sandbox.ads.GetConsentStatus(), ConsentStatus::Unknown);
        EXPECT_FALSE(sandbox.UpdateFromEea().has_value());
        EXPECT_EQ(sandbox.ads.GetConsentStatus(), ConsentStatus::Required);
        EXPECT_TRUE(sandbox.ads.IsConsentFormAvailable());
        EXPECT_EQ(sandbox.ads.GetPrivacyOptionsRequirementStatus(), PrivacyOptionsRequirementStatus::Required);
        auto& answer = sandbox.ShowForm();
        EXPECT_FALSE(answer.has_value()) << "the form waits for the player";
        sandbox.Tap("StandIn/Consent/Do not consent");
        sandbox.Wait(0.1);
        ASSERT_TRUE(answer.has_value());
        // The outer optional is set and the inner one empty: the form closed without an error. A
        // refusal is an answer too, hence Obtained together with no consent for ads.
        EXPECT_FALSE(answer->has_value());
        EXPECT_EQ(sandbox.ads.GetConsentStatus(), ConsentStatus::Obtained);
        EXPECT_FALSE(sandbox.ads.HasConsentForAds());
    }
    // The next start knows the answer.
    Sandbox next(SandboxMode::Normal, file.Path());
    next.UpdateFromEea();
    EXPECT_EQ(next.ads.GetConsentStatus(), ConsentStatus::Obtained);
    EXPECT_FALSE(next.ads.HasConsentForAds());
    // The privacy options are the same form, opened again: the player changes their mind there.
    std::optional<FormResult> dismissed;
    next.ads.ShowPrivacyOptionsForm().Then(*next.owner, [&dismissed](const FormResult& r) { dismissed = r; });
    next.Wait(0.1);
    next.Tap("StandIn/Consent/Manage options");
    next.Tap("StandIn/Consent Options/Personalised ads");
    next.Tap("StandIn/Consent Options/Confirm");
    next.Wait(0.1);
    ASSERT_TRUE(dismissed.has_value());
    EXPECT_TRUE(next.ads.HasConsentForAds());
    // Read while next is still alive, so the changed choice must reach the file when it is made,
    // not when the object is destroyed.
    std::ifstream in(file.Path());
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("consent=yes"), std::string::npos) << saved;
}

TEST(SandboxConsent, OutsideTheEeaNoFormIsNeeded)
{
    Sandbox sandbox;
    std::optional<FormResult> answer;
    // The request names no debug geography, so unlike UpdateFromEea it ends in NotRequired and
    // offers no form.
    sandbox.ads.Update({}).Then(*sandbox.owner, [&answer](const FormResult& r) { answer = r; });
    sandbox.Wait(1);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(sandbox.ads.GetConsentStatus(), ConsentStatus::NotRequired);
    EXPECT_FALSE(sandbox.ads.IsConsentFormAvailable());
}

TEST(SandboxAds, OfflineTheConsentUpdateFailsAndNothingLoads)
{
    Sandbox sandbox(SandboxMode::Offline);
    // A value here is a FormError, so this expects the update to fail.
    EXPECT_TRUE(sandbox.UpdateFromEea().has_value());
    EXPECT_FALSE(sandbox.ads.IsConsentFormAvailable());

    auto banner = sandbox.ads.CreateBanner("unit", {320, 50}, AdPosition::Bottom);
    int failures = 0;
    banner->OnBannerAdLoadFailed.Subscribe(*sandbox.owner, [&failures](const AdError&) { ++failures; });
    banner->LoadAd({});
    std::optional<AdLoad<InterstitialAd>> interstitial;
    sandbox.ads.LoadInterstitial("unit", {}).Then(*sandbox.owner, [&interstitial](const AdLoad<InterstitialAd>& l) {
        interstitial = l;
    });
    sandbox.Wait(2);
    // The banner reports failure through its event, the interstitial through a load result with a
    // null ad and an error. A count of exactly one also means the banner does not try again within
    // the two seconds.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(sandbox.Find("StandIn/Banner"), nullptr);
    ASSERT_TRUE(interstitial.has_value());
    EXPECT_EQ(interstitial->ad, nullptr);
    EXPECT_TRUE(interstitial->error.has_value());
}

TEST(SandboxAds, TheBannerArrivesAfterALoadAsAStripAndGoesWhenDestroyed)
{
    Sandbox sandbox;
    // At 320 dpi one unit is 320 / 160 = 2 pixels, so 640 pixels make 320 units, and a height of
    // 50 units gives the 100 pixels checked below.
    const AdSize size = sandbox.ads.GetPortraitAnchoredAdaptiveBannerAdSizeWithWidth(FULL_WIDTH);
    EXPECT_EQ(size.width, 320);  // a 640-pixel phone of unknown dpi counts as 320 dpi
    EXPECT_EQ(size.height, 50);
    auto banner = sandbox.ads.CreateBanner("unit", size, AdPosition::Bottom);
    int loads = 0;
    banner->OnBannerAdLoaded.Subscribe(*sandbox.owner, [&loads] { ++loads; });
    banner->LoadAd({});
    // The two waits bracket the load: not there after 0.5 seconds, there after 1.5.
    sandbox.Wait(0.5);
    EXPECT_EQ(loads, 0);
    sandbox.Wait(1);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(banner->GetHeightInPixels(), 100.0f);
    ASSERT_NE(sandbox.Find("StandIn/Banner"), nullptr);
    // No wait follows, so the strip has to leave the scene within the call itself.
    banner->Destroy();
    EXPECT_EQ(sandbox.Find("StandIn/Banner"), nullptr);
}

TEST(SandboxAds, AnInterstitialCanBeClosedAfterThreeSeconds)
{
    Sandbox sandbox;
    std::shared_ptr<InterstitialAd> ad;
    sandbox.ads.LoadInterstitial("unit", {}).Then(*sandbox.owner, [&ad](const AdLoad<InterstitialAd>& l) {
        ad = l.ad;
    });
    sandbox.Wait(1);
    ASSERT_NE(ad, nullptr);
    ASSERT_TRUE(ad->CanShowAd());
    int closes = 0;
    ad->OnAdFullScreenContentClosed.Subscribe(*sandbox.owner, [&closes] { ++closes; });
    ad->Show();
    // Showing uses the ad up at once, while it is still on screen; another showing needs another
    // load.
    EXPECT_FALSE(ad->CanShowAd());
    sandbox.Wait(1);
    ASSERT_NE(sandbox.Find("StandIn/Interstitial"), nullptr);
    // One second in there is no close button; after 1 + 2.5 = 3.5 seconds there is one to tap.
    EXPECT_EQ(sandbox.Find("StandIn/Interstitial/Close"), nullptr);
    sandbox.Wait(2.5);
    sandbox.Tap("StandIn/Interstitial/Close");
    sandbox.Wait(0.1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(sandbox.Find("StandIn/Interstitial"), nullptr);
}

TEST(SandboxAds, ARewardedVideoPaysAtTheEndAndClosingEarlyAsksToGiveUp)
{
    Sandbox sandbox;
    // The callback writes to a local of this lambda, so the wait has to cover the load. A null
    // result means that no ad came.
    const auto load = [&sandbox] {
        std::shared_ptr<RewardedAd> ad;
        sandbox.ads.LoadRewarded("unit", {}).Then(*sandbox.owner, [&ad](const AdLoad<RewardedAd>& l) { ad = l.ad; });
        sandbox.Wait(1);
        return ad;
    };
    auto first = load();
    ASSERT_NE(first, nullptr);
    int rewards = 0;
    int closes = 0;
    first->OnAdFullScreenContentClosed.Subscribe(*sandbox.owner, [&closes] { ++closes; });
    first->Show().Then(*sandbox.owner, [&rewards](const Reward&) { ++rewards; });
    sandbox.Wait(5);
    sandbox.Tap("StandIn/Video/Close");
    sandbox.Tap("StandIn/Give Up/Keep watching");
    sandbox.Wait(5);
    // 5 + 5 = 10 seconds of waiting earn nothing yet. The next 6 make 16 and pass the end, where
    // the reward comes and the video closes without a tap.
    EXPECT_EQ(rewards, 0);
    sandbox.Wait(6);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(sandbox.Find("StandIn/Video"), nullptr);

    auto second = load();
    ASSERT_NE(second, nullptr);
    second->OnAdFullScreenContentClosed.Subscribe(*sandbox.owner, [&closes] { ++closes; });
    second->Show().Then(*sandbox.owner, [&rewards](const Reward&) { ++rewards; });
    sandbox.Wait(2);
    sandbox.Tap("StandIn/Video/Close");
    sandbox.Tap("StandIn/Give Up/Give up");
    // Long enough for the whole video, so a reward still to come would show. The counters carry
    // over from the first video: rewards stays at 1 and closes goes from 1 to 2.
    sandbox.Wait(20);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(closes, 2);
}

namespace {

// Writes the callbacks of three listener interfaces into one list, so that a test can check their
// order across interfaces. Error codes and messages are left out, which keeps the expected list
// free of their wording.
struct VideoRecorder final : VideoAdsInitializationListener, VideoAdsLoadListener, VideoAdsShowListener {
    void OnInitializationComplete() override { events.push_back("initialized"); }
    void OnInitializationFailed(int, const std::string&) override { events.push_back("init failed"); }
    void OnAdLoaded(const std::string& id) override { events.push_back("loaded " + id); }
    void OnAdFailedToLoad(const std::string& id, int, const std::string&) override
    {
        events.push_back("load failed " + id);
    }
    void OnShowFailure(const std::string& id, int, const std::string&) override
    {
        events.push_back("show failed " + id);
    }
    void OnShowStart(const std::string& id) override { events.push_back("started " + id); }
    void OnShowClick(const std::string& id) override { events.push_back("clicked " + id); }
    void OnShowComplete(const std::string& id, ShowCompletionState state) override
    {
        events.push_back("complete " + id + (state == ShowCompletionState::Completed ? " completed" : " skipped"));
    }
    std::vector<std::string> events;
};

}  // namespace

TEST(SandboxAds, TheVideoNetworkLoadsOnlyOnceInitializedAndItsVideoCanBeSkipped)
{
    Sandbox sandbox;
    VideoRecorder recorder;
    sandbox.ads.Load("P", *sandbox.owner, recorder);
    sandbox.Wait(1);
    sandbox.ads.Initialize("1000001", true, *sandbox.owner, recorder);
    sandbox.Wait(1);
    sandbox.ads.Load("P", *sandbox.owner, recorder);
    sandbox.Wait(1);
    sandbox.ads.Show("P", *sandbox.owner, recorder);
    sandbox.Wait(1);
    sandbox.Tap("StandIn/Video/Skip");
    sandbox.Wait(0.1);
    sandbox.ads.Show("P", *sandbox.owner, recorder);  // played once per load
    sandbox.Wait(0.1);
    sandbox.ads.Load("P", *sandbox.owner, recorder);
    sandbox.Wait(1);
    sandbox.ads.Show("P", *sandbox.owner, recorder);
    sandbox.Wait(16);
    // The first load fails because it comes before Initialize. The second is skipped by the
    // player, which still uses it up, so the repeated Show fails. The third load plays to its end
    // within 16 seconds and is reported as completed.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"load failed P", "initialized", "loaded P", "started P", "complete P skipped",
                                        "show failed P", "loaded P", "started P", "complete P completed"}));
}
