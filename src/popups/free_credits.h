#pragma once

#include "platform/clock.h"
#include "popups/popup_stage.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace zarnavo::platform {
class Behaviour;
struct Services;
}  // namespace zarnavo::platform

namespace zarnavo::ui {
class Factory;
}

namespace zarnavo::popups {

class FreeCreditsPopup;

// The prefs that hold when the hourly, the daily and the video bonus can be collected again.
inline constexpr std::string_view KEY_HOURLY = "hourly";
inline constexpr std::string_view KEY_DAILY = "daily";
inline constexpr std::string_view KEY_VIDEO = "video";

// One bonus as the game keeps it: whether it can be collected now, and from when. Both point into
// the game, which reads them at start, in its notices and in its soak player too.
struct BonusState {
    bool* ready = nullptr;
    platform::UtcTime* back = nullptr;
};

// What the free-credits popup asks its game for besides what every popup does: the bonuses and the
// credits, the game view's counter and highlight, the credit sound, the notices and the dialogs.
struct FreeCreditsStage {
    PopupStage popup;
    BonusState hourly;
    BonusState daily;
    BonusState video;
    // The credits each bonus pays.
    int hourlyReward = 0;
    int dailyReward = 0;
    int adReward = 0;
    // The player's credits; adding stores them.
    std::function<std::int64_t()> credit;
    std::function<void(int amount)> addCredits;
    // The game view's credit counter shows the credits at once, when it is built.
    std::function<void()> showCredit;
    // The highlight on the game view's free-credits button pulses again, or pauses.
    std::function<void()> resumeBlink;
    std::function<void()> pauseBlink;
    // The credit sound, silent while the sound is off.
    std::function<void(float volume, float delay)> creditSound;
    // Announces, with the notice `id`, the moment a bonus is back.
    std::function<void(int id, platform::UtcTime instant, std::string_view title, std::string_view message)> notifyAt;
    // The game's modal dialogs.
    std::function<void(std::string_view title, std::string_view body, std::string_view ok,
                       std::function<void()> callback, bool autoDestroy, std::string_view icon)>
        showAlert;
    std::function<void(std::string_view title, std::string_view body, std::string_view ok, std::string_view cancel,
                       std::function<void(bool)> callback, bool autoDestroy, std::string_view icon)>
        showConfirm;
    // Whether the player has reviewed, and how many spins are behind.
    std::function<bool()> reviewed;
    std::function<int()> spinCount;
    // The font of the numbers.
    std::string_view numberFont;
};

// The free-credits popup of the game: the hourly, the daily and the video bonus, each on its own
// clock. At most one is open at a time. Its handlers reach the game only while `owner`'s node
// exists.
class FreeCredits {
public:
    FreeCredits(platform::Services& services, const ui::Factory& factory, platform::Behaviour& owner,
                FreeCreditsStage stage);

    // Opens the popup, unless one is open (also while its closing interstitial runs) or the screen
    // is not built.
    void ShowFreeCredits();
    bool IsFreeView() const { return isFreeView; }

private:
    friend class FreeCreditsPopup;

    platform::Services& services;
    const ui::Factory& _factory;
    platform::Behaviour& _owner;
    FreeCreditsStage _stage;
    bool isFreeView = false;
};

}  // namespace zarnavo::popups
