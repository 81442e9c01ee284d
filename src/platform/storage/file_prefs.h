#pragma once

#include "platform/secure_prefs.h"
#include "platform/storage/posix_files.h"
#include "platform/storage/prefs_codec.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {

// What a write-fault hook tells the step it was asked about: go on, fail as an I/O error would (the
// write is cleaned up and reported), or stop right there as if the process had been killed.
enum class WriteFault { None, Fail, Die };

// Called with the name of each write step just before it runs; tests use it to interrupt a Flush.
using WriteFaultHook = std::function<WriteFault(std::string_view step)>;

// How hard saving works to keep the profile through a crash or a power cut.
enum class Durability {
    // Every file is synced before it takes the place of the old one, the directory after, and the
    // data file it replaces is kept as the last good copy: the profile that holds a player's game.
    Durable,
    // For a throwaway profile that is removed at exit (play scripts, benchmarks, screenshots): the
    // data file is written over in place, through a descriptor kept open, with no temporary file, no
    // sync and no last good copy. A crash can leave it damaged; never for a profile that holds a
    // player's game.
    Scratch,
};

// The preferences of one profile directory, encrypted and authenticated on disk. The directory holds
// the data file, its last good copy, the key file and the lock file; damaged files (and anything that
// is not a regular file where one of those belongs: a link, a pipe, a directory) are set aside beside
// them under new names, "<name>.damaged-<UTC time>", of which the newest few of each name are kept.
// Links are never followed. Values live in memory; Flush writes them all, atomically, when they
// changed. One FilePrefs at a time holds a profile: it locks the lock file (flock) for its whole
// life. Nothing here throws: every problem becomes a warning line for the caller to print.
class FilePrefs final : public SecurePrefs {
public:
    static constexpr std::string_view DATA_FILE = "prefs.dat";
    static constexpr std::string_view BACKUP_FILE = "prefs.dat.bak";
    static constexpr std::string_view KEY_FILE = "prefs.key";
    static constexpr std::string_view LOCK_FILE = "prefs.lock";
    // Files set aside under one name and tag beyond this many are removed, the oldest first.
    static constexpr std::size_t KEEP_SET_ASIDE = 5;
    // After a failed save Flush waits this long before trying again, twice as long after each
    // further failure, up to the longest wait; a save that goes through ends the waiting.
    static constexpr double FIRST_RETRY_SECONDS = 1.0;
    static constexpr double LONGEST_RETRY_SECONDS = 30.0;

    // The write steps of Flush in order, as the fault hook names them. The two backup steps are left
    // out when there is no intact data file to keep.
    static constexpr std::array<std::string_view, 8> WRITE_STEPS = {
        "create-temp", "write-temp",    "finish-temp",  "sync-temp",
        "link-backup", "rename-backup", "replace-main", "sync-dir",
    };
    // The write steps of a scratch profile, over the data file itself: its first half, the rest,
    // and the cut to the new length when it shrank.
    static constexpr std::array<std::string_view, 3> SCRATCH_WRITE_STEPS = {"write-main", "finish-main", "trim-main"};

    // Opens (creating it, mode 0700, when missing) the profile in `dir` and loads it, repairing what
    // it can; TakeWarnings tells what happened. Called once at start-up.
    explicit FilePrefs(std::filesystem::path dir, WriteFaultHook faultHook = {},
                       Durability durability = Durability::Durable);
    ~FilePrefs() override;
    FilePrefs(const FilePrefs&) = delete;
    FilePrefs& operator=(const FilePrefs&) = delete;

    std::optional<std::string> Find(std::string_view key) const override;
    void Store(std::string_view key, std::string_view value) override;
    std::vector<std::pair<std::string, std::string>> Entries() const override
    {
        return {_entries.begin(), _entries.end()};
    }
    // Writes every value when something changed since the last good write. On failure the values stay
    // in memory and the files on disk are left as they were; a later Flush tries again once the
    // retry wait has passed.
    void Flush() override;
    // Writes what is unsaved now, whatever the retry wait (at exit); true when nothing is left unsaved.
    bool SaveNow();
    // The monotonic clock, in seconds, that times the retry wait (a steady clock unless replaced).
    void SetClock(std::function<double()> seconds) { _seconds = std::move(seconds); }

