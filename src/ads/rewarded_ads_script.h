#pragma once

#include "platform/behaviour.h"
#include "platform/mobile_ads.h"
#include "platform/video_ads.h"

#include <functional>
#include <memory>
#include <string>

namespace zarnavo::platform {
struct DeploymentSettings;
class Os;
struct Services;
}  // namespace zarnavo::platform

namespace zarnavo::ads {

// A rewarded video for free credits, from whichever of the two ad networks is ready (the mobile-ads
// network first). The free-credits popup puts one on its watch-video button, loads it at once, and
// learns from the show's callback whether the player earned the reward.
class RewardedAdsScript final : public platform::Behaviour,
                                public platform::VideoAdsLoadListener,
                                public platform::VideoAdsShowListener {
public:
    explicit RewardedAdsScript(platform::Services& services);

    // Loads both networks; returns this controller.
    RewardedAdsScript& LoadAd();
    bool IsLoaded() const;
    // Shows the ready ad; `callback` hears true once the reward is earned, false when the show fails,
    // is skipped or nothing is ready. A mobile-ads ad closed early reports nothing.
    void ShowAd(std::function<void(bool)> callback);

    void OnAdLoaded(const std::string& placementId) override;
    void OnAdFailedToLoad(const std::string& placementId, int error, const std::string& message) override;
    void OnShowFailure(const std::string& placementId, int error, const std::string& message) override;
    void OnShowStart(const std::string& placementId) override;
    void OnShowClick(const std::string& placementId) override;
    void OnShowComplete(const std::string& placementId, platform::ShowCompletionState state) override;

private:
    void RequestAndLoadRewardedAd();
    void OnRewardedLoaded(const platform::AdLoad<platform::RewardedAd>& load);
    // Runs the pending callback, if any, with `earned`, and forgets it.
    void Report(bool earned);

    platform::MobileAds& _mobileAds;
    platform::VideoAds& _videoAds;
    const platform::Os& _os;
    const platform::DeploymentSettings& _deployment;

    std::shared_ptr<platform::RewardedAd> _rewardedAd;
    std::string _adUnitId;
    std::string _androidAdUnitId = "Android_Rewarded";
    std::string _iOsAdUnitId = "iOS_Rewarded";
    bool _isLoaded = false;
    std::function<void(bool)> _callback;
};

}  // namespace zarnavo::ads
