/*
 * Starts the built program as a child process and judges it from outside: exit status, both output
 * streams and the files it leaves. RunProgram does the starting, collecting and time limit, and
 * ProgramTest gives each test a temporary directory with a path for a profile inside it. Many
 * tests run the program several times on that profile, so that a later run shows what an earlier
 * one stored. In the cases here status 2 goes with arguments or scripts that are refused, and
 * status 1 with a profile that cannot be saved or is in use.
 */
#include "platform/storage/file_prefs.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// The real program, run as a player or a script runs it, on profiles in the states that used to go
// wrong.
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not exit by itself within the time allowed
    std::string out;
    std::string err;
};

struct RunSettings {
    // Files may not grow past this many bytes (as on a full disk): writes fail with EFBIG.
    std::optional<rlim_t> fileSizeLimit;
    // Entries have the form NAME=value, the form putenv takes.
    std::vector<std::string> environment;
};

// Runs the program with `args`, its output read through pipes (so a file size limit leaves it
// alone), and kills it when it has not finished within a minute.
ProgramRun RunProgram(const std::vector<std::string>& args, const RunSettings& settings = {})
{
    // In each pair, element 0 is the reading end and element 1 the writing end.
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // Descriptors 1 and 2 now refer to the pipes, so the four originals can go and the program
        // does not inherit them.
        for (const int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        ::setenv("LC_ALL", "C", 1);
        ::setenv("TZ", "UTC", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Applied after the fixed variables above, so an entry here can replace one of them.
        // putenv keeps the pointer itself, which is fine because the strings live until execv
        // replaces the process.
        for (const auto& pair : settings.environment) ::putenv(const_cast<char*>(pair.c_str()));
        // Going over the limit would normally kill the process with SIGXFSZ. With the signal
        // ignored the write fails with EFBIG instead. Both the ignored signal and the limit
        // survive execv, so they hold in the program itself.
        if (settings.fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are the same. At 0 a file can still be created, but no byte can
            // be written to it.
            const rlimit limit{*settings.fileSizeLimit, *settings.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // execv wants the program's own path first and a null pointer last. The casts only satisfy
        // its signature. If it returns at all, the child leaves with 127, so that status in a test
        // points to a program that could not be started.
        std::vector<char*> argv{const_cast<char*>(ZARNAVO_PROGRAM)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(ZARNAVO_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its writing ends by now. If it kept them, the pipes would never report
    // their end and the loop below would run until the deadline.
    ProgramRun run;
    // The steady clock is used so that a change of the system time cannot shorten or stretch the
    // minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Entry i here belongs to entry i of `texts`, so the order of the two arrays must agree.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    bool killed = false;
    // Counts the pipes that have not ended. Both are read in turn while the program runs, for a
    // full pipe that nobody empties would block it.
    for (int open = 2; open > 0;) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            killed = true;
            break;
        }
        // The wait is at most a second, so the deadline is looked at regularly even when the
        // program prints nothing.
        if (::poll(fds, 2, 1000) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A closed writing end may be reported as POLLHUP without POLLIN, and it takes a read
            // to see the end, so both flags count. Entries already at their end are skipped.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            char buffer[4096];
            // Output longer than the buffer stays in the pipe and is fetched on the next round.
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, and the cleanup below uses the same mark to
                // avoid closing twice.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // After a break from the loop one or both pipes may still be open.
    for (const auto& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit status is reported only for a program that ended by itself; a signal or the time
    // limit gives -1, which no test accepts as a result.
    run.exitCode = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Gives each test a directory of its own, removed afterwards with everything in it. Only the path
// of the profile is prepared; the folder itself is left for the program to make, and one test
// relies on its absence to show that nothing ran.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so it needs a writable string, and the finished
        // name is read back from it.
        std::string pattern = (fs::temp_directory_path() / "zarnavo-program-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        profile = root / "profile";
    }
    void TearDown() override
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path Write(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before the program is started. An existing file of that name is replaced.
        std::ofstream(root / name, std::ios::binary) << text;
        return root / name;
    }
    // One run without a script plays a single spin, which is why the spin counts in the tests rise
    // by one with each run that can save.
    ProgramRun Headless(const RunSettings& settings = {}) const
    {
        return RunProgram({"--headless", "--profile", profile.string()}, settings);
    }

    fs::path root;
    fs::path profile;
};

}  // namespace

TEST_F(ProgramTest, ASafeAreaOutsideTheScreenIsAnError)
{
    const ProgramRun shot = RunProgram({"--safe", "0,0,1e6,1e6", "--screenshot", (root / "x.png").string()});
    EXPECT_EQ(shot.exitCode, 2);
    EXPECT_THAT(shot.err, HasSubstr("inside the 640x1136 screen"));
    // The refusal comes before any picture is written.
    EXPECT_FALSE(fs::exists(root / "x.png"));

    const auto script = Write("screen.txt", "screen 640x1136 safe 0,0,1e6,1e6\nstart\n");
    const ProgramRun run = RunProgram({"--headless", "--profile", profile.string(), "--script", script.string()});
    EXPECT_EQ(run.exitCode, 2);
    // Errors from a script carry the file name and the line number, here the first line.
    EXPECT_THAT(run.err, HasSubstr("screen.txt:1: safe wants a safe area inside the 640x1136 screen"));
}

// Opening a pipe for reading normally waits for a writer, and there is none here. A program that
// did so would hang and come back as -1 after a minute.
TEST_F(ProgramTest, ANamedPipeInTheProfileIsSetAsideAndTheGameStarts)
{
    for (const char* name : {"prefs.dat", "prefs.key"}) {
        SCOPED_TRACE(name);
        // Each name starts from a new profile, and the first run creates the file that the pipe
        // then replaces.
        fs::remove_all(profile);
        ASSERT_EQ(Headless().exitCode, 0);
        fs::remove(profile / name);
        ASSERT_EQ(::mkfifo((profile / name).c_str(), 0600), 0);
        const ProgramRun run = Headless();
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The pipe is renamed with a ".damaged-" ending and reported, and the spin is still stored
        // under the usual name.
        EXPECT_THAT(run.err, HasSubstr(std::string(name) + ".damaged-"));
        EXPECT_THAT(run.out, HasSubstr("(stored)"));
    }
    // The sandbox ad network's consent answer, read by the screenshots and the window.
    ASSERT_EQ(::mkfifo((profile / "sandbox-ads.txt").c_str(), 0600), 0);
    // Uses the profile left by the last pass of the loop.
    const ProgramRun shot = RunProgram({"--screenshot", (root / "x.png").string(), "--profile", profile.string()});
    EXPECT_EQ(shot.exitCode, 0) << shot.err;
    EXPECT_TRUE(fs::exists(root / "x.png"));
}

TEST_F(ProgramTest, ASaveThatFailsIsSaidAndTheExitStatusIsNotZero)
{
    // A disk that takes no more bytes, for a new profile and for one already played on.
    for (const bool played : {false, true}) {
        SCOPED_TRACE(played ? "played before" : "new profile");
        fs::remove_all(profile);
        if (played) {
            ASSERT_EQ(Headless().exitCode, 0);
        }
        const ProgramRun run = Headless({.fileSizeLimit = 0, .environment = {}});
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr("(not stored: File too large)"));
        EXPECT_THAT(run.err, HasSubstr("the progress of this session could not be saved (File too large)"));
        // A further run without the limit prints the count it loaded before its own spin. That is
        // 1 if one run had been saved and 0 for a new profile, so the failed spin left no trace
        // and the older progress survived. The newline keeps 1 from matching 10.
        EXPECT_THAT(Headless().out, HasSubstr(played ? "spins played 1\n" : "spins played 0\n"));
    }

    // A play script and the window say so too.
    fs::remove_all(profile);
    const auto script = Write("spin.txt", "start\ntap Spin Button\nadvance 5\n");
    const ProgramRun scripted = RunProgram({"--headless", "--profile", profile.string(), "--script", script.string()},
                                           {.fileSizeLimit = 0, .environment = {}});
    EXPECT_EQ(scripted.exitCode, 1) << scripted.err;
    EXPECT_THAT(scripted.err, HasSubstr("could not be saved"));
    // The offscreen driver lets the window path run without a display.
    const ProgramRun window = RunProgram({"--profile", profile.string(), "--frames", "30"},
                                         {.fileSizeLimit = 0, .environment = {"SDL_VIDEODRIVER=offscreen"}});
    EXPECT_EQ(window.exitCode, 1) << window.err;
    EXPECT_THAT(window.err, HasSubstr("could not be saved"));
}

TEST_F(ProgramTest, AScratchProfilePlaysAsARealOneAndIsGoneAtExit)
{
    // The same script on a real profile and on a scratch one stores and prints the same; the scratch
    // profile is made in the temporary directory and removed at exit.
    const auto script =
        Write("spin.txt", "clock 2025-03-01T10:00:00Z\nseed 3\nstart\ntap Spin Button\nadvance 5\ndump prefs\n");
    // The temporary directory is moved into the test's own, so that an empty folder afterwards
    // proves that the scratch profile was removed.
    const fs::path temp = root / "tmp";
    fs::create_directory(temp);
    const RunSettings inTemp{.fileSizeLimit = {}, .environment = {"TMPDIR=" + temp.string()}};
    const ProgramRun real = RunProgram({"--headless", "--profile", profile.string(), "--script", script.string()});
    const ProgramRun scratch = RunProgram({"--headless", "--scratch-profile", "--script", script.string()}, inTemp);
    ASSERT_EQ(real.exitCode, 0) << real.err;
    EXPECT_EQ(scratch.exitCode, 0) << scratch.err;
    // Without this, two outputs that lacked the stored values could pass as equal. The script sets
    // clock and seed so that both runs play alike.
    EXPECT_THAT(real.out, HasSubstr("SpinCount"));
    EXPECT_EQ(scratch.out, real.out);
    EXPECT_EQ(scratch.err, real.err);
    EXPECT_TRUE(fs::exists(profile / "prefs.dat.bak"));
    EXPECT_TRUE(fs::is_empty(temp));

    // The single headless spin too.
    const ProgramRun spin = RunProgram({"--headless", "--scratch-profile"}, inTemp);
    EXPECT_EQ(spin.exitCode, 0) << spin.err;
    EXPECT_THAT(spin.out, HasSubstr("(stored), spins played 1\n"));
    EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(ProgramTest, ADirectoryInPlaceOfTheTemporaryFileIsMovedAside)
{
    ASSERT_EQ(Headless().exitCode, 0);
    // A directory cannot be opened for writing as a file, so the save works only if it is first
    // taken out of the way.
    fs::create_directory(profile / "prefs.dat.tmp");
    const ProgramRun run = Headless();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("(stored), spins played 2"));
    EXPECT_FALSE(fs::exists(profile / "prefs.dat.tmp"));
    // This run loads 2 before it spins, which proves that the save above reached the disk.
    EXPECT_THAT(Headless().out, HasSubstr("spins played 2\n"));
}

TEST_F(ProgramTest, APlayScriptThatCannotBeReadToItsEndIsAnError)
{
    // The line of 100000 bytes is over the limit of 65536, and it stands second to check the line
    // number in the message.
    const auto longLine = Write("long.txt", "start\n" + std::string(100000, 'x') + "\n");
    for (const auto& [script, says] : std::vector<std::pair<std::string, std::string>>{
             {root.string(), "is not a regular file"},
             {"/proc/self/mem", "Input/output error"},
             {longLine.string(), "long.txt:2: the line is longer than 65536 bytes"}}) {
        SCOPED_TRACE(script);
        const ProgramRun run = RunProgram({"--headless", "--profile", profile.string(), "--script", script});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_THAT(run.err, HasSubstr(says));
        // The message stays short, so the overlong line is not echoed in full.
        EXPECT_LT(run.err.size(), 300u);
        EXPECT_FALSE(fs::exists(profile));  // nothing ran
    }
}

TEST_F(ProgramTest, AClockTextThatIsNoTimeIsAnError)
{
    // Both have the right form and fail on their values: 30 February, and a second of 60.
    for (const char* clock : {"2025-02-30T10:00:00Z", "2025-03-01T10:00:60Z"}) {
        const auto script = Write("clock.txt", std::string("clock ") + clock + "\nstart\n");
        const ProgramRun run = RunProgram({"--headless", "--profile", profile.string(), "--script", script.string()});
        EXPECT_EQ(run.exitCode, 2) << clock;
        EXPECT_THAT(run.err, HasSubstr("clock.txt:1: clock wants")) << clock;
    }
}

TEST_F(ProgramTest, ASecondGameOnTheSameProfileSaysSoAndLeavesItAlone)
{
    ASSERT_EQ(Headless().exitCode, 0);
    // The first game holds the profile, in the middle of a write.
    zarnavo::platform::FilePrefs first(profile);
    ASSERT_TRUE(first.Usable());
    // Stands for a save under way. A second game that tidied up before finding the profile taken
    // would remove it, which the check in the loop would notice.
    std::ofstream(profile / "prefs.dat.tmp") << "half a write";
    const auto script = Write("spin.txt", "start\ntap Spin Button\nadvance 5\n");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--headless", "--profile", profile.string()},
             {"--headless", "--profile", profile.string(), "--script", script.string()},
             {"--screenshot", (root / "x.png").string(), "--profile", profile.string()}}) {
        SCOPED_TRACE(args.front() + " " + args.back());
        const ProgramRun run = RunProgram(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err, HasSubstr("another game is already playing on the profile"));
        EXPECT_TRUE(fs::exists(profile / "prefs.dat.tmp"));
    }
    // The holder still reads the single spin from the run before it, not a count raised by the
    // three refused ones.
    EXPECT_EQ(first.GetInt("SpinCount", 0), 1);
}
