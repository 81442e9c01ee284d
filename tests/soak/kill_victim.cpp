// The victim of the kill campaign: the real game on the headless backend, played by the soak player
// on one profile, telling its parent what the profile holds as it goes, so that the parent can kill
// it at any moment and then check what the next start finds.
//   zarnavo_kill_victim PROFILE SEED SPINS [STEP COUNT]
// With STEP and COUNT the process kills itself (SIGKILL) when the save's write step STEP (one of
// FilePrefs::WRITE_STEPS) is reached for the COUNT-th time. Lines on standard output, each written
// whole with one write:
//   loaded SPINS CREDIT DIGEST    the state found at the start
//   warning TEXT                  what the store said while opening the profile
//   pending SPINS CREDIT DIGEST   a changed state about to be saved at the end of this frame
//   durable SPINS CREDIT DIGEST   the state now on disk
//   stray NAME [same-as-backup]   a temporary file still there after a save that finished
//   failure TEXT                  a check of the player failed
//   done                          every spin played and the profile closed
// DIGEST stands for every stored key and value.
#include "soak/player.h"

#include "engine/game.h"
#include "platform/storage/file_prefs.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using namespace zarnavo;
namespace fs = std::filesystem;

void Say(const std::string& line)
{
    const std::string whole = line + "\n";
    // One write per line, so a kill never leaves half a line that reads as a whole one.
    std::size_t done = 0;
    while (done < whole.size()) {
        const ssize_t put = ::write(STDOUT_FILENO, whole.data() + done, whole.size() - done);
        if (put <= 0) std::_Exit(3);
        done += static_cast<std::size_t>(put);
    }
}

// FNV-1a over every key and value, in key order.
std::uint64_t Digest(const platform::SecurePrefs& prefs)
{
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](std::string_view text) {
        for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        hash = (hash ^ 0xffu) * 1099511628211ull;
    };
    for (const auto& [key, value] : prefs.Entries()) {
        mix(key);
        mix(value);
    }
    return hash;
}

std::string State(const platform::SecurePrefs& prefs)
{
    return std::to_string(prefs.GetInt(engine::KEY_SPIN_COUNT, 0)) + " " +
           std::to_string(prefs.GetLong(engine::KEY_CREDIT, -1)) + " " + std::to_string(Digest(prefs));
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    struct stat first {};
    struct stat second {};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 6) {
        std::fputs("usage: zarnavo_kill_victim PROFILE SEED SPINS [STEP COUNT]\n", stderr);
        return 2;
    }
    const fs::path dir = argv[1];
    const std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
    const long spins = std::strtol(argv[3], nullptr, 10);
    const std::string dieAt = argc == 6 ? argv[4] : "";
    const long dieCount = argc == 6 ? std::strtol(argv[5], nullptr, 10) : 0;

    long reached = 0;
    platform::FilePrefs prefs(dir, [&](std::string_view step) {
        if (step == dieAt && ++reached == dieCount) ::kill(::getpid(), SIGKILL);
        return platform::WriteFault::None;
    });
    for (const auto& line : prefs.TakeWarnings()) Say("warning " + line);
    if (!prefs.Usable()) {
        Say("failure the profile cannot be used");
        return 1;
    }
    Say("loaded " + State(prefs));

    platform::headless::HeadlessPlatform headless(
        platform::UtcTime{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}} + std::chrono::hours{10}, prefs,
        seed);
    // Runs before the game's own end-of-frame save, which the player's scene adds.
    headless.runtime.AddEndOfFrameCallback([&prefs] {
        if (prefs.Dirty()) Say("pending " + State(prefs));
    });
    soak::Player player(headless, seed);
    // Runs after that save: what is not dirty any more is on disk.
    std::string lastDurable;
    const auto reportDurable = [&] {
        if (prefs.Dirty()) return;
        const std::string state = State(prefs);
        if (state == lastDurable) return;
        lastDurable = state;
        Say("durable " + state);
        for (const auto name : {"prefs.dat.tmp", "prefs.dat.bak.tmp"}) {
            if (::access((dir / name).c_str(), F_OK) != 0) continue;
            const bool sameAsBackup = SameFile(dir / name, dir / platform::FilePrefs::BACKUP_FILE);
            Say(std::string("stray ") + name + (sameAsBackup ? " same-as-backup" : ""));
        }
    };
    headless.runtime.AddEndOfFrameCallback(reportDurable);
    player.Start();

    std::string failure;
    for (long spin = 0; spin < spins; ++spin) {
        if (!player.PlaySpin(failure)) {
            Say("failure " + failure);
            return 1;
        }
    }
    prefs.Flush();
    reportDurable();
    for (const auto& line : prefs.TakeWarnings()) Say("warning " + line);
    Say("done");
    return 0;
}
