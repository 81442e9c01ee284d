#pragma once

#include "engine/slot_rules.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the games server accepts: the leaderboard's score rule, the achievements it knows, and the
// bounds of names and tokens. Pure, so the tests check them without a server.
namespace zarnavo::games {

// The most one spin can pay: the pay table's largest line win at the largest bet, on every machine,
// each multiplied by the size of the group when all machines land that same line.
constexpr std::int64_t MaxSpinWin()
{
    std::int64_t line = 0;
    for (int bet = 1; bet <= engine::MAXBET; ++bet) {
        for (int s0 = 0; s0 < engine::SYMBOL_COUNT; ++s0) {
            for (int s1 = 0; s1 < engine::SYMBOL_COUNT; ++s1) {
                for (int s2 = 0; s2 < engine::SYMBOL_COUNT; ++s2) {
                    const std::int64_t win = engine::LineResult(s0, s1, s2, bet).win;
                    line = win > line ? win : line;
                }
            }
        }
    }
    return line * engine::PAYLINES * engine::MACHINE * engine::MACHINE;
}
inline constexpr std::int64_t MAX_SPIN_WIN = MaxSpinWin();

// The leaderboard of total wins, and the eight achievements, by the ids the game's deployment
// settings name them with.
inline constexpr std::string_view LEADERBOARD_TOTAL_WINS = "leaderboard_total_wins";
inline constexpr std::array<std::string_view, 8> ACHIEVEMENTS = {
    "achievement_super_triple", "achievement_triple_7", "achievement_triple_3bar", "achievement_triple_2bar",
    "achievement_triple_1bar",  "achievement_twins",    "achievement_triplets",    "achievement_quadruplets",
};
bool IsAchievement(std::string_view id);

// A player's id: 32 lowercase hexadecimal digits (128 random bits). The token: 64 of them (256 random
// bits), of which the server keeps only a hash.
inline constexpr std::size_t PLAYER_ID_LENGTH = 32;
inline constexpr std::size_t TOKEN_LENGTH = 64;
bool IsPlayerId(std::string_view text);
bool IsToken(std::string_view text);

// Display names: 1 to 24 characters of UTF-8 (at most 96 bytes), without control characters,
// line or paragraph separators, direction overrides or other invisible format characters, and
// without spaces at either end.
inline constexpr std::size_t MAX_NAME_CHARACTERS = 24;
inline constexpr std::size_t MAX_NAME_BYTES = 96;
// Why a name is refused, in words for the player; nothing for a good name.
std::optional<std::string> NameProblem(std::string_view name);

// What the server holds of a player's total and the spins it came from.
struct Progress {
    std::int64_t total = 0;
    std::int64_t spins = 0;
};

// How the leaderboard takes a report of a new total after a number of spins (both counted since
// the player's first spin).
enum class Verdict {
    Taken,      // the total grew, no more than the spins since the last report could have paid
    Same,       // the very report the server holds: a resend, taken before (changes nothing)
    Negative,   // a total or spin count below zero
    SpinsBack,  // fewer spins than already reported: an old report replayed, or a profile gone back
    Shrinks,    // a total below the one already reported
    TooLarge,   // more than the new spins could have paid
};
Verdict Judge(const Progress& held, const Progress& reported);
// A reason for a refused verdict, for the answer's "error" text.
std::string_view VerdictReason(Verdict verdict);

}  // namespace zarnavo::games
