/*
 * Two rules on text: which game language a locale name means, and which address may be opened for
 * a link. LanguageOfLocale splits the name and looks the language up in a fixed table, with
 * Chinese decided apart. LinkToOpen filters the characters, rewrites store links and leaves the
 * final decision on web addresses to IsFetchableUrl.
 */
#include "platform/link_rules.h"

#include "platform/http.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace zarnavo::platform {

namespace {

struct LanguageName {
    std::string_view code;
    std::string_view name;
};

// ISO 639-1 codes and the names the game's language table knows them by.
constexpr std::array<LanguageName, 44> LANGUAGES{{
    {"af", "Afrikaans"},  {"ar", "Arabic"},    {"be", "Belarusian"},    {"bg", "Bulgarian"},     {"ca", "Catalan"},
    {"cs", "Czech"},      {"da", "Danish"},    {"de", "German"},        {"el", "Greek"},         {"en", "English"},
    {"es", "Spanish"},    {"et", "Estonian"},  {"eu", "Basque"},        {"fi", "Finnish"},       {"fo", "Faroese"},
    {"fr", "French"},     {"he", "Hebrew"},    {"hi", "Hindi"},         {"hr", "SerboCroatian"}, {"hu", "Hungarian"},
    {"id", "Indonesian"}, {"is", "Icelandic"}, {"it", "Italian"},       {"ja", "Japanese"},      {"ko", "Korean"},
    {"lt", "Lithuanian"}, {"lv", "Latvian"},   {"nb", "Norwegian"},     {"nl", "Dutch"},         {"nn", "Norwegian"},
    {"no", "Norwegian"},  {"pl", "Polish"},    {"pt", "Portuguese"},    {"ro", "Romanian"},      {"ru", "Russian"},
    {"sk", "Slovak"},     {"sl", "Slovenian"}, {"sr", "SerboCroatian"}, {"sv", "Swedish"},       {"th", "Thai"},
    {"tr", "Turkish"},    {"uk", "Ukrainian"}, {"vi", "Vietnamese"},    {"zh", "Chinese"},
}};

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

std::string LanguageOfLocale(std::string_view locale)
{
    // language[_territory][.codeset][@modifier]
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    // POSIX names separate with an underscore, browser tags with a hyphen. "de_DE.UTF-8" has
    // already lost its codeset and splits into "de" and "de".
    const std::size_t underscore = name.find_first_of("_-");
    const std::string language = Lower(name.substr(0, underscore));
    const std::string territory =
        underscore == std::string_view::npos ? std::string{} : Lower(name.substr(underscore + 1));
    // Decided before the table, which has one name per code, while here the territory or script
    // picks the writing: "zh_TW" gives "ChineseTraditional", plain "zh" gives "Chinese".
    if (language == "zh") {
        if (territory == "tw" || territory == "hk" || territory == "mo" || territory == "hant")
            return "ChineseTraditional";
        if (territory == "cn" || territory == "sg" || territory == "hans") return "ChineseSimplified";
        return "Chinese";
    }
    for (const auto& entry : LANGUAGES) {
        if (entry.code == language) return std::string(entry.name);
    }
    // "C", "POSIX" and an empty name end here, as no code in the table matches them.
    return "Unknown";
}

std::optional<std::string> LinkToOpen(std::string_view url, std::string_view marketWeb)
{
    constexpr std::string_view MARKET = "market://";
    // Refuses spaces and control characters anywhere in the link. The unsigned byte keeps those
    // from 0x80 up from counting as negative and being refused too.
    const bool isVisible = std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
    if (!isVisible) return std::nullopt;
    std::string link(url);
    if (url.size() > MARKET.size() && Lower(url.substr(0, MARKET.size())) == MARKET) {
        // With no web store to point to, the link is returned as written and skips the web check,
        // which is meant for http and https.
        if (marketWeb.empty()) return link;
        link = std::string(marketWeb) + std::string(url.substr(MARKET.size()));
    }
    // What is opened is what is checked: a web address, whatever the store prefix made of it.
    if (!IsFetchableUrl(link)) return std::nullopt;
    return link;
}

}  // namespace zarnavo::platform
