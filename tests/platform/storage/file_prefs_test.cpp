/*
 * Checks that saved preferences survive closing, damage, interrupted writes, full disks and a
 * second game, using real files in a temporary profile. Most tests save one or two states, change
 * the profile's files behind the object's back or inject a fault through the step callback, then
 * compare the values, the warnings and the files left. A profile has one holder at a time, so a
 * test closes its object before reopening, or reads the disk directly while the object lives.
 * Retry waits run on a clock that the tests move by hand.
 */
#include "platform/storage/file_prefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace zarnavo::platform;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

using State = std::map<std::string, std::string>;

// A file that is missing or cannot be opened reads as an empty string, so tests that care about
// the difference check existence or size as well.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites the file in place without going through FilePrefs, which is how the tests plant
// damage.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A fresh profile directory per test, removed with everything in it afterwards.
class FilePrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's within this string, so it has to be writable.
        std::string pattern = (fs::temp_directory_path() / "zarnavo-prefs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _root = pattern;
        // The profile is one level below the temporary folder and is not created here: FilePrefs
        // makes it. The level above leaves room for files that must lie outside the profile.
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
        // The profile directory must exist, or the iterator throws.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix)) names.push_back(name);
        }
        // Directory order is unspecified; callers that index into the result rely on the sorting.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Opens the profile afresh and returns the values of the keys in `keys`, "<absent>" for a missing one.
    State Reopen(const std::vector<std::string>& keys, std::vector<std::string>* warnings = nullptr) const
    {
        // This takes hold of the profile like a starting game, so no other live FilePrefs may hold
        // it. For that case there is OnDisk.
        FilePrefs prefs(dir);
        State state;
        for (const auto& key : keys) state[key] = prefs.Find(key).value_or("<absent>");
        if (warnings != nullptr) *warnings = prefs.TakeWarnings();
        return state;
    }

    // The values of `keys` in the data file as a restart would read it, read off the disk while a
    // game still holds the profile; "<damaged>" for each when the file does not open.
    State OnDisk(const std::vector<std::string>& keys) const
    {
        // Decodes the file with the key file's bytes instead of through a second FilePrefs, which
        // would be refused while the first one holds the profile.
        const std::string keyBytes = ReadFile(Path(FilePrefs::KEY_FILE));
        const std::string data = ReadFile(Path(FilePrefs::DATA_FILE));
        PrefsKey key{};
        PrefsEntries entries;
        bool opened = false;
        // A key of another size is not copied, since it would not fit the array exactly; the file
        // then counts as not opened.
        if (keyBytes.size() == key.size()) {
            std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
            const PrefsBytes bytes(data.begin(), data.end());
            opened = OpenPrefsFile(key, bytes, entries) == PrefsFileError::None;
        }
        State state;
        for (const auto& name : keys) {
            const auto found = entries.find(name);
            // Failure to open comes first, so a damaged file cannot pass for one that merely lacks
            // the key.
            state[name] = !opened ? "<damaged>" : found != entries.end() ? found->second : "<absent>";
        }
        return state;
    }

    fs::path dir;

private:
    fs::path _root;
};

// The mask keeps the set-id and sticky bits besides the nine permission bits, so a stray one fails
// the comparison. stat follows links, so for a link this is the target's mode.
unsigned Mode(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Runs one whole session: open, set, flush, close. Two calls in a row leave the first state in the
// last good copy and the second in the data file, and many tests build on that. Values are stored
// as given, so "<absent>" would be saved as text here; Apply is the one that leaves it out.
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

// Three generations of one profile. Each key that is present has a different value in each, and
// Extra exists in NEW alone, so a mixture of two generations matches none of them.
const std::vector<std::string> STATE_KEYS = {"Bet", "Name", "Extra"};
const State OLDER = {{"Bet", "1"}, {"Name", "older"}, {"Extra", "<absent>"}};
const State OLD = {{"Bet", "2"}, {"Name", "old"}, {"Extra", "<absent>"}};
const State NEW = {{"Bet", "3"}, {"Name", "new"}, {"Extra", "x"}};

// Writes the values of a state, leaving out the absent ones.
void Apply(SecurePrefs& prefs, const State& state)
{
    // An absent key is skipped, not deleted, so the states have to be applied from the oldest to
    // the newest.
    for (const auto& [key, value] : state) {
        if (value != "<absent>") prefs.SetString(key, value);
    }
}

}  // namespace

