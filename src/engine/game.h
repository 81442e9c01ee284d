#pragma once

#include "engine/spin_outcome.h"
#include "games/games_glue.h"
#include "notifications/notifications.h"
#include "platform/audio.h"
#include "platform/behaviour.h"
#include "platform/clock.h"
#include "platform/color.h"
#include "platform/node.h"
#include "platform/services.h"
#include "platform/ui_parts.h"
#include "popups/free_credits.h"
#include "popups/settings.h"
#include "promo/cross_promotion.h"
#include "ui/factory.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarnavo::ui {
class Blink;
class Number;
class Effect;
class ResultPopScript;
}  // namespace zarnavo::ui

namespace zarnavo::ads {
class GoogleMobileAdsScript;
}  // namespace zarnavo::ads

namespace zarnavo::engine {

class Reel;

// Stored keys.
inline constexpr std::string_view KEY_CREDIT = "Credit";
inline constexpr std::string_view KEY_BET = "Bet";
inline constexpr std::string_view KEY_SPIN_COUNT = "SpinCount";
inline constexpr std::string_view KEY_WIN_ALL = games::KEY_WIN_ALL;
inline constexpr std::string_view KEY_OPEN_COUNT = "OpenCount";
inline constexpr std::string_view KEY_SOUND = "isSound";
inline constexpr std::string_view KEY_REVIEW = "isReview1.1.1";
inline constexpr std::string_view KEY_HOURLY = popups::KEY_HOURLY;
inline constexpr std::string_view KEY_DAILY = popups::KEY_DAILY;
inline constexpr std::string_view KEY_VIDEO = popups::KEY_VIDEO;
inline constexpr std::string_view KEY_BANNER = promo::KEY_BANNER;
inline constexpr std::string_view KEY_AUTHENTICATED = games::KEY_AUTHENTICATED;
inline constexpr std::string_view DEFAULT_REEL_TEXT = "10|0|6";
inline constexpr int DEFAULT_BET = 3;

// The key holding the three stops of machine m: "Reel1" for machine 0 to "Reel4" for machine 3.
std::string ReelKey(int machine);
// The stored text of three stops, "a|b|c".
std::string ReelText(const std::array<int, REEL_COUNT>& stops);
// Reads a stored reel text: the first three "|"-separated parts as positions 0 to 29, or nothing.
std::optional<std::array<int, REEL_COUNT>> ParseReelText(std::string_view text);
// Reads a stored boolean text, "True" or "False" in any case, or nothing.
std::optional<bool> ParseBoolText(std::string_view text);
constexpr std::string_view BoolText(bool value)
{
    return value ? "True" : "False";
}

// Resource paths of the fonts and sound clips.
inline constexpr std::string_view COMMON_FONT = "Fonts/Rambla-Bold";
inline constexpr std::string_view NUMBER_FONT = "Fonts/Digital-7MonoA";
inline constexpr std::string_view SOUND_BUTTON = "Sounds/button";
inline constexpr std::string_view SOUND_STOP = "Sounds/stop";
inline constexpr std::string_view SOUND_WIN = "Sounds/win";
inline constexpr std::string_view SOUND_LOSE = "Sounds/lose";
inline constexpr std::string_view SOUND_CREDIT = "Sounds/credit";
inline constexpr std::array<std::string_view, 2> SOUND_REELS = {"Sounds/reel_1", "Sounds/reel_2"};
inline constexpr std::string_view SPRITE_ATLAS = "SpriteAtlas";

// The one controller of the machine screen, a behaviour on the scene's controller node: owns the
// game state and reaches every subsystem. Its member functions live in the folder of the concern
// they belong to.
class Game final : public platform::Behaviour, public SlotState {
public:
    // `adMob` is the scene's ad controller, if it has one.
    explicit Game(platform::Services& services, ads::GoogleMobileAdsScript* adMob = nullptr);

    // Start-up, run by the runtime on the controller's first frame: loads the stored state, writes
    // the start-up keys back, builds the view and starts the services.
    void Start() override;

