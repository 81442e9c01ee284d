/*
 * Wraps the POSIX file calls used for reading, writing and replacing files, and reports failures
 * as errno values or result fields. Reading goes through one gate: ReadWholeFile takes its
 * descriptor from OpenRegularFile, which refuses anything but a regular file. Replacing a file
 * chains RemoveFile, WriteAll, a sync, a rename and SyncDirectory, in an order that matters. The
 * functions share no state; an open descriptor belongs to a UniqueFd, so early returns close it.
 */
#include "platform/storage/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace zarnavo::platform {

// The descriptor is forgotten even when close fails, so a second call returns 0 and cannot close a
// number the system has since given to another file.
int UniqueFd::Close()
{
    if (_fd < 0) return 0;
    const int result = ::close(_fd);
    _fd = -1;
    return result == 0 ? 0 : errno;
}

std::string_view FileTypeText(mode_t mode)
{
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

OpenedFile OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode)
{
    OpenedFile file;
    // The type is looked at before opening: opening a device or a pipe can block or act.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        file.error = errno;
        // A missing name is an error only without O_CREAT; with it, ENOENT is dropped and the open
        // below makes the file.
        if (file.error != ENOENT || (flags & O_CREAT) == 0) return file;
        file.error = 0;
    } else if (!S_ISREG(named.st_mode)) {
        file.notRegular = FileTypeText(named.st_mode);
        return file;
    }
    // The name may change between the look and the open: O_NOFOLLOW and O_NONBLOCK keep a link
    // or a pipe put there meanwhile from being followed or from blocking, and fstat checks again.
    file.fd = UniqueFd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!file.fd.Valid()) {
        file.error = errno;
        // Under O_NOFOLLOW a link that appeared since the look gives ELOOP. It is told as a type
        // and the errno cleared, so a caller finds either error or notRegular set, not both.
        if (file.error == ELOOP) file.notRegular = FileTypeText(S_IFLNK);
        if (file.error == ENXIO) file.notRegular = FileTypeText(S_IFSOCK);
        if (!file.notRegular.empty()) file.error = 0;
        return file;
    }
    if (::fstat(file.fd.Get(), &file.info) != 0) {
        // Kept before Reset, whose close could overwrite errno.
        file.error = errno;
        file.fd.Reset();
        return file;
    }
    if (!S_ISREG(file.info.st_mode)) {
        file.notRegular = FileTypeText(file.info.st_mode);
        file.fd.Reset();
        return file;
    }
    // Reads and writes of a regular file go on blocking, as usual.
    const int status = ::fcntl(file.fd.Get(), F_GETFL);
    if (status >= 0) ::fcntl(file.fd.Get(), F_SETFL, status & ~O_NONBLOCK);
    return file;
}

ReadResult ReadWholeFile(const std::filesystem::path& path, std::size_t maxSize)
{
    ReadResult result;
    OpenedFile file = OpenRegularFile(path, O_RDONLY);
    if (!file.fd.Valid()) {
        result.error = file.error;
        result.notRegular = file.notRegular;
        return result;
    }
    const int fd = file.fd.Get();
    // Read up to one byte past the limit, so a file that grew after fstat is still caught.
    std::size_t size = 0;
    // The spare byte lets the end be found without growing: with a 40-byte file and a limit of 100
    // the buffer is 41, the first read can take all 40, and the next returns 0. It also keeps the
    // buffer from being empty, which the doubling below relies on.
    result.bytes.resize(std::min(static_cast<std::size_t>(file.info.st_size), maxSize) + 1);
    for (;;) {
        if (size == result.bytes.size()) {
            if (size > maxSize) break;
            // Growth stops at one byte past the limit: with a limit of 100, a full 41-byte buffer
            // becomes 82, then 101. Filling all 101 proves the file too large.
            result.bytes.resize(std::min(size * 2, maxSize + 1));
        }
        const ssize_t got = ::read(fd, result.bytes.data() + size, result.bytes.size() - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            result.error = errno;
            result.bytes.clear();
            return result;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    if (size > maxSize) {
        result.tooLarge = true;
        result.bytes.clear();
        return result;
    }
    result.bytes.resize(size);
    return result;
}

int WriteAll(int fd, std::span<const unsigned char> bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress on a non-empty request would otherwise loop forever.
        if (put == 0) return EIO;
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return 0;
}

int SyncDirectory(const std::filesystem::path& dir)
{
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) return errno;
    // The errno is copied into the return value before the destructor closes the descriptor.
    if (::fsync(fd.Get()) != 0) return errno;
    return fd.Close();
}

int WriteFileAtomically(const std::filesystem::path& path, std::span<const unsigned char> bytes)
{
    const std::filesystem::path temp = path.string() + ".tmp";
    // O_EXCL below refuses an existing name, so a temporary file left by an interrupted write must
    // go first.
    int code = RemoveFile(temp);
    if (code != 0) return code;
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.Valid()) return errno;
    code = WriteAll(fd.Get(), bytes);
    // The data must reach the disk before the rename; otherwise a power cut could leave the final
    // name on an incomplete file.
    if (code == 0 && ::fsync(fd.Get()) != 0) code = errno;
    // Closed whether or not the write worked, but an earlier error is the one reported.
    const int closeError = fd.Close();
    if (code == 0) code = closeError;
    if (code == 0 && std::rename(temp.c_str(), path.c_str()) != 0) code = errno;
    if (code != 0) {
        RemoveFile(temp);
        return code;
    }
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    return SyncDirectory(dir);
}

bool PathExists(const std::filesystem::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    // Inode numbers repeat across file systems, so the device must match too. If either name
    // cannot be examined the answer is false.
    struct stat first {};
    struct stat second {};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

int RemoveFile(const std::filesystem::path& path)
{
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
    return errno;
}

std::string ErrorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

std::string UtcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (::gmtime_r(&now, &utc) == nullptr) return "unknown-time";
    char text[32];
    // The stamp counts whole seconds, so two calls within one second return the same text; it is
    // not unique by itself.
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return std::string(text, length);
}

}  // namespace zarnavo::platform
