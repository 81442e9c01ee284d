/*
 * Keeps players, totals and achievements in SQL tables and works out leaderboard places from them.
 * A new player starts with a total of zero and is counted in no score bucket; Report is the one
 * method here that changes totals, and it moves the player between buckets in the same
 * transaction. Rank, Around and RankedPlayers rely on those counts, so new code that writes totals
 * must keep them in step. Connections are borrowed per call and not kept, and numeric columns are
 * read back as text through Number. The tables must exist, through Migrate, before the other
 * calls.
 */
#include "games_server/store.h"

#include <array>
#include <bit>
#include <charconv>

namespace zarnavo::games {

namespace {

// The schema, the same on both databases. Totals, spins and times are 64-bit integers; ids, names
// and token hashes texts. The board's index orders the players as the board does; every query of it
// bounds the total on both sides it needs, so that each reads only its own stretch of the index.
constexpr std::array<std::string_view, 6> SCHEMA = {
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS players ("
    " id TEXT PRIMARY KEY,"
    " token_hash TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " total BIGINT NOT NULL DEFAULT 0,"
    " spins BIGINT NOT NULL DEFAULT 0,"
    " reached_at BIGINT NOT NULL,"
    " created_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS players_board ON players (total DESC, reached_at, id)",
    "CREATE TABLE IF NOT EXISTS score_buckets (bucket BIGINT PRIMARY KEY, players BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS achievements ("
    " player TEXT NOT NULL REFERENCES players (id),"
    " achievement TEXT NOT NULL,"
    " unlocked_at BIGINT NOT NULL,"
    " PRIMARY KEY (player, achievement))",
    "INSERT INTO schema_version (version) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM schema_version)",
};

// Totals up to this are buckets of their own; above it each power of two splits into 128 buckets.
constexpr std::int64_t EXACT_BUCKETS = 256;
// The buckets within one power of two are equally wide: 2 totals each from 256 to 511, 4 each from
// 512 to 1023. The 9 in Bucket and BucketTop is the bit width of EXACT_BUCKETS, so it changes
// together with that constant. Counts already stored in score_buckets were filed under these
// numbers and would have to be rebuilt after a change.
constexpr int SPLIT_BITS = 7;

std::int64_t Number(const std::string& text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be one integer: an empty field, trailing characters or a value beyond
    // 64 bits throw instead of passing as a shortened number.
    if (error != std::errc{} || end != text.data() + text.size()) throw DatabaseError("not a number: " + text);
    return value;
}

// Runs `work` in a write transaction, rolled back when it throws.
template <class Work>
auto InWriteTransaction(Connection& connection, Work&& work)
{
    connection.BeginWrite();
    try {
        // The result is held until the commit is through, so `work` must return a value, even a
        // dummy one. A commit that throws also ends in the rollback below.
        auto result = work();
        connection.Commit();
        return result;
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

std::vector<BoardEntry> Entries(const SqlRows& rows)
{
    std::vector<BoardEntry> entries;
    // Rows must carry id, name and total in that order. The rank stays 0 here because only the
    // caller knows where its rows stand on the board.
    for (const auto& row : rows) entries.push_back({0, row[0], row[1], Number(row[2])});
    return entries;
}

void ChangeBucket(Connection& connection, std::int64_t bucket, int change)
{
    // Only the sign of `change` counts; the step is one player. A bucket that empties keeps its
    // row with a count of 0, which adds nothing to the sums. Call this in the transaction that
    // changes the player's total, or counts and totals drift apart.
    if (change < 0) {
        const std::array<SqlValue, 1> values{bucket};
        connection.Run("UPDATE score_buckets SET players = players - 1 WHERE bucket = ?", values);
    } else {
        const std::array<SqlValue, 1> values{bucket};
        connection.Run(
            "INSERT INTO score_buckets (bucket, players) VALUES (?, 1) "
            "ON CONFLICT (bucket) DO UPDATE SET players = score_buckets.players + 1",
            values);
    }
}

}  // namespace

// Only a reference is kept, so the database must outlive the store.
GamesStore::GamesStore(Database& database) : _database(database) {}

std::int64_t GamesStore::Bucket(std::int64_t total)
{
    if (total < EXACT_BUCKETS) return total;
    // Example: 1000 has 10 bits. Shifting it right by 10 - 1 - 7 = 2 gives 250, whose low 7 bits
    // are 122, so its bucket is 256 + 1 * 128 + 122 = 506. The leading bit is masked off because
    // the bit width already tells it. Bucket numbers never fall as totals rise, which Rank and
    // Report depend on.
    const int bits = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(total)));
    const std::int64_t split = (total >> (bits - 1 - SPLIT_BITS)) & ((1 << SPLIT_BITS) - 1);
    return EXACT_BUCKETS + (bits - 9) * (std::int64_t{1} << SPLIT_BITS) + split;
}

std::int64_t GamesStore::BucketTop(std::int64_t bucket)
{
    if (bucket < EXACT_BUCKETS) return bucket;
    // Undoes Bucket: 506 - 256 = 250 gives 10 bits and split 122, so the bucket starts at (128 +
    // 122) << 2 = 1000 and ends at 1003.
    const int bits = 9 + static_cast<int>((bucket - EXACT_BUCKETS) >> SPLIT_BITS);
    const std::uint64_t split = static_cast<std::uint64_t>(bucket - EXACT_BUCKETS) & ((1u << SPLIT_BITS) - 1);
    const int shift = bits - 1 - SPLIT_BITS;
    const std::uint64_t low = ((std::uint64_t{1} << SPLIT_BITS) + split) << shift;
    // The sum stays unsigned because in the highest bucket it reaches 2^63 before the 1 is taken
    // off, one more than a signed 64-bit integer holds.
    return static_cast<std::int64_t>(low + (std::uint64_t{1} << shift) - 1);
}

void GamesStore::Migrate()
{
    auto connection = _database.Borrow();
    InWriteTransaction(*connection, [&] {
        // Several servers may start at once on a new database: one makes the tables, the others
        // wait for it and then find them made.
        connection->LockSchema();
        // Order matters: the index and the achievements table both need the players table. The
        // statements can run again on a finished database, as they create only what is missing and
        // add the version row only to an empty table.
        for (const std::string_view statement : SCHEMA) connection->Run(statement);
        return true;
    });
}

bool GamesStore::AddPlayer(const PlayerRecord& player, std::int64_t now)
{
    auto connection = _database.Borrow();
    // Only id, token hash and name are taken from the record; its progress and `reachedAt` are
    // ignored. Total and spins start at the column default of 0, and `now` fills both time
    // columns.
    const std::array<SqlValue, 5> values{player.id, player.tokenHash, player.name, now, now};
    const SqlRows rows = connection->Run(
        "INSERT INTO players (id, token_hash, name, reached_at, created_at) "
        "VALUES (?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING RETURNING id",
        values);
    // RETURNING gives a row only for a real insert, so an empty result means that the id was taken
    // and the existing player is unchanged.
    return !rows.empty();
}

std::optional<PlayerRecord> GamesStore::FindPlayer(std::string_view id)
{
    auto connection = _database.Borrow();
    const std::array<SqlValue, 1> values{id};
    const SqlRows rows =
        connection->Run("SELECT id, token_hash, name, total, spins, reached_at FROM players WHERE id = ?", values);
    if (rows.empty()) return std::nullopt;
    const auto& row = rows.front();
    // The column order of the SELECT matches the field order of PlayerRecord, with total and spins
    // filling the nested Progress; change both together.
    return PlayerRecord{row[0], row[1], row[2], {Number(row[3]), Number(row[4])}, Number(row[5])};
}

void GamesStore::Rename(std::string_view id, std::string_view name)
{
    // The name is stored as given, without a call to NameProblem, and an unknown id changes no
    // row.
    auto connection = _database.Borrow();
    const std::array<SqlValue, 2> values{name, id};
    InWriteTransaction(*connection,
                       [&] { return connection->Run("UPDATE players SET name = ? WHERE id = ?", values); });
}

Verdict GamesStore::Report(std::string_view id, const Progress& reported, std::int64_t now, Progress& held)
{
    auto connection = _database.Borrow();
    return InWriteTransaction(*connection, [&] {
        const std::array<SqlValue, 1> key{id};
        const std::string select =
            "SELECT total, spins FROM players WHERE id = ?" + std::string(connection->ForUpdate());
        const SqlRows rows = connection->Run(select, key);
        if (rows.empty()) throw DatabaseError("no such player");
        // Filled before judging, so that a refused report still tells the caller what the store
        // holds.
        held = {Number(rows[0][0]), Number(rows[0][1])};
        const Verdict verdict = Judge(held, reported);
        // A refusal or a resend leaves through the normal commit with nothing written.
        if (verdict != Verdict::Taken) return verdict;
        // A report can be taken without growth, when there were spins but no win.
        const bool grew = reported.total > held.total;
        if (grew) {
            const std::array<SqlValue, 4> values{reported.total, reported.spins, now, id};
            connection->Run("UPDATE players SET total = ?, spins = ?, reached_at = ? WHERE id = ?", values);
            // Buckets change in ascending order in every transaction, so that two never wait on each other.
            const std::int64_t from = held.total > 0 ? Bucket(held.total) : -1;
            const std::int64_t to = Bucket(reported.total);
            // `from` is -1 for a player who had no total yet: they leave no bucket and only enter
            // one. Growth within a bucket, such as 1000 to 1003, needs no change of counts.
            if (from != to) {
                if (from >= 0) ChangeBucket(*connection, from, -1);
                ChangeBucket(*connection, to, +1);
            }
        } else {
            const std::array<SqlValue, 2> values{reported.spins, id};
            // `reached_at` stays as it is, so spins without a win don't cost the player their
            // place among equal totals.
            connection->Run("UPDATE players SET spins = ? WHERE id = ?", values);
        }
        held = reported;
        return verdict;
    });
}

bool GamesStore::UnlockAchievement(std::string_view id, std::string_view achievement, std::int64_t now,
                                   std::int64_t& unlockedAt)
{
    auto connection = _database.Borrow();
    const std::array<SqlValue, 3> values{id, achievement, now};
    // Inserting first lets the primary key decide between simultaneous calls: one gets the row
    // back, the others get nothing and read the stored time below.
    const SqlRows inserted = connection->Run(
        "INSERT INTO achievements (player, achievement, unlocked_at) VALUES (?, ?, ?) "
        "ON CONFLICT (player, achievement) DO NOTHING RETURNING unlocked_at",
        values);
    if (!inserted.empty()) {
        unlockedAt = Number(inserted[0][0]);
        return true;
    }
    const std::array<SqlValue, 2> key{id, achievement};
    const SqlRows rows =
        connection->Run("SELECT unlocked_at FROM achievements WHERE player = ? AND achievement = ?", key);
    if (rows.empty()) throw DatabaseError("an achievement neither unlocked nor found");
    unlockedAt = Number(rows[0][0]);
    return false;
}

std::vector<Unlock> GamesStore::Achievements(std::string_view id)
{
    auto connection = _database.Borrow();
    const std::array<SqlValue, 1> key{id};
    const SqlRows rows = connection->Run(
        "SELECT achievement, unlocked_at FROM achievements WHERE player = ? ORDER BY unlocked_at, achievement", key);
    std::vector<Unlock> unlocks;
    for (const auto& row : rows) unlocks.push_back({row[0], Number(row[1])});
    return unlocks;
}

std::vector<BoardEntry> GamesStore::Top(int count)
{
    auto connection = _database.Borrow();
    const std::array<SqlValue, 1> limit{std::int64_t{count}};
    std::vector<BoardEntry> entries = Entries(connection->Run(
        "SELECT id, name, total FROM players WHERE total > 0 ORDER BY total DESC, reached_at, id LIMIT ?", limit));
    // Rows arrive in board order from the first place, so position plus one is the rank; equal
    // totals still get different ranks.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].rank = static_cast<std::int64_t>(i) + 1;
    return entries;
}

std::int64_t GamesStore::Rank(const PlayerRecord& player)
{
    const std::int64_t total = player.progress.total;
    if (total <= 0) return 0;
    auto connection = _database.Borrow();
    // Example for a total of 1000, in bucket 506 (1000 to 1003): with 3 players in higher buckets,
    // 1 at 1002 and none tied earlier, the rank is 3 + 1 + 0 + 1 = 5. The total and time come from
    // the record passed in, not from a new read.
    const std::int64_t bucket = Bucket(total);
    const std::array<SqlValue, 1> above{bucket};
    const std::array<SqlValue, 2> higher{total, BucketTop(bucket)};
    const std::array<SqlValue, 3> ties{total, player.reachedAt, player.id};
    // SUM over no rows is NULL, which COALESCE turns into the 0 that Number can read.
    const std::int64_t inBucketsAbove =
        Number(connection->Run("SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE bucket > ?", above)[0][0]);
    const std::int64_t higherInBucket =
        Number(connection->Run("SELECT COUNT(*) FROM players WHERE total > ? AND total <= ?", higher)[0][0]);
    const std::int64_t tiedBefore = Number(
        connection->Run("SELECT COUNT(*) FROM players WHERE total = ? AND (reached_at, id) < (?, ?)", ties)[0][0]);
    return inBucketsAbove + higherInBucket + tiedBefore + 1;
}

std::vector<BoardEntry> GamesStore::Around(const PlayerRecord& player, int count)
{
    // Rank borrows a connection of its own, so it is called before this method borrows one; the
    // call then doesn't hold two at once.
    const std::int64_t rank = Rank(player);
    if (rank == 0) return {};
    auto connection = _database.Borrow();
    const std::int64_t total = player.progress.total;
    const auto fetch = [&](std::string_view sql, std::initializer_list<SqlValue> values) {
        return Entries(connection->Run(sql, std::span(values.begin(), values.size())));
    };
    // Those before the player, nearest first: the equal totals reached earlier, then the higher totals.
    std::vector<BoardEntry> before = fetch(
        "SELECT id, name, total FROM players WHERE total = ? AND (reached_at, id) < (?, ?) "
        "ORDER BY total ASC, reached_at DESC, id DESC LIMIT ?",
        {total, player.reachedAt, player.id, std::int64_t{count}});
    // Higher totals only fill the places that ties left free: with a count of 3 and 1 tie before
    // the player, 2 more are fetched.
    if (static_cast<int>(before.size()) < count) {
        auto more = fetch(
            "SELECT id, name, total FROM players WHERE total > ? "
            "ORDER BY total ASC, reached_at DESC, id DESC LIMIT ?",
            {total, static_cast<std::int64_t>(count - static_cast<int>(before.size()))});
        before.insert(before.end(), more.begin(), more.end());
    }
    std::vector<BoardEntry> after = fetch(
        "SELECT id, name, total FROM players WHERE total = ? AND (reached_at, id) > (?, ?) "
        "ORDER BY total DESC, reached_at, id LIMIT ?",
        {total, player.reachedAt, player.id, std::int64_t{count}});
    if (static_cast<int>(after.size()) < count) {
        // The bound above zero keeps unranked players off the page.
        auto more = fetch(
            "SELECT id, name, total FROM players WHERE total < ? AND total > 0 "
            "ORDER BY total DESC, reached_at, id LIMIT ?",
            {total, static_cast<std::int64_t>(count - static_cast<int>(after.size()))});
        after.insert(after.end(), more.begin(), more.end());
    }
    std::vector<BoardEntry> page;
    // `before` runs outwards from the player, so it is walked backwards to give board order. With
    // rank 5 and two entries, index 1 gets rank 3 and index 0 gets rank 4.
    for (std::size_t i = before.size(); i-- > 0;) {
        page.push_back(std::move(before[i]));
        page.back().rank = rank - static_cast<std::int64_t>(i) - 1;
    }
    // The player's own line comes from the record, so a ranked player is on the page even without
    // neighbours.
    page.push_back({rank, player.id, player.name, total});
    for (std::size_t i = 0; i < after.size(); ++i) {
        page.push_back(std::move(after[i]));
        page.back().rank = rank + static_cast<std::int64_t>(i) + 1;
    }
    return page;
}

std::int64_t GamesStore::RankedPlayers()
{
    auto connection = _database.Borrow();
    // A ranked player is counted in exactly one bucket, so the sum of the buckets is the number of
    // ranked players; it is 0 while nobody has a total.
    return Number(connection->Run("SELECT COALESCE(SUM(players), 0) FROM score_buckets")[0][0]);
}

}  // namespace zarnavo::games