TEST_F(FilePrefsTest, ValuesSurviveCloseAndReopenEncrypted)
{
    // The length is given because the text contains a zero byte, which would otherwise end it
    // after "a". It serves as both key and value, so both must carry arbitrary bytes.
    const std::string oddText("a\0b\n\xff=", 6);
    {
        FilePrefs prefs(dir);
        EXPECT_TRUE(prefs.Usable());
        EXPECT_THAT(prefs.TakeWarnings(), IsEmpty());
        prefs.SetInt("Bet", -7);
        // The value needs more than 32 bits, so a narrowing anywhere on the way to the disk and
        // back would show.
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
    // Loading an intact file leaves nothing to save.
    EXPECT_FALSE(prefs.Dirty());

    // Neither a value nor a key name may be readable in the file.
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
    // The two saves differ so that the source of a value can be told: 2 comes from the data file,
    // 1 from the last good copy.
    Save(dir, {{"Bet", "1"}});
    Save(dir, {{"Bet", "2"}});
    const std::string good = ReadFile(Path(FilePrefs::DATA_FILE));
    ASSERT_GT(good.size(), 12u);

    std::vector<std::pair<std::string, std::string>> damages;
    // Flips the lowest bit of one byte at a time over the whole file, so there is no position,
    // header included, where damage goes unnoticed.
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string flipped = good;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x01);
        damages.emplace_back("byte " + std::to_string(i) + " flipped", flipped);
    }
    damages.emplace_back("emptied", "");
    damages.emplace_back("header only", good.substr(0, 12));
    damages.emplace_back("last byte cut", good.substr(0, good.size() - 1));
    damages.emplace_back("byte appended", good + "!");
    // The length is right and the content is not, so a check of the size would not catch it.
    damages.emplace_back("garbage", std::string(good.size(), '\x5a'));

    std::size_t setAside = 0;
    for (const auto& [what, bytes] : damages) {
        WriteFile(Path(FilePrefs::DATA_FILE), bytes);
        FilePrefs prefs(dir);
        EXPECT_TRUE(prefs.Usable()) << what;
        // Each round needs the last good copy to hold 1 still. The Flush that ends the round
        // before must therefore not put the damaged file in its place.
        EXPECT_EQ(prefs.GetInt("Bet", 0), 1) << what;
        const std::string warnings = Joined(prefs.TakeWarnings());
        EXPECT_THAT(warnings, HasSubstr("set aside as prefs.dat.damaged-")) << what;
        EXPECT_THAT(warnings, HasSubstr("last good copy")) << what;

        // Each damaged file is kept under a name of its own, even several within one second, and
        // only the newest few stay.
        const auto names = NamesStartingWith("prefs.dat.damaged-");
        // The expected number grows by one with each damage until it reaches the limit: 1, 2, 3
        // and so on, then KEEP_SET_ASIDE from there.
        ASSERT_EQ(names.size(), std::min(++setAside, FilePrefs::KEEP_SET_ASIDE)) << what;
        // The search goes by content, because the rest of the name after the prefix is left to
        // FilePrefs.
        const auto kept =
            std::find_if(names.begin(), names.end(), [&](const std::string& n) { return ReadFile(Path(n)) == bytes; });
        EXPECT_NE(kept, names.end()) << what;

        // The next Flush writes the recovered values back as the data file.
        EXPECT_TRUE(prefs.Dirty()) << what;
        prefs.Flush();
    }
    // Multisets compare the contents whatever order the names sort in, and still count two equal
    // files as two.
    std::multiset<std::string> kept;
    for (const auto& name : NamesStartingWith("prefs.dat.damaged-")) kept.insert(ReadFile(Path(name)));
    std::multiset<std::string> newest;
    for (std::size_t i = damages.size() - FilePrefs::KEEP_SET_ASIDE; i < damages.size(); ++i) {
        newest.insert(damages[i].second);
    }
    EXPECT_EQ(kept, newest);
    std::vector<std::string> warnings;
    // The last recovery was flushed, so this start finds an intact data file and has nothing to
    // warn about.
    EXPECT_EQ(Reopen({"Bet"}, &warnings), (State{{"Bet", "1"}}));
    EXPECT_THAT(warnings, IsEmpty());
}

