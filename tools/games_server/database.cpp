/*
 * Runs SQL on SQLite or PostgreSQL behind one Connection interface and lends the connections from
 * a fixed pool. Database::Open picks the backend from the address and fills the pool; Borrow hands
 * a connection out in a Lease, whose destructor puts it back. Execute prepares a statement on
 * first use, keeps it for later calls and returns each column as text. A write runs from
 * BeginWrite to Commit or Rollback, and both of these finish with EndWrite. SQLite connections of
 * one Database share a mutex held for that whole span, while PostgreSQL leaves the locking to its
 * server.
 */
#include "games_server/database.h"

#include <sqlite3.h>

#ifdef ZARNAVO_GAMES_POSTGRES
#include <libpq-fe.h>
#endif

#include <map>
#include <utility>

namespace zarnavo::games {

void Connection::Commit()
{
    try {
        Run("COMMIT");
    } catch (...) {
        // The write turn is given back even when COMMIT throws, or the next SQLite writer would
        // wait for ever.
        EndWrite();
        throw;
    }
    EndWrite();
}

void Connection::Rollback() noexcept
{
    try {
        Run("ROLLBACK");
    } catch (const DatabaseError&) {
        // A transaction that failed half-way may already be over; nothing is left to undo then.
    }
    EndWrite();
}

namespace {

// How long a statement waits for another connection's write lock before the request fails.
constexpr int BUSY_MILLISECONDS = 5000;

// Opened without SQLite's own mutex, so only one thread may use it at a time; the pool ensures
// this by lending it to one Lease.
class SqliteConnection final : public Connection {
public:
    SqliteConnection(const std::string& path, std::mutex& writing, bool isFullSync) : _writing(writing)
    {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails. The message belongs to
            // that handle, so it is copied before the close.
            const std::string why = _db != nullptr ? sqlite3_errmsg(_db) : "out of memory";
            sqlite3_close(_db);
            throw DatabaseError("cannot open " + path + ": " + why);
        }
        sqlite3_busy_timeout(_db, BUSY_MILLISECONDS);
        sqlite3_extended_result_codes(_db, 1);
        // WAL lets readers go on while one connection writes; a full sync makes every commit
        // survive a crash of the machine, not only of the server.
        Run("PRAGMA journal_mode = WAL");
        Run(isFullSync ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
        Run("PRAGMA foreign_keys = ON");
    }

    ~SqliteConnection() override
    {
        for (auto& [sql, statement] : _statements) sqlite3_finalize(statement);
        sqlite3_close(_db);
    }

    SqlRows Execute(std::string_view sql, std::span<const SqlValue> parameters) override
    {
        sqlite3_stmt* statement = Prepare(sql);
        // A kept statement must be reset before it takes new values, and clearing sets parameters
        // left unbound to NULL instead of their previous values.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // SQLite counts parameters from 1, so parameters[0] goes to index 1.
            const int index = static_cast<int>(i) + 1;
            if (const auto* number = std::get_if<std::int64_t>(&parameters[i])) {
                sqlite3_bind_int64(statement, index, *number);
            } else {
                const std::string_view text = std::get<std::string_view>(parameters[i]);
                // SQLITE_TRANSIENT makes SQLite copy the text, since the kept statement outlives
                // the caller's view.
                sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
        }
        SqlRows rows;
        for (;;) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) {
                const std::string why = sqlite3_errmsg(_db);
                sqlite3_reset(statement);
                throw DatabaseError("SQLite: " + why);
            }
            std::vector<std::string>& row = rows.emplace_back();
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                // Numbers arrive converted to text, and NULL becomes an empty string. The byte
                // count is asked for after the conversion, as it describes the converted text.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.emplace_back(text != nullptr
                                     ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c)))
                                     : std::string());
            }
        }
        // Ends the statement's read; left open, it would keep its snapshot while the connection
        // sits idle.
        sqlite3_reset(statement);
        return rows;
    }

    void BeginWrite() override
    {
        // The mutex comes first, so writers of this process queue here and the busy timeout is
        // left for other processes. IMMEDIATE then takes the write lock at once, so a transaction
        // that reads first cannot fail later when it turns to writing.
        _turn = std::unique_lock(_writing);
        try {
            Run("BEGIN IMMEDIATE");
        } catch (...) {
            _turn.unlock();
            throw;
        }
    }
    // Empty because BEGIN IMMEDIATE already keeps out other writers to the whole file.
    std::string_view ForUpdate() const override { return {}; }

