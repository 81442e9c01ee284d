#pragma once

#include "platform/consent.h"
#include "platform/mobile_ads.h"
#include "platform/node_handle.h"
#include "platform/screen.h"
#include "platform/standin/profile_standin.h"
#include "platform/storage/state_file.h"
#include "platform/video_ads.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {
class Runtime;
}  // namespace zarnavo::platform

namespace zarnavo::platform::standin {

class Layer;

// How the sandbox network misbehaves, for trying the game's failure paths by hand; in the order of
// SandboxAds::MODES.
enum class SandboxMode {
    Normal,
    Offline,   // the consent update fails, the SDKs do not start, nothing loads
    NoFill,    // every ad request comes back empty
    FailShow,  // ads load but fail to show
};

// Reads "normal", "offline", "no-fill" or "fail-show".
std::optional<SandboxMode> ParseSandboxMode(std::string_view text);

// A sandbox ad network that behaves like the real SDKs in test mode, drawing its own clearly
// marked test screens on the stand-in layer: the consent form (required in the debug geography
// EEA until the player has answered once; the answer is kept in a file of the profile), a banner
// strip at the bottom that arrives after a short load, an interstitial page that can be closed
// after three seconds, and rewarded videos of fifteen seconds (closing early asks whether to give
// up the reward; the second network's video can be skipped). Answers and events reach the game in
// later frames only.
class SandboxAds final : public MobileAds, public ConsentInformation, public VideoAds, public ProfileStandIn {
public:
    // The file of the profile in which it keeps the player's consent answer, apart from the game's
    // own saved state.
    static constexpr std::string_view STATE_FILE = "sandbox-ads.txt";
    // The words of --test-ads, one per SandboxMode.
    static constexpr std::array<TestMode, 4> MODES{{
        {"normal", ""},
        {"offline", "nothing loads"},
        {"no-fill", "no ad to serve"},
        {"fail-show", "ads fail to show"},
    }};
    static constexpr TestOption TEST_OPTION{"ads", "how the sandbox ad network behaves", MODES};

    explicit SandboxAds(const platform::Screen& screen, SandboxMode mode = SandboxMode::Normal);
    ~SandboxAds() override;
    SandboxAds(const SandboxAds&) = delete;
    SandboxAds& operator=(const SandboxAds&) = delete;

    // The runtime whose frames deliver the answers and whose stand-in layer shows the screens.
    void Attach(Runtime& runtime);
    void SetMode(SandboxMode mode) { _mode = mode; }
    // Keeps the consent answer in `file` (in the profile) from now on, and reads the one it holds.
    // Without a file the answer lasts as long as the program.
    void UseStateFile(std::filesystem::path file) override;

    std::string_view Name() const override { return TEST_OPTION.name; }
    std::string_view StateFileName() const override { return STATE_FILE; }
    const TestOption* Option() const override { return &TEST_OPTION; }
    void SetMode(std::string_view word) override { SetMode(ParseSandboxMode(word).value_or(SandboxMode::Normal)); }

    void SetRaiseAdEventsOnMainThread(bool on) override;
    void SetRequestConfiguration(const RequestConfiguration& configuration) override;
    Pending<AdapterStatusMap> Initialize() override;
    AdSize GetPortraitAnchoredAdaptiveBannerAdSizeWithWidth(int width) const override;
    std::shared_ptr<BannerView> CreateBanner(std::string_view adUnitId, AdSize size, AdPosition position) override;
    Pending<AdLoad<InterstitialAd>> LoadInterstitial(std::string_view adUnitId, const AdRequest& request) override;
    Pending<AdLoad<RewardedAd>> LoadRewarded(std::string_view adUnitId, const AdRequest& request) override;
    void SetVideoNetworkConsentMetaData(std::string_view key, bool value) override;

    Pending<FormResult> Update(const ConsentRequestParameters& parameters) override;
    bool IsConsentFormAvailable() const override;
    ConsentStatus GetConsentStatus() const override;
    PrivacyOptionsRequirementStatus GetPrivacyOptionsRequirementStatus() const override;
    bool HasConsentForAds() const override;
    Pending<ConsentFormLoad> LoadConsentForm() override;
    Pending<FormResult> ShowPrivacyOptionsForm() override;

    void Initialize(std::string_view gameId, bool testMode, Node& owner,
                    VideoAdsInitializationListener& listener) override;
    bool IsInitialized() const override { return _videoInitialized; }
    void Load(std::string_view placementId, Node& owner, VideoAdsLoadListener& listener) override;
    void Show(std::string_view placementId, Node& owner, VideoAdsShowListener& listener) override;

    // Seconds a banner, a full-screen ad or a video placement takes to load; how long an
    // interstitial stays before it can be closed, and how long a rewarded video runs.
    static constexpr double LOAD_SECONDS = 0.8;
    static constexpr int INTERSTITIAL_SECONDS = 3;
    static constexpr int VIDEO_SECONDS = 15;

private:
    class Banner;
    class Interstitial;
    class Rewarded;
    class Form;
    class Timers;

    // An interstitial or rewarded ad after the load time, or the mode's failure.
    template <class Ad, class Made>
    Pending<AdLoad<Ad>> LoadFullScreen();
    // Runs `work` after `seconds` of the runtime's running time, in a later frame.
    void After(double seconds, std::function<void()> work);
    Layer* FindLayer() const;
    // The consent form (also the privacy options form); the answer comes when the player leaves it.
    Pending<FormResult> OpenForm();
    void OpenConsentScreen(const Resolver<FormResult>& resolver);
    void OpenOptionsScreen(const Resolver<FormResult>& resolver, bool personalised, bool measurement);
    void Answer(const Resolver<FormResult>& resolver, bool consent);
    void LoadState();
    void SaveState();
    // A video of `seconds` on an opaque page; `onEnd` hears whether it was watched to the end.
    // `skippable` offers Skip; otherwise closing early asks whether to give up the reward.
    void PlayVideo(std::string_view title, int seconds, bool skippable, std::function<void(bool)> onEnd,
                   std::function<void()> onSkip);

    const platform::Screen& _screen;
    StateFile _stateFile;
    SandboxMode _mode;
    Runtime* _runtime = nullptr;
    CompletionQueue::Poster _poster;

    bool _isEea = false;
    bool _isUpdated = false;
    std::optional<bool> _answer;  // the player's last answer in the form
    bool _videoInitialized = false;
    std::vector<std::string> _videoLoaded;
    bool _isShowing = false;  // a full-screen ad or video is on screen
};

}  // namespace zarnavo::platform::standin
