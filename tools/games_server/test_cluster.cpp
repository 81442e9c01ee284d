/*
 * Sets up a private PostgreSQL server by running its command-line programs through the shell.
 * Start finds the programs, makes a folder, creates the cluster in it and launches the server;
 * NewDatabase then adds databases, and the destructor stops the server and deletes the folder.
 * Fields are set as each step succeeds, so the destructor undoes only what was done.
 */
#include "games_server/test_cluster.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace zarnavo::games {

namespace {

// The folder of PostgreSQL's server programs: $ZARNAVO_PG_BIN, else Debian's newest version.
std::filesystem::path ServerPrograms()
{
    if (const char* bin = std::getenv("ZARNAVO_PG_BIN"); bin != nullptr && *bin != '\0') return bin;
    std::filesystem::path newest;
    int newestVersion = -1;
    std::error_code error;
    // With the error code, a missing folder gives an empty loop instead of an exception, and the
    // empty result tells Start that nothing is installed.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const std::string name = entry.path().filename().string();
        const int version = std::atoi(name.c_str());
        // Versions compare as numbers, since as text "9" would come after "16".
        if (version > newestVersion && std::filesystem::exists(entry.path() / "bin" / "initdb", error)) {
            newestVersion = version;
            newest = entry.path() / "bin";
        }
    }
    return newest;
}

// Without TCP the port only names the socket file, so clusters in different folders can share it.
constexpr const char* SOCKET_PORT = "5432";

}  // namespace

std::unique_ptr<TestCluster> TestCluster::Start(std::string& why)
{
    std::unique_ptr<TestCluster> cluster(new TestCluster());
    cluster->_bin = ServerPrograms();
    if (cluster->_bin.empty()) {
        why = "PostgreSQL's server programs (initdb, pg_ctl) are not installed";
        return nullptr;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "zarnavo-pg-XXXXXX").string();
    // mkdtemp writes the real name over the X's in `pattern`; `_folder` is set only after that.
    if (::mkdtemp(pattern.data()) == nullptr) {
        why = "cannot make a temporary folder";
        return nullptr;
    }
    cluster->_folder = pattern;
    // mkdtemp opens the folder to its owner alone, so "nobody" could not enter it without the
    // change of owner.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::chown(pattern.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            why = "running as root, and cannot hand the cluster's folder to the user nobody";
            return nullptr;
        }
        cluster->_asUser = "runuser -u nobody -- ";
    }
    const std::string data = (cluster->_folder / "data").string();
    if (!cluster->Run("initdb", "-D '" + data + "' -A trust -U zarnavo -E UTF8 --locale=C --no-sync >'" +
                                    (cluster->_folder / "initdb.log").string() + "' 2>&1")) {
        why = "initdb failed; see " + (cluster->_folder / "initdb.log").string();
        return nullptr;
    }
    // Without fsync unless $ZARNAVO_PG_FSYNC is 1: a benchmark of what a real deployment syncs.
    const char* fsync = std::getenv("ZARNAVO_PG_FSYNC");
    const bool isSynced = fsync != nullptr && std::string_view(fsync) == "1";
    const std::string options =
        "-k " + cluster->_folder.string() + " -h '' -p " + SOCKET_PORT + (isSynced ? "" : " -F");
    // -w waits, up to 60 seconds, until the server accepts connections, so NewDatabase can follow
    // at once.
    if (!cluster->Run("pg_ctl", "-D '" + data + "' -l '" + (cluster->_folder / "server.log").string() +
                                    "' -w -t 60 -o \"" + options + "\" start >/dev/null 2>&1")) {
        why = "the PostgreSQL server did not start; see " + (cluster->_folder / "server.log").string();
        return nullptr;
    }
    cluster->_isRunning = true;
    return cluster;
}

TestCluster::~TestCluster()
{
    // An immediate stop skips the orderly shutdown, as the data is deleted next; -w keeps the
    // deletion from starting under a live server.
    if (_isRunning) Run("pg_ctl", "-D '" + (_folder / "data").string() + "' -m immediate -w stop >/dev/null 2>&1");
    std::error_code error;
    if (!_folder.empty()) std::filesystem::remove_all(_folder, error);
}

bool TestCluster::Run(const std::string& program, const std::string& arguments) const
{
    // `arguments` reaches the shell unchanged, redirections included, so callers quote their paths
    // themselves.
    const std::string command = _asUser + "'" + (_bin / program).string() + "' " + arguments;
    return std::system(command.c_str()) == 0;
}

std::string TestCluster::NewDatabase()
{
    const std::string name = "games" + std::to_string(++_databases);
    Run("createdb", "-h '" + _folder.string() + "' -p " + SOCKET_PORT + " -U zarnavo " + name + " >/dev/null 2>&1");
    // A host that begins with a slash makes the client use the socket in that folder.
    return "postgresql:///" + name + "?host=" + _folder.string() + "&port=" + SOCKET_PORT + "&user=zarnavo";
}

}  // namespace zarnavo::games
