/*
 * Offers one rewarded video from two networks, each loaded on its own and reporting back through
 * its own route: the mobile-ads network by results and events, the video network by the listener
 * methods. LoadAd must come first, as it picks the placement id that the listener methods compare
 * with. ShowAd keeps a single pending callback, and the outcomes of both networks meet in Report,
 * which runs it once at most.
 */
#include "ads/rewarded_ads_script.h"

#include "platform/deployment.h"
#include "platform/os.h"
#include "platform/services.h"
#include "ui/logger.h"

namespace zarnavo::ads {

RewardedAdsScript::RewardedAdsScript(platform::Services& services)
    : _mobileAds(services.mobileAds), _videoAds(services.videoAds), _os(services.os), _deployment(services.deployment)
{}

RewardedAdsScript& RewardedAdsScript::LoadAd()
{
    // Chosen before the load, because OnAdLoaded accepts only this placement.
    _adUnitId = _os.IsIos() ? _iOsAdUnitId : _androidAdUnitId;
    _videoAds.Load(_adUnitId, GetNode(), *this);
    RequestAndLoadRewardedAd();
    return *this;
}

void RewardedAdsScript::RequestAndLoadRewardedAd()
{
    _mobileAds.LoadRewarded(_deployment.rewardedAdUnitId, platform::AdRequest{})
        .Then(GetNode(), [this](const platform::AdLoad<platform::RewardedAd>& load) { OnRewardedLoaded(load); });
}

void RewardedAdsScript::OnRewardedLoaded(const platform::AdLoad<platform::RewardedAd>& load)
{
    // A failed load leaves the held ad as it was and is not retried here.
    if (load.ad == nullptr || load.error) return;
    _rewardedAd = load.ad;
    auto& node = GetNode();
    _rewardedAd->OnAdFullScreenContentOpened.Subscribe(node, [] {});
    // Closing only fetches the next ad. The reward is reported by the result of Show in ShowAd,
    // not by this event.
    _rewardedAd->OnAdFullScreenContentClosed.Subscribe(node, [this] { RequestAndLoadRewardedAd(); });
    _rewardedAd->OnAdFullScreenContentFailed.Subscribe(node, [this](const platform::AdError&) {
        // The caller hears of the failure before the next ad is requested.
        Report(false);
        RequestAndLoadRewardedAd();
    });
    _rewardedAd->OnAdImpressionRecorded.Subscribe(node, [] {});
    _rewardedAd->OnAdClicked.Subscribe(node, [] {});
    _rewardedAd->OnAdPaid.Subscribe(node, [](const platform::AdValue& value) {
        ZARNAVO_LOG("Rewarded ad received a paid event. (currency: " + value.currencyCode +
                    ", value: " + std::to_string(value.value));
    });
}

bool RewardedAdsScript::IsLoaded() const
{
    return _isLoaded || (_rewardedAd != nullptr && _rewardedAd->CanShowAd());
}

void RewardedAdsScript::ShowAd(std::function<void(bool)> callback)
{
    // A callback still waiting from an earlier show is dropped without being run.
    _callback = nullptr;
    if (_rewardedAd != nullptr && _rewardedAd->CanShowAd()) {
        _callback = std::move(callback);
        _rewardedAd->Show().Then(GetNode(), [this](const platform::Reward&) { Report(true); });
    } else if (_isLoaded) {
        _callback = std::move(callback);
        _videoAds.Show(_adUnitId, GetNode(), *this);
    } else if (callback) {
        callback(false);
    }
}

void RewardedAdsScript::Report(bool earned)
{
    // The first outcome wins: after Report(true) has run the callback, a following Report(false)
    // finds it empty and does nothing.
    if (!_callback) return;
    const auto callback = std::move(_callback);
    _callback = nullptr;
    callback(earned);
}

void RewardedAdsScript::OnAdLoaded(const std::string& placementId)
{
    if (placementId == _adUnitId) _isLoaded = true;
}

void RewardedAdsScript::OnAdFailedToLoad(const std::string& placementId, int error, const std::string& message)
{
    static_cast<void>(placementId);
    static_cast<void>(error);
    static_cast<void>(message);
    _isLoaded = false;
}

void RewardedAdsScript::OnShowFailure(const std::string& placementId, int error, const std::string& message)
{
    static_cast<void>(placementId);
    static_cast<void>(error);
    static_cast<void>(message);
    // Answers the caller first, then loads this placement again for another try.
    Report(false);
    _videoAds.Load(_adUnitId, GetNode(), *this);
}

void RewardedAdsScript::OnShowStart(const std::string& placementId)
{
    static_cast<void>(placementId);
}

void RewardedAdsScript::OnShowClick(const std::string& placementId)
{
    static_cast<void>(placementId);
}

void RewardedAdsScript::OnShowComplete(const std::string& placementId, platform::ShowCompletionState state)
{
    // The reward needs both this placement and a completed video. Any other state, such as a
    // skipped one, ends in Report(false).
    if (placementId == _adUnitId && state == platform::ShowCompletionState::Completed) {
        Report(true);
        _videoAds.Load(_adUnitId, GetNode(), *this);
        return;
    }
    Report(false);
}

}  // namespace zarnavo::ads
