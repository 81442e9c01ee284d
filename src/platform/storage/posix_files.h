#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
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

// Replaces `path` with `bytes` so that a crash at any moment leaves either the old file or the new
// one: written to "<path>.tmp" beside it, synced, renamed over it, and the directory synced. A
// failure removes the temporary file and leaves `path` as it was; returns errno, or 0.
int WriteFileAtomically(const std::filesystem::path& path, std::span<const unsigned char> bytes);

// Whether anything (a dangling link included) has that name.
bool PathExists(const std::filesystem::path& path);

// Whether both names are the same file (hard links to one inode); links are not followed.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes a file; 0 when it is gone (or was never there), else errno.
int RemoveFile(const std::filesystem::path& path);

// The text of an errno value.
std::string ErrorText(int error);

// The current UTC time as 20240131T235959Z, for names of files set aside.
std::string UtcStamp();

}  // namespace zarnavo::platform
