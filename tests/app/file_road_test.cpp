// Every file the game reads or writes, against what a hostile profile can hold in its place: links
// to files outside the profile, named pipes, endless devices and files far too large. Whatever is
// planted, nothing outside is read or written, nothing blocks, nothing grows past the file's cap,
// and a damaged file of the game's own is set aside rather than lost.

#include "../platform/standin/standin_rig.h"
#include "app/profile.h"
#include "app/script.h"
#include "platform/desktop/window_memory.h"
#include "platform/image_codec.h"
#include "platform/standin/notification_permission.h"
#include "platform/standin/sandbox_ads.h"
#include "platform/standin/sandbox_games.h"
#include "platform/standin/scheduled_notifications.h"
#include "platform/storage/deployment_file.h"
#include "platform/storage/directory_cache.h"
#include "platform/storage/file_prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace zarnavo::platform;
namespace fs = std::filesystem;

namespace {

constexpr UtcTime START{std::chrono::seconds{1740823200}};
constexpr std::string_view OUTSIDE_TEXT = "a file of the player's, outside the profile\n";

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A profile folder and a file outside it that no planted link may reach.
struct Bench {
    Bench()
    {
        char pattern[] = "/tmp/zarnavo-road-XXXXXX";
        base = ::mkdtemp(pattern);
        root = base / "profile";
        fs::create_directories(root);
        outside = base / "outside.txt";
        std::ofstream(outside) << OUTSIDE_TEXT;
    }
    ~Bench() { fs::remove_all(base); }

    // Where `name` lives in the profile, its folder made.
    fs::path Place(const std::string& name) const
    {
        const fs::path path = root / name;
        fs::create_directories(path.parent_path());
        return path;
    }

    // The names in the profile's folder that `name` was set aside as (data files without their
    // key go aside as "no-key", as damaged as any).
    std::vector<std::string> SetAside(const fs::path& name) const
    {
        std::vector<std::string> found;
        const fs::path dir = (root / name).parent_path();
        const std::string stem = name.filename().string();
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error)) {
            const std::string leaf = entry.path().filename().string();
            if (leaf.starts_with(stem + ".damaged-") || leaf.starts_with(stem + ".no-key-")) found.push_back(leaf);
        }
        return found;
    }

    fs::path base;
    fs::path root;
    fs::path outside;
};

// Drives one stand-in through the screens a player would use, so that it saves its file.
struct Rig : zarnavo::testing::StandInRig {
    Rig() : StandInRig(START) {}
};

// One file the game knows: where it lives in the profile, the largest it reads, how the game reads
// it and (for the files it writes) how it comes to write it.
struct GameFile {
    const char* name;
    std::size_t cap;
    std::function<void(const Bench&)> load;
    std::function<void(const Bench&)> save;  // empty: the game never writes it
    // What becomes of a damaged file: set aside (the game's own state), removed (a cache file,
    // fetched again) or left as it is (installed with the program, or given on the command line).
    enum class Damaged { SetAside, Removed, Left } damaged = Damaged::SetAside;
};

void PermissionSave(const Bench& bench)
{
    Rig rig;
    standin::NotificationPermission permission;
    permission.Attach(rig.headless.runtime);
    permission.UseStateFile(bench.root / standin::NotificationPermission::STATE_FILE);
    const auto request = permission.RequestNotificationPermission();
    rig.headless.RunFrame();
    rig.Tap("StandIn/Permission/Allow");
}

void AdsSave(const Bench& bench)
{
    Rig rig;
    standin::SandboxAds ads(rig.headless.screen, standin::SandboxMode::Normal);
    ads.Attach(rig.headless.runtime);
    ads.UseStateFile(bench.root / standin::SandboxAds::STATE_FILE);
    ConsentRequestParameters request;
    request.consentDebugSettings.debugGeography = DebugGeography::EEA;
    ads.Update(request).Then(*rig.owner, [](const FormResult&) {});
    rig.Wait(1);
    ads.LoadConsentForm().Then(*rig.owner, [&rig](const ConsentFormLoad& load) {
        if (load.form != nullptr) load.form->Show().Then(*rig.owner, [](const FormResult&) {});
    });
    rig.Wait(1);
    rig.Tap("StandIn/Consent/Do not consent");
}