TEST_F(FilePrefsTest, MissingDataFileFallsBackToTheLastGoodCopy)
{
    Save(dir, {{"Bet", "1"}});
    Save(dir, {{"Bet", "2"}});
    // With the file gone there is nothing to set aside, but the fall back to the older value is
    // still reported.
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
    // One changed bit in the last byte is enough to make the copy unusable, while the data file is
    // replaced by plain text.
    backup.back() = static_cast<char>(backup.back() ^ 0x80);
    WriteFile(Path(FilePrefs::BACKUP_FILE), backup);

    {
        FilePrefs prefs(dir);
        EXPECT_TRUE(prefs.Usable());
        // The default of 9 differs from both saved values, so it can come from neither file.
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
    // Files set aside by an earlier start are not reported again.
    EXPECT_THAT(warnings, IsEmpty());
}

TEST_F(FilePrefsTest, MissingOrWrongSizeKeySetsTheDataAsideAndStartsAfresh)
{
    struct Case {
        const char* name;
        // The contents are passed as C strings, so none of them may contain a zero byte. An empty
        // string writes an empty key file, which differs from removing it: the empty file is
        // itself set aside.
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
        // Each case starts from no profile at all, since the counts of set-aside files below would
        // otherwise add up.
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
            // Both copies were written under the old key, so the last good copy is of no help here
            // and the value is absent.
            EXPECT_EQ(prefs.Find("Bet"), std::nullopt);
            const std::string warnings = Joined(prefs.TakeWarnings());
            EXPECT_THAT(warnings, HasSubstr("cannot be read"));
            EXPECT_THAT(warnings, HasSubstr("new key"));
            // The warnings must not quote the bytes of the rejected key. The short and the long
            // key both contain this run of digits.
            EXPECT_EQ(warnings.find("0123456789"), std::string::npos);

            // The dot at the end of the prefix leaves out the data file itself, so what remains is
            // the two files set aside.
            const auto aside = NamesStartingWith("prefs.dat.");
            ASSERT_EQ(aside.size(), 2u);
            EXPECT_EQ(ReadFile(Path(aside[0])), backup);  // prefs.dat.bak.no-key-... sorts first
            EXPECT_EQ(ReadFile(Path(aside[1])), main);
            // The old data has been moved away, and a new file appears with the first save, not at
            // the start.
            EXPECT_FALSE(fs::exists(Path(FilePrefs::DATA_FILE)));
            const auto oldKeys = NamesStartingWith("prefs.key.damaged-");
            // This count also tells an empty key that was kept from one that was lost, as ReadFile
            // gives an empty string for both.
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
    // Ties the table to the real list of steps: a step added to the write without a row here fails
    // at once.
    ASSERT_EQ(std::size(steps), FilePrefs::WRITE_STEPS.size());

    for (const auto& step : steps) {
        // Die stops the write where it is, with its leftovers on the disk. Fail lets the object
        // see an error, clean up and go on.
        for (const WriteFault fault : {WriteFault::Die, WriteFault::Fail}) {
            SCOPED_TRACE(std::string(step.name) + (fault == WriteFault::Die ? " die" : " fail"));
            fs::remove_all(dir);
            std::vector<std::string> seen;
            // The callback looks at this flag on each step, so the first two saves run undisturbed
            // and the third meets the fault.
            bool armed = false;
            double now = 0.0;
            FilePrefs prefs(dir, [&](std::string_view name) {
                seen.emplace_back(name);
                return armed && name == step.name ? fault : WriteFault::None;
            });
            prefs.SetClock([&] { return now; });
            // Two saves come first so that the faulty one has both a data file and a last good
            // copy to endanger.
            Apply(prefs, OLDER);
            prefs.Flush();
            Apply(prefs, OLD);
            // Drops the steps of the very first save, which had no data file to keep as a copy;
            // the comparison is then made on a complete write, order included.
            seen.clear();
            prefs.Flush();
            ASSERT_TRUE(
                std::equal(seen.begin(), seen.end(), FilePrefs::WRITE_STEPS.begin(), FilePrefs::WRITE_STEPS.end()));

            armed = true;
            Apply(prefs, NEW);
            prefs.Flush();
            // A fault at "replace-main" comes before the rename takes effect, so the disk still
            // has OLD. At "sync-dir" the rename is done, so it has NEW.
            const State expected = step.newStateVisible ? NEW : OLD;
            if (fault == WriteFault::Fail) {
                // This holds for "sync-dir" as well: the disk may show the new values already, but
                // a save with a failed step still counts as unsaved.
                EXPECT_TRUE(prefs.Dirty());
                EXPECT_THAT(Joined(prefs.TakeWarnings()), HasSubstr("could not save"));
                EXPECT_EQ(prefs.Find("Extra"), "x");
                EXPECT_THAT(NamesStartingWith("prefs.dat.tmp"), IsEmpty());
                EXPECT_THAT(NamesStartingWith("prefs.dat.bak.tmp"), IsEmpty());
            }

            if (fault == WriteFault::Fail) {
                // The game goes on holding the profile: what a restart would find is read off the
                // disk. The same object retries once the wait has passed, and the disk has the new state.
                EXPECT_EQ(OnDisk(STATE_KEYS), expected);
                armed = false;
                // Without moving the clock the next Flush would still be inside the wait and write
                // nothing.
                now += FilePrefs::FIRST_RETRY_SECONDS;
                prefs.Flush();
                EXPECT_FALSE(prefs.Dirty());
                EXPECT_EQ(OnDisk(STATE_KEYS), NEW);
            } else {
                // A game that died lets go of the profile.
                std::vector<std::string> warnings;
                // This start also clears away the temporaries of the dead write, which the two
                // checks on the names below depend on.
                EXPECT_EQ(Reopen(STATE_KEYS, &warnings), expected);
                // A warning is allowed here, but an interrupted write must not be taken for
                // damage.
                EXPECT_EQ(Joined(warnings).find("damaged"), std::string::npos) << Joined(warnings);
                EXPECT_THAT(NamesStartingWith("prefs.dat.tmp"), IsEmpty());
                EXPECT_THAT(NamesStartingWith("prefs.dat.bak.tmp"), IsEmpty());

                // After the restart the profile writes on normally, with a coherent last good copy
                // and nothing left over for the next start to report.
                {
                    FilePrefs restarted(dir);
                    restarted.SetString("Bet", "4");
                    restarted.Flush();
                    EXPECT_FALSE(restarted.Dirty());
                }
                EXPECT_THAT(NamesStartingWith("prefs.dat.tmp"), IsEmpty());
                EXPECT_THAT(NamesStartingWith("prefs.dat.bak.tmp"), IsEmpty());
                // For a fault at "create-temp" this is OLD with Bet changed from 2 to 4: Name
                // stays "old" and Extra stays absent.
                State latest = expected;
                latest["Bet"] = "4";
                EXPECT_EQ(Reopen(STATE_KEYS, &warnings), latest);
                EXPECT_THAT(warnings, IsEmpty());
                // With the data file removed the last good copy has to answer. It holds the state
                // from before the restarted game's save, so Bet is back at 2 or 3 and not 4.
                fs::remove(Path(FilePrefs::DATA_FILE));
                EXPECT_EQ(Reopen(STATE_KEYS), expected);
            }
        }
    }
}

TEST_F(FilePrefsTest, OnlyAScratchProfileSkipsTheSyncsAndTheLastGoodCopy)
{
    // A second save over an intact data file, which a real profile keeps as the last good copy; the
    // scratch profile writes over it, and the new state is longer, so there is nothing to cut.
    struct Case {
        Durability durability;
        std::vector<std::string_view> steps;
        bool keepsBackup;
    };
    const Case cases[] = {
        {Durability::Durable, {FilePrefs::WRITE_STEPS.begin(), FilePrefs::WRITE_STEPS.end()}, true},
        {Durability::Scratch, {"write-main", "finish-main"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.durability == Durability::Durable ? "durable" : "scratch");
        fs::remove_all(dir);
        std::vector<std::string> seen;
        {
            FilePrefs prefs(
                dir, [&](std::string_view step) { seen.emplace_back(step); return WriteFault::None; }, c.durability);
            ASSERT_EQ(prefs.GetDurability(), c.durability);
            // The first save creates the file and its steps are thrown away; the second one, over
            // an existing file, is the one compared.
            Apply(prefs, OLD);
            prefs.Flush();
            seen.clear();
            Apply(prefs, NEW);
            prefs.Flush();
            EXPECT_FALSE(prefs.Dirty());
            // The names were copied into strings during the callback, so these views refer to
            // storage that lives through the comparison.
            EXPECT_EQ(std::vector<std::string_view>(seen.begin(), seen.end()), c.steps);
            // While the game holds the profile the disk has the new state, the same either way.
            EXPECT_EQ(OnDisk(STATE_KEYS), NEW);
        }
        // The durable profile made its copy during the second save; the scratch one must not have
        // made any.
        EXPECT_EQ(fs::exists(Path(FilePrefs::BACKUP_FILE)), c.keepsBackup);
        EXPECT_THAT(NamesStartingWith("prefs.dat.tmp"), IsEmpty());
        EXPECT_EQ(Mode(Path(FilePrefs::DATA_FILE)), 0600u);
        EXPECT_EQ(Mode(Path(FilePrefs::KEY_FILE)), 0600u);
        // A real profile opened on what a scratch one wrote reads it as its own, without a warning.
        std::vector<std::string> warnings;
        EXPECT_EQ(Reopen(STATE_KEYS, &warnings), NEW);
        EXPECT_THAT(warnings, IsEmpty());
    }
}

TEST_F(FilePrefsTest, AScratchProfileWrittenOverInPlaceReadsBackAfterShrinksAndFailures)
{
    // Each save is shorter than the one before it, so what it leaves past its end must be cut off;
    // a step that fails leaves the values unsaved until the retry writes them whole.
    const std::string longest(4096, 'l');
    // Each step of the in-place write takes its turn to fail, including the cut that a save needs
    // when it is shorter than the file.
    for (const auto step : FilePrefs::SCRATCH_WRITE_STEPS) {
        SCOPED_TRACE(step);
        fs::remove_all(dir);
        bool armed = false;
        double now = 0.0;
        FilePrefs prefs(
            dir, [&](std::string_view name) { return armed && name == step ? WriteFault::Fail : WriteFault::None; },
            Durability::Scratch);
        prefs.SetClock([&] { return now; });
        prefs.SetString("Name", longest);
        prefs.Flush();
        // Shrinks the value from 4096 to 1000 bytes. Bytes of the longer save left at the end
        // would make the file fail to open, and OnDisk would say "<damaged>".
        prefs.SetString("Name", longest.substr(0, 1000));
        prefs.Flush();
        EXPECT_EQ(OnDisk({"Name"}), (State{{"Name", longest.substr(0, 1000)}}));

        // The failing save shrinks the file once more, from 1000 bytes to a few, so the step that
        // cuts it is reached too.
        armed = true;
        Apply(prefs, NEW);
        prefs.Flush();
        EXPECT_TRUE(prefs.Dirty());
        EXPECT_THAT(Joined(prefs.TakeWarnings()), HasSubstr("injected failure"));
        // With the fault gone and the first wait over, the retry must write the whole state and
        // not continue from where the failed step stopped.
        armed = false;
        now += FilePrefs::FIRST_RETRY_SECONDS;
        prefs.Flush();
        EXPECT_FALSE(prefs.Dirty());
        EXPECT_EQ(OnDisk(STATE_KEYS), NEW);
    }
}

TEST_F(FilePrefsTest, FlushOnAFullDiskKeepsTheValuesAndRetries)
{
    Save(dir, {{"Bet", "1"}});
    Save(dir, {{"Bet", "2"}});
    const std::string main = ReadFile(Path(FilePrefs::DATA_FILE));
    const std::string backup = ReadFile(Path(FilePrefs::BACKUP_FILE));

    // At 64 KiB the value is sixteen times the limit set below, so the save cannot fit.
    const std::string big(64 * 1024, 'c');
    {
        FilePrefs prefs(dir);
        double now = 0.0;
        prefs.SetClock([&] { return now; });
        prefs.SetString("Big", big);
        prefs.SetInt("Bet", 3);
        {
            // Files may not grow past 4 KiB: writes fail with EFBIG, as on a full disk.
            struct rlimit saved {};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            // By default SIGXFSZ ends the process. When it is ignored, the write that passes the
            // limit returns an error that FilePrefs can handle.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = saved;
            // Lowering just the soft limit lets the test raise it again without privileges. The
            // limit applies to the whole process, so it is put back before anything else is
            // written.
            small.rlim_cur = 4096;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            prefs.Flush();
            // Moves past the first wait so that the second Flush really tries again and fails the
            // same way.
            now += FilePrefs::FIRST_RETRY_SECONDS;
            prefs.Flush();
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        }
        const auto warnings = prefs.TakeWarnings();
        ASSERT_EQ(warnings.size(), 1u) << Joined(warnings);  // the retry does not repeat the same warning
        EXPECT_THAT(warnings[0], HasSubstr("could not save"));
        EXPECT_TRUE(prefs.Dirty());
        EXPECT_EQ(prefs.SaveFailure(), "File too large");
        EXPECT_EQ(prefs.GetString("Big", ""), big);
        EXPECT_EQ(prefs.GetInt("Bet", 0), 3);
        // A failed save must leave both files as they were, byte for byte.
        EXPECT_EQ(ReadFile(Path(FilePrefs::DATA_FILE)), main);
        EXPECT_EQ(ReadFile(Path(FilePrefs::BACKUP_FILE)), backup);
        EXPECT_THAT(NamesStartingWith("prefs.dat.tmp"), IsEmpty());

        // The clock has not moved since the second failure, so a Flush would still be waiting;
        // SaveNow tries regardless of the wait.
        EXPECT_TRUE(prefs.SaveNow());
        EXPECT_FALSE(prefs.Dirty());
        EXPECT_EQ(prefs.SaveFailure(), "");
        EXPECT_THAT(Joined(prefs.TakeWarnings()), HasSubstr("saved again"));
    }
    FilePrefs reopened(dir);
    EXPECT_EQ(reopened.GetString("Big", ""), big);
    EXPECT_EQ(reopened.GetInt("Bet", 0), 3);
}

TEST_F(FilePrefsTest, AProfileThatIsNotADirectoryIsLeftAlone)
{
    fs::create_directories(dir.parent_path());
    // A regular file takes the place of the profile directory.
    WriteFile(dir, "someone's file");
    FilePrefs prefs(dir);
    EXPECT_FALSE(prefs.Usable());
    EXPECT_THAT(Joined(prefs.TakeWarnings()), HasSubstr("not a directory"));
    // Without a usable profile the values still live in memory for the session; Flush writes
    // nothing over the file.
    prefs.SetInt("Bet", 2);
    prefs.Flush();
    EXPECT_EQ(prefs.GetInt("Bet", 0), 2);
    EXPECT_EQ(ReadFile(dir), "someone's file");
}

namespace {

// What a name in the profile is planted as.
enum class Planted { Pipe, Link, Directory };

// Takes away what is at the path and puts the chosen kind there. The link target matters for Link
// alone and is not checked, so the caller must have created it.
void Plant(const fs::path& path, Planted kind, const fs::path& linkTarget)
{
    fs::remove(path);
    switch (kind) {
    case Planted::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Planted::Link: fs::create_symlink(linkTarget, path); break;
    case Planted::Directory: fs::create_directory(path); break;
    }
}

bool IsKind(const fs::path& path, Planted kind)
{
    // symlink_status looks at the link itself, where status would report the file it points to.
    const auto status = fs::symlink_status(path);
    switch (kind) {
    case Planted::Pipe: return status.type() == fs::file_type::fifo;
    case Planted::Link: return status.type() == fs::file_type::symlink;
    case Planted::Directory: return status.type() == fs::file_type::directory;
    }
    return false;
}

// Stops a test that hangs (a pipe opened for reading waits for a writer for ever).
class HangGuard {
public:
    // If the alarm goes off, its signal ends the whole test process. The destructor cancels it,
    // also when a failed assertion leaves the test early.
    HangGuard() { ::alarm(20); }
    ~HangGuard() { ::alarm(0); }
};

}  // namespace

TEST_F(FilePrefsTest, WhatIsNotARegularFileIsSetAsideUnopenedAndNeverFollowed)
{
    struct Case {
        const char* what;
        std::string_view name;
        Planted kind;
        const char* bet;  // the value the start finds: the last good copy's "1", or the defaults' "<absent>"
    };
    // The expected value follows from what is lost. Without the data file the copy gives 1;
    // without the key neither file opens; the lock file holds no values, so replacing it leaves 2.
    const Case cases[] = {
        {"data file as a pipe", FilePrefs::DATA_FILE, Planted::Pipe, "1"},
        {"data file as a link", FilePrefs::DATA_FILE, Planted::Link, "1"},
        {"data file as a directory", FilePrefs::DATA_FILE, Planted::Directory, "1"},
        // The data file is missing then, so that the start reads the copy.
        {"last good copy as a pipe", FilePrefs::BACKUP_FILE, Planted::Pipe, "<absent>"},
        {"last good copy as a link", FilePrefs::BACKUP_FILE, Planted::Link, "<absent>"},
        {"key as a pipe", FilePrefs::KEY_FILE, Planted::Pipe, "<absent>"},
        {"key as a link", FilePrefs::KEY_FILE, Planted::Link, "<absent>"},
        {"lock file as a pipe", FilePrefs::LOCK_FILE, Planted::Pipe, "2"},
        {"lock file as a link", FilePrefs::LOCK_FILE, Planted::Link, "2"},
    };
    const HangGuard guard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        Save(dir, {{"Bet", "1"}});
        Save(dir, {{"Bet", "2"}});
        // A link points at a copy of the file it replaces, outside the profile, readable by all:
        // following it would load it (or, for the key, tighten its mode).
        const fs::path outside = dir.parent_path() / "elsewhere";
        fs::remove(outside);
        // The copy has to be made before Plant removes the original.
        fs::copy_file(Path(c.name), outside);
        fs::permissions(outside, fs::perms(0644));
        const std::string outsideBytes = ReadFile(outside);
        Plant(Path(c.name), c.kind, outside);
        if (c.name == FilePrefs::BACKUP_FILE) fs::remove(Path(FilePrefs::DATA_FILE));

        std::vector<std::string> warnings;
        {
            FilePrefs prefs(dir);
            EXPECT_TRUE(prefs.Usable());
            EXPECT_EQ(prefs.Find("Bet").value_or("<absent>"), c.bet);
            warnings = prefs.TakeWarnings();
            prefs.SetInt("Bet", 5);
            prefs.Flush();
            EXPECT_FALSE(prefs.Dirty());
        }
        // Finding the entry under its new name with its kind unchanged shows that it was renamed,
        // not opened, copied or deleted.
        const auto aside = NamesStartingWith(std::string(c.name) + ".damaged-");
        ASSERT_EQ(aside.size(), 1u) << Joined(warnings);
        EXPECT_TRUE(IsKind(Path(aside[0]), c.kind));
        EXPECT_THAT(Joined(warnings), HasSubstr(aside[0]));
        // The unchanged mode and bytes show that neither the start nor the save reached through a
        // link.
        EXPECT_EQ(Mode(outside), 0644u);
        EXPECT_EQ(ReadFile(outside), outsideBytes);
        // The session went on normally after the entry was moved, and its save reads back.
        EXPECT_EQ(Reopen({"Bet"}), (State{{"Bet", "5"}}));
    }
}

TEST_F(FilePrefsTest, OneGameAtATimeHoldsAProfile)
{
    Save(dir, {{"Bet", "1"}});
    FilePrefs first(dir);
    ASSERT_TRUE(first.Usable());
    // The first game is in the middle of a write.
    WriteFile(Path("prefs.dat.tmp"), "half a write");
    {
        FilePrefs second(dir);
        EXPECT_FALSE(second.Usable());
        EXPECT_TRUE(second.HeldByAnotherGame());
        EXPECT_THAT(Joined(second.TakeWarnings()), HasSubstr("another game"));
        second.SetInt("Bet", 9);
        second.Flush();
        // Even the immediate save reports failure, because the second object does not own the
        // profile.
        EXPECT_FALSE(second.SaveNow());
    }
    EXPECT_EQ(ReadFile(Path("prefs.dat.tmp")), "half a write");
    fs::remove(Path("prefs.dat.tmp"));
    // The second object is gone by now, in the same process; its end must not have released the
    // first one's hold.
    first.SetInt("Bet", 2);
    first.Flush();
    EXPECT_FALSE(first.Dirty());
    EXPECT_EQ(OnDisk({"Bet"}), (State{{"Bet", "2"}}));
}

TEST_F(FilePrefsTest, AnIntactFileThatCannotBeReadStopsTheStartTouchingNothing)
{
    Save(dir, {{"Bet", "1"}});
    Save(dir, {{"Bet", "2"}});
    // Maps each file name to its bytes, so the comparison also notices a file that was added,
    // renamed or removed.
    const auto contents = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir)) {
            files[entry.path().filename().string()] = ReadFile(entry.path());
        }
        return files;
    };
    const auto before = contents();
    fs::permissions(Path(FilePrefs::DATA_FILE), fs::perms::none);

    // Root reads a file whatever its mode, so as root the start runs as the user nobody, who owns
    // the profile then.
    const bool isRoot = ::geteuid() == 0;
    if (isRoot) {
        // mkdtemp makes the folder for its owner alone; the search bit lets the other user pass
        // through to the profile.
        fs::permissions(dir.parent_path(), fs::perms(0711));
        for (const auto& entry : fs::directory_iterator(dir))
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // As root the start runs in a forked child. Otherwise there is no fork and the value is 0, so
    // this same process takes the child's branch and then goes on to the parent's part.
    const pid_t child = isRoot ? ::fork() : 0;
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string report;
        // The group is changed first, because a process that has given up root can no longer
        // change it.
        if (!isRoot || (::setgid(65534) == 0 && ::setuid(65534) == 0)) {
            FilePrefs prefs(dir);
            report = std::string(prefs.Usable() ? "usable\n" : "unusable\n") + Joined(prefs.TakeWarnings());
            // A save after the refused start must leave the files alone too, which the comparison
            // at the end checks.
            prefs.SetInt("Bet", 7);
            prefs.Flush();
        } else {
            report = "could not become nobody";
        }
        // The child leaves through _exit so that it does not return into the test framework or run
        // the fixture's clean-up on the parent's files.
        if (isRoot) {
            // The parent reads whatever arrives; a short write shows as a wrong report there.
            if (::write(pipeFds[1], report.data(), report.size()) < 0) ::_exit(1);
            ::_exit(0);
        }
        // The report goes beside the profile, not into it, or it would show up as a change in the
        // final comparison.
        WriteFile(dir.parent_path() / "report", report);
    }
    ::close(pipeFds[1]);
    std::string report;
    if (isRoot) {
        char buffer[4096];
        // Reads until the end of the pipe, which comes once all write ends are closed; that is why
        // the parent closes its own first.
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
        int status = 0;
        ::waitpid(child, &status, 0);
    } else {
        report = ReadFile(dir.parent_path() / "report");
    }
    ::close(pipeFds[0]);

    EXPECT_THAT(report, ::testing::StartsWith("unusable\n"));
    EXPECT_THAT(report, HasSubstr("prefs.dat could not be read (Permission denied)"));
    // A file that cannot be read is not a damaged one: setting it aside would take good data away
    // from the player.
    EXPECT_EQ(report.find("damaged"), std::string::npos) << report;
    // The bytes can be compared again once the mode is back; until then ReadFile would give an
    // empty string to a user other than root.
    fs::permissions(Path(FilePrefs::DATA_FILE), fs::perms(0600));
    EXPECT_EQ(contents(), before);
}

