// The kill campaign: runs the kill victim (the real game on the headless backend, played by the soak
// player) again and again on one profile, killing it with SIGKILL at random moments and at each write
// step of a save, and checks every next start: the profile loads, nothing is found damaged, and the
// state is the last one known to be on disk or the one whose save was in flight, never older. A save
// that finished leaves no temporary file behind.
//   zarnavo_kill_campaign VICTIM DIR KILLS [--tolerate-shared-backup-leftover]
// DIR is emptied and holds the profile. The option lets one known leftover pass (counted and
// printed): a prefs.dat.bak.tmp that is the same file as prefs.dat.bak, which a save leaves when the
// data file and its last good copy were one file before it. Exits 0 when every check held.
#include "platform/storage/file_prefs.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zarnavo::platform::FilePrefs;

// Spins per run: enough saves that a step kill finds its count, few enough for hundreds of runs.
constexpr int SPINS_PER_RUN = 12;
// A run that has not ended by then is stuck.
constexpr auto RUN_DEADLINE = std::chrono::seconds(60);

struct Run {
    std::vector<std::string> lines;  // whole lines only; a line cut by the kill is dropped
    bool killed = false;             // ended by SIGKILL
    int exitCode = -1;
    double seconds = 0.0;
    bool stuck = false;
};