void GamesSave(const Bench& bench)
{
    Rig rig;
    const DeploymentSettings deployment;
    standin::SandboxGames games(rig.headless.clock, deployment);
    games.Attach(rig.headless.runtime);
    games.UseStateFile(bench.root / standin::SandboxGames::STATE_FILE);
    games.SignIn(SignInInteractivity::CanPrompt).Then(*rig.owner, [](const SignInStatus&) {});
    rig.Wait(1);
    rig.Tap("StandIn/Sign In/Sign in");
}

void ScheduleSave(const Bench& bench)
{
    Rig rig;
    standin::ScheduledNotifications schedule(rig.headless.clock);
    schedule.UseStateFile(bench.root / standin::ScheduledNotifications::FILE_NAME);
    NotificationRecord record;
    record.title = "Back";
    record.fireTime = rig.headless.clock.LocalNow() + std::chrono::hours(1);
    schedule.SendNotificationWithExplicitID(record, "default_channel", 7);
    schedule.Flush();
}

void PrefsSave(const Bench& bench)
{
    FilePrefs prefs(bench.root);
    prefs.Store("Credit", "1234");
    prefs.Flush();
}

const std::vector<GameFile>& GameFiles()
{
    static const std::vector<GameFile> files = {
        {"prefs.dat", 16u << 20, [](const Bench& b) { FilePrefs prefs(b.root); }, PrefsSave},
        {"prefs.key", 32, [](const Bench& b) { FilePrefs prefs(b.root); }, PrefsSave},
        {"standin-permission.txt", 4096,
         [](const Bench& b) {
             standin::NotificationPermission permission;
             permission.UseStateFile(b.root / standin::NotificationPermission::STATE_FILE);
         },
         PermissionSave},
        {"sandbox-ads.txt", 4096,
         [](const Bench& b) {
             const Screen screen = Screen::Full(640, 1136);
             standin::SandboxAds ads(screen, standin::SandboxMode::Normal);
             ads.UseStateFile(b.root / standin::SandboxAds::STATE_FILE);
         },
         AdsSave},
        {"sandbox-games.txt", 64 * 1024,
         [](const Bench& b) {
             Rig rig;
             const DeploymentSettings deployment;
             standin::SandboxGames games(rig.headless.clock, deployment);
             games.UseStateFile(b.root / standin::SandboxGames::STATE_FILE);
         },
         GamesSave},
        {"notifications.txt", standin::ScheduledNotifications::MAX_FILE_SIZE,
         [](const Bench& b) {
             Rig rig;
             standin::ScheduledNotifications schedule(rig.headless.clock);
             schedule.UseStateFile(b.root / standin::ScheduledNotifications::FILE_NAME);
         },
         ScheduleSave},
        {"config/window.ini", 4096, [](const Bench& b) { desktop::LoadWindowPlacement(b.root / "config/window.ini"); },
         [](const Bench& b) {
             std::string error;
             desktop::SaveWindowPlacement(b.root / "config/window.ini", {480, 852, false, false}, error);
         }},
        {"cache/promotion.png", ImageLimits{}.maxBytes,
         [](const Bench& b) {
             // As the promotion does: a cache file that does not read goes, and is fetched again.
             DirectoryCache cache(b.root / "cache");
             if (!cache.Read("promotion.png", ImageLimits{}.maxBytes)) cache.Remove("promotion.png");
         },
         [](const Bench& b) {
             DirectoryCache cache(b.root / "cache");
             const std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G'};
             cache.Write("promotion.png", bytes);
         },
         GameFile::Damaged::Removed},
        {"deployment.ini",
         DeploymentSettings::MAX_FILE_BYTES,
         [](const Bench& b) { platform::LoadDeploymentSettings(b.root / "deployment.ini"); },
         {},
         GameFile::Damaged::Left},
        {"script.txt",
         app::MAX_SCRIPT_BYTES,
         [](const Bench& b) {
             std::ostringstream err;
             app::ReadScript(b.root / "script.txt", err);
         },
         {},
         GameFile::Damaged::Left},
    };
    return files;
}