TEST_F(FilePrefsTest, FailedSavesAreRetriedAfterAWaitThatDoublesUpToThirtySeconds)
{
    bool failing = true;
    double now = 0.0;
    std::vector<double> tries;
    FilePrefs prefs(dir, [&](std::string_view step) {
        // This is the first step of a save, so one entry is recorded for each try and the later
        // steps never run while it fails.
        if (step != "create-temp") return WriteFault::None;
        tries.push_back(now);
        return failing ? WriteFault::Fail : WriteFault::None;
    });
    prefs.SetClock([&] { return now; });
    const auto frames = [&](double from, double to) {
        // Counts whole frames and divides, instead of adding up 1/60, so the times of full seconds
        // come out exact. Both ends are included.
        for (int frame = static_cast<int>(from * 60.0); frame <= static_cast<int>(to * 60.0); ++frame) {
            now = frame / 60.0;
            prefs.Flush();
        }
    };
    // Two minutes of frames, each ending in a Flush as the game's do.
    prefs.SetInt("Bet", 1);
    frames(0.0, 120.0);
    // The gaps are 1, 2, 4, 8, 16, 30 and 30 seconds. After 16 the doubled wait would be 32 and is
    // held at 30; the next try would fall at 121, after the last frame.
    EXPECT_EQ(tries, (std::vector<double>{0, 1, 3, 7, 15, 31, 61, 91}));
    EXPECT_TRUE(prefs.Dirty());
    EXPECT_EQ(prefs.SaveFailure(), "injected failure");

    // At exit the save is tried at once, whatever the wait.
    tries.clear();
    EXPECT_FALSE(prefs.SaveNow());
    // The clock stands at the last frame, one second before the next regular try.
    EXPECT_EQ(tries, (std::vector<double>{120}));

    // A save that goes through ends the waiting: the next failure waits one second again.
    failing = false;
    // Thirty seconds is the longest wait, so a retry after the failure at 120 falls within this
    // range at the latest on its last frame.
    frames(120.0, 150.0);
    EXPECT_FALSE(prefs.Dirty());
    EXPECT_EQ(prefs.SaveFailure(), "");
    failing = true;
    tries.clear();
    prefs.SetInt("Bet", 2);
    frames(150.5, 152.0);
    // The new change is tried at once, since no wait is left over, and again one second later. The
    // doubled wait would end at 153.5, outside the range.
    EXPECT_EQ(tries, (std::vector<double>{150.5, 151.5}));
}

