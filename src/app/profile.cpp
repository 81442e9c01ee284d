#include "app/profile.h"

#include <cstdio>

namespace zarnavo::app {

namespace {

void PrintWarnings(platform::FilePrefs& prefs)
{
    for (const auto& line : prefs.TakeWarnings()) std::fprintf(stderr, "zarnavo: %s\n", line.c_str());
}

}  // namespace

std::unique_ptr<platform::FilePrefs> OpenProfile(const std::filesystem::path& dir)
{
    auto prefs = std::make_unique<platform::FilePrefs>(dir);
    if (prefs->HeldByAnotherGame()) {
        prefs->TakeWarnings();
        std::fprintf(stderr,
                     "zarnavo: another game is already playing on the profile %s; only one game at a time can use "
                     "a profile\n",
                     dir.c_str());
        return nullptr;
    }
    PrintWarnings(*prefs);
    if (!prefs->Usable()) {
        std::fprintf(stderr, "zarnavo: the saved state in %s cannot be used; nothing was changed there\n", dir.c_str());
        return nullptr;
    }
    return prefs;
}

bool CloseProfile(platform::FilePrefs& prefs)
{
    const bool saved = prefs.SaveNow();
    PrintWarnings(prefs);
    if (!saved) {
        std::fprintf(stderr, "zarnavo: the progress of this session could not be saved (%s) and is lost\n",
                     prefs.SaveFailure().empty() ? "unknown error" : prefs.SaveFailure().c_str());
    }
    return saved;
}

}  // namespace zarnavo::app