    // False when the profile cannot be used at all this session (the reason is among the warnings):
    // values are then kept in memory only and nothing on disk is touched.
    bool Usable() const { return _usable; }
    Durability GetDurability() const { return _durability; }
    // True when the profile is not usable because another FilePrefs (another game) holds its lock.
    bool HeldByAnotherGame() const { return _heldByAnother; }
    // True while some value has not reached the disk yet.
    bool Dirty() const { return _dirty; }
    // Why the last attempt to save failed, in a few words ("No space left on device"), while values
    // are left unsaved; empty when nothing failed or a later save went through.
    const std::string& SaveFailure() const { return _saveFailure; }
    // The warning lines gathered since the last call, oldest first; the caller prints them.
    std::vector<std::string> TakeWarnings();

private:
    enum class WriteOutcome { Done, Failed, Died };

    void Load();
    // Reads the key and the data files, repairing what it can.
    void LoadSaved();
    // Takes the profile's lock; false (the profile unusable) when another game holds it.
    bool LockProfile();
    void RemoveLeftovers();
    // Sets aside a directory found where a temporary file of a write belongs; an empty text on
    // success, else what failed.
    std::string SetAsideInTheWay(std::string_view name);
    // Saves now when something is unsaved, starting or lengthening the retry wait when it fails.
    void Save();
    // Reads the key file; false when it is missing or had to be set aside.
    bool LoadKey();
    // Makes a new random key file; an empty text on success, else what failed (and the errno's
    // text in _keyError).
    std::string CreateKey();
    // Warns about a failed save, once per distinct failure, so a Flush retried often stays quiet;
    // `reason` is the few words SaveFailure gives.
    void ReportSaveFailure(std::string error, std::string reason);
    void SetAsideDataFiles(std::string_view tag, std::string_view why);
    // Reads one data file into `entries`; sets it aside (with a warning) when it is damaged.
    bool LoadDataFile(std::string_view name, PrefsEntries& entries, bool& existed);
    // Moves a file to a new name "<name>.<tag>-<UTC time>" that no earlier file has; nothing (and the
    // errno in `error`) when it could not.
    std::optional<std::string> SetAside(std::string_view name, std::string_view tag, int& error);
    WriteOutcome WriteAtomically(const PrefsBytes& bytes, std::string& error, std::string& reason);
    // The scratch profile's write: over the data file, in place.
    WriteOutcome WriteInPlace(const PrefsBytes& bytes, std::string& error, std::string& reason);
    void Warn(std::string line);
    void MarkUnusable(std::string line);

    std::filesystem::path _dir;
    WriteFaultHook _faultHook;
    Durability _durability;
    std::function<double()> _seconds;
    UniqueFd _lock;
    // A scratch profile's data file, open from its first save on, and the length last written to it
    // (-1 before that, so the first save cuts whatever was there).
    UniqueFd _scratchData;
    off_t _scratchSize = -1;
    PrefsEntries _entries;
    PrefsKey _key{};
    bool _haveKey = false;
    bool _usable = true;
    bool _heldByAnother = false;
    bool _dirty = false;
    // The data file on disk is one this program wrote or read intact, so it may become the last good copy.
    bool _mainIsGood = false;
    // After a simulated death nothing touches the disk any more.
    bool _halted = false;
    std::string _lastSaveError;
    std::string _saveFailure;
    std::string _keyError;
    // The wait after the last failed save (0 while saves go through) and when it ends.
    double _retryWait = 0.0;
    double _retryAt = 0.0;
    std::vector<std::string> _warnings;
};

}  // namespace zarnavo::platform