// Runs the victim with `args`, killing it after `killAfter` when given; collects its lines.
Run RunVictim(const std::string& victim, const std::vector<std::string>& args,
              std::optional<std::chrono::microseconds> killAfter)
{
    Run run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const auto started = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(victim.c_str()));
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(victim.c_str(), argv.data());
        std::_Exit(127);
    }
    ::close(pipeFds[1]);
    std::string pending;
    bool sentKill = false;
    for (;;) {
        const auto now = Clock::now();
        int timeout = -1;
        if (killAfter && !sentKill) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(started + *killAfter - now);
            if (left.count() <= 0) {
                ::kill(pid, SIGKILL);
                sentKill = true;
                continue;
            }
            timeout = static_cast<int>(left.count());
        }
        if (now - started > RUN_DEADLINE) {
            run.stuck = true;
            ::kill(pid, SIGKILL);
            sentKill = true;
        }
        const int deadlineLeft = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(started + RUN_DEADLINE - now).count());
        timeout = timeout < 0 ? std::max(deadlineLeft, 1) : std::min(timeout, std::max(deadlineLeft, 1));
        pollfd fd{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&fd, 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            run.lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

std::string_view Rest(std::string_view line, std::string_view word)
{
    return line.substr(std::min(line.size(), word.size() + 1));
}

// What the profile may hold at the next start: the last state known to be on disk, or the one whose
// save was under way when the process died.
struct Expectation {
    std::string durable;
    std::string inFlight;
    bool anythingSaved = false;
    // After a kill at a known write step: whether the save in flight must be found (the kill came
    // after the rename over the data file) or must not (it came before).
    std::optional<bool> inFlightKept;
};

struct Tally {
    int killed = 0;
    int randomKilled = 0;
    int randomEndedFirst = 0;
    std::map<std::string, std::array<int, 2>> steps;  // per step: killed there, count not reached
    int sharedBackupLeftovers = 0;
    int inFlightKept = 0;
    int inFlightLost = 0;
};

class Campaign {
public:
    Campaign(std::string victim, fs::path dir, bool tolerateSharedBackup)
        : _victim(std::move(victim)), _profile(std::move(dir) / "profile"), _tolerate(tolerateSharedBackup)
    {}

    // Checks one run's lines against what the profile may hold; updates the expectation for the next
    // run. `clean` when the run was not killed and must have played to its end.
    bool Check(const Run& run, bool clean, std::string& failure)
    {
        bool loaded = false;
        for (const auto& line : run.lines) {
            const std::string_view text = line;
            if (text.starts_with("warning ")) {
                const std::string_view warning = Rest(text, "warning");
                // A write cut short leaves its temporary file, which the next start removes. A key file
                // cut short can only be one whose profile never saved anything.
                const bool leftover = warning.find("left by a write that did not finish") != std::string_view::npos;
                const bool freshKey = !_expect.anythingSaved && warning.find("key file") != std::string_view::npos &&
                                      warning.find("set aside") != std::string_view::npos;
                if (!leftover && !freshKey) {
                    failure = "the start said: " + std::string(warning);
                    return false;
                }
            } else if (text.starts_with("loaded ")) {
                const std::string state(Rest(text, "loaded"));
                const bool kept = !_expect.inFlight.empty() && state == _expect.inFlight;
                if (_first) {
                    _first = false;
                } else if (kept) {
                    ++_tally.inFlightKept;
                } else if (state == _expect.durable) {
                    if (!_expect.inFlight.empty()) ++_tally.inFlightLost;
                } else {
                    failure = "the start found " + state + "; the last state on disk was " + _expect.durable +
                              (_expect.inFlight.empty() ? "" : " and the one being saved " + _expect.inFlight);
                    return false;
                }
                if (_expect.inFlightKept && *_expect.inFlightKept != kept) {
                    failure = std::string("the save killed at that step was ") + (kept ? "kept" : "lost") + " (found " +
                              state + ")";
                    return false;
                }
                _expect.inFlightKept.reset();
                _expect.durable = state;
                _expect.inFlight.clear();
                loaded = true;
            } else if (text.starts_with("pending ")) {
                _expect.inFlight = std::string(Rest(text, "pending"));
            } else if (text.starts_with("durable ")) {
                _expect.durable = std::string(Rest(text, "durable"));
                _expect.inFlight.clear();
                _expect.anythingSaved = true;
            } else if (text.starts_with("stray ")) {
                if (_tolerate && text == "stray prefs.dat.bak.tmp same-as-backup") {
                    ++_tally.sharedBackupLeftovers;
                    continue;
                }
                failure = "a save that finished left " + std::string(Rest(text, "stray"));
                return false;
            } else if (text.starts_with("failure ")) {
                failure = "the player: " + std::string(Rest(text, "failure"));
                return false;
            }
        }
        if (run.stuck) {
            failure = "the run did not end";
            return false;
        }
        if (!loaded && clean) {
            failure = "the run never loaded the profile";
            return false;
        }
        if (clean && (run.lines.empty() || run.lines.back() != "done" || run.exitCode != 0)) {
            failure = "the run did not play to its end (exit " + std::to_string(run.exitCode) + ")";
            return false;
        }
        if (!run.killed && run.exitCode != 0) {
            failure = "the run failed with exit " + std::to_string(run.exitCode);
            return false;
        }
        return true;
    }

    Run Play(std::uint64_t seed, std::optional<std::pair<std::string_view, int>> step,
             std::optional<std::chrono::microseconds> killAfter)
    {
        std::vector<std::string> args{_profile.string(), std::to_string(seed), std::to_string(SPINS_PER_RUN)};
        if (step) {
            args.emplace_back(step->first);
            args.push_back(std::to_string(step->second));
        }
        return RunVictim(_victim, args, killAfter);
    }

    // The next start must find the save in flight (`kept`) or the state before it.
    void ExpectInFlight(bool kept) { _expect.inFlightKept = kept; }

    Tally& GetTally() { return _tally; }
    const Expectation& Expect() const { return _expect; }

private:
    std::string _victim;
    fs::path _profile;
    bool _tolerate;
    bool _first = true;
    Expectation _expect;
    Tally _tally;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && std::string_view(argv[4]) == "--tolerate-shared-backup-leftover")) {
        std::fputs("usage: zarnavo_kill_campaign VICTIM DIR KILLS [--tolerate-shared-backup-leftover]\n", stderr);
        return 2;
    }
    const std::string victim = argv[1];
    const fs::path dir = argv[2];
    const int kills = std::atoi(argv[3]);
    std::error_code error;
    fs::remove_all(dir, error);
    fs::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "zarnavo_kill_campaign: %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }
    Campaign campaign(victim, dir, argc == 5);
    std::mt19937_64 draws(12345);
    const auto started = Clock::now();
    std::string failure;

    // A first run to its end makes the profile and tells how long a run takes.
    const Run first = campaign.Play(1, std::nullopt, std::nullopt);
    if (!campaign.Check(first, true, failure)) {
        std::fprintf(stderr, "zarnavo_kill_campaign: first run: %s\n", failure.c_str());
        return 1;
    }
    // How long a run lasts, followed as the runs go (the first, which makes the key, is slower), so that
    // the random moments fall all over a run: its start-up, its spins and its saves.
    double runSeconds = first.seconds;

    auto& tally = campaign.GetTally();
    std::string previous = "not at all";
    std::optional<std::string_view> stepKill;
    const auto& steps = FilePrefs::WRITE_STEPS;
    for (int i = 0; i < kills; ++i) {
        const std::uint64_t seed = static_cast<std::uint64_t>(i) + 2;
        Run run;
        std::string what;
        if (i % 2 == 0) {
            // Every write step in turn, at a save drawn from the run's first dozen or so.
            const std::string_view step = steps[static_cast<std::size_t>(i / 2) % steps.size()];
            const int count = std::uniform_int_distribution<int>(1, SPINS_PER_RUN + 2)(draws);
            what = "at the " + std::to_string(count) + ". " + std::string(step);
            run = campaign.Play(seed, std::pair{step, count}, std::nullopt);
            ++tally.steps[std::string(step)][run.killed ? 0 : 1];
            stepKill = run.killed ? std::optional<std::string_view>(step) : std::nullopt;
        } else {
            const auto longest = static_cast<long long>(runSeconds * 1e6);
            const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long long>(0, longest)(draws));
            what = "after " + std::to_string(delay.count()) + " us";
            run = campaign.Play(seed, std::nullopt, delay);
            ++(run.killed ? tally.randomKilled : tally.randomEndedFirst);
            stepKill.reset();
        }
        if (run.killed) {
            ++tally.killed;
        } else {
            runSeconds = 0.8 * runSeconds + 0.2 * run.seconds;
        }
        if (!campaign.Check(run, false, failure)) {
            std::fprintf(stderr, "zarnavo_kill_campaign: run %d (killed %s), after a run killed %s: %s\n", i + 1,
                         what.c_str(), previous.c_str(), failure.c_str());
            for (const auto& line : run.lines) std::fprintf(stderr, "  | %s\n", line.c_str());
            return 1;
        }
        // Up to the rename over the data file the old state stays; from there on, the new one.
        if (stepKill) campaign.ExpectInFlight(*stepKill == "sync-dir");
        previous = run.killed ? what : "not at all: it ended first";
    }
    const Run last = campaign.Play(1'000'000, std::nullopt, std::nullopt);
    if (!campaign.Check(last, true, failure)) {
        std::fprintf(stderr, "zarnavo_kill_campaign: final run, after a run killed %s: %s\n", previous.c_str(),
                     failure.c_str());
        for (const auto& line : last.lines) std::fprintf(stderr, "  | %s\n", line.c_str());
        return 1;
    }

    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Every kill was followed by a start that passed its checks, or the campaign would have stopped.
    std::printf("%d runs, %d of them killed and every kill survived, in %.1f s (a run takes %.0f ms)\n", kills,
                tally.killed, seconds, runSeconds * 1000.0);
    std::printf("at random moments: %d killed, %d runs ended before their moment\n", tally.randomKilled,
                tally.randomEndedFirst);
    for (const auto step : steps) {
        const auto& counts = tally.steps[std::string(step)];
        std::printf("  %-14s killed %3d, save count not reached %3d\n", std::string(step).c_str(), counts[0],
                    counts[1]);
    }
    std::printf("the save in flight was kept %d times and lost %d times; the state on disk was never lost\n",
                tally.inFlightKept, tally.inFlightLost);
    std::printf("final state (spins credit digest): %s\n", campaign.Expect().durable.c_str());
    if (tally.sharedBackupLeftovers > 0) {
        std::printf("tolerated: %d saves left prefs.dat.bak.tmp behind as the same file as prefs.dat.bak\n",
                    tally.sharedBackupLeftovers);
    }
    return 0;
}
