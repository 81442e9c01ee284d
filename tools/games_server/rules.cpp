#include "games_server/rules.h"

#include "platform/json_value.h"

#include <algorithm>

namespace zarnavo::games {

namespace {

bool IsLowerHex(std::string_view text, std::size_t length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Characters a name may not hold: the C0 and C1 controls and DEL, and the invisible format
// characters that change how the text around them reads or lays out (zero-width characters, line
// and paragraph separators, direction marks, embeddings, overrides and isolates, the byte order
// mark), so that no name can disguise itself as another or bend a list around it.
bool IsRefusedCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF0 && c <= 0xFFFF) || (c >= 0xE0000 && c <= 0xE007F);
}

// Decodes text that IsValidUtf8 accepted, one code point at a time.
char32_t NextPoint(std::string_view text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
    at += length;
    return point;
}

}  // namespace

bool IsAchievement(std::string_view id)
{
    return std::find(ACHIEVEMENTS.begin(), ACHIEVEMENTS.end(), id) != ACHIEVEMENTS.end();
}

bool IsPlayerId(std::string_view text)
{
    return IsLowerHex(text, PLAYER_ID_LENGTH);
}

bool IsToken(std::string_view text)
{
    return IsLowerHex(text, TOKEN_LENGTH);
}

std::optional<std::string> NameProblem(std::string_view name)
{
    if (name.empty()) return "A name needs at least one character.";
    if (name.size() > MAX_NAME_BYTES || !platform::IsValidUtf8(name)) {
        return name.size() > MAX_NAME_BYTES ? "A name may have at most 24 characters." : "A name must be UTF-8 text.";
    }
    std::size_t characters = 0;
    for (std::size_t at = 0; at < name.size();) {
        if (IsRefusedCharacter(NextPoint(name, at))) return "A name may not hold control or invisible characters.";
        ++characters;
    }
    if (characters > MAX_NAME_CHARACTERS) return "A name may have at most 24 characters.";
    if (name.front() == ' ' || name.back() == ' ') return "A name may not start or end with a space.";
    return std::nullopt;
}

Verdict Judge(const Progress& held, const Progress& reported)
{
    if (reported.total < 0 || reported.spins < 0) return Verdict::Negative;
    if (reported.total == held.total && reported.spins == held.spins) return Verdict::Same;
    if (reported.spins < held.spins) return Verdict::SpinsBack;
    if (reported.total < held.total) return Verdict::Shrinks;
    // grown <= MAX_SPIN_WIN * spins, without the product's overflow.
    const std::int64_t grown = reported.total - held.total;
    const std::int64_t spins = reported.spins - held.spins;
    const std::int64_t spinsNeeded = grown / MAX_SPIN_WIN + (grown % MAX_SPIN_WIN != 0 ? 1 : 0);
    return spinsNeeded <= spins ? Verdict::Taken : Verdict::TooLarge;
}

std::string_view VerdictReason(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Taken:
    case Verdict::Same: return {};
    case Verdict::Negative: return "a total or spin count below zero";
    case Verdict::SpinsBack: return "fewer spins than an earlier report: a replayed or outdated report";
    case Verdict::Shrinks: return "the total is below the one reported before";
    case Verdict::TooLarge: return "the total grew by more than the spins since the last report could pay";
    }
    return {};
}

}  // namespace zarnavo::games
