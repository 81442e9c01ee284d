#pragma once

#include "engine/spin_outcome.h"
#include "platform/audio.h"
#include "platform/services.h"

#include <array>
#include <string>
#include <string_view>

namespace zarnavo::engine {

// Stored keys.
inline constexpr std::string_view KEY_CREDIT = "Credit";
inline constexpr std::string_view KEY_BET = "Bet";
inline constexpr std::string_view KEY_SPIN_COUNT = "SpinCount";
inline constexpr std::string_view KEY_WIN_ALL = "WinAll";
inline constexpr std::string_view KEY_OPEN_COUNT = "OpenCount";
inline constexpr std::string_view KEY_SOUND = "isSound";
inline constexpr std::string_view KEY_REVIEW = "isReview1.1.1";
inline constexpr std::string_view KEY_HOURLY = "hourly";
inline constexpr std::string_view KEY_DAILY = "daily";
inline constexpr std::string_view KEY_VIDEO = "video";
inline constexpr std::string_view KEY_BANNER = "banner";
inline constexpr std::string_view KEY_AUTHENTICATED = "Authenticated";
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
constexpr std::string_view BoolText(bool value) { return value ? "True" : "False"; }

// The one controller of the machine screen: owns the game state and reaches every subsystem. Its
// member functions live in the folder of the concern they belong to.
class Game : public SlotState {
public:
    explicit Game(platform::Services& services);

    // Start-up, run once on the controller's first frame: loads the stored state, writes the
    // start-up keys back, builds the view and starts the services.
    void Start();

    // The spin button: checks and charges the bet and decides the whole outcome before any reel
    // moves, then hands over to the reels.
    void StartSpin();

    // Plays a clip on the effect channel; nothing while sound is off.
    void PlaySound(platform::AudioClip clip, float volume, float delay);

    // Hand-offs to the presentation and the services, each defined in its own folder.
    void InitGameView();
    void FetchCrossPromotion();
    void SignInSilently();
    void RegisterNotificationChannel();
    void RequestNotificationPermission();
    void SendNotifications();
    void SpinReels();
    void ShowFreeCredits();

    platform::Services& services;

    bool isSound = true;
    bool isReview = false;
    bool isSpinning = false;
    bool isRunLineEffect = false;
    bool isFreeView = false;
    bool isInfoView = false;
    bool isBannerView = false;
    platform::UtcTime hourlyDateTime{};
    platform::UtcTime dailyDateTime{};
    platform::UtcTime videoAdDateTime{};
    bool isHourly = false;
    bool isDaily = false;
    bool isAdTimed = false;

    // The luck chance of the last decided spin (30 or 60).
    int _chance = NORMAL_CHANCE;

    std::array<std::array<int, REEL_COUNT>, MACHINE> _reelStatus{};
    std::array<int, MACHINE> _machineStatus{};

    // Games-service ids: entry t - 1 of achievementID belongs to win type t; entries 0 to 2 of
    // achievementXID to groups of two, three and four identical machines.
    std::array<std::string, 5> achievementID;
    std::array<std::string, 3> achievementXID;

    platform::AudioClip buttonSound;
    platform::AudioClip stopSound;
    platform::AudioClip winSound;
    platform::AudioClip loseSound;
    platform::AudioClip creditSound;

private:
    std::optional<platform::UtcTime> ReadDateTime(std::string_view key) const;
};

}  // namespace zarnavo::engine
