#pragma once

#include "games_server/database.h"
#include "games_server/rules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::games {

// A player as the store holds them. `reachedAt` is when the total last grew (milliseconds since
// 1970, UTC): of two equal totals the one reached first ranks higher.
struct PlayerRecord {
    std::string id;
    std::string tokenHash;  // hexadecimal BLAKE2b of the token; the token itself is never kept
    std::string name;
    Progress progress;
    std::int64_t reachedAt = 0;
};

// One line of the leaderboard: only players with a total above zero are ranked, in order of their
// total, then of when they reached it, then of their id; the rank is the place in that order.
struct BoardEntry {
    std::int64_t rank = 0;
    std::string id;
    std::string name;
    std::int64_t total = 0;
};

struct Unlock {
    std::string achievement;
    std::int64_t unlockedAt = 0;  // milliseconds since 1970, UTC
};

// The players, their totals and their achievements, on one database: the same schema and the same
// statements on SQLite and PostgreSQL. The store holds no state of its own between calls, so any
// number of servers can share one PostgreSQL database.
//
// Ranks come from a table of score buckets, each counting the ranked players whose total falls in
// it: a player's rank is the sum of the buckets above theirs plus the players before them in their
// own bucket, so finding it reads a few thousand small rows and one bucket's stretch of the board's
// index instead of every player above.
class GamesStore {
public:
    explicit GamesStore(Database& database);

    // Makes the tables and indexes when they are missing.
    void Migrate();

    // Adds a player with a new id (false when the id is taken).
    bool AddPlayer(const PlayerRecord& player, std::int64_t now);
    std::optional<PlayerRecord> FindPlayer(std::string_view id);
    void Rename(std::string_view id, std::string_view name);

    // Judges a report against what the store holds, and keeps it when it is taken, all in one
    // transaction; `held` receives what the store holds afterwards.
    Verdict Report(std::string_view id, const Progress& reported, std::int64_t now, Progress& held);

    // Unlocks an achievement once: the time of the first unlock stays. True when this call unlocked it.
    bool UnlockAchievement(std::string_view id, std::string_view achievement, std::int64_t now,
                           std::int64_t& unlockedAt);
    std::vector<Unlock> Achievements(std::string_view id);

    // The first `count` players of the board.
    std::vector<BoardEntry> Top(int count);
    // The player's rank (0 when not ranked), and up to `count` players on either side of them,
    // themselves included, in board order.
    std::int64_t Rank(const PlayerRecord& player);
    std::vector<BoardEntry> Around(const PlayerRecord& player, int count);
    // How many players are ranked.
    std::int64_t RankedPlayers();

    // The bucket of a total above zero, and the totals it covers; exposed for the tests.
    static std::int64_t Bucket(std::int64_t total);
    static std::int64_t BucketTop(std::int64_t bucket);

private:
    Database& _database;
};

}  // namespace zarnavo::games