    // The spin button: checks and charges the bet and decides the whole outcome before any reel
    // moves, then hands over to the reels.
    void StartSpin();

    // Plays a clip on the effect channel; nothing while sound is off. With a delay the clip becomes
    // the channel's own and plays once after that many seconds; a later delayed clip replaces it.
    void PlaySound(platform::AudioClip clip, float volume, float delay);

    // The spin cycle: starts the reels and chains their stop requests; the last stop ends the spin.
    void SpinReels();
    void OnReelBroken(int machine, int gap, int index);
    void OnReelStopped(int machine, int index);
    void StopSpin();

    // Settlement: pays, counts, stores and reports the result; the end of the count ends the spin.
    void UpdateResult();
    void OnCountFinished();
    platform::Sequence RunLineEffect(int machine, int payline);
    void OnMaxBet();
    void OnBetOne();

    // Hand-offs to the presentation and the services, each defined in its own folder.
    void InitGameView();
    // The cross-promotion, which the game's promotion component runs (promo::CrossPromotion).
    void FetchCrossPromotion() { _promotion.Fetch(); }
    platform::Sequence WWWBannerInfo() { return _promotion.WWWBannerInfo(); }
    platform::Sequence WWWBannerImage(std::string imageUrl, std::string bannerLink)
    {
        return _promotion.WWWBannerImage(std::move(imageUrl), std::move(bannerLink));
    }
    void ShowBanner(const platform::Picture& texture, const std::string& bannerLink)
    {
        _promotion.ShowBanner(texture, bannerLink);
    }
    // The service's address with this game's title; empty when the build names no promotion server.
    std::string CrossUrl() const { return _promotion.CrossUrl(); }
    // Whether the promotion's overlay is open.
    bool IsBannerView() const { return _promotion.IsBannerView(); }
    // The local notifications, which the game's notifications component runs
    // (notifications::Notifications): the permission request and the schedule.
    platform::Sequence RequestNotificationPermission() { return _notifications.RequestNotificationPermission(); }
    void SendNotification(int id, std::string_view fireDate, std::string_view title, std::string_view message)
    {
        _notifications.SendNotification(id, fireDate, title, message);
    }
    void SendNotification(int id, std::int64_t delaySecond, std::string_view title, std::string_view message)
    {
        _notifications.SendNotification(id, delaySecond, title, message);
    }
    void SendNotification(int id, platform::UtcTime instant, std::string_view title, std::string_view message)
    {
        _notifications.SendNotification(id, instant, title, message);
    }
    void SendNotifications() { _notifications.SendNotifications(); }
    // The component itself, for the permission check and the settings page the popups offer.
    notifications::Notifications& GetNotifications() { return _notifications; }
    // The free-credits popup, which the game's free-credits component runs (popups::FreeCredits)
    // on the bonus fields below: the free-credits button clicks first.
    void ShowFreeCredits() { _freeCredits.ShowFreeCredits(); }
    void OnFreeCredits()
    {
        PlaySound(buttonSound, 1.0f, 0.0f);
        ShowFreeCredits();
    }
    // Whether a free-credits popup is open, or its closing interstitial runs.
    bool IsFreeView() const { return _freeCredits.IsFreeView(); }
    // The settings popup, which the game's settings component runs (popups::Settings).
    void ShowSettings() { _settings.ShowSettings(); }
    // Whether a settings popup is open, or its closing interstitial runs.
    bool IsInfoView() const { return _settings.IsInfoView(); }
    // Shows an interstitial ad when one is ready and runs `callback` once it has gone; with none
    // ready (or no ad controller) runs `callback` at once. The popups close through it.
    void ShowInterstitial(std::function<void()> callback);
    // The games service's leaderboard and achievements screens, from the leaderboard button and
    // the settings popup, which the game's games-service component opens (games::GamesGlue): signs
    // in first, with the service's prompt, when the player is signed out.
    void OnLeaderBoard()
    {
        PlaySound(buttonSound, 1.0f, 0.0f);
        _games.ShowLeaderboard();
    }
    void OnAchievement()
    {
        PlaySound(buttonSound, 1.0f, 0.0f);
        _games.ShowAchievements();
    }
    // Switches the sound on or off for every later sound; off silences what plays now, at once.
    void SetSound(bool on);
    void ShowReview(bool show);
    // Modal dialogs on the cover layer, over everything opened before them; the opener learns the
    // answer only through the callback (true for "Ok", false for "Cancel"), which runs before the
    // dialog closes. With autoDestroy false a button runs the callback and leaves the dialog open.
    // `icon` names an atlas sprite shown above the body, or is empty for none. Used by the popups.
    void ShowConfirm(std::string_view title, std::string_view body, std::string_view ok, std::string_view cancel,
                     std::function<void(bool)> callback, bool autoDestroy, std::string_view icon);
    void ShowAlert(std::string_view title, std::string_view body, std::string_view ok, std::function<void()> callback,
                   bool autoDestroy, std::string_view icon);
    // The two-letter code of the system language that the cross-promotion request carries, read
    // afresh at every call; "en" for a language the game has no code for.
    std::string Language() const;

