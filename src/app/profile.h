#pragma once

#include "app/options.h"
#include "platform/standin/profile_standin.h"
#include "platform/storage/file_prefs.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace zarnavo::app {

// Hands a stand-in for a phone service its file in the profile `profileDir` and the test mode the
// options ask for (the usual one unless they ask).
void UseProfileStandIn(platform::standin::ProfileStandIn& standIn, const Options& options,
                       const std::filesystem::path& profileDir);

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
