#pragma once

#include "platform/behaviour.h"
#include "platform/consent.h"
#include "platform/mobile_ads.h"

#include <functional>
#include <memory>

namespace zarnavo::platform {
class DebugLog;
struct DeploymentSettings;
struct Services;
}  // namespace zarnavo::platform

namespace zarnavo::ads {

// The game's controller for the mobile-ads SDK and its consent SDK: asks for consent (showing the
// consent form when it is required), starts the SDK without waiting for that answer, and after every
// start requests the banner at the bottom of the screen and loads an interstitial. The popups show
// the interstitial through Game::ShowInterstitial; the settings popup opens the privacy options.
class GoogleMobileAdsScript final : public platform::Behaviour {
public:
    explicit GoogleMobileAdsScript(platform::Services& services);

    // Starts consent and ads; `callback` hears the height in screen pixels of the first banner
    // that loads, once.
    void InitAds(std::function<void(float)> callback);
    bool IsConsentFormAvailable() const;
    bool IsPrivacyOptionRequired() const;
    void ShowPrivacyOptionsForm();

    void RequestBanner();
    void RequestAndLoadInterstitialAd();
    // Shows the loaded interstitial, and runs `callback` once the player has closed it (or it failed
    // to show); with none ready runs it at once and loads one.
    void ShowInterstitial(std::function<void()> callback);
    bool IsInterstitialLoaded() const;

    void HandleAdLoaded();
    void HandleAdFailedToLoad(const platform::AdError& error);
    void HandleAdOpened();
    void HandleAdClosed();

    std::shared_ptr<platform::BannerView> bannerView;
    std::shared_ptr<platform::InterstitialAd> interstitialAd;

private:
    void Initialize();
    void OnInitialized(const platform::AdapterStatusMap& statuses);
    void OnConsentInfoUpdated(const platform::FormResult& error);
    void LoadConsentForm();
    void OnLoadConsentForm(const platform::ConsentFormLoad& load);
    void OnShowForm(const platform::FormResult& error);
    void OnLoadPrivacyOptionsForm(const platform::ConsentFormLoad& load);
    void OnPrivacyOptionsDismissed(const platform::FormResult& error);
    void OnInterstitialLoaded(const platform::AdLoad<platform::InterstitialAd>& load);
    // The interstitial `ad` closed or failed to show; an ad destroyed before is no longer heard.
    void OnInterstitialGone(const platform::InterstitialAd* ad);
    // Runs the callback of the interstitial on screen, once, and forgets it.
    void RunInterstitialCallback();

    platform::MobileAds& _mobileAds;
    platform::ConsentInformation& _consent;
    platform::DebugLog& _log;
    const platform::DeploymentSettings& _deployment;

    std::function<void(float)> _callback_init;
    std::function<void()> _callback_interstitial;
    std::shared_ptr<platform::ConsentForm> _consentForm;
};

}  // namespace zarnavo::ads
