#pragma once

#include "platform/os.h"

#include <string>
#include <vector>

namespace zarnavo::platform::headless {

// Records the links the game opens; the system language is set by the owner.
class HeadlessOs final : public Os {
public:
    void OpenLink(std::string_view url) override { links.emplace_back(url); }
    std::string SystemLanguage() const override { return language; }

    std::vector<std::string> links;
    std::string language = "English";
};

}  // namespace zarnavo::platform::headless
