#pragma once

#include "platform/behaviour.h"
#include "platform/video_ads.h"

#include <functional>
#include <string>

namespace zarnavo::platform {
class Os;
struct Services;
}  // namespace zarnavo::platform

namespace zarnavo::ads {

// The game's controller for the video-ad network's non-rewarded placement: initializes that
// network's SDK with the game's id (which the rewarded ads' second network relies on), loads the
// placement once the SDK is ready when asked to, shows it on request and reloads it after a show.
class VideoAdsScript final : public platform::Behaviour,
                             public platform::VideoAdsInitializationListener,
                             public platform::VideoAdsLoadListener,
                             public platform::VideoAdsShowListener {
public:
    // With `initializeAtCreation` the SDK is initialized, without auto-load, as the node is created.
    VideoAdsScript(platform::Services& services, bool initializeAtCreation);

    void InitializeAds(bool autoLoad);
    // Loads nothing: the placement loads after initialization when auto-load was asked for.
    void LoadAd();
    // Shows the placement without a readiness check; `callback` runs when that show is over.
    void ShowAd(std::function<void()> callback);
    bool IsLoaded() const;

    void OnInitializationComplete() override;
    void OnInitializationFailed(int error, const std::string& message) override;
    void OnAdLoaded(const std::string& placementId) override;
    void OnAdFailedToLoad(const std::string& placementId, int error, const std::string& message) override;
    void OnShowFailure(const std::string& placementId, int error, const std::string& message) override;
    void OnShowStart(const std::string& placementId) override;
    void OnShowClick(const std::string& placementId) override;
    void OnShowComplete(const std::string& placementId, platform::ShowCompletionState state) override;

protected:
    void Awake() override;

private:
    void RunCallback();

    platform::VideoAds& _videoAds;
    const platform::Os& _os;
    bool _initializeAtCreation = false;

    std::string _iOsGameId;
    std::string _androidGameId;
    bool _testMode = false;
    std::string _iOsAdUnitId = "iOS_Interstitial";
    std::string _androidAdUnitId = "Android_Interstitial";
    std::string _gameId;
    std::string _adUnitId;
    bool _isInitialized = false;
    bool _isLoaded = false;
    bool _isAutoLoad = false;
    std::function<void()> _callback;
};

}  // namespace zarnavo::ads
