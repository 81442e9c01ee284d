/*
 * Decides which addresses count as links and prints what was recorded; OpenLink asks CanOpenLink
 * first, so an address refused here never reaches `links` through it.
 */
#include "platform/headless/headless_os.h"

#include "platform/http.h"
#include "platform/json.h"

#include <algorithm>
#include <ostream>

namespace zarnavo::platform::headless {

bool HeadlessOs::CanOpenLink(std::string_view url) const
{
    constexpr std::string_view MARKET = "market://";
    if (url.size() > MARKET.size() && std::equal(MARKET.begin(), MARKET.end(), url.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
        })) {
        return std::none_of(url.begin(), url.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7F;
        });
    }
    return IsFetchableUrl(url);
}

constinit const ScriptVerb HeadlessOs::VERBS[]{
    {"language", "a language name such as French or ChineseSimplified", 1, 1, false, nullptr,
     Verb<&HeadlessOs::OnLanguage>},
};

constinit const ScriptVerbTable HeadlessOs::TABLE{"os", VERBS};

void HeadlessOs::Dump(std::ostream& out) const
{
    out << "{\"language\":" << JsonString(language) << "}\n";
    for (const auto& link : links) out << "{\"url\":" << JsonString(link) << "}\n";
}

}  // namespace zarnavo::platform::headless
