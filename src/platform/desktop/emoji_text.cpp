/*
 * Removes emoji from UTF-8 text and searches font folders for an emoji font, so that a caller can
 * tell whether the removal is needed. WithoutEmoji walks the text one decoded sequence at a time,
 * drops those IsEmoji accepts and tidies the blanks in a second pass. FontFolders builds its list
 * from the environment, and HasEmojiFont walks such a list on disk. No result is kept: a caller
 * that asks often should remember the answer.
 */
#include "platform/desktop/emoji_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace zarnavo::platform::desktop {

namespace {

bool IsEmoji(std::uint32_t c)
{
    // The digit of a keycap is not matched: "1", U+FE0F, U+20E3 loses its last two code points and
    // leaves a plain 1.
    return (c >= 0x1F000 && c <= 0x1FAFF) ||  // pictographs, emoticons, symbols of transport and the like
           (c >= 0x2600 && c <= 0x27BF) ||    // miscellaneous symbols and dingbats
           (c >= 0x23E9 && c <= 0x23FA) ||    // clocks and media keys
           c == 0x2B50 || c == 0x2B55 ||      // star, circle
           c == 0xFE0E || c == 0xFE0F ||      // text and emoji presentation
           c == 0x200D || c == 0x20E3;        // joiner, keycap
}

// The length of the UTF-8 sequence a lead byte starts and the code point it holds; a malformed
// sequence is one byte taken as it is.
std::size_t Decode(std::string_view text, std::size_t at, std::uint32_t& c)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // A stray continuation byte (10xxxxxx) fits none of the patterns and counts as one byte.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 1;
    if (length == 1 || at + length > text.size()) {
        c = lead;
        return 1;
    }
    // Keeps the payload bits of the lead, four of them for length 3. E2 AD 90 gives 0x2, then
    // 0xAD, then 0x2B50, the star.
    c = lead & (0xFFu >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        // Only the lead is consumed, so the byte that broke the sequence is decoded afresh and may
        // start a good one. The value is at most 0xFF, below the emoji ranges, so WithoutEmoji
        // keeps the byte.
        if ((next & 0xC0) != 0x80) {
            c = lead;
            return 1;
        }
        c = (c << 6) | (next & 0x3Fu);
    }
    return length;
}

}  // namespace

std::string WithoutEmoji(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t c = 0;
        const std::size_t length = Decode(text, at, c);
        if (!IsEmoji(c)) kept.append(text.substr(at, length));
        at += length;
    }
    // Blanks: one between words, none at the ends of a line.
    std::string tidy;
    tidy.reserve(kept.size());
    // Going byte by byte is sound because a multi-byte UTF-8 sequence contains neither a space nor
    // a newline byte. Blanks that were doubled in the original text are merged too.
    for (const char c : kept) {
        if (c == ' ' && (tidy.empty() || tidy.back() == ' ' || tidy.back() == '\n')) continue;
        // The check above lets no two blanks stand together, so removing one is enough.
        if (c == '\n' && !tidy.empty() && tidy.back() == ' ') tidy.pop_back();
        tidy.push_back(c);
    }
    if (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
    return tidy;
}

std::vector<std::filesystem::path> FontFolders()
{
    std::vector<std::filesystem::path> folders{"/usr/share/fonts", "/usr/local/share/fonts"};
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty or relative XDG_DATA_HOME is ignored, and HOME is used instead.
    if (data != nullptr && data[0] == '/') {
        folders.emplace_back(std::filesystem::path(data) / "fonts");
    } else if (home != nullptr && home[0] == '/') {
        folders.emplace_back(std::filesystem::path(home) / ".local/share/fonts");
    }
    if (home != nullptr && home[0] == '/') folders.emplace_back(std::filesystem::path(home) / ".fonts");
    return folders;
}

bool HasEmojiFont(const std::vector<std::filesystem::path>& folders)
{
    for (const auto& folder : folders) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(folder, error);
        // A folder that cannot be opened sets the error, which ends the walk of that folder only;
        // the next one is still tried.
        for (const std::filesystem::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            std::string name = it->path().filename().string();
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const std::string extension = it->path().extension().string();
            if (name.find("emoji") != std::string::npos &&
                (extension == ".ttf" || extension == ".otf" || extension == ".ttc")) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace zarnavo::platform::desktop
