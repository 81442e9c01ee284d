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

int UniqueFd::Close()
{
    if (_fd < 0) return 0;
    const int result = ::close(_fd);
    _fd = -1;
    return result == 0 ? 0 : errno;
}

ReadResult ReadWholeFile(const std::filesystem::path& path, std::size_t maxSize)
{
    ReadResult result;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        result.error = errno;
        return result;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        result.error = errno;
        return result;
    }
    if (S_ISDIR(info.st_mode)) {
        result.error = EISDIR;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = EINVAL;
        return result;
    }
    // Read up to one byte past the limit, so a file that grew after fstat is still caught.
    std::size_t size = 0;
    result.bytes.resize(std::min(static_cast<std::size_t>(info.st_size), maxSize) + 1);
    for (;;) {
        if (size == result.bytes.size()) {
            if (size > maxSize) break;
            result.bytes.resize(std::min(size * 2, maxSize + 1));
        }
        const ssize_t got = ::read(fd.Get(), result.bytes.data() + size, result.bytes.size() - size);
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
        if (put == 0) return EIO;
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return 0;
}

int SyncDirectory(const std::filesystem::path& dir)
{
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) return errno;
    if (::fsync(fd.Get()) != 0) return errno;
    return fd.Close();
}

int WriteFileAtomically(const std::filesystem::path& path, std::span<const unsigned char> bytes)
{
    const std::filesystem::path temp = path.string() + ".tmp";
    int code = RemoveFile(temp);
    if (code != 0) return code;
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.Valid()) return errno;
    code = WriteAll(fd.Get(), bytes);
    if (code == 0 && ::fsync(fd.Get()) != 0) code = errno;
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
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return std::string(text, length);
}

}  // namespace zarnavo::platform
