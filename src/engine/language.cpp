#include "engine/game.h"
#include "platform/os.h"

#include <array>
#include <string_view>
#include <utility>

namespace zarnavo::engine {

namespace {

// The system languages, by the platform's names, that have a code of their own; any other is "en".
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> LANGUAGE_CODES{{
    {"Arabic", "ar"},
    {"Chinese", "zh"},
    {"ChineseSimplified", "zh"},
    {"ChineseTraditional", "tw"},
    {"French", "fr"},
    {"German", "de"},
    {"Indonesian", "id"},
    {"Italian", "it"},
    {"Japanese", "ja"},
    {"Korean", "ko"},
    {"Portuguese", "pt"},
    {"Russian", "ru"},
    {"Spanish", "es"},
    {"Thai", "th"},
    {"Turkish", "tr"},
    {"Vietnamese", "vi"},
}};

}  // namespace

std::string Game::Language() const
{
    const std::string language = services.os.SystemLanguage();
    for (const auto& [name, code] : LANGUAGE_CODES) {
        if (name == language) return std::string(code);
    }
    return "en";
}

}  // namespace zarnavo::engine
