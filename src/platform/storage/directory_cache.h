#pragma once

#include "platform/file_cache.h"

#include <cstddef>
#include <filesystem>

namespace zarnavo::platform {

// The cache in a directory of the file system ($XDG_CACHE_HOME/zarnavo/promotion for the player, a
// folder of the profile for tests), a folder of its own that holds nothing else. The directory is
// made, readable by the owner only, at the first write; a link (or anything but a directory) at its
// name is never followed, and every operation fails then. A write goes to a hidden temporary file in
// the same directory, is synced and renamed over the old file, so a kill at any moment leaves the
// old file or the new one (it is not synced: a cache file a power cut damaged does not decode and is
// fetched again); a temporary file left by a kill starts with a dot and can never be asked for by name. After each
// write the folder is kept within its limits: the files used longest ago (written or read) go first, never the one just
// written. Without a directory every operation fails. How much a cache folder keeps at most.
struct CacheLimits {
    std::size_t maxFiles = 8;
    std::size_t maxBytes = 40u << 20;  // two of the largest images, with room
};

class DirectoryCache final : public FileCache {
public:
    DirectoryCache() = default;
    explicit DirectoryCache(std::filesystem::path directory, CacheLimits limits = {})
        : _directory(std::move(directory)), _limits(limits)
    {}

    // Where the files go from now on.
    void UseDirectory(std::filesystem::path directory) { _directory = std::move(directory); }
    const std::filesystem::path& Directory() const { return _directory; }

    bool Exists(std::string_view name) const override;
    // Reading a file counts as using it: it is kept over files used longer ago.
    std::optional<std::vector<std::uint8_t>> Read(std::string_view name, std::size_t maxBytes) const override;
    bool Write(std::string_view name, std::span<const std::uint8_t> bytes) override;
    bool Remove(std::string_view name) override;

private:
    bool Usable(std::string_view name) const;
    // Removes the files used longest ago until the folder is within its limits, never `kept`.
    void Trim(std::string_view kept) const;

    std::filesystem::path _directory;
    CacheLimits _limits;
};

}  // namespace zarnavo::platform
