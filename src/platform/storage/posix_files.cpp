#include "platform/storage/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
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

namespace {

// Clears a name for a new file: whatever has it goes (a link itself, never what it points at), and
// a directory, which unlink cannot remove, is set aside, named by the system's clock.
int ClearName(const std::filesystem::path& path)
{
    int code = RemoveFile(path);
    if (code == EISDIR || code == EPERM) {
        int error = 0;
        const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        const UtcTime now = SystemClock().UtcNow();
        code = SetAsideFile(dir, path.filename().string(), "damaged", KEEP_DAMAGED, now, error) ? 0 : error;
    }
    return code;
}

// The order of a name set aside as "<prefix><UTC time>[-<n>]": its time, then its number (1 for
// none); nothing for a name of another form, which is never removed.
std::optional<std::pair<std::string, int>> SetAsideOrder(std::string_view name, std::string_view prefix)
{
    constexpr std::size_t STAMP_SIZE = std::string_view("20240131T235959Z").size();
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    if (name.size() < STAMP_SIZE || name[STAMP_SIZE - 1] != 'Z') return std::nullopt;
    const std::string stamp(name.substr(0, STAMP_SIZE));
    name.remove_prefix(STAMP_SIZE);
    int number = 1;
    if (!name.empty()) {
        if (name.front() != '-') return std::nullopt;
        name.remove_prefix(1);
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
    }
    return std::pair{stamp, number};
}

// The files in `dir` set aside under `prefix`, oldest first.
std::vector<std::pair<std::pair<std::string, int>, std::filesystem::path>> ListSetAside(
    const std::filesystem::path& dir, std::string_view prefix)
{
    std::vector<std::pair<std::pair<std::string, int>, std::filesystem::path>> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        if (auto order = SetAsideOrder(it->path().filename().string(), prefix)) {
            found.emplace_back(std::move(*order), it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Removes the oldest files set aside under `prefix` beyond `keep`.
void PruneSetAside(const std::filesystem::path& dir, std::string_view prefix, std::size_t keep)
{
    auto found = ListSetAside(dir, prefix);
    if (found.size() <= keep) return;
    found.resize(found.size() - keep);
    // A directory set aside goes only when it is empty: what is inside was never the game's.
    std::error_code error;
    for (const auto& [order, path] : found) std::filesystem::remove(path, error);
}

}  // namespace

int WriteFileAtomically(const std::filesystem::path& path, std::span<const unsigned char> bytes, Sync sync)
{
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    int code = MakeDirectory(dir);
    if (code != 0) return code;
    const std::filesystem::path temp = path.string() + ".tmp";
    code = ClearName(temp);
    if (code != 0) return code;
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!fd.Valid()) return errno;
    code = WriteAll(fd.Get(), bytes);
    if (code == 0 && sync == Sync::Durable && ::fsync(fd.Get()) != 0) code = errno;
    const int closeError = fd.Close();
    if (code == 0) code = closeError;
    if (code == 0 && std::rename(temp.c_str(), path.c_str()) != 0) {
        code = errno;
        // A directory where the file belongs is set aside, and the file takes its place.
        if (code == EISDIR || code == ENOTEMPTY || code == EEXIST) {
            code = ClearName(path);
            if (code == 0 && std::rename(temp.c_str(), path.c_str()) != 0) code = errno;
        }
    }
    if (code != 0) {
        RemoveFile(temp);
        return code;
    }
    return sync == Sync::Durable ? SyncDirectory(dir) : 0;
}

int WriteFileAtomically(const std::filesystem::path& path, std::string_view text, Sync sync)
{
    return WriteFileAtomically(path, {reinterpret_cast<const unsigned char*>(text.data()), text.size()}, sync);
}

int MakeDirectory(const std::filesystem::path& dir)
{
    struct stat info {};
    if (::stat(dir.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        if (const int code = MakeDirectory(dir.parent_path()); code != 0) return code;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    // A dangling link at the name makes mkdir fail with EEXIST and this look fail.
    if (::stat(dir.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

std::string ReadProblem(const ReadResult& read, std::size_t maxSize)
{
    if (!read.notRegular.empty()) return "it is " + std::string(read.notRegular) + ", not a file";
    if (read.tooLarge) return "it is larger than " + std::to_string(maxSize) + " bytes";
    return {};
}

LoadedText LoadText(const std::filesystem::path& path, std::size_t maxSize)
{
    LoadedText loaded;
    const ReadResult read = ReadWholeFile(path, maxSize);
    if (read.error == ENOENT) return loaded;
    if (read.error != 0) {
        loaded.kind = LoadedText::Kind::Unreadable;
        loaded.problem = ErrorText(read.error);
        return loaded;
    }
    loaded.problem = ReadProblem(read, maxSize);
    if (!loaded.problem.empty()) {
        loaded.kind = LoadedText::Kind::Damaged;
        return loaded;
    }
    loaded.kind = LoadedText::Kind::Read;
    loaded.text.assign(read.bytes.begin(), read.bytes.end());
    return loaded;
}

bool MeansNoHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

std::optional<std::string> SetAsideFile(const std::filesystem::path& dir, std::string_view name, std::string_view tag,
                                        std::size_t keep, UtcTime now, int& error)
{
    const auto from = dir / name;
    const std::string prefix = std::string(name) + "." + std::string(tag) + "-";
    const std::string stamp = UtcStamp(now);
    const std::string stem = prefix + stamp;
    // Numbered on after the last one of the same second, never in a gap that pruning left, so
    // that the names keep the order in which the files were set aside.
    int first = 1;
    for (const auto& [order, path] : ListSetAside(dir, prefix)) {
        if (order.first == stamp) first = std::max(first, order.second + 1);
    }
    for (int attempt = first; attempt < first + 1000; ++attempt) {
        const std::string target = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        const auto to = dir / target;
        // link() never replaces an existing name, so an earlier file set aside is never lost.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) != 0) {
                error = errno;
                RemoveFile(to);
                return std::nullopt;
            }
        } else if (errno == EEXIST) {
            continue;
        } else if (MeansNoHardLinks(errno)) {
            if (PathExists(to)) continue;
            if (std::rename(from.c_str(), to.c_str()) != 0) {
                error = errno;
                return std::nullopt;
            }
        } else {
            error = errno;
            return std::nullopt;
        }
        static_cast<void>(SyncDirectory(dir));
        PruneSetAside(dir, prefix, keep);
        return target;
    }
    error = EEXIST;
    return std::nullopt;
}

std::string SetAsideDamaged(const std::filesystem::path& path, UtcTime now, std::string& error)
{
    int code = 0;
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const auto aside = SetAsideFile(dir, path.filename().string(), "damaged", KEEP_DAMAGED, now, code);
    if (!aside) {
        error = ErrorText(code);
        return {};
    }
    return (dir / *aside).string();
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

std::string UtcStamp(UtcTime utc)
{
    // Worked out with <chrono>'s 64-bit days, never through time_t, which ends in 2038 on the web.
    using namespace std::chrono;
    const sys_days day = floor<days>(utc);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(utc - day)};
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                     static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                                     static_cast<int>(time.seconds().count()));
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace zarnavo::platform
