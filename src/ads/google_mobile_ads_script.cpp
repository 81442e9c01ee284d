/*
 * Runs consent and ads side by side: InitAds asks for a consent update and starts the SDK without
 * waiting, and both answer later through Then continuations bound to this node. A finished
 * initialization requests the banner and the interstitial. Dismissing a consent or privacy form
 * without error initializes again, so both requests must first dispose of the ad they replace. The
 * two pending callbacks are one-shot: they are taken out of their member before they run.
 */
#include "ads/google_mobile_ads_script.h"

#include "platform/debug_log.h"
#include "platform/deployment.h"
#include "platform/services.h"
#include "ui/logger.h"

#include <string>

namespace zarnavo::ads {

using platform::AdapterState;
using platform::ConsentStatus;

// Only references are kept, so the platform's services must outlive this controller.
GoogleMobileAdsScript::GoogleMobileAdsScript(platform::Services& services)
    : _mobileAds(services.mobileAds), _consent(services.consent), _log(services.log), _deployment(services.deployment)
{}

void GoogleMobileAdsScript::InitAds(std::function<void(float)> callback)
{
    platform::ConsentRequestParameters request;
    request.tagForUnderAgeOfConsent = false;
    request.consentDebugSettings.debugGeography = platform::DebugGeography::EEA;
    request.consentDebugSettings.testDeviceHashedIds = _deployment.consentTestDeviceHashedIds;
    _consent.Update(request).Then(GetNode(),
                                  [this](const platform::FormResult& error) { OnConsentInfoUpdated(error); });

    // The handlers below change members without a lock, so events are asked for on the main thread
    // before any ad is requested.
    _mobileAds.SetRaiseAdEventsOnMainThread(true);
    platform::RequestConfiguration configuration;
    configuration.sameAppKeyEnabled = false;
    configuration.testDeviceIds = _deployment.adsTestDeviceIds;
    _mobileAds.SetRequestConfiguration(configuration);

    // Stored before Initialize so that the banner this start requests finds it. A second InitAds
    // before any banner has loaded replaces the earlier callback, which then never runs.
    _callback_init = std::move(callback);
    Initialize();
}

void GoogleMobileAdsScript::Initialize()
{
    _mobileAds.Initialize().Then(GetNode(),
                                 [this](const platform::AdapterStatusMap& statuses) { OnInitialized(statuses); });
}

void GoogleMobileAdsScript::OnInitialized(const platform::AdapterStatusMap& statuses)
{
    // An adapter that is not ready is only logged; the ads are requested whatever the statuses
    // say.
    for (const auto& adapter : statuses) {
        if (adapter.state == AdapterState::NotReady) {
            _log.Info("Adapter: " + adapter.name + " not ready.");
        } else {
            _log.Info("Adapter: " + adapter.name + " is initialized.");
        }
    }
    RequestBanner();
    RequestAndLoadInterstitialAd();
}

void GoogleMobileAdsScript::OnConsentInfoUpdated(const platform::FormResult& error)
{
    // A result that holds a value is a failure. With an empty message its number is logged
    // instead, so code 3 gives "3". The ads are unaffected, since InitAds starts them separately.
    if (error) {
        _log.Error(error->message.empty() ? std::to_string(error->errorCode) : error->message);
        return;
    }
    if (_consent.IsConsentFormAvailable()) LoadConsentForm();
}

void GoogleMobileAdsScript::LoadConsentForm()
{
    _consent.LoadConsentForm().Then(GetNode(),
                                    [this](const platform::ConsentFormLoad& load) { OnLoadConsentForm(load); });
}

void GoogleMobileAdsScript::OnLoadConsentForm(const platform::ConsentFormLoad& load)
{
    // A load can also end with neither an error nor a form; that case logs "0".
    if (load.error || load.form == nullptr) {
        _log.Error(std::to_string(load.error ? load.error->errorCode : 0));
        return;
    }
    // The member shares ownership, so the form outlives this call while it is on screen. A form
    // that is not required is held but not shown.
    _consentForm = load.form;
    if (_consent.GetConsentStatus() == ConsentStatus::Required) {
        _consentForm->Show().Then(GetNode(), [this](const platform::FormResult& error) { OnShowForm(error); });
    }
}

void GoogleMobileAdsScript::OnShowForm(const platform::FormResult& error)
{
    if (error) {
        _log.Error(std::to_string(error->errorCode));
        return;
    }
    // Starting again replaces the banner and interstitial that were requested before the player
    // answered.
    Initialize();
}

bool GoogleMobileAdsScript::IsConsentFormAvailable() const
{
    return _consent.IsConsentFormAvailable();
}

bool GoogleMobileAdsScript::IsPrivacyOptionRequired() const
{
    return _consent.GetPrivacyOptionsRequirementStatus() == platform::PrivacyOptionsRequirementStatus::Required;
}

void GoogleMobileAdsScript::ShowPrivacyOptionsForm()
{
    _consent.LoadConsentForm().Then(GetNode(),
                                    [this](const platform::ConsentFormLoad& load) { OnLoadPrivacyOptionsForm(load); });
}

void GoogleMobileAdsScript::OnLoadPrivacyOptionsForm(const platform::ConsentFormLoad& load)
{
    if (load.error) {
        _log.Error(std::to_string(load.error->errorCode));
        return;
    }
    // The loaded form is not used here: the load only decides whether to go on, and the consent
    // service shows the options itself.
    _consent.ShowPrivacyOptionsForm().Then(
        GetNode(), [this](const platform::FormResult& error) { OnPrivacyOptionsDismissed(error); });
}

void GoogleMobileAdsScript::OnPrivacyOptionsDismissed(const platform::FormResult& error)
{
    if (error) return;
    // The video-ad network hears what the player actually chose in the form.
    _mobileAds.SetVideoNetworkConsentMetaData("gdpr.consent", _consent.HasConsentForAds());
    // Comes after the consent value is set, so that the new ads are requested with the player's
    // latest choice in place.
    Initialize();
}

void GoogleMobileAdsScript::RequestBanner()
{
    const platform::AdSize size = _mobileAds.GetPortraitAnchoredAdaptiveBannerAdSizeWithWidth(platform::FULL_WIDTH);
    // Every start requests a banner; the one before goes, so that two are never on screen.
    if (bannerView != nullptr) bannerView->Destroy();
    bannerView = _mobileAds.CreateBanner(_deployment.bannerAdUnitId, size, platform::AdPosition::Bottom);
    // Without a banner the init callback stays pending, and a later start can still serve it.
    if (bannerView == nullptr) return;
    auto& node = GetNode();
    // Subscribed before LoadAd, so that no event of this load is missed.
    bannerView->OnBannerAdLoaded.Subscribe(node, [this] { HandleAdLoaded(); });
    bannerView->OnBannerAdLoadFailed.Subscribe(node,
                                               [this](const platform::AdError& error) { HandleAdFailedToLoad(error); });
    bannerView->OnAdFullScreenContentOpened.Subscribe(node, [this] { HandleAdOpened(); });
    bannerView->OnAdFullScreenContentClosed.Subscribe(node, [this] { HandleAdClosed(); });
    bannerView->LoadAd(platform::AdRequest{});
}

void GoogleMobileAdsScript::HandleAdLoaded()
{
    // A banner may report more than one load; only the first finds a callback.
    if (!_callback_init || bannerView == nullptr) return;
    const auto callback = std::move(_callback_init);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly. Doing so
    // before the call lets the callback register a new one through InitAds without losing it.
    _callback_init = nullptr;
    callback(bannerView->GetHeightInPixels());
}

void GoogleMobileAdsScript::HandleAdFailedToLoad(const platform::AdError& error)
{
    // The init callback is deliberately left in place, so a later successful load still delivers
    // the height.
    static_cast<void>(error);
}

void GoogleMobileAdsScript::HandleAdOpened() {}

void GoogleMobileAdsScript::HandleAdClosed() {}

void GoogleMobileAdsScript::RequestAndLoadInterstitialAd()
{
    if (interstitialAd != nullptr) {
        interstitialAd->Destroy();
        interstitialAd = nullptr;
        // An ad destroyed on screen (a new start of the ads while it shows) need not report a close:
        // what waits for it goes on now, and the destroyed ad is not heard from again.
        RunInterstitialCallback();
    }
    // Until this load succeeds interstitialAd is null, so ShowInterstitial runs its callback at
    // once.
    _mobileAds.LoadInterstitial(_deployment.interstitialAdUnitId, platform::AdRequest{})
        .Then(GetNode(),
              [this](const platform::AdLoad<platform::InterstitialAd>& load) { OnInterstitialLoaded(load); });
}

void GoogleMobileAdsScript::OnInterstitialLoaded(const platform::AdLoad<platform::InterstitialAd>& load)
{
    // A failed load is not retried here; the next ShowInterstitial or SDK start asks again.
    if (load.ad == nullptr || load.error) return;
    interstitialAd = load.ad;
    auto& node = GetNode();
    interstitialAd->OnAdFullScreenContentOpened.Subscribe(node, [] {});
    // A raw pointer, because a shared one captured in the ad's own events would keep the ad alive
    // through itself. It is only compared, never dereferenced.
    const platform::InterstitialAd* ad = interstitialAd.get();
    interstitialAd->OnAdFullScreenContentClosed.Subscribe(node, [this, ad] { OnInterstitialGone(ad); });
    interstitialAd->OnAdFullScreenContentFailed.Subscribe(
        node, [this, ad](const platform::AdError&) { OnInterstitialGone(ad); });
    interstitialAd->OnAdImpressionRecorded.Subscribe(node, [] {});
    interstitialAd->OnAdClicked.Subscribe(node, [] {});
    interstitialAd->OnAdPaid.Subscribe(node, [](const platform::AdValue& value) {
        ZARNAVO_LOG("Interstitial ad received a paid event. (currency: " + value.currencyCode +
                    ", value: " + std::to_string(value.value));
    });
}

void GoogleMobileAdsScript::OnInterstitialGone(const platform::InterstitialAd* ad)
{
    // The events of an ad raise while it lives, so the one held now is the same object or another.
    if (ad != interstitialAd.get()) return;
    // What waited for the ad goes on first; the request then destroys the used ad and loads its
    // successor.
    RunInterstitialCallback();
    RequestAndLoadInterstitialAd();
}

void GoogleMobileAdsScript::RunInterstitialCallback()
{
    if (!_callback_interstitial) return;
    // Taken out before it runs, so a second closing event finds nothing and the callback may
    // itself show another interstitial.
    const auto callback = std::move(_callback_interstitial);
    _callback_interstitial = nullptr;
    callback();
}

bool GoogleMobileAdsScript::IsInterstitialLoaded() const
{
    return interstitialAd != nullptr && interstitialAd->CanShowAd();
}

void GoogleMobileAdsScript::ShowInterstitial(std::function<void()> callback)
{
    if (IsInterstitialLoaded()) {
        // Stored before Show, so that a failure raised during the call still reaches it.
        _callback_interstitial = std::move(callback);
        interstitialAd->Show();
        return;
    }
    // An empty callback is allowed; calling an empty std::function would throw.
    if (callback) callback();
    RequestAndLoadInterstitialAd();
}

}  // namespace zarnavo::ads
