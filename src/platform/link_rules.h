#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarnavo::platform {

// The address a desktop or a page opens for a link, or nothing when the link is not one to hand to
// the system. A store page ("market://...", its scheme in any case) becomes the web address that
// starts with `marketWeb` (it stays as it is when that is empty); the check is then made on the
// address that is opened, after that rewrite: an http or https address with a host, or a store
// page "market://" with something after it, all of visible characters.
std::optional<std::string> LinkToOpen(std::string_view url, std::string_view marketWeb);

// The language of a POSIX locale name ("de_DE.UTF-8", "pt_BR", "zh_TW") or of a browser's language
// tag ("de-DE") as the game names it ("German", "Portuguese", "ChineseTraditional"); "Unknown" for
// "C", "POSIX" and unknown codes.
std::string LanguageOfLocale(std::string_view locale);

}  // namespace zarnavo::platform
