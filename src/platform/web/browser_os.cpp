/*
 * Opens links and names the player's language through small JavaScript calls. OpenLink and
 * CanOpenLink both ask LinkToOpen with the same market prefix, so a link reported as openable is
 * the one that opens.
 */
#include "platform/web/browser_os.h"

#include "platform/link_rules.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

namespace zarnavo::platform::web {

namespace {

// clang-format off
EM_JS(void, OpenInNewTab, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
});

// The browser's first preferred language, such as "de-DE"; the caller frees it.
EM_JS(char*, PreferredLanguage, (), {
    const language = (navigator.languages && navigator.languages[0]) || navigator.language || "";
    const size = lengthBytesUTF8(language) + 1;
    const text = _malloc(size);
    stringToUTF8(language, text, size);
    return text;
});
// clang-format on

}  // namespace

void BrowserOs::OpenLink(std::string_view url)
{
    const std::optional<std::string> link = LinkToOpen(url, _marketWeb);
    if (link) OpenInNewTab(link->c_str());
}

bool BrowserOs::CanOpenLink(std::string_view url) const
{
    return LinkToOpen(url, _marketWeb).has_value();
}

std::string BrowserOs::SystemLanguage() const
{
    // The JavaScript side allocates this text with _malloc, so it must go back through free; the
    // smart pointer does that on both returns.
    const std::unique_ptr<char, decltype(&std::free)> language(PreferredLanguage(), &std::free);
    // A browser that names no language hands over an empty text.
    if (language == nullptr || language.get()[0] == '\0') return "Unknown";
    return LanguageOfLocale(language.get());
}

}  // namespace zarnavo::platform::web
