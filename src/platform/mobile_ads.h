#pragma once

#include "platform/completions.h"
#include "platform/event.h"
#include "platform/pending.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {

// The mobile-ads SDK: a banner network with interstitial and rewarded ads, and the mediation
// adapter of the video-ad network. Every answer and event reaches the game in the completions
// phase of a later frame, never inside the call that asked.

// Why an ad did not load or show.
struct AdError {
    int code = 0;
    std::string message;
};

// What an ad earned, as the network reports it (currency code, value in micro-units).
struct AdValue {
    std::string currencyCode;
    std::int64_t value = 0;
};

// What the player earned by watching a rewarded ad to the end.
struct Reward {
    std::string type;
    double amount = 0.0;
};

enum class AdapterState { NotReady, Ready };

// One mediation adapter's state after initialization; the SDK reports them in its own order.
struct AdapterStatus {
    std::string name;
    AdapterState state = AdapterState::NotReady;
    std::string description;
};
using AdapterStatusMap = std::vector<AdapterStatus>;

// Applies to every ad request from then on.
struct RequestConfiguration {
    bool sameAppKeyEnabled = true;
    std::vector<std::string> testDeviceIds;
};

// A banner size in density-independent pixels.
struct AdSize {
    int width = 0;
    int height = 0;
};

// The width that asks for a banner across the whole screen.
inline constexpr int FULL_WIDTH = -1;

enum class AdPosition { Top, Bottom };

// The targeting of one ad request; the game always sends an empty one.
struct AdRequest {};

// A banner: shown by the SDK where it was placed once it has loaded, until destroyed.
class BannerView {
public:
    explicit BannerView(const CompletionQueue::Poster& poster)
        : OnBannerAdLoaded(poster),
          OnBannerAdLoadFailed(poster),
          OnAdFullScreenContentOpened(poster),
          OnAdFullScreenContentClosed(poster)
    {}
    virtual ~BannerView() = default;
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    virtual void LoadAd(const AdRequest& request) = 0;
    // The banner's height on screen, in pixels.
    virtual float GetHeightInPixels() const = 0;
    // Takes the banner off the screen for good.
    virtual void Destroy() = 0;

    Event<> OnBannerAdLoaded;
    Event<AdError> OnBannerAdLoadFailed;
    Event<> OnAdFullScreenContentOpened;
    Event<> OnAdFullScreenContentClosed;
};

// What interstitial and rewarded ads have in common: showing over everything, and the events of it.
class FullScreenAd {
public:
    explicit FullScreenAd(const CompletionQueue::Poster& poster)
        : OnAdFullScreenContentOpened(poster),
          OnAdFullScreenContentClosed(poster),
          OnAdFullScreenContentFailed(poster),
          OnAdImpressionRecorded(poster),
          OnAdClicked(poster),
          OnAdPaid(poster)
    {}
    virtual ~FullScreenAd() = default;
    FullScreenAd(const FullScreenAd&) = delete;
    FullScreenAd& operator=(const FullScreenAd&) = delete;

    // Whether the ad is loaded and has not been shown yet.
    virtual bool CanShowAd() const = 0;
    // Frees the ad; it cannot be shown afterwards.
    virtual void Destroy() = 0;

    Event<> OnAdFullScreenContentOpened;
    Event<> OnAdFullScreenContentClosed;
    Event<AdError> OnAdFullScreenContentFailed;
    Event<> OnAdImpressionRecorded;
    Event<> OnAdClicked;
    Event<AdValue> OnAdPaid;
};

class InterstitialAd : public FullScreenAd {
public:
    using FullScreenAd::FullScreenAd;
    virtual void Show() = 0;
};

class RewardedAd : public FullScreenAd {
public:
    using FullScreenAd::FullScreenAd;
    // Shows the ad; the answer arrives when the player has earned the reward, and never when the
    // ad is closed early or fails to show.
    virtual Pending<Reward> Show() = 0;
};

// The answer to a load: the ad, or why there is none.
template <class Ad>
struct AdLoad {
    std::shared_ptr<Ad> ad;
    std::optional<AdError> error;
};

class MobileAds {
public:
    virtual ~MobileAds() = default;

    // Whether the SDK raises ad events on the app's main thread (ours always reach the game on the
    // frame loop; the switch is kept as the SDK offers it).
    virtual void SetRaiseAdEventsOnMainThread(bool on) = 0;
    virtual void SetRequestConfiguration(const RequestConfiguration& configuration) = 0;
    // Starts the SDK and its mediation adapters; answers with each adapter's state.
    virtual Pending<AdapterStatusMap> Initialize() = 0;
    // The anchored adaptive banner size for portrait orientation at `width` (FULL_WIDTH: the
    // screen's width).
    virtual AdSize GetPortraitAnchoredAdaptiveBannerAdSizeWithWidth(int width) const = 0;
    virtual std::shared_ptr<BannerView> CreateBanner(std::string_view adUnitId, AdSize size, AdPosition position) = 0;
    virtual Pending<AdLoad<InterstitialAd>> LoadInterstitial(std::string_view adUnitId, const AdRequest& request) = 0;
    virtual Pending<AdLoad<RewardedAd>> LoadRewarded(std::string_view adUnitId, const AdRequest& request) = 0;
    // Hands a consent item (such as "gdpr.consent") to the video-ad network's mediation adapter.
    virtual void SetVideoNetworkConsentMetaData(std::string_view key, bool value) = 0;
};

}  // namespace zarnavo::platform
