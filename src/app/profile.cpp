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
    PrintWarnings(*prefs);
    if (!prefs->Usable()) {
        std::fprintf(stderr, "zarnavo: the saved state in %s cannot be used; nothing was changed there\n", dir.c_str());
        return nullptr;
    }
    return prefs;
}

void CloseProfile(platform::FilePrefs& prefs)
{
    prefs.Flush();
    PrintWarnings(prefs);
}

}  // namespace zarnavo::app
