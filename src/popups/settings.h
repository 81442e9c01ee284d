#pragma once

#include "platform/geometry.h"

#include <functional>
#include <string_view>

namespace zarnavo::platform {
class Behaviour;
class Node;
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

// What the settings popup asks its game for: where it goes, the sound switch, the games-service
// screens, the notification settings, and the interstitial and review it closes through.
struct SettingsStage {
    // The layer above everything the popup goes on; null while the screen is not built.
    std::function<platform::Node*()> coverLayer;
    // The design size of the window, which the dimming fills.
    std::function<platform::Vec2()> windowSize;
    // Where the panel's centre goes.
    std::function<platform::Vec2()> centre;
    // Whether the sound is on; switching it takes effect at once and is stored.
    std::function<bool()> isSound;
    std::function<void(bool on)> setSound;
    // The button click, silent while the sound is off.
    std::function<void()> click;
    // The games service's achievements and leaderboard screens.
    std::function<void()> achievements;
    std::function<void()> leaderboard;
    // Whether the app may post notifications, and the system page that allows it.
    std::function<bool()> hasNotificationPermission;
    std::function<void()> openNotificationSettings;
    // Shows an interstitial when one is ready and runs the callback once it has gone, or at once.
    std::function<void(std::function<void()>)> showInterstitial;
    // Whether the player may be asked for a review: not reviewed yet, and enough spins behind.
    std::function<bool()> mayAskReview;
    // Shows the review dialog for a true condition.
    std::function<void(bool)> showReview;
    // The font of every text.
    std::string_view font;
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
