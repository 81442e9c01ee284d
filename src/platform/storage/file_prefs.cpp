/*
 * Keeps preferences as key and value pairs in memory and stores them as one sealed file in a
 * profile directory. Construction does the loading in a fixed order: the directory is made, the
 * lock taken, the key read, the data file or its last good copy opened, and leftover temporary
 * files cleared. After that, Store only changes memory and marks it dirty, and Flush or SaveNow go
 * through Save, which seals the entries and writes them in one of two ways. A problem that makes
 * the profile unusable turns saving off, while a failed save is retried later. Messages for the
 * user collect as warnings until TakeWarnings hands them over.
 */
#include "platform/storage/file_prefs.h"

#include "platform/storage/posix_files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

namespace zarnavo::platform {

namespace {

// Both temporary names sit in the profile directory itself, so renaming them onto the real files
// stays within one directory.
constexpr std::string_view TEMP_FILE = "prefs.dat.tmp";
constexpr std::string_view BACKUP_TEMP_FILE = "prefs.dat.bak.tmp";
// Far above anything the game stores; a bigger file is damaged, and the cap bounds what a load allocates.
constexpr std::size_t MAX_FILE_SIZE = 16u << 20;

// Makes a std::string of a view so that it can be joined to message text with +.
std::string Text(std::string_view view)
{
    return std::string(view);
}

// The steady clock does not jump when the system time is set, so a retry wait can be neither
// skipped nor stretched by it.
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Copies a file into a new one (mode 0600) and syncs it: the backup when hard links are missing.
int CopyToNewFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const ReadResult read = ReadWholeFile(from, MAX_FILE_SIZE);
    if (read.error != 0) return read.error;
    if (read.tooLarge) return EFBIG;
    // O_EXCL makes the call fail if the name is taken, so the caller clears it first.
    UniqueFd fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.Valid()) return errno;
    int error = WriteAll(fd.Get(), read.bytes);
    if (error == 0 && ::fsync(fd.Get()) != 0) error = errno;
    // Closing can report a write error of its own, so its result counts, but only when nothing
    // failed earlier: the first error is the one returned. Any error also removes the partial
    // copy, so no half-written file can be renamed into place as the backup.
    const int closeError = fd.Close();
    if (error == 0) error = closeError;
    if (error != 0) RemoveFile(to);
    return error;
}

}  // namespace

FilePrefs::FilePrefs(std::filesystem::path dir, WriteFaultHook faultHook, Durability durability)
    : _dir(std::move(dir).lexically_normal()),
      _faultHook(std::move(faultHook)),
      _durability(durability),
      _seconds(SteadySeconds)
{
    // A path given with a trailing slash, such as "/a/profile/", keeps an empty last part after
    // normalising. Its parent would then be the profile itself, and Load would create that along
    // with the parents, without the 0700 mode. Dropping the slash gives "/a/profile", whose parent
    // is "/a".
    if (!_dir.has_filename() && _dir.has_parent_path()) _dir = _dir.parent_path();
    Load();
}

// Wipes the key from memory with a call that the compiler may not optimise away. Nothing is saved
// here: changes that must last need a Flush or SaveNow before destruction.
FilePrefs::~FilePrefs()
{
    sodium_memzero(_key.data(), _key.size());
}

std::optional<std::string> FilePrefs::Find(std::string_view key) const
{
    const auto it = _entries.find(key);
    if (it == _entries.end()) return std::nullopt;
    return it->second;
}

void FilePrefs::Store(std::string_view key, std::string_view value)
{
    const auto it = _entries.find(key);
    // Storing the value already held leaves the dirty mark alone, so repeated identical calls
    // cause no disk write.
    if (it != _entries.end() && it->second == value) return;
    _entries.insert_or_assign(std::string(key), std::string(value));
    _dirty = true;
}

std::vector<std::string> FilePrefs::TakeWarnings()
{
    // The list is emptied as it is returned, so each warning is handed out once.
    return std::exchange(_warnings, {});
}

void FilePrefs::Warn(std::string line)
{
    _warnings.push_back(std::move(line));
}

void FilePrefs::MarkUnusable(std::string line)
{
    // Save returns at once from here on, which is what keeps the profile untouched. Find and Store
    // go on working on the entries in memory.
    _usable = false;
    Warn(std::move(line) + "; preferences are kept in memory only and the profile is left untouched");
}

