#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace zarnavo::games {

// A throwaway PostgreSQL cluster for the tests and benchmarks: made with Debian's initdb in a
// temporary folder, run by an unprivileged user (the caller, or "nobody" when the caller is root,
// as PostgreSQL refuses to run as root), reached through a socket in that folder only (no TCP
// port), without fsync (unless $ZARNAVO_PG_FSYNC is 1), and removed with the folder at destruction.
class TestCluster {
public:
    // Starts one; null, with the reason in `why`, when PostgreSQL's programs are not installed or
    // the cluster cannot start.
    static std::unique_ptr<TestCluster> Start(std::string& why);
    ~TestCluster();
    TestCluster(const TestCluster&) = delete;
    TestCluster& operator=(const TestCluster&) = delete;

    // Makes a new empty database and gives the server's address of it.
    std::string NewDatabase();

private:
    TestCluster() = default;
    // Runs a PostgreSQL program as the cluster's user; true when it exits with 0.
    bool Run(const std::string& program, const std::string& arguments) const;

    std::filesystem::path _bin;
    std::filesystem::path _folder;
    std::string _asUser;  // "runuser -u nobody -- " when run as root, else empty
    int _databases = 0;
    bool _isRunning = false;
};

}  // namespace zarnavo::games
