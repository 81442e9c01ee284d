#include "platform/storage/file_prefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace zarnavo::platform;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

using State = std::map<std::string, std::string>;

// A fresh profile directory per test, removed with everything in it afterwards.
class FilePrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zarnavo-prefs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _root = pattern;
        dir = _root / "profile";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(_root, ignored);
    }

    fs::path Path(std::string_view name) const { return dir / name; }

    // Every file name in the profile that starts with `prefix`.
    std::vector<std::string> NamesStartingWith(std::string_view prefix) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix)) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Opens the profile afresh and returns the values of the keys in `keys`, "<absent>" for a missing one.
    State Reopen(const std::vector<std::string>& keys, std::vector<std::string>* warnings = nullptr) const
    {
        FilePrefs prefs(dir);
        State state;
        for (const auto& key : keys) state[key] = prefs.Find(key).value_or("<absent>");
        if (warnings != nullptr) *warnings = prefs.TakeWarnings();
        return state;
    }

    fs::path dir;

private:
    fs::path _root;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

unsigned Mode(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void Save(const fs::path& dir, const State& state)
{
    FilePrefs prefs(dir);
    for (const auto& [key, value] : state) prefs.SetString(key, value);
    prefs.Flush();
    ASSERT_FALSE(prefs.Dirty());
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

const std::vector<std::string> STATE_KEYS = {"Bet", "Name", "Extra"};
const State OLDER = {{"Bet", "1"}, {"Name", "older"}, {"Extra", "<absent>"}};
const State OLD = {{"Bet", "2"}, {"Name", "old"}, {"Extra", "<absent>"}};
const State NEW = {{"Bet", "3"}, {"Name", "new"}, {"Extra", "x"}};

// Writes the values of a state, leaving out the absent ones.
void Apply(SecurePrefs& prefs, const State& state)
{
    for (const auto& [key, value] : state) {
        if (value != "<absent>") prefs.SetString(key, value);
    }
}

}  // namespace

TEST_F(FilePrefsTest, ValuesSurviveCloseAndReopenEncrypted)
{
    const std::string oddText("a\0b\n\xff=", 6);
    {
        FilePrefs prefs(dir);
        EXPECT_TRUE(prefs.Usable());
        EXPECT_THAT(prefs.TakeWarnings(), IsEmpty());
        prefs.SetInt("Bet", -7);
        prefs.SetLong("Credit", (std::int64_t{1} << 40) + 5);
        prefs.SetLong("Lowest", std::numeric_limits<std::int64_t>::min());
        prefs.SetString("Name", "Lucky Sevens");
        prefs.SetString(oddText, oddText);
        prefs.Flush();
        EXPECT_FALSE(prefs.Dirty());
        EXPECT_THAT(prefs.TakeWarnings(), IsEmpty());
    }
    FilePrefs prefs(dir);
    EXPECT_THAT(prefs.TakeWarnings(), IsEmpty());
    EXPECT_EQ(prefs.GetInt("Bet", 0), -7);
    EXPECT_EQ(prefs.GetLong("Credit", 0), (std::int64_t{1} << 40) + 5);
    EXPECT_EQ(prefs.GetLong("Lowest", 0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(prefs.GetString("Name", ""), "Lucky Sevens");
    EXPECT_EQ(prefs.Find(oddText), oddText);
    EXPECT_FALSE(prefs.Dirty());

    const std::string onDisk = ReadFile(Path(FilePrefs::DATA_FILE));
    EXPECT_EQ(onDisk.find("Lucky Sevens"), std::string::npos);
    EXPECT_EQ(onDisk.find("Credit"), std::string::npos);
}

TEST_F(FilePrefsTest, KeyFileIsReadableByItsOwnerOnly)
{
    {
        FilePrefs prefs(dir);
        prefs.SetInt("Bet", 5);
        prefs.Flush();
    }
    EXPECT_EQ(Mode(dir), 0700u);
    EXPECT_EQ(Mode(Path(FilePrefs::KEY_FILE)), 0600u);
    EXPECT_EQ(fs::file_size(Path(FilePrefs::KEY_FILE)), PREFS_KEY_SIZE);
    EXPECT_EQ(Mode(Path(FilePrefs::DATA_FILE)), 0600u);

    // A key that others may read is tightened, and still opens the data.
    fs::permissions(Path(FilePrefs::KEY_FILE), fs::perms(0644));
    FilePrefs prefs(dir);
    EXPECT_EQ(Mode(Path(FilePrefs::KEY_FILE)), 0600u);
    const auto warnings = prefs.TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("other users"));
    EXPECT_EQ(prefs.GetInt("Bet", 0), 5);
}

TEST_F(FilePrefsTest, DamagedDataFileIsSetAsideAndTheLastGoodCopyUsed)
{
    Save(dir, {{"Bet", "1"}});
    Save(dir, {{"Bet", "2"}});
    const std::string good = ReadFile(Path(FilePrefs::DATA_FILE));
    ASSERT_GT(good.size(), 12u);

    std::vector<std::pair<std::string, std::string>> damages;
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string flipped = good;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x01);
        damages.emplace_back("byte " + std::to_string(i) + " flipped", flipped);
    }
    damages.emplace_back("emptied", "");
    damages.emplace_back("header only", good.substr(0, 12));
    damages.emplace_back("last byte cut", good.substr(0, good.size() - 1));
    damages.emplace_back("byte appended", good + "!");
    damages.emplace_back("garbage", std::string(good.size(), '\x5a'));

    std::size_t setAside = 0;
    for (const auto& [what, bytes] : damages) {
        WriteFile(Path(FilePrefs::DATA_FILE), bytes);
        FilePrefs prefs(dir);
        EXPECT_TRUE(prefs.Usable()) << what;
        EXPECT_EQ(prefs.GetInt("Bet", 0), 1) << what;
        const std::string warnings = Joined(prefs.TakeWarnings());
        EXPECT_THAT(warnings, HasSubstr("set aside as prefs.dat.damaged-")) << what;
        EXPECT_THAT(warnings, HasSubstr("last good copy")) << what;

        // Each damaged file is kept under a name of its own, even several within one second.
        const auto names = NamesStartingWith("prefs.dat.damaged-");
        ASSERT_EQ(names.size(), ++setAside) << what;
        const auto kept =
            std::find_if(names.begin(), names.end(), [&](const std::string& n) { return ReadFile(Path(n)) == bytes; });
        EXPECT_NE(kept, names.end()) << what;

        // The next Flush writes the recovered values back as the data file.
        EXPECT_TRUE(prefs.Dirty()) << what;
        prefs.Flush();
    }
    std::vector<std::string> warnings;
    EXPECT_EQ(Reopen({"Bet"}, &warnings), (State{{"Bet", "1"}}));
    EXPECT_THAT(warnings, IsEmpty());
}

