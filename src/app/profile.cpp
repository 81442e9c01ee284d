/*
 * Opens and closes a game's saved state on disk, reporting trouble on stderr. OpenProfile hands
 * the caller a store only when no other game holds the directory and the state is usable;
 * CloseProfile later makes the final save and tells whether it worked. A ThrowawayProfileDir used
 * as the directory must outlive the store, since its destructor deletes the files.
 */
#include "app/profile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace zarnavo::app {

namespace {

void PrintWarnings(platform::FilePrefs& prefs)
{
    for (const auto& line : prefs.TakeWarnings()) std::fprintf(stderr, "zarnavo: %s\n", line.c_str());
}

}  // namespace

ThrowawayProfileDir::ThrowawayProfileDir()
{
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    std::string pattern = ((error ? std::filesystem::path("/tmp") : base) / "zarnavo-profile-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the pattern holds the real path afterwards; on
    // failure _path stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) _path = pattern;
}

ThrowawayProfileDir::~ThrowawayProfileDir()
{
    std::error_code error;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    if (!_path.empty()) std::filesystem::remove_all(_path, error);
}

std::unique_ptr<platform::FilePrefs> OpenProfile(const std::filesystem::path& dir, platform::Durability durability)
{
    auto prefs = std::make_unique<platform::FilePrefs>(dir, platform::WriteFaultHook{}, durability);
    if (prefs->HeldByAnotherGame()) {
        prefs->TakeWarnings();
        std::fprintf(stderr,
                     "zarnavo: another game is already playing on the profile %s; only one game at a time can use "
                     "a profile\n",
                     dir.c_str());
        return nullptr;
    }
    // Printed before the usability check, so the warnings show even when the profile is then
    // refused.
    PrintWarnings(*prefs);
    if (!prefs->Usable()) {
        std::fprintf(stderr, "zarnavo: the saved state in %s cannot be used; nothing was changed there\n", dir.c_str());
        return nullptr;
    }
    return prefs;
}

void UseProfileStandIn(platform::standin::ProfileStandIn& standIn, const Options& options,
                       const std::filesystem::path& profileDir)
{
    standIn.UseStateFile(profileDir / standIn.StateFileName());
    const auto mode = options.testModes.find(standIn.Name());
    if (!standIn.Modes().empty()) {
        standIn.SetMode(mode != options.testModes.end() ? std::string_view(mode->second)
                                                        : standIn.Modes().front().word);
    }
}

bool CloseProfile(platform::FilePrefs& prefs)
{
    // Saving comes first so that warnings raised by this last save are printed too.
    const bool saved = prefs.SaveNow();
    PrintWarnings(prefs);
    if (!saved) {
        std::fprintf(stderr, "zarnavo: the progress of this session could not be saved (%s) and is lost\n",
                     prefs.SaveFailure().empty() ? "unknown error" : prefs.SaveFailure().c_str());
    }
    return saved;
}

}  // namespace zarnavo::app