// Each step depends on the one before: the library must be ready before a key is drawn or a file
// opened, and the directory must exist before the lock file can be made in it. Every early return
// has gone through MarkUnusable, so the object stays usable as a memory-only store.
void FilePrefs::Load()
{
    if (!InitSodium()) {
        MarkUnusable("the encryption library could not be initialised");
        return;
    }
    struct stat info {};
    // stat follows links, so a link to a directory is accepted as the profile.
    if (::stat(_dir.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            MarkUnusable("the profile " + _dir.string() + " is not a directory");
            return;
        }
    } else {
        // Errors while making the parents are ignored because the mkdir below then fails too and
        // reports the reason. The profile itself is made by mkdir to get mode 0700 from the start,
        // and EEXIST is accepted since another process may have made it after the check above.
        std::error_code ignored;
        if (_dir.has_parent_path()) std::filesystem::create_directories(_dir.parent_path(), ignored);
        if (::mkdir(_dir.c_str(), 0700) != 0 && errno != EEXIST) {
            MarkUnusable("the profile directory " + _dir.string() + " could not be created (" + ErrorText(errno) + ")");
            return;
        }
    }
    // Before anything is read or removed: what another game is writing is not a leftover.
    if (!LockProfile()) return;
    LoadSaved();
    // Only once the saved state could be read: a profile that cannot be used is left as it is.
    if (_usable) RemoveLeftovers();
}

// Returns false only when the profile has been marked unusable. If locking is merely impossible,
// for instance because the file cannot be opened, it warns and returns true, so the game runs and
// saves without the protection of a lock.
bool FilePrefs::LockProfile()
{
    const auto path = _dir / LOCK_FILE;
    OpenedFile file = OpenRegularFile(path, O_RDWR | O_CREAT);
    if (!file.notRegular.empty()) {
        int error = 0;
        const auto aside = SetAside(LOCK_FILE, "damaged", error);
        if (!aside) {
            MarkUnusable("the lock file " + Text(LOCK_FILE) + " is " + Text(file.notRegular) +
                         " and could not be set aside (" + ErrorText(error) + ")");
            return false;
        }
        Warn("the lock file " + Text(LOCK_FILE) + " was " + Text(file.notRegular) + " and was set aside as " + *aside);
        // The name is free now, so O_CREAT makes a fresh lock file.
        file = OpenRegularFile(path, O_RDWR | O_CREAT);
    }
    // A profile that cannot be written to can still be locked through a lock file that is there.
    if (file.error == EACCES || file.error == EROFS) file = OpenRegularFile(path, O_RDONLY);
    if (!file.fd.Valid()) {
        Warn("the profile could not be locked (" +
             (file.notRegular.empty() ? ErrorText(file.error) : "the lock file is " + Text(file.notRegular)) +
             "); another game started on it could overwrite this one's progress");
        return true;
    }
    int result = 0;
    do {
        // LOCK_NB makes a lock held elsewhere return EWOULDBLOCK at once instead of hanging the
        // start until the other game ends.
        result = ::flock(file.fd.Get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) {
            _heldByAnother = true;
            MarkUnusable("another game is using the profile " + _dir.string());
            return false;
        }
        Warn("the profile could not be locked (" + ErrorText(errno) +
             "); another game started on it could overwrite this one's progress");
        return true;
    }
    // The lock lasts as long as this descriptor is open, so it moves into the object. Leaving it
    // in the local variable would release it on return.
    _lock = std::move(file.fd);
    return true;
}

