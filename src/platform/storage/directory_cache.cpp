#include "platform/storage/directory_cache.h"

#include "platform/storage/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace zarnavo::platform {

bool DirectoryCache::Exists(std::string_view name) const
{
    if (!Usable(name)) return false;
    struct stat info {};
    return ::lstat((_directory / name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::vector<std::uint8_t>> DirectoryCache::Read(std::string_view name, std::size_t maxBytes) const
{
    if (!Usable(name)) return std::nullopt;
    ReadResult read = ReadWholeFile(_directory / name, maxBytes);
    if (read.error != 0 || read.tooLarge) return std::nullopt;
    return std::vector<std::uint8_t>(read.bytes.begin(), read.bytes.end());
}

bool DirectoryCache::Write(std::string_view name, std::span<const std::uint8_t> bytes)
{
    if (!Usable(name)) return false;
    std::error_code error;
    // Made by us, it is the owner's only; a directory that was there already stays as it is.
    if (std::filesystem::create_directories(_directory, error)) ::chmod(_directory.c_str(), S_IRWXU);
    if (error) return false;

    // ".NAME.XXXXXX": hidden, so never a plain name, and made unique by mkostemp.
    std::string leaf(1, '.');
    leaf.append(name).append(".XXXXXX");
    std::string temporary = (_directory / leaf).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid()) return false;
    const bool written = WriteAll(fd.Get(), bytes) == 0 && ::fsync(fd.Get()) == 0 && fd.Close() == 0;
    if (!written || ::rename(temporary.c_str(), (_directory / name).c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself is made durable; a failure here leaves a complete file either way.
    static_cast<void>(SyncDirectory(_directory));
    return true;
}

bool DirectoryCache::Remove(std::string_view name)
{
    if (!Usable(name)) return false;
    return RemoveFile(_directory / name) == 0;
}

}  // namespace zarnavo::platform
