#include "platform/storage/directory_cache.h"

#include "platform/storage/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <tuple>

namespace zarnavo::platform {

namespace {

// Whether `dir` is a directory itself, not a link to one.
bool IsOwnDirectory(const std::filesystem::path& dir)
{
    struct stat info {};
    return ::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool DirectoryCache::Usable(std::string_view name) const
{
    if (_directory.empty() || !IsPlainFileName(name)) return false;
    struct stat info {};
    // Missing is fine (the first write makes it); anything else but a directory is refused.
    return ::lstat(_directory.c_str(), &info) == 0 ? S_ISDIR(info.st_mode) : errno == ENOENT;
}

bool DirectoryCache::Exists(std::string_view name) const
{
    if (!Usable(name)) return false;
    struct stat info {};
    return ::lstat((_directory / name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::vector<std::uint8_t>> DirectoryCache::Read(std::string_view name, std::size_t maxBytes) const
{
    if (!Usable(name)) return std::nullopt;
    const auto path = _directory / name;
    ReadResult read = ReadWholeFile(path, maxBytes);
    if (read.error != 0 || read.tooLarge || !read.notRegular.empty()) return std::nullopt;
    // Used now: the file's time moves on, so that trimming takes others first.
    static_cast<void>(::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW));
    return std::vector<std::uint8_t>(read.bytes.begin(), read.bytes.end());
}

bool DirectoryCache::Write(std::string_view name, std::span<const std::uint8_t> bytes)
{
    if (!Usable(name)) return false;
    if (_directory.has_parent_path() && MakeDirectory(_directory.parent_path()) != 0) return false;
    // Made by us, it is the owner's only; a directory that was there already stays as it is.
    if (::mkdir(_directory.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
    if (!IsOwnDirectory(_directory)) return false;

    // ".NAME.XXXXXX": hidden, so never a plain name, and made unique by mkostemp (O_EXCL).
    std::string leaf(1, '.');
    leaf.append(name).append(".XXXXXX");
    std::string temporary = (_directory / leaf).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid()) return false;
    // Not synced: the write runs on the frame loop, and a sync of megabytes would stall a frame. A
    // power cut may then leave a file short or empty, which does not decode and is fetched again;
    // a kill leaves the old file or the new one, whole.
    const bool written = WriteAll(fd.Get(), bytes) == 0 && fd.Close() == 0;
    if (!written || ::rename(temporary.c_str(), (_directory / name).c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    Trim(name);
    return true;
}

bool DirectoryCache::Remove(std::string_view name)
{
    if (!Usable(name)) return false;
    return RemoveFile(_directory / name) == 0;
}

void DirectoryCache::Trim(std::string_view kept) const
{
    struct Entry {
        std::timespec used;
        std::string name;
        std::size_t size;
    };
    std::vector<Entry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(_directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        // Temporary files a kill left behind go too, once a minute old (a write in another game
        // on the same cache may still be under way).
        if (!IsPlainFileName(name)) {
            if (name.front() == '.' && S_ISREG(info.st_mode) && info.st_mtime + 60 < std::time(nullptr)) {
                RemoveFile(it->path());
            }
            continue;
        }
        if (name == kept) continue;
        entries.push_back({info.st_mtim, name, static_cast<std::size_t>(info.st_size)});
    }
    struct stat keptInfo {};
    std::size_t total =
        ::lstat((_directory / kept).c_str(), &keptInfo) == 0 ? static_cast<std::size_t>(keptInfo.st_size) : 0;
    for (const Entry& entry : entries) total += entry.size;
    std::size_t files = entries.size() + 1;
    // Used longest ago first.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.used.tv_sec, a.used.tv_nsec, a.name) < std::tie(b.used.tv_sec, b.used.tv_nsec, b.name);
    });
    for (const Entry& entry : entries) {
        if (files <= _limits.maxFiles && total <= _limits.maxBytes) break;
        if (RemoveFile(_directory / entry.name) != 0) continue;
        --files;
        total -= entry.size;
    }
}

}  // namespace zarnavo::platform