// A file far beyond the cap, of lines the file's reader would take one by one.
void WriteOversized(const fs::path& file, std::size_t cap)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    const std::string line = "# " + std::string(78, 'x') + "\n";
    for (std::size_t size = 0; size <= cap + 1; size += line.size()) out << line;
}

// Every case runs under an alarm: a read or a write that blocks on a pipe ends the test program.
struct Watchdog {
    Watchdog() { ::alarm(20); }
    ~Watchdog() { ::alarm(0); }
};

}  // namespace

TEST(FileRoad, ALinkAtAnyFileNameIsNeverReadNorWrittenThrough)
{
    for (const GameFile& file : GameFiles()) {
        SCOPED_TRACE(file.name);
        Bench bench;
        const fs::path path = bench.Place(file.name);
        fs::create_symlink(bench.outside, path);
        const Watchdog watchdog;
        file.load(bench);
        if (file.save) file.save(bench);
        EXPECT_EQ(ReadAll(bench.outside), OUTSIDE_TEXT);
        if (file.damaged == GameFile::Damaged::Left) {
            EXPECT_TRUE(fs::is_symlink(path)) << "not the game's to move";
        } else {
            // The link is gone from the name (set aside, or replaced by the game's own file).
            EXPECT_FALSE(fs::is_symlink(path));
        }
    }
}

TEST(FileRoad, ALinkAtATemporaryNameIsNeverWrittenThrough)
{
    for (const GameFile& file : GameFiles()) {
        if (!file.save) continue;
        SCOPED_TRACE(file.name);
        Bench bench;
        const fs::path path = bench.Place(file.name);
        fs::create_symlink(bench.outside, path.string() + ".tmp");
        const Watchdog watchdog;
        file.load(bench);
        file.save(bench);
        EXPECT_EQ(ReadAll(bench.outside), OUTSIDE_TEXT);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << "the save went through to the file itself";
    }
}

TEST(FileRoad, ANamedPipeAtAnyNameNeverBlocks)
{
    for (const GameFile& file : GameFiles()) {
        for (const char* suffix : {"", ".tmp"}) {
            if (!file.save && suffix[0] != '\0') continue;
            SCOPED_TRACE(std::string(file.name) + suffix);
            Bench bench;
            const fs::path pipe = bench.Place(std::string(file.name) + suffix);
            ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
            const Watchdog watchdog;
            file.load(bench);
            if (file.save) {
                file.save(bench);
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(bench.root / file.name)));
            }
        }
    }
}

TEST(FileRoad, AnEndlessOrOversizedFileIsReadNoFurtherThanItsCap)
{
    for (const GameFile& file : GameFiles()) {
        SCOPED_TRACE(file.name);
        {
            // /dev/zero never ends: a reader that followed the link would fill any memory.
            Bench bench;
            fs::create_symlink("/dev/zero", bench.Place(file.name));
            const Watchdog watchdog;
            file.load(bench);
        }
        Bench bench;
        const fs::path path = bench.root / file.name;
        WriteOversized(path, file.cap);
        const auto size = fs::file_size(path);
        const Watchdog watchdog;
        file.load(bench);
        switch (file.damaged) {
        case GameFile::Damaged::SetAside: {
            // Not lost: set aside whole, and the name is free for a good file.
            const auto aside = bench.SetAside(file.name);
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(fs::file_size(path.parent_path() / aside[0]), size);
            break;
        }
        case GameFile::Damaged::Removed: EXPECT_FALSE(fs::exists(path)); break;
        case GameFile::Damaged::Left: EXPECT_EQ(fs::file_size(path), size) << "left as it was"; break;
        }
    }
}