    // The element factory the game builds its screens with: the atlas and resources of this game's
    // platform from creation on, nothing before creation or after destruction. Widgets, reels and
    // cells made by the game are handed it; it lives as long as the game.
    const ui::Factory& GetFactory() const { return _factory; }
    // The factory's makers, for the game's own screens.
    std::unique_ptr<platform::Node> CreateImage(std::string_view name, std::string_view file, platform::Vec2 size,
                                                platform::ImageType type) const
    {
        return _factory.CreateImage(name, file, size, type);
    }
    std::unique_ptr<platform::Node> CreateImage(std::string_view name, std::string_view file, platform::Vec2 size,
                                                platform::Color color, platform::ImageType type) const
    {
        return _factory.CreateImage(name, file, size, color, type);
    }
    std::unique_ptr<platform::Node> CreateImage(std::string_view name, const platform::Sprite* sprite,
                                                platform::Vec2 size, platform::ImageType type) const
    {
        return _factory.CreateImage(name, sprite, size, type);
    }
    std::unique_ptr<platform::Node> CreateImage(std::string_view name, const platform::Sprite* sprite,
                                                platform::Vec2 size, platform::Color color,
                                                platform::ImageType type) const
    {
        return _factory.CreateImage(name, sprite, size, color, type);
    }
    std::unique_ptr<platform::Node> CreateLabel(std::string_view name, std::string_view font, std::string_view label,
                                                int font_size, platform::Color color, platform::Vec2 label_size,
                                                platform::TextAnchor anchor, float line_space) const
    {
        return _factory.CreateLabel(name, font, label, font_size, color, label_size, anchor, line_space);
    }
    std::unique_ptr<platform::Node> CreateLabel(std::string_view name, std::string_view font, std::string_view label,
                                                int font_size, platform::Color color, bool bestFit,
                                                platform::TextAnchor anchor, float line_space) const
    {
        return _factory.CreateLabel(name, font, label, font_size, color, bestFit, anchor, line_space);
    }
    std::unique_ptr<platform::Node> CreateButton(std::string_view name, std::string_view file, platform::Vec2 size,
                                                 std::function<void()> callback, std::string_view pressed,
                                                 std::string_view disabled) const
    {
        return _factory.CreateButton(name, file, size, std::move(callback), pressed, disabled);
    }

    platform::Services& services;
    // The scene's controller of the mobile-ads SDK, or null.
    ads::GoogleMobileAdsScript* const _adMob;

    bool isSound = true;
    bool isReview = false;
    bool isSpinning = false;
    bool isRunLineEffect = false;
    platform::UtcTime hourlyDateTime{};
    platform::UtcTime dailyDateTime{};
    platform::UtcTime videoAdDateTime{};
    bool isHourly = false;
    bool isDaily = false;
    bool isAdTimed = false;