protected:
    void EndWrite() override
    {
        // Unlocking a mutex that is not held would throw, so a Rollback after a failed Commit
        // finds nothing to release here.
        if (_turn.owns_lock()) _turn.unlock();
    }

private:
    // Statements are prepared once per connection and kept.
    sqlite3_stmt* Prepare(std::string_view sql)
    {
        const auto found = _statements.find(sql);
        if (found != _statements.end()) return found->second;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr) != SQLITE_OK) {
            throw DatabaseError("SQLite: " + std::string(sqlite3_errmsg(_db)));
        }
        _statements.emplace(std::string(sql), statement);
        return statement;
    }

    sqlite3* _db = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> _statements;
    std::mutex& _writing;
    std::unique_lock<std::mutex> _turn;
};

#ifdef ZARNAVO_GAMES_POSTGRES

class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(const std::string& address) : _connection(PQconnectdb(address.c_str()))
    {
        if (PQstatus(_connection) != CONNECTION_OK) {
            // The message never repeats the address, which may hold a password.
            const std::string why = PQerrorMessage(_connection);
            PQfinish(_connection);
            throw DatabaseError("cannot connect to PostgreSQL: " + why);
        }
        Run("SET client_min_messages = warning");
        Run("SET lock_timeout = " + std::to_string(BUSY_MILLISECONDS));
        Run("SET statement_timeout = " + std::to_string(2 * BUSY_MILLISECONDS));
    }

    ~PostgresConnection() override { PQfinish(_connection); }

    SqlRows Execute(std::string_view sql, std::span<const SqlValue> parameters) override
    {
        // A connection that breaks during a statement makes that call throw; the next Execute sees
        // the bad status here and reconnects.
        if (PQstatus(_connection) != CONNECTION_OK) {
            // The server went away since: one try to connect again, with statements prepared anew.
            PQreset(_connection);
            // Prepared statements live in the server session, so the old names mean nothing after
            // a reset.
            _statements.clear();
            if (PQstatus(_connection) != CONNECTION_OK) throw DatabaseError("PostgreSQL: the connection is lost");
        }
        const std::string& name = Prepare(sql);
        std::vector<std::string> texts;
        texts.reserve(parameters.size());
        for (const SqlValue& value : parameters) {
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                texts.push_back(std::to_string(*number));
            } else {
                texts.emplace_back(std::get<std::string_view>(value));
            }
        }
        // Pointers are taken only once the list of texts is complete, as they point into its
        // strings.
        std::vector<const char*> values;
        for (const std::string& text : texts) values.push_back(text.c_str());
        // No types are given, so the server infers them from the statement; the final 0 asks for
        // results as text.
        PGresult* result = PQexecPrepared(_connection, name.c_str(), static_cast<int>(values.size()), values.data(),
                                          nullptr, nullptr, 0);
        return Rows(result);
    }

    void BeginWrite() override { Run("BEGIN"); }
    std::string_view ForUpdate() const override { return " FOR UPDATE"; }
    // A lock on this database, released by PostgreSQL when the transaction ends, either
    // way. The key is this server's own: the bytes of "zarngsch".
    void LockSchema() override { Run("SELECT pg_advisory_xact_lock(8818455363875726184)"); }