TEST_F(FilePrefsTest, MissingDataFileFallsBackToTheLastGoodCopy)
{
    Save(dir, {{"Bet", "1"}});
    Save(dir, {{"Bet", "2"}});
    fs::remove(Path(FilePrefs::DATA_FILE));
    std::vector<std::string> warnings;
    EXPECT_EQ(Reopen({"Bet"}, &warnings), (State{{"Bet", "1"}}));
    EXPECT_THAT(Joined(warnings), HasSubstr("last good copy"));
}

TEST_F(FilePrefsTest, BothCopiesDamagedGivesTheDefaultsAndKeepsBothAside)
{
    Save(dir, {{"Bet", "1"}});
    Save(dir, {{"Bet", "2"}});
    WriteFile(Path(FilePrefs::DATA_FILE), "not a preference file");
    std::string backup = ReadFile(Path(FilePrefs::BACKUP_FILE));
    ASSERT_FALSE(backup.empty());
    backup.back() = static_cast<char>(backup.back() ^ 0x80);
    WriteFile(Path(FilePrefs::BACKUP_FILE), backup);

    {
        FilePrefs prefs(dir);
        EXPECT_TRUE(prefs.Usable());
        EXPECT_EQ(prefs.GetInt("Bet", 9), 9);
        EXPECT_THAT(Joined(prefs.TakeWarnings()), HasSubstr("starting from the defaults"));
        const auto main = NamesStartingWith("prefs.dat.damaged-");
        const auto copy = NamesStartingWith("prefs.dat.bak.damaged-");
        ASSERT_EQ(main.size(), 1u);
        ASSERT_EQ(copy.size(), 1u);
        EXPECT_EQ(ReadFile(Path(main[0])), "not a preference file");
        EXPECT_EQ(ReadFile(Path(copy[0])), backup);
        prefs.SetInt("Bet", 4);
        prefs.Flush();
    }
    std::vector<std::string> warnings;
    EXPECT_EQ(Reopen({"Bet"}, &warnings), (State{{"Bet", "4"}}));
    EXPECT_THAT(warnings, IsEmpty());
}

