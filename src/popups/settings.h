#pragma once

#include "popups/popup_stage.h"

#include <functional>

namespace zarnavo::platform {
class Behaviour;
struct Services;
}  // namespace zarnavo::platform

namespace zarnavo::ui {
class Factory;
}

namespace zarnavo::ads {
class GoogleMobileAdsScript;
}

namespace zarnavo::popups {

class SettingsPopup;

// What the settings popup asks its game for besides what every popup does: the sound switch, the
// games-service screens and whether a review may be asked for.
struct SettingsStage {
    PopupStage popup;
    // Whether the sound is on; switching it takes effect at once and is stored.
    std::function<bool()> isSound;
    std::function<void(bool on)> setSound;
    // The games service's achievements and leaderboard screens.
    std::function<void()> achievements;
    std::function<void()> leaderboard;
    // Whether the player may be asked for a review: not reviewed yet, and enough spins behind.
    std::function<bool()> mayAskReview;
};

// The settings popup of the game: the sound switch, the achievements and leaderboard, the store
// links, the version, and, when they apply, the privacy options and the notification settings. At
// most one is open at a time. Its handlers reach the game only while `owner`'s node exists.
class Settings {
public:
    // `adMob` is the scene's ad controller, if it has one.
    Settings(platform::Services& services, const ui::Factory& factory, platform::Behaviour& owner,
             ads::GoogleMobileAdsScript* adMob, SettingsStage stage);

    // Opens the popup, unless one is open (also while its closing interstitial runs) or the screen
    // is not built.
    void ShowSettings();
    bool IsInfoView() const { return isInfoView; }

private:
    friend class SettingsPopup;

    platform::Services& services;
    const ui::Factory& _factory;
    platform::Behaviour& _owner;
    ads::GoogleMobileAdsScript* const _adMob;
    SettingsStage _stage;
    bool isInfoView = false;
};

}  // namespace zarnavo::popups
