// The profile's load-repair-save cycle. An input is a short script of what happens to a profile
// between starts, one command a line:
//   set KEY VALUE     a value the next save stores
//   save              a start of the game that stores the values set so far and saves
//   cut FILE N        the file shortened to N bytes (N taken modulo its size plus one)
//   flip FILE N       one bit of the file flipped, at byte N modulo its size
//   write FILE TEXT   the file replaced by TEXT (the rest of the line)
//   remove FILE       the file removed
//   mkdir FILE        a directory in place of the file
//   link FROM TO      TO made another name of FROM (a hard link)
//   copy FROM TO      TO made a copy of FROM
// FILE is key, dat, bak, tmp or baktmp (prefs.key, prefs.dat, prefs.dat.bak and the two temporary
// files). Then the game starts once more. Whatever the script did, that start must find either the
// values of one of the saves or none at all, a save from there must succeed or say why it failed,
// and a save that succeeded must come back whole at the next start, with nothing to say.
#include "fuzz_support.h"

#include "platform/storage/file_prefs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

using namespace zarnavo;
namespace fs = std::filesystem;
using platform::FilePrefs;
using platform::PrefsEntries;

namespace {

// How many commands of an input run: past that, an input only grows slower.
constexpr std::size_t MAX_COMMANDS = 24;

std::optional<fs::path> FileNamed(const fs::path& dir, std::string_view word)
{
    if (word == "key") return dir / FilePrefs::KEY_FILE;
    if (word == "dat") return dir / FilePrefs::DATA_FILE;
    if (word == "bak") return dir / FilePrefs::BACKUP_FILE;
    if (word == "tmp") return dir / "prefs.dat.tmp";
    if (word == "baktmp") return dir / "prefs.dat.bak.tmp";
    return std::nullopt;
}

std::string_view NextWord(std::string_view& rest)
{
    const std::size_t start = std::min(rest.find_first_not_of(' '), rest.size());
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return word;
}

std::size_t Number(std::string_view word)
{
    std::size_t value = 0;
    for (const char c : word.substr(0, 9)) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, std::string_view bytes)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool IsRegular(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs one command of the script against the profile in `dir`.
void Damage(const fs::path& dir, std::string_view verb, std::string_view rest)
{
    const auto file = FileNamed(dir, NextWord(rest));
    if (!file) return;
    std::error_code ignored;
    if (verb == "remove") {
        fs::remove_all(*file, ignored);
    } else if (verb == "mkdir") {
        fs::remove_all(*file, ignored);
        fs::create_directory(*file, ignored);
    } else if (verb == "write") {
        WriteAll(*file, rest);
    } else if ((verb == "cut" || verb == "flip") && IsRegular(*file)) {
        std::string bytes = ReadAll(*file);
        const std::size_t at = Number(NextWord(rest));
        if (verb == "cut") {
            bytes.resize(at % (bytes.size() + 1));
        } else if (!bytes.empty()) {
            bytes[at % bytes.size()] = static_cast<char>(bytes[at % bytes.size()] ^ (1 << (at % 8)));
        }
        WriteAll(*file, bytes);
    } else if (verb == "link" || verb == "copy") {
        const auto to = FileNamed(dir, NextWord(rest));
        if (!to || *to == *file || !IsRegular(*file)) return;
        fs::remove_all(*to, ignored);
        if (verb == "link") {
            fs::create_hard_link(*file, *to, ignored);
        } else {
            fs::copy_file(*file, *to, ignored);
        }
    }
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path dir = fuzz::ScratchDir() / "profile";
    std::error_code ignored;
    fs::remove_all(dir, ignored);

    // Every state a save left on disk; the defaults are always a possible outcome.
    std::vector<PrefsEntries> saved{PrefsEntries{}};
    PrefsEntries toSet;
    std::string_view script = fuzz::Text(data, size);
    for (std::size_t commands = 0; !script.empty() && commands < MAX_COMMANDS; ++commands) {
        const std::size_t end = std::min(script.find('\n'), script.size());
        std::string_view rest = script.substr(0, end);
        script.remove_prefix(std::min(end + 1, script.size()));
        const std::string_view verb = NextWord(rest);
        if (verb == "set") {
            const std::string_view key = NextWord(rest);
            if (!key.empty()) toSet.insert_or_assign(std::string(key), std::string(rest));
        } else if (verb == "save") {
            FilePrefs prefs(dir);
            for (const auto& [key, value] : toSet) prefs.Store(key, value);
            prefs.Flush();
            if (prefs.Usable() && !prefs.Dirty()) {
                const auto entries = prefs.Entries();
                saved.emplace_back(entries.begin(), entries.end());
            }
        } else {
            Damage(dir, verb, rest);
        }
    }

    std::vector<std::pair<std::string, std::string>> expected;
    {
        FilePrefs prefs(dir);
        const std::vector<std::string> warnings = prefs.TakeWarnings();
        if (!prefs.Usable()) {
            fuzz::Require(!warnings.empty(), "an unusable profile says why");
            return 0;
        }
        const auto entries = prefs.Entries();
        const PrefsEntries found(entries.begin(), entries.end());
        fuzz::Require(std::find(saved.begin(), saved.end(), found) != saved.end(),
                      "a start finds the values of one of the saves, or none");

        prefs.Store("fuzz", "after the repair");
        prefs.Flush();
        if (prefs.Dirty()) {
            fuzz::Require(!prefs.TakeWarnings().empty(), "a save that failed says so");
            return 0;
        }
        expected = prefs.Entries();
    }
    FilePrefs reopened(dir);
    const std::vector<std::string> warnings = reopened.TakeWarnings();
    fuzz::Require(warnings.empty(), "the start after a good save has nothing to say, yet said:\n" + Joined(warnings));
    fuzz::Require(reopened.Usable() && reopened.Entries() == expected, "a good save comes back whole");
    return 0;
}
