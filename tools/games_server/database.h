#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The SQL the games server runs, on SQLite or PostgreSQL through one small interface: the store
// writes its statements once, with '?' placeholders, and each connection runs them its way.
namespace zarnavo::games {

// Anything a statement could not do: the connection is gone, a constraint failed, the database was
// busy for too long. The server answers such a request 503 and goes on.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A parameter of a statement: a 64-bit integer or a text. Never spliced into the SQL.
using SqlValue = std::variant<std::int64_t, std::string_view>;
// The rows a query gives, every column as text (NULL as an empty text).
using SqlRows = std::vector<std::vector<std::string>>;

// One connection, used by one thread at a time.
class Connection {
public:
    virtual ~Connection() = default;
    // Runs one statement with its parameters bound, and gives its rows.
    SqlRows Run(std::string_view sql, std::span<const SqlValue> parameters = {}) { return Execute(sql, parameters); }
    // Starts a transaction that will write: SQLite takes its write lock at once, so that two
    // writers never deadlock upgrading; PostgreSQL locks rows as they are read FOR UPDATE.
    virtual void BeginWrite() = 0;
    void Commit();
    void Rollback() noexcept;
    // What follows a SELECT that reads a row the transaction will change.
    virtual std::string_view ForUpdate() const = 0;
    // Inside a write transaction: waits until no other connection, of this server or another, is
    // changing the schema, and holds that turn until the transaction ends. SQLite's write
    // transaction already excludes every other writer of the file; PostgreSQL's CREATE ... IF NOT
    // EXISTS does not see another transaction's uncommitted table, so two servers making the
    // tables of a new database at once would both try to make them.
    virtual void LockSchema() {}

protected:
    virtual SqlRows Execute(std::string_view sql, std::span<const SqlValue> parameters) = 0;
    // After a write transaction ends, either way.
    virtual void EndWrite() {}
};

// Whether the server can use PostgreSQL: false in a build made without libpq.
bool HasPostgres();

// A fixed set of connections to one database, lent to one request at a time.
class Database {
public:
    // Opens `connections` connections to the database at `address`: "sqlite:PATH" (the file is
    // made when missing; WAL journal, full sync) or a PostgreSQL connection URI
    // ("postgresql://..." or "postgres://..."). Throws DatabaseError when it cannot. With
    // `isFullSync` false SQLite syncs its log only at checkpoints: still never damaged by a crash,
    // but the last commits before a power cut may be lost (PostgreSQL keeps its own setting).
    static std::unique_ptr<Database> Open(std::string_view address, int connections, bool isFullSync = true);
    ~Database();

    // A connection lent until the lease ends; waits while every connection is lent.
    class Lease {
    public:
        Lease(Database& database, std::unique_ptr<Connection> connection);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection* operator->() const { return _connection.get(); }
        Connection& operator*() const { return *_connection; }

    private:
        Database& _database;
        std::unique_ptr<Connection> _connection;
    };
    Lease Borrow();

    // "sqlite" or "postgresql".
    std::string_view Kind() const { return _kind; }

private:
    Database() = default;

    std::string _kind;
    // SQLite's writers take turns here: waiting in SQLite's busy handler would sleep far longer.
    std::mutex _writing;
    std::mutex _mutex;
    std::condition_variable _returned;
    std::vector<std::unique_ptr<Connection>> _idle;
};

}  // namespace zarnavo::games
