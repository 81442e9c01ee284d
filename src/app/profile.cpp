#include "app/profile.h"

namespace zarnavo::app {

std::unique_ptr<platform::SecurePrefs> OpenProfile(const std::filesystem::path& dir)
{
    static_cast<void>(dir);
    return std::make_unique<platform::MemoryPrefs>();
}

}  // namespace zarnavo::app