    // Screen metrics in design units, measured once at creation.
    platform::Vec2 WIN_SIZE;
    platform::Vec2 SAFE_SIZE;
    platform::Vec2 SAFE_POSITION;
    float BANNER_HEIGHT = 100.0f;
    // The banner-height callback: the loaded banner's height in screen pixels re-spaces the view.
    void OnBannerHeight(float pixels);
    // Re-places the three boxes of the game view from the current metrics.
    void AdjustLayout();
    // Where the panel, stat and button boxes go when the top line lies `half` above the safe
    // area's centre (half the design height, or half the artwork's pixel height).
    struct BoxPlaces {
        float panel;
        float stat;
        float button;
    };
    BoxPlaces PlaceBoxes(float half) const;
    // The centre of every popup and dialog panel.
    platform::Vec2 PopupCentre() const { return {SAFE_POSITION.x, SAFE_POSITION.y + BANNER_HEIGHT * 0.5f}; }
    platform::Node* panelBox = nullptr;
    platform::Node* statBox = nullptr;
    platform::Node* buttonBox = nullptr;

    // The luck chance of the last decided spin (30 or 60).
    int _chance = NORMAL_CHANCE;

    std::array<std::array<int, REEL_COUNT>, MACHINE> _reelStatus{};
    std::array<int, MACHINE> _machineStatus{};

    // Games-service ids: entry t - 1 of achievementID belongs to win type t; entries 0 to 2 of
    // achievementXID to groups of two, three and four identical machines.
    std::array<std::string, 5> achievementID;
    std::array<std::string, 3> achievementXID;

    static constexpr platform::Color TEXT_COLOR = ui::TEXT_COLOR;
    // The dimming behind every popup and dialog.
    static constexpr platform::Color OVERLAY_COLOR = ui::OVERLAY_COLOR;
    static constexpr platform::Color FADE_COLOR = ui::FADE_COLOR;
    static constexpr platform::Color SHADOW_COLOR{100.0f / 255.0f, 90.0f / 255.0f, 90.0f / 255.0f, 0.5f};

    // Presentation, set while the game view is built (or by a test scene).
    ui::Number* creditNumber = nullptr;
    ui::Number* winNumber = nullptr;
    platform::Label* betNumber = nullptr;
    ui::Blink* freeCreditBlink = nullptr;
    std::array<std::array<Reel*, REEL_COUNT>, MACHINE> __reels{};
    std::array<ui::Effect*, MACHINE> __covers{};
    std::array<std::vector<platform::NodeHandle>, MACHINE> __paylines;
    platform::Node* gameView = nullptr;
    platform::Node* coverView = nullptr;
    // The result-banner template: a node carrying a ResultPopScript, copied for every banner.
    std::unique_ptr<platform::Node> _resultPop;

    platform::AudioChannel* audioSource = nullptr;
    platform::AudioChannel* reelSource = nullptr;
    platform::AudioClip buttonSound;
    platform::AudioClip stopSound;
    platform::AudioClip winSound;
    platform::AudioClip loseSound;
    platform::AudioClip creditSound;
    std::vector<platform::AudioClip> reelSound;

protected:
    // Creation: the screen metrics, the frame timing, the ad start-up, the audio channels, the sound
    // clips and the sprite atlas.
    void Awake() override;
    // The factory's atlas and resources belong to this game's platform: forget them with it.
    void OnDestroy() override;
    // The return to the foreground fetches the promotion again once four hours have passed since
    // the last overlay.
    void OnApplicationPause(bool paused) override;
    void InitAds();

private:
    ui::Factory _factory;
    // After the factory it draws with.
    promo::CrossPromotion _promotion;
    notifications::Notifications _notifications;
    games::GamesGlue _games;
    popups::Settings _settings;
    popups::FreeCredits _freeCredits;

    std::optional<platform::UtcTime> ReadDateTime(std::string_view key) const;
};

}  // namespace zarnavo::engine
