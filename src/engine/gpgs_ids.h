#pragma once

// Ids of the leaderboard and achievements on the games service. Our stand-in service keys them by
// these names; a phone build replaces the values with the ids the service issues.
namespace zarnavo::engine::GPGSIds {

inline constexpr const char* leaderboard_total_wins = "leaderboard_total_wins";
inline constexpr const char* achievement_super_triple = "achievement_super_triple";
inline constexpr const char* achievement_triple_7 = "achievement_triple_7";
inline constexpr const char* achievement_triple_3bar = "achievement_triple_3bar";
inline constexpr const char* achievement_triple_2bar = "achievement_triple_2bar";
inline constexpr const char* achievement_triple_1bar = "achievement_triple_1bar";
inline constexpr const char* achievement_twins = "achievement_twins";
inline constexpr const char* achievement_triplets = "achievement_triplets";
inline constexpr const char* achievement_quadruplets = "achievement_quadruplets";

}  // namespace zarnavo::engine::GPGSIds