TEST_F(FilePrefsTest, ADirectoryInTheWayOfATemporaryFileIsSetAside)
{
    for (const std::string_view name : {"prefs.dat.tmp", "prefs.dat.bak.tmp"}) {
        for (const bool atStart : {true, false}) {
            SCOPED_TRACE(std::string(name) + (atStart ? " before the start" : " while playing"));
            fs::remove_all(dir);
            Save(dir, {{"Bet", "1"}});
            Save(dir, {{"Bet", "2"}});
            const auto plant = [&] {
                // With a file inside, the directory can be neither opened as a temporary file nor
                // removed by a plain delete, so it has to be moved.
                fs::create_directory(Path(name));
                WriteFile(Path(name) / "inside", "kept");
            };
            if (atStart) plant();
            {
                FilePrefs prefs(dir);
                // Planted after the start, the directory is met by the save itself and not by the
                // start's clearing of leftovers.
                if (!atStart) plant();
                prefs.SetInt("Bet", 3);
                prefs.Flush();
                // The save succeeds within the same Flush: moving the obstacle away costs no
                // failed try and no wait.
                EXPECT_FALSE(prefs.Dirty());
                EXPECT_EQ(prefs.SaveFailure(), "");
                EXPECT_THAT(Joined(prefs.TakeWarnings()), HasSubstr("was in the way of saving"));
            }
            const auto aside = NamesStartingWith(std::string(name) + ".damaged-");
            ASSERT_EQ(aside.size(), 1u);
            // The directory was moved whole, with its contents, as it may belong to somebody.
            EXPECT_EQ(ReadFile(Path(aside[0]) / "inside"), "kept");
            std::vector<std::string> warnings;
            EXPECT_EQ(Reopen({"Bet"}, &warnings), (State{{"Bet", "3"}}));
            // A directory already set aside gives the next start nothing to report.
            EXPECT_THAT(warnings, IsEmpty());
        }
    }
}
