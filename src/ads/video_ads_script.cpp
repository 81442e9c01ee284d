/*
 * Drives one placement of the video-ad network through initialize, load and show, with this object
 * as the listener for each step. InitializeAds picks the ids for the platform, and its autoLoad
 * flag decides whether finishing it also loads an ad. After a show of this placement ends, the
 * caller's callback runs and the next ad is loaded.
 */
#include "ads/video_ads_script.h"

#include "platform/deployment.h"
#include "platform/os.h"
#include "platform/services.h"

namespace zarnavo::ads {

VideoAdsScript::VideoAdsScript(platform::Services& services, bool initializeAtCreation)
    : _videoAds(services.videoAds),
      _os(services.os),
      _initializeAtCreation(initializeAtCreation),
      _iOsGameId(services.deployment.videoAdsIosGameId),
      _androidGameId(services.deployment.videoAdsAndroidGameId),
      _testMode(services.deployment.videoAdsTestMode)
{}

void VideoAdsScript::Awake()
{
    // Starting from here never loads an ad by itself, since autoLoad is false.
    if (_initializeAtCreation) InitializeAds(false);
}

void VideoAdsScript::InitializeAds(bool autoLoad)
{
    // The ids and the flag are set before Initialize, because OnInitializationComplete reads them
    // to load the ad.
    const bool ios = _os.IsIos();
    _gameId = ios ? _iOsGameId : _androidGameId;
    _adUnitId = ios ? _iOsAdUnitId : _androidAdUnitId;
    _isAutoLoad = autoLoad;
    _videoAds.Initialize(_gameId, _testMode, GetNode(), *this);
}

void VideoAdsScript::LoadAd() {}

void VideoAdsScript::ShowAd(std::function<void()> callback)
{
    // Replaces any callback still waiting, and is stored before Show so that the outcome finds it.
    _callback = std::move(callback);
    _videoAds.Show(_adUnitId, GetNode(), *this);
}

bool VideoAdsScript::IsLoaded() const
{
    return _videoAds.IsInitialized() && _isLoaded;
}

void VideoAdsScript::RunCallback()
{
    if (!_callback) return;
    // Cleared before the call, so it runs once and may itself call ShowAd with a new one.
    const auto callback = std::move(_callback);
    _callback = nullptr;
    callback();
}

void VideoAdsScript::OnInitializationComplete()
{
    _isInitialized = true;
    if (_isAutoLoad) _videoAds.Load(_adUnitId, GetNode(), *this);
}

void VideoAdsScript::OnInitializationFailed(int error, const std::string& message)
{
    static_cast<void>(error);
    static_cast<void>(message);
    _isInitialized = false;
}

void VideoAdsScript::OnAdLoaded(const std::string& placementId)
{
    if (placementId == _adUnitId) _isLoaded = true;
}

void VideoAdsScript::OnAdFailedToLoad(const std::string& placementId, int error, const std::string& message)
{
    static_cast<void>(placementId);
    static_cast<void>(error);
    static_cast<void>(message);
}

void VideoAdsScript::OnShowFailure(const std::string& placementId, int error, const std::string& message)
{
    static_cast<void>(error);
    static_cast<void>(message);
    // Other placements are ignored. A failed show still runs the callback, so the caller goes on
    // without the ad.
    if (placementId != _adUnitId) return;
    RunCallback();
}

void VideoAdsScript::OnShowStart(const std::string& placementId)
{
    static_cast<void>(placementId);
}

void VideoAdsScript::OnShowClick(const std::string& placementId)
{
    static_cast<void>(placementId);
}

void VideoAdsScript::OnShowComplete(const std::string& placementId, platform::ShowCompletionState state)
{
    // The state plays no part: a skipped video lets the caller go on just as a completed one does.
    static_cast<void>(state);
    if (placementId != _adUnitId) return;
    RunCallback();
    // The shown ad is used up, so IsLoaded stays false until OnAdLoaded reports the next one.
    _isLoaded = false;
    _videoAds.Load(_adUnitId, GetNode(), *this);
}

}  // namespace zarnavo::ads