void FilePrefs::LoadSaved()
{
    if (!LoadKey()) {
        // LoadKey returns false in two situations, and _usable tells them apart: when it is false
        // the key could not be dealt with and nothing more may be touched; when it is still true
        // there is simply no key, and a new one can be made.
        if (!_usable) return;
        // Files sealed with the lost key cannot be opened with a new one. They are moved away
        // before the new key exists, so later saves do not replace them.
        SetAsideDataFiles("no-key", "the key file " + Text(KEY_FILE) +
                                        " is missing or unusable, so the saved preferences cannot be read");
        if (!_usable) return;
        // Nothing is unsaved yet, so there is no failure to show: the first save tries again.
        if (auto error = CreateKey(); !error.empty()) ReportSaveFailure(std::move(error), std::string());
        return;
    }

    PrefsEntries entries;
    bool mainExisted = false;
    bool backupExisted = false;
    if (LoadDataFile(DATA_FILE, entries, mainExisted)) {
        _entries = std::move(entries);
        // Allows the next atomic save to turn the data file into the last good copy. It is set
        // only once the data file has been opened intact or written in full, so a doubtful file
        // does not displace the copy.
        _mainIsGood = true;
        return;
    }
    // A data file that exists but could not be read may be newer than the copy. Falling back here
    // would let the next save replace it with older entries.
    if (!_usable) return;
    if (LoadDataFile(BACKUP_FILE, entries, backupExisted)) {
        _entries = std::move(entries);
        // The data file is rewritten from the copy by the next Flush.
        _dirty = true;
        Warn("the last good copy " + Text(BACKUP_FILE) + " is used" +
             (mainExisted ? "" : ", since the preference file " + Text(DATA_FILE) + " was missing"));
        return;
    }
    // With neither file present this stays silent: a profile that has a key but was never saved is
    // no loss to report.
    if (mainExisted || backupExisted) Warn("no intact preference file is left; starting from the defaults");
}

void FilePrefs::RemoveLeftovers()
{
    for (const auto name : {TEMP_FILE, BACKUP_TEMP_FILE}) {
        const auto path = _dir / name;
        struct stat info {};
        // lstat looks at the name itself, so a dangling link is found as well.
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (auto error = SetAsideInTheWay(name); !error.empty()) Warn(std::move(error));
            continue;
        }
        const int error = RemoveFile(path);
        if (error == 0) {
            Warn("removed " + Text(name) + ", left by a write that did not finish");
        } else {
            Warn("could not remove " + Text(name) + ", left by a write that did not finish (" + ErrorText(error) + ")");
        }
    }
}

// Returns an empty string once the name is free, and otherwise the text of the error. The success
// is put among the warnings here, so callers deal only with the failure.
std::string FilePrefs::SetAsideInTheWay(std::string_view name)
{
    int error = 0;
    const auto aside = SetAside(name, "damaged", error);
    if (!aside) {
        return "a directory is in the way of saving as " + Text(name) + " and could not be set aside (" +
               ErrorText(error) + ")";
    }
    Warn("a directory was in the way of saving as " + Text(name) + "; it was set aside as " + *aside);
    return {};
}