private:
    // The rows of a result, which it frees; throws for a failed one.
    static SqlRows Rows(PGresult* result)
    {
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const std::string why = PQresultErrorMessage(result);
            PQclear(result);
            throw DatabaseError("PostgreSQL: " + why);
        }
        SqlRows rows;
        const int count = PQntuples(result);
        const int columns = PQnfields(result);
        for (int r = 0; r < count; ++r) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int c = 0; c < columns; ++c) {
                // A NULL column has length 0 and becomes an empty string, as with SQLite.
                row.emplace_back(PQgetvalue(result, r, c), static_cast<std::size_t>(PQgetlength(result, r, c)));
            }
        }
        PQclear(result);
        return rows;
    }

    // Prepares a statement once per connection, its '?' placeholders numbered $1, $2, ...
    const std::string& Prepare(std::string_view sql)
    {
        const auto found = _statements.find(sql);
        if (found != _statements.end()) return found->second;
        std::string numbered;
        int next = 0;
        for (const char c : sql) {
            // "a = ? AND b = ?" becomes "a = $1 AND b = $2". Each '?' is replaced, even inside a
            // quoted literal, so statements must keep that character for placeholders.
            if (c == '?') {
                numbered += "$" + std::to_string(++next);
            } else {
                numbered += c;
            }
        }
        // Names run s0, s1 and so on; they stay unique because entries are only ever removed all
        // together.
        std::string name = "s" + std::to_string(_statements.size());
        Rows(PQprepare(_connection, name.c_str(), numbered.c_str(), 0, nullptr));
        // The returned reference stays valid while more statements are added, since map nodes do
        // not move.
        return _statements.emplace(std::string(sql), std::move(name)).first->second;
    }

    PGconn* _connection;
    std::map<std::string, std::string, std::less<>> _statements;
};

#endif

}  // namespace

bool HasPostgres()
{
#ifdef ZARNAVO_GAMES_POSTGRES
    return true;
#else
    return false;
#endif
}

std::unique_ptr<Database> Database::Open(std::string_view address, int connections, bool isFullSync)
{
    std::unique_ptr<Database> database(new Database());
    const bool isSqlite = address.starts_with("sqlite:");
    const bool isPostgres = address.starts_with("postgresql://") || address.starts_with("postgres://");
    if (!isSqlite && !isPostgres) throw DatabaseError("the database is to be sqlite:PATH or postgresql://...");
    // Must come before the loop, which in a build without PostgreSQL would hand the address to
    // SQLite.
    if (isPostgres && !HasPostgres()) throw DatabaseError("this server was built without PostgreSQL");
    database->_kind = isSqlite ? "sqlite" : "postgresql";
    // "sqlite:games.db" becomes "games.db"; a PostgreSQL address is passed on whole.
    const std::string target(isSqlite ? address.substr(7) : address);
    if (isSqlite && target.empty()) throw DatabaseError("sqlite: needs a file");
    // At least one connection is opened, even for 0 or less, because Borrow would otherwise wait
    // for ever.
    for (int i = 0; i < std::max(connections, 1); ++i) {
#ifdef ZARNAVO_GAMES_POSTGRES
        if (isPostgres) {
            database->_idle.push_back(std::make_unique<PostgresConnection>(target));
            continue;
        }
#endif
        database->_idle.push_back(std::make_unique<SqliteConnection>(target, database->_writing, isFullSync));
    }
    return database;
}

Database::~Database() = default;

Database::Lease::Lease(Database& database, std::unique_ptr<Connection> connection)
    : _database(database), _connection(std::move(connection))
{}

// The lock is dropped before the notify, so the woken thread can take it straight away. A Lease
// must end before its Database does.
Database::Lease::~Lease()
{
    {
        const std::lock_guard lock(_database._mutex);
        _database._idle.push_back(std::move(_connection));
    }
    _database._returned.notify_one();
}

Database::Lease Database::Borrow()
{
    std::unique_lock lock(_mutex);
    // Waits without a time limit, so a thread that borrows again while holding the last connection
    // blocks itself.
    _returned.wait(lock, [this] { return !_idle.empty(); });
    std::unique_ptr<Connection> connection = std::move(_idle.back());
    _idle.pop_back();
    return Lease(*this, std::move(connection));
}

}  // namespace zarnavo::games
