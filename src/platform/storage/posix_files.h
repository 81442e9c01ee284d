#pragma once

#include "platform/clock.h"

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarnavo::platform {

// An owned file descriptor, closed when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : _fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            _fd = std::exchange(other._fd, -1);
        }
        return *this;
    }

    int Get() const { return _fd; }
    bool Valid() const { return _fd >= 0; }
    // Closes now; the errno of a failed close, else 0.
    int Close();
    void Reset() { static_cast<void>(Close()); }

private:
    int _fd = -1;
};

// What a file type is called in a warning: "a symbolic link", "a directory", "a named pipe", ...
std::string_view FileTypeText(mode_t mode);

// A name opened as a regular file, never through a symbolic link and never blocking (a named pipe
// with no writer would otherwise hang the open).
struct OpenedFile {
    UniqueFd fd;    // open when the name is a regular file and could be opened
    int error = 0;  // errno when it could not be examined or opened (ENOENT when missing)
    // What the name is instead of a regular file ("a symbolic link", "a named pipe", ...); such a
    // name is not opened, or closed again at once.
    std::string_view notRegular;
    struct stat info {};  // of the open file
};

// Opens `path` with `flags` (O_CREAT makes a missing file with `mode`) when it is a regular file.
OpenedFile OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode = 0600);

struct ReadResult {
    int error = 0;                // errno of a failure to open or read (ENOENT when missing), 0 otherwise
    std::string_view notRegular;  // set when the name is not a regular file: what it is instead
    bool tooLarge = false;
    std::vector<unsigned char> bytes;
};

// Reads a whole regular file of at most `maxSize` bytes, as OpenRegularFile opens it.
ReadResult ReadWholeFile(const std::filesystem::path& path, std::size_t maxSize);

// Writes all bytes to `fd`, going on after short writes and interrupts; errno or 0.
int WriteAll(int fd, std::span<const unsigned char> bytes);

// Makes the entries of a directory (creations, renames) durable; errno or 0.
int SyncDirectory(const std::filesystem::path& dir);

// How hard a write works to survive a power cut: synced (the file, then its directory) or left to
// the page cache (throwaway files, removed at exit).
enum class Sync { Durable, None };

// Replaces `path` with `bytes` so that a crash at any moment leaves either the old file or the new
// one: written to "<path>.tmp" beside it, synced, renamed over it, and the directory synced. The
// temporary name is made anew with O_EXCL, never through a link: whatever had that name (a link, a
// pipe, a file left by a kill) is removed first, and a directory in the way is set aside. A link at
// `path` is replaced by the new file, never written through. The directory is made (0700) when it
// is missing. A failure removes the temporary file and leaves `path` as it was; returns errno, or 0.
int WriteFileAtomically(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                        Sync sync = Sync::Durable);
int WriteFileAtomically(const std::filesystem::path& path, std::string_view text, Sync sync = Sync::Durable);

// Makes a directory and its missing parents (new ones 0700, the owner's only). 0 when `dir` is a
// directory (a link the player made to one included), ENOTDIR when it is something else, else errno.
int MakeDirectory(const std::filesystem::path& dir);

// Why a read cannot be used though the name was there: "it is a named pipe, not a file", "it is
// larger than 4096 bytes"; empty when the bytes were read (or the read failed, see `error`).
std::string ReadProblem(const ReadResult& read, std::size_t maxSize);

// The whole text of a small file of the game's own, read as ReadWholeFile does. What became of it:
struct LoadedText {
    enum class Kind {
        Missing,     // nothing has the name: the defaults apply
        Read,        // `text` holds the file
        Unreadable,  // there but not readable (permissions): not damage, leave it alone
        Damaged,     // not a regular file, or too large: set it aside (`problem` says why)
    };
    Kind kind = Kind::Missing;
    std::string text;
    std::string problem;  // for Unreadable and Damaged
};
LoadedText LoadText(const std::filesystem::path& path, std::size_t maxSize);

// True for link() errors that mean the file system has no hard links, rather than a real failure.
bool MeansNoHardLinks(int error);

// Moves `dir`/`name` to a new name "<name>.<tag>-<UTC time>[-<n>]" that no earlier file has, and
// removes the oldest files set aside under that name and tag beyond `keep`: how a damaged file is
// kept out of the way without losing it. The time in the name is `now`, read from the owner's
// clock. The new name, or nothing (with errno in `error`).
std::optional<std::string> SetAsideFile(const std::filesystem::path& dir, std::string_view name, std::string_view tag,
                                        std::size_t keep, UtcTime now, int& error);

// How many damaged copies of one file SetAsideDamaged keeps.
inline constexpr std::size_t KEEP_DAMAGED = 5;

// Sets `path` aside as "<name>.damaged-<UTC time>" beside it, the time being `now`; the new name, or
// an empty text with the reason in `error`.
std::string SetAsideDamaged(const std::filesystem::path& path, UtcTime now, std::string& error);

// Whether anything (a dangling link included) has that name.
bool PathExists(const std::filesystem::path& path);

// Whether both names are the same file (hard links to one inode); links are not followed.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes a file; 0 when it is gone (or was never there), else errno.
int RemoveFile(const std::filesystem::path& path);

// The text of an errno value.
std::string ErrorText(int error);

// A UTC instant as 20240131T235959Z, for names of files set aside.
std::string UtcStamp(UtcTime utc);

}  // namespace zarnavo::platform
