#pragma once

#include "platform/file_cache.h"

#include <filesystem>

namespace zarnavo::platform {

// The cache in a directory of the file system ($XDG_CACHE_HOME/zarnavo for the player, a folder of
// the profile for tests). The directory is made, readable by the owner only, at the first write. A
// write goes to a hidden temporary file in the same directory, is synced and renamed over the old
// file, so a kill at any moment leaves the old file or the new one; a temporary file left by a kill
// starts with a dot and can never be asked for by name. Without a directory every operation fails.
class DirectoryCache final : public FileCache {
public:
    DirectoryCache() = default;
    explicit DirectoryCache(std::filesystem::path directory) : _directory(std::move(directory)) {}

    // Where the files go from now on.
    void UseDirectory(std::filesystem::path directory) { _directory = std::move(directory); }
    const std::filesystem::path& Directory() const { return _directory; }

    bool Exists(std::string_view name) const override;
    std::optional<std::vector<std::uint8_t>> Read(std::string_view name, std::size_t maxBytes) const override;
    bool Write(std::string_view name, std::span<const std::uint8_t> bytes) override;
    bool Remove(std::string_view name) override;

private:
    bool Usable(std::string_view name) const { return !_directory.empty() && IsPlainFileName(name); }

    std::filesystem::path _directory;
};

}  // namespace zarnavo::platform