// Returns true only with the full key in _key and _haveKey set. A missing file, or a damaged one
// that was set aside, gives false with the profile still usable; a failure to open, read or set
// aside gives false after MarkUnusable. The difference matters to LoadSaved, which makes a new key
// only in the first case.
bool FilePrefs::LoadKey()
{
    const auto path = _dir / KEY_FILE;
    OpenedFile file = OpenRegularFile(path, O_RDONLY);
    if (file.error == ENOENT) return false;
    if (file.error != 0) {
        MarkUnusable("the key file " + Text(KEY_FILE) + " could not be opened (" + ErrorText(file.error) + ")");
        return false;
    }
    // A link is never followed, nor a pipe read: either counts as a damaged key.
    bool intact = file.notRegular.empty() && file.info.st_size == static_cast<off_t>(PREFS_KEY_SIZE);
    if (intact) {
        std::size_t got = 0;
        // read may deliver fewer bytes than asked for, so the loop goes on until the key is full.
        // A result of 0 means the file ended early, for example because it shrank after its size
        // was taken; got then falls short and the key counts as damaged.
        while (got < _key.size()) {
            const ssize_t n = ::read(file.fd.Get(), _key.data() + got, _key.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                MarkUnusable("the key file " + Text(KEY_FILE) + " could not be read (" + ErrorText(errno) + ")");
                sodium_memzero(_key.data(), _key.size());
                return false;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        intact = got == _key.size();
    }
    if (!intact) {
        // Part of the key may have been read already, so the buffer is wiped before the file is
        // given up.
        sodium_memzero(_key.data(), _key.size());
        file.fd.Reset();
        const std::string what = file.notRegular.empty() ? "is not a " + std::to_string(PREFS_KEY_SIZE) + "-byte file"
                                                         : "is " + Text(file.notRegular);
        int error = 0;
        if (const auto aside = SetAside(KEY_FILE, "damaged", error)) {
            Warn("the key file " + Text(KEY_FILE) + " " + what + " and was set aside as " + *aside);
        } else {
            MarkUnusable("the key file " + Text(KEY_FILE) + " is damaged and could not be set aside (" +
                         ErrorText(error) + ")");
        }
        return false;
    }
    // 077 covers the group and other permission bits. Mode 0644 gives 044, so the file is
    // restricted to 0600; mode 0600 gives 0 and is left alone.
    if ((file.info.st_mode & 077) != 0) {
        // The open file itself, never what a link might point at.
        if (::fchmod(file.fd.Get(), 0600) == 0) {
            Warn("the key file " + Text(KEY_FILE) +
                 " could be read by other users; it is now readable by its owner only");
        } else {
            Warn("the key file " + Text(KEY_FILE) + " can be read by other users and could not be restricted (" +
                 ErrorText(errno) + ")");
        }
    }
    _haveKey = true;
    return true;
}

// Returns an empty string on success, otherwise the failed step and its reason. The key is drawn
// into a local variable and reaches _key only after the file is written, closed and, in Durable
// mode, synced. Entries are therefore never sealed with a key that failed to reach its file.
std::string FilePrefs::CreateKey()
{
    const auto path = _dir / KEY_FILE;
    PrefsKey key{};
    randombytes_buf(key.data(), key.size());
    // O_EXCL: an existing key file is never replaced. A write cut short leaves a key of the wrong
    // size, which the next start sets aside; no data file can have used it yet.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    int error = fd.Valid() ? 0 : errno;
    const bool created = fd.Valid();
    const bool durable = _durability == Durability::Durable;
    if (error == 0) error = WriteAll(fd.Get(), key);
    if (error == 0 && durable && ::fsync(fd.Get()) != 0) error = errno;
    const int closeError = fd.Close();
    if (error == 0) error = closeError;
    // Syncing the file covers its contents; the new name in the directory needs a sync of its own
    // to survive a power cut.
    if (error == 0 && durable) error = SyncDirectory(_dir);
    if (error != 0) {
        sodium_memzero(key.data(), key.size());
        // Only a file made by this call is removed. If the open failed because a key file exists,
        // that file stays.
        if (created) RemoveFile(path);
        // Holds the bare reason without the step, which Save passes on as the short form of the
        // failure.
        _keyError = ErrorText(error);
        return "creating the key file " + Text(KEY_FILE) + ": " + ErrorText(error);
    }
    _key = key;
    sodium_memzero(key.data(), key.size());
    _haveKey = true;
    return {};
}

void FilePrefs::ReportSaveFailure(std::string error, std::string reason)
{
    // The reason is updated even for a repeated error, while the warning below appears only when
    // the text differs from the last one. A disk that stays full thus gives one warning, not one
    // for each retry.
    _saveFailure = std::move(reason);
    if (error == _lastSaveError) return;
    Warn("could not save the preferences (" + error + "); they are kept in memory and saving will be retried");
    _lastSaveError = std::move(error);
}

void FilePrefs::SetAsideDataFiles(std::string_view tag, std::string_view why)
{
    std::string moved;
    for (const auto name : {DATA_FILE, BACKUP_FILE}) {
        // With no data files there is nothing to move and no warning, so a new profile starts
        // quietly.
        if (!PathExists(_dir / name)) continue;
        int error = 0;
        const auto aside = SetAside(name, tag, error);
        if (!aside) {
            MarkUnusable(Text(why) + "; " + Text(name) + " could not be set aside (" + ErrorText(error) + ")");
            return;
        }
        moved += (moved.empty() ? "" : " and ") + *aside;
    }
    if (!moved.empty()) {
        Warn(Text(why) + "; they were set aside as " + moved + " and the defaults are used with a new key");
    }
}

// Returns true only when the file opened with the key. On false, `existed` tells a missing file
// from one that was there, and _usable tells a damaged file that was set aside, after which the
// caller may try the other one, from a file that must not be touched.
bool FilePrefs::LoadDataFile(std::string_view name, PrefsEntries& entries, bool& existed)
{
    const bool isMain = name == DATA_FILE;
    const std::string what = (isMain ? "the preference file " : "the last good copy ") + Text(name);
    const ReadResult read = ReadWholeFile(_dir / name, MAX_FILE_SIZE);
    existed = read.error != ENOENT;
    if (!existed) return false;
    // A file that could not be read may well be intact: it is not damage, and nothing is touched.
    if (read.error != 0) {
        MarkUnusable(what + " could not be read (" + ErrorText(read.error) + ")");
        return false;
    }

    std::string problem;
    if (!read.notRegular.empty()) {
        problem = "it is " + Text(read.notRegular) + ", not a file";
    } else if (read.tooLarge) {
        problem = "it is too large";
    } else {
        // The key is needed here, so LoadKey must have succeeded first.
        const PrefsFileError error = OpenPrefsFile(_key, read.bytes, entries);
        if (error == PrefsFileError::None) return true;
        problem = Text(DescribePrefsFileError(error));
    }

    int error = 0;
    const auto aside = SetAside(name, "damaged", error);
    if (!aside) {
        MarkUnusable(what + " is damaged (" + problem + ") and could not be set aside (" + ErrorText(error) + ")");
        return false;
    }
    std::string line = what + " was damaged (" + problem + ") and was set aside as " + *aside;
    if (isMain) {
        line += PathExists(_dir / BACKUP_FILE) ? "; trying the last good copy" : "; there is no last good copy";
    }
    Warn(std::move(line));
    return false;
}

// Returns the new name for use in messages, or nothing with the cause in `error`.
std::optional<std::string> FilePrefs::SetAside(std::string_view name, std::string_view tag, int& error)
{
    // The profile is opened before the game and its clock: the system's clock names the files.
    return SetAsideFile(_dir, name, tag, KEEP_SET_ASIDE, SystemClock().UtcNow(), error);
}

void FilePrefs::Flush()
{
    // Flush can be called often: after a failed save it does nothing until the wait is over.
    // SaveNow skips this check and tries at once.
    if (_retryWait > 0.0 && _seconds() < _retryAt) return;
    Save();
}

bool FilePrefs::SaveNow()
{
    Save();
    // True also when there was nothing to save. Unsaved changes in an unusable or halted profile
    // give false.
    return !_dirty;
}

void FilePrefs::Save()
{
    if (_halted || !_dirty || !_usable) return;
    const auto failed = [this](std::string error, std::string reason) {
        ReportSaveFailure(std::move(error), std::move(reason));
        // The wait doubles with each failure in a row up to the longest one: the first wait, then
        // twice, then four times as long. A successful save sets it back to 0, so the next failure
        // starts from the first wait again.
        _retryWait = _retryWait > 0.0 ? std::min(_retryWait * 2.0, LONGEST_RETRY_SECONDS) : FIRST_RETRY_SECONDS;
        _retryAt = _seconds() + _retryWait;
    };
    // The key can be missing here if creating it failed during loading; each save then tries again
    // before anything is sealed.
    if (!_haveKey) {
        if (auto error = CreateKey(); !error.empty()) {
            failed(std::move(error), _keyError);
            return;
        }
    }
    const PrefsBytes bytes = SealPrefsFile(_key, _entries);
    std::string error;
    std::string reason;
    WriteOutcome outcome = WriteOutcome::Failed;
    // The same cap applies when loading. A larger file would be refused as too large and set aside
    // at the next start, so it is not written, and the file on disk keeps the last state that
    // fitted. The outcome is still Failed from its initial value, which leads to the usual report
    // and retry.
    if (bytes.size() > MAX_FILE_SIZE) {
        error = reason = "the preferences are too large to store";
    } else {
        outcome = _durability == Durability::Scratch ? WriteInPlace(bytes, error, reason)
                                                     : WriteAtomically(bytes, error, reason);
    }
    switch (outcome) {
    case WriteOutcome::Done:
        _dirty = false;
        _mainIsGood = true;
        _retryWait = 0.0;
        _saveFailure.clear();
        if (!_lastSaveError.empty()) {
            Warn("the preferences were saved again after an earlier failure");
            _lastSaveError.clear();
        }
        break;
    case WriteOutcome::Failed: failed(std::move(error), std::move(reason)); break;
    case WriteOutcome::Died:
        // As a killed process would, it lets go of the profile.
        _halted = true;
        _scratchData.Reset();
        _lock.Reset();
        break;
    }
}

// Writes the new contents beside the data file and renames them over it, so that name always leads
// to a whole file. Say the data file holds A, the copy holds O, and B is saved: B goes to the
// temporary file, the copy becomes A, then the data file becomes B. Stopped between the two
// renames, both names hold A. Stopped earlier, A and O are still in place.
FilePrefs::WriteOutcome FilePrefs::WriteAtomically(const PrefsBytes& bytes, std::string& error, std::string& reason)
{
    const auto temp = _dir / TEMP_FILE;
    const auto main = _dir / DATA_FILE;
    const auto backup = _dir / BACKUP_FILE;
    const auto backupTemp = _dir / BACKUP_TEMP_FILE;
    // These flags record which temporary files exist by this call's doing, so that a failure
    // removes just those. A write that dies leaves them on disk as a kill would, for
    // RemoveLeftovers to clear at the next start.
    bool madeTemp = false;
    bool madeBackupTemp = false;
    UniqueFd fd;

    // Asks the hook about a step: Die stops the write as it stands, Fail makes the step's error EIO.
    WriteFault fault = WriteFault::None;
    // Each step calls this first and `injected` after it, since the latter reads the fault set
    // here. Without a hook every step goes ahead.
    auto reach = [&](std::string_view step) {
        fault = _faultHook ? _faultHook(step) : WriteFault::None;
        return fault != WriteFault::Die;
    };
    auto failed = [&](std::string what, int code) {
        reason = fault == WriteFault::Fail ? "injected failure" : ErrorText(code);
        error = std::move(what) + ": " + reason;
        fd.Reset();
        if (madeTemp) RemoveFile(temp);
        if (madeBackupTemp) RemoveFile(backupTemp);
        return WriteOutcome::Failed;
    };
    const auto injected = [&] { return fault == WriteFault::Fail ? EIO : 0; };

    // A directory in the way of a temporary file would fail every save: it is set aside.
    const auto clearName = [&](const std::filesystem::path& path, std::string_view name) {
        int result = RemoveFile(path);
        if (result == EISDIR && SetAsideInTheWay(name).empty()) result = 0;
        return result;
    };

    if (!reach("create-temp")) return WriteOutcome::Died;
    int code = injected();
    if (code == 0) code = clearName(temp, TEMP_FILE);
    if (code == 0) {
        fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.Valid()) code = errno;
    }
    if (code != 0) return failed("creating " + Text(TEMP_FILE), code);
    // Set only after the open succeeded; the early return above must not claim the file.
    madeTemp = true;

    // The contents go out in two writes, so a test can stop the write with half a file on disk.
    const std::span<const unsigned char> all(bytes);
    // Rounded down, so 101 bytes go out as 50 and then 51.
    const std::size_t half = all.size() / 2;
    if (!reach("write-temp")) return WriteOutcome::Died;
    code = injected();
    if (code == 0) code = WriteAll(fd.Get(), all.first(half));
    if (code != 0) return failed("writing " + Text(TEMP_FILE), code);
    if (!reach("finish-temp")) return WriteOutcome::Died;
    code = injected();
    if (code == 0) code = WriteAll(fd.Get(), all.subspan(half));
    if (code != 0) return failed("writing " + Text(TEMP_FILE), code);

    if (!reach("sync-temp")) return WriteOutcome::Died;
    code = injected();
    // The contents must be on disk before the rename below. Otherwise a power cut could keep the
    // new name but lose the data behind it, leaving a short or empty data file.
    if (code == 0 && ::fsync(fd.Get()) != 0) code = errno;
    const int closeError = fd.Close();
    if (code == 0) code = closeError;
    if (code != 0) return failed("syncing " + Text(TEMP_FILE), code);

    // The current data file becomes the last good copy, under a second name first, so that the data
    // file itself never disappears. A write cut short right after that step leaves the two names on
    // one file: the copy is then in place already (and a rename between the two would do nothing).
    if (_mainIsGood && PathExists(main) && !IsSameFile(main, backup)) {
        if (!reach("link-backup")) return WriteOutcome::Died;
        code = injected();
        if (code == 0) code = clearName(backupTemp, BACKUP_TEMP_FILE);
        if (code == 0 && ::link(main.c_str(), backupTemp.c_str()) != 0) {
            code = errno;
            // Some file systems have no hard links; a synced copy serves the same purpose there.
            // Other errors end the save before the data file is touched.
            if (MeansNoHardLinks(code)) code = CopyToNewFile(main, backupTemp);
        }
        if (code == 0) madeBackupTemp = true;
        if (code != 0) return failed("keeping the last good copy", code);

        if (!reach("rename-backup")) return WriteOutcome::Died;
        code = injected();
        if (code == 0 && std::rename(backupTemp.c_str(), backup.c_str()) != 0) code = errno;
        if (code != 0) return failed("replacing " + Text(BACKUP_FILE), code);
        // The rename used up the temporary name, so a later failure has nothing of this kind to
        // remove.
        madeBackupTemp = false;
    }

    if (!reach("replace-main")) return WriteOutcome::Died;
    code = injected();
    if (code == 0 && std::rename(temp.c_str(), main.c_str()) != 0) code = errno;
    if (code != 0) return failed("replacing " + Text(DATA_FILE), code);
    madeTemp = false;

    if (!reach("sync-dir")) return WriteOutcome::Died;
    code = injected();
    // Makes the renames themselves last through a power cut. If this fails, the data file already
    // holds the new contents, but the save counts as failed, stays dirty and is repeated.
    if (code == 0) code = SyncDirectory(_dir);
    if (code != 0) return failed("syncing the profile directory", code);
    return WriteOutcome::Done;
}

// Writes over the data file through a descriptor that stays open between saves, with no sync,
// temporary file or last good copy. A write cut short can leave new bytes followed by old ones, so
// Save uses it only for Durability::Scratch. The hook sees its own step names here: write-main,
// finish-main and trim-main.
FilePrefs::WriteOutcome FilePrefs::WriteInPlace(const PrefsBytes& bytes, std::string& error, std::string& reason)
{
    // Replacing the file would cost a new inode, and on ext4 a flush and the freeing of the old
    // one's blocks, on every save; writing over the same file costs the page cache only.
    const auto main = _dir / DATA_FILE;
    WriteFault fault = WriteFault::None;
    auto reach = [&](std::string_view step) {
        fault = _faultHook ? _faultHook(step) : WriteFault::None;
        return fault != WriteFault::Die;
    };
    auto failed = [&](std::string what, int code) {
        reason = fault == WriteFault::Fail ? "injected failure" : ErrorText(code);
        error = std::move(what) + ": " + reason;
        // The next save opens the file afresh and cuts it to its length.
        _scratchData.Reset();
        // -1 means the length on disk is unknown, which forces the cut below at the next save.
        _scratchSize = -1;
        return WriteOutcome::Failed;
    };
    const auto injected = [&] { return fault == WriteFault::Fail ? EIO : 0; };

    const std::span<const unsigned char> all(bytes);
    const std::size_t half = all.size() / 2;
    if (!reach("write-main")) return WriteOutcome::Died;
    int code = injected();
    if (code == 0 && !_scratchData.Valid()) {
        // Never through a link: Load set aside anything but a regular file, and nothing else writes here.
        _scratchData = UniqueFd(::open(main.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!_scratchData.Valid()) code = errno;
    }
    // The descriptor still stands at the end of the previous save, so without going back to 0 the
    // new contents would be appended.
    if (code == 0 && ::lseek(_scratchData.Get(), 0, SEEK_SET) != 0) code = errno;
    if (code == 0) code = WriteAll(_scratchData.Get(), all.first(half));
    if (code != 0) return failed("writing " + Text(DATA_FILE), code);
    if (!reach("finish-main")) return WriteOutcome::Died;
    code = injected();
    if (code == 0) code = WriteAll(_scratchData.Get(), all.subspan(half));
    if (code != 0) return failed("writing " + Text(DATA_FILE), code);

    const auto size = static_cast<off_t>(all.size());
    // Shorter contents leave the end of the old ones behind. After a save of 300 bytes, one of 200
    // must be cut at 200, while one of 350 covers everything and needs no cut. An unknown length
    // is always cut, since a file from an earlier run may be longer.
    if (_scratchSize < 0 || size < _scratchSize) {
        if (!reach("trim-main")) return WriteOutcome::Died;
        code = injected();
        if (code == 0 && ::ftruncate(_scratchData.Get(), size) != 0) code = errno;
        if (code != 0) return failed("cutting " + Text(DATA_FILE) + " to its length", code);
    }
    _scratchSize = size;
    return WriteOutcome::Done;
}

}  // namespace zarnavo::platform
