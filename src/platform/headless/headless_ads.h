#pragma once

#include "platform/completions.h"
#include "platform/consent.h"
#include "platform/debug_log.h"
#include "platform/headless/script_verbs.h"
#include "platform/mobile_ads.h"
#include "platform/screen.h"
#include "platform/video_ads.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarnavo::platform::headless {

// The three ad SDKs in one scriptable fake, `ads` in play scripts. By default everything works: the
// consent update succeeds with no form to show, one adapter is ready, every banner, interstitial,
// rewarded ad and video placement loads, and shows succeed. Each answer is decided when the game
// asks, from the settings the script made by then, and given through the gate (`ads hold`, `ads
// release N`). An ad on screen stays there until the script closes it (`ads close`, `ads earn`,
// `ads complete ...`). `dump ads` prints every call the game made, in order.
class HeadlessAds final : public MobileAds, public ConsentInformation, public VideoAds, public ScriptableFake {
public:
    HeadlessAds(CompletionQueue::Poster poster, const Screen& screen);
    ~HeadlessAds() override;
    // The queue the answers go to, for a fake made before its runtime.
    void Attach(CompletionQueue::Poster poster) { _poster = std::move(poster); }

    // Mobile ads.
    void SetRaiseAdEventsOnMainThread(bool on) override;
    void SetRequestConfiguration(const RequestConfiguration& configuration) override;
    Pending<AdapterStatusMap> Initialize() override;
    AdSize GetPortraitAnchoredAdaptiveBannerAdSizeWithWidth(int width) const override;
    std::shared_ptr<BannerView> CreateBanner(std::string_view adUnitId, AdSize size, AdPosition position) override;
    Pending<AdLoad<InterstitialAd>> LoadInterstitial(std::string_view adUnitId, const AdRequest& request) override;
    Pending<AdLoad<RewardedAd>> LoadRewarded(std::string_view adUnitId, const AdRequest& request) override;
    void SetVideoNetworkConsentMetaData(std::string_view key, bool value) override;

    // Consent.
    Pending<FormResult> Update(const ConsentRequestParameters& parameters) override;
    bool IsConsentFormAvailable() const override { return _formAvailable; }
    ConsentStatus GetConsentStatus() const override { return _status; }
    PrivacyOptionsRequirementStatus GetPrivacyOptionsRequirementStatus() const override { return _privacyOptions; }
    bool HasConsentForAds() const override { return _hasConsent; }
    Pending<ConsentFormLoad> LoadConsentForm() override;
    Pending<FormResult> ShowPrivacyOptionsForm() override;

    // Video ads.
    void Initialize(std::string_view gameId, bool testMode, Node& owner,
                    VideoAdsInitializationListener& listener) override;
    bool IsInitialized() const override { return _videoInitialized; }
    void Load(std::string_view placementId, Node& owner, VideoAdsLoadListener& listener) override;
    void Show(std::string_view placementId, Node& owner, VideoAdsShowListener& listener) override;

    static const ScriptVerbTable TABLE;
    const ScriptVerbTable& Table() const override { return TABLE; }
    void Dump(std::ostream& out) const override;

    // Every call the game made, one JSON object each.
    const std::vector<std::string>& Calls() const { return _calls; }
    // Drops the calls recorded so far: a long run keeps only what it still wants to look at.
    void ForgetCalls() { _calls.clear(); }

private:
    class Banner;
    class FullScreen;
    class Interstitial;
    class Rewarded;
    class Form;
    struct VideoShow;

    // How the next answer of one kind comes out: fine, or an error with its code ("no fill" is
    // error 3 of the mobile-ads network).
    struct Outcome {
        bool ok = true;
        int code = 0;
    };

    void Record(std::string call);
    // Calls a video-ad listener back in a later frame, through the gate, while `owner` exists.
    void CallBack(Node& owner, std::function<void()> call);
    template <class Ad, class Made>
    Pending<AdLoad<Ad>> LoadFullScreen(std::string_view call, std::string_view adUnitId, const Outcome& outcome);
    // Puts a full-screen ad on screen, or raises its failure to show.
    void BeginShow(std::shared_ptr<FullScreen> ad);
    // A consent or privacy options form, dismissed as the script said.
    Pending<FormResult> ShowForm();

    // The script's side: one member per verb of VERBS. The verbs that set how an answer comes out
    // (ok, no-fill or error N) set the outcome `Field`.
    static const ScriptVerb VERBS[];
    template <Outcome HeadlessAds::*Field>
    void OnOutcome(std::span<const std::string> args);
    void OnConsentForm(std::span<const std::string> args);
    void OnConsentStatus(std::span<const std::string> args);
    void OnPrivacyOptions(std::span<const std::string> args);
    void OnFormShow(std::span<const std::string> args);
    void OnAdapters(std::span<const std::string> args);
    void OnBanner(std::span<const std::string> args);
    bool OnClose(std::span<const std::string> args, std::string& failure);
    bool OnEarn(std::span<const std::string> args, std::string& failure);
    bool OnPaid(std::span<const std::string> args, std::string& failure);
    bool OnComplete(std::span<const std::string> args, std::string& failure);

    CompletionQueue::Poster _poster;
    const Screen& _screen;
    AnswerGate _gate;
    std::vector<std::string> _calls;

    // Consent settings.
    Outcome _updateOutcome;
    bool _formAvailable = false;
    ConsentStatus _status = ConsentStatus::NotRequired;
    PrivacyOptionsRequirementStatus _privacyOptions = PrivacyOptionsRequirementStatus::NotRequired;
    bool _hasConsent = false;
    Outcome _formLoadOutcome;
    Outcome _formShowOutcome;
    bool _formChoice = true;

    // Mobile-ads settings.
    std::vector<AdapterStatus> _adapters{{"headless", AdapterState::Ready, ""}};
    std::optional<float> _bannerHeight;  // a banner's height in pixels; nothing: from its size
    Outcome _bannerOutcome;
    Outcome _interstitialOutcome;
    Outcome _rewardedOutcome;
    Outcome _fullScreenShowOutcome;

    // Video-ad settings.
    Outcome _videoInitOutcome;
    Outcome _videoLoadOutcome;
    Outcome _videoShowOutcome;
    bool _videoInitialized = false;
    std::vector<std::string> _videoLoaded;

    // What is on screen: at most one full-screen ad or one video placement.
    std::shared_ptr<FullScreen> _showing;
    std::unique_ptr<VideoShow> _videoShowing;
    std::vector<std::weak_ptr<Banner>> _banners;
};

// The debug log of a headless run, kept in order; `dump log` prints it.
class HeadlessDebugLog final : public DebugLog, public ScriptableFake {
public:
    void Info(std::string_view line) override { lines.push_back({false, std::string(line)}); }
    void Error(std::string_view line) override { lines.push_back({true, std::string(line)}); }

    static const ScriptVerbTable TABLE;
    const ScriptVerbTable& Table() const override { return TABLE; }
    void Dump(std::ostream& out) const override;

    struct Line {
        bool isError = false;
        std::string text;
    };
    std::vector<Line> lines;
};

}  // namespace zarnavo::platform::headless
