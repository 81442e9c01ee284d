#pragma once

#include "platform/storage/file_prefs.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace zarnavo::app {

// The file of the profile in which the sandbox ad network keeps the player's consent answer, apart
// from the game's own saved state.
inline constexpr std::string_view SANDBOX_ADS_FILE = "sandbox-ads.txt";
// The file of the profile in which the stand-in for the phone keeps the player's decision on the
// notification permission.
inline constexpr std::string_view STANDIN_PERMISSION_FILE = "standin-permission.txt";
// The file in which the sandbox games service keeps the test account, its scores and achievements.
inline constexpr std::string_view SANDBOX_GAMES_FILE = "sandbox-games.txt";

// A fresh, empty profile directory under the system's temporary one, removed with all it holds when
// the object goes: the throwaway profile of a screenshot or of --scratch-profile.
class ThrowawayProfileDir {
public:
    ThrowawayProfileDir();
    ~ThrowawayProfileDir();
    ThrowawayProfileDir(const ThrowawayProfileDir&) = delete;
    ThrowawayProfileDir& operator=(const ThrowawayProfileDir&) = delete;

    // Empty when no directory could be made.
    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Opens the saved state in `dir`, printing what was repaired on the way; nothing when the profile
// cannot be used at all or another game is playing on it (the reason is printed). The profile stays
// locked to this game while the store lives. Only a throwaway profile is opened as Scratch.
std::unique_ptr<platform::FilePrefs> OpenProfile(const std::filesystem::path& dir,
                                                 platform::Durability durability = platform::Durability::Durable);

// Writes what is not saved yet and prints any warning the store has gathered; called at exit. False,
// with a message saying so, when the progress of the session could not be saved.
bool CloseProfile(platform::FilePrefs& prefs);

}  // namespace zarnavo::app