TEST_F(FilePrefsTest, MissingOrWrongSizeKeySetsTheDataAsideAndStartsAfresh)
{
    struct Case {
        const char* name;
        const char* keyBytes;  // nullptr: the key file is removed
        bool keyKeptAside;
    };
    const Case cases[] = {
        {"missing", nullptr, false},
        {"empty", "", true},
        {"short", "0123456789", true},
        {"long", "0123456789abcdef0123456789abcdef!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        Save(dir, {{"Bet", "1"}});
        Save(dir, {{"Bet", "2"}});
        const std::string main = ReadFile(Path(FilePrefs::DATA_FILE));
        const std::string backup = ReadFile(Path(FilePrefs::BACKUP_FILE));
        if (c.keyBytes == nullptr) {
            fs::remove(Path(FilePrefs::KEY_FILE));
        } else {
            WriteFile(Path(FilePrefs::KEY_FILE), c.keyBytes);
        }

        {
            FilePrefs prefs(dir);
            EXPECT_TRUE(prefs.Usable());
            EXPECT_EQ(prefs.Find("Bet"), std::nullopt);
            const std::string warnings = Joined(prefs.TakeWarnings());
            EXPECT_THAT(warnings, HasSubstr("cannot be read"));
            EXPECT_THAT(warnings, HasSubstr("new key"));
            EXPECT_EQ(warnings.find("0123456789"), std::string::npos);

            const auto aside = NamesStartingWith("prefs.dat.");
            ASSERT_EQ(aside.size(), 2u);
            EXPECT_EQ(ReadFile(Path(aside[0])), backup);  // prefs.dat.bak.no-key-... sorts first
            EXPECT_EQ(ReadFile(Path(aside[1])), main);
            EXPECT_FALSE(fs::exists(Path(FilePrefs::DATA_FILE)));
            const auto oldKeys = NamesStartingWith("prefs.key.damaged-");
            ASSERT_EQ(oldKeys.size(), c.keyKeptAside ? 1u : 0u);
            if (c.keyKeptAside) {
                EXPECT_EQ(ReadFile(Path(oldKeys[0])), c.keyBytes);
            }
            EXPECT_EQ(fs::file_size(Path(FilePrefs::KEY_FILE)), PREFS_KEY_SIZE);
            EXPECT_EQ(Mode(Path(FilePrefs::KEY_FILE)), 0600u);

            prefs.SetInt("Bet", 7);
            prefs.Flush();
        }
        std::vector<std::string> warnings;
        EXPECT_EQ(Reopen({"Bet"}, &warnings), (State{{"Bet", "7"}}));
        EXPECT_THAT(warnings, IsEmpty());
    }
}

TEST_F(FilePrefsTest, WriteInterruptedAtAnyStepLeavesTheOldOrTheNewState)
{
    // Up to and including the rename over the data file, the old state must come back; after it, the new.
    struct Step {
        std::string_view name;
        bool newStateVisible;
    };
    const Step steps[] = {
        {"create-temp", false}, {"write-temp", false},    {"finish-temp", false},  {"sync-temp", false},
        {"link-backup", false}, {"rename-backup", false}, {"replace-main", false}, {"sync-dir", true},
    };
    ASSERT_EQ(std::size(steps), FilePrefs::WRITE_STEPS.size());

    for (const auto& step : steps) {
        for (const WriteFault fault : {WriteFault::Die, WriteFault::Fail}) {
            SCOPED_TRACE(std::string(step.name) + (fault == WriteFault::Die ? " die" : " fail"));
            fs::remove_all(dir);
            std::vector<std::string> seen;
            bool armed = false;
            FilePrefs prefs(dir, [&](std::string_view name) {
                seen.emplace_back(name);
                return armed && name == step.name ? fault : WriteFault::None;
            });
            Apply(prefs, OLDER);
            prefs.Flush();
            Apply(prefs, OLD);
            seen.clear();
            prefs.Flush();
            ASSERT_TRUE(
                std::equal(seen.begin(), seen.end(), FilePrefs::WRITE_STEPS.begin(), FilePrefs::WRITE_STEPS.end()));

            armed = true;
            Apply(prefs, NEW);
            prefs.Flush();
            const State expected = step.newStateVisible ? NEW : OLD;
            if (fault == WriteFault::Fail) {
                EXPECT_TRUE(prefs.Dirty());
                EXPECT_THAT(Joined(prefs.TakeWarnings()), HasSubstr("could not save"));
                EXPECT_EQ(prefs.Find("Extra"), "x");
                EXPECT_THAT(NamesStartingWith("prefs.dat.tmp"), IsEmpty());
                EXPECT_THAT(NamesStartingWith("prefs.dat.bak.tmp"), IsEmpty());
            }

            std::vector<std::string> warnings;
            EXPECT_EQ(Reopen(STATE_KEYS, &warnings), expected);
            EXPECT_EQ(Joined(warnings).find("damaged"), std::string::npos) << Joined(warnings);
            EXPECT_THAT(NamesStartingWith("prefs.dat.tmp"), IsEmpty());
            EXPECT_THAT(NamesStartingWith("prefs.dat.bak.tmp"), IsEmpty());

            if (fault == WriteFault::Fail) {
                // The same object retries, and the next reopen sees the new state.
                armed = false;
                prefs.Flush();
                EXPECT_FALSE(prefs.Dirty());
                EXPECT_EQ(Reopen(STATE_KEYS), NEW);
            } else {
                // After the restart the profile writes on normally, with a coherent last good copy.
                {
                    FilePrefs restarted(dir);
                    restarted.SetString("Bet", "4");
                    restarted.Flush();
                    EXPECT_FALSE(restarted.Dirty());
                }
                State latest = expected;
                latest["Bet"] = "4";
                EXPECT_EQ(Reopen(STATE_KEYS), latest);
                fs::remove(Path(FilePrefs::DATA_FILE));
                EXPECT_EQ(Reopen(STATE_KEYS), expected);
            }
        }
    }
}

TEST_F(FilePrefsTest, FlushOnAFullDiskKeepsTheValuesAndRetries)
{
    Save(dir, {{"Bet", "1"}});
    Save(dir, {{"Bet", "2"}});
    const std::string main = ReadFile(Path(FilePrefs::DATA_FILE));
    const std::string backup = ReadFile(Path(FilePrefs::BACKUP_FILE));

    FilePrefs prefs(dir);
    const std::string big(64 * 1024, 'c');
    prefs.SetString("Big", big);
    prefs.SetInt("Bet", 3);
    {
        // Files may not grow past 4 KiB: writes fail with EFBIG, as on a full disk.
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        prefs.Flush();
        prefs.Flush();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
    const auto warnings = prefs.TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u) << Joined(warnings);  // the retry does not repeat the same warning
    EXPECT_THAT(warnings[0], HasSubstr("could not save"));
    EXPECT_TRUE(prefs.Dirty());
    EXPECT_EQ(prefs.GetString("Big", ""), big);
    EXPECT_EQ(prefs.GetInt("Bet", 0), 3);
    EXPECT_EQ(ReadFile(Path(FilePrefs::DATA_FILE)), main);
    EXPECT_EQ(ReadFile(Path(FilePrefs::BACKUP_FILE)), backup);
    EXPECT_THAT(NamesStartingWith("prefs.dat.tmp"), IsEmpty());

    prefs.Flush();
    EXPECT_FALSE(prefs.Dirty());
    EXPECT_THAT(Joined(prefs.TakeWarnings()), HasSubstr("saved again"));
    FilePrefs reopened(dir);
    EXPECT_EQ(reopened.GetString("Big", ""), big);
    EXPECT_EQ(reopened.GetInt("Bet", 0), 3);
}

TEST_F(FilePrefsTest, AProfileThatIsNotADirectoryIsLeftAlone)
{
    fs::create_directories(dir.parent_path());
    WriteFile(dir, "someone's file");
    FilePrefs prefs(dir);
    EXPECT_FALSE(prefs.Usable());
    EXPECT_THAT(Joined(prefs.TakeWarnings()), HasSubstr("not a directory"));
    prefs.SetInt("Bet", 2);
    prefs.Flush();
    EXPECT_EQ(prefs.GetInt("Bet", 0), 2);
    EXPECT_EQ(ReadFile(dir), "someone's file");
}
