#include "ads/google_mobile_ads_script.h"
#include "engine/game.h"

namespace zarnavo::engine {

void Game::InitAds()
{
    if (_adMob == nullptr) return;
    // The first banner may load after this controller is gone (a test's scene torn down early).
    _adMob->InitAds([this, self = GetNode().Handle()](float pixels) {
        if (self.IsAlive()) OnBannerHeight(pixels);
    });
}

void Game::ShowInterstitial(std::function<void()> callback)
{
    if (_adMob != nullptr && _adMob->IsInterstitialLoaded()) {
        _adMob->ShowInterstitial(std::move(callback));
        return;
    }
    if (callback) callback();
}

}  // namespace zarnavo::engine
