/*
 * Checks file names and keeps the in-memory cache as a map from name to bytes. Each operation
 * tests the name first, so a refused name touches neither the map nor the write count. Reads hand
 * out copies, and a write replaces the whole entry.
 */
#include "platform/file_cache.h"

#include <algorithm>

namespace zarnavo::platform {

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name.size() > MAX_FILE_NAME || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

bool MemoryFileCache::Exists(std::string_view name) const
{
    return IsPlainFileName(name) && _files.contains(name);
}

std::optional<std::vector<std::uint8_t>> MemoryFileCache::Read(std::string_view name, std::size_t maxBytes) const
{
    if (!IsPlainFileName(name)) return std::nullopt;
    const auto it = _files.find(name);
    // The limit is inclusive: with maxBytes 4, a file of 4 bytes is returned and one of 5 gives
    // nothing.
    if (it == _files.end() || it->second.size() > maxBytes) return std::nullopt;
    return it->second;
}

bool MemoryFileCache::Write(std::string_view name, std::span<const std::uint8_t> bytes)
{
    if (!IsPlainFileName(name)) return false;
    _files.insert_or_assign(std::string(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ++_writes;
    return true;
}

bool MemoryFileCache::Remove(std::string_view name)
{
    if (!IsPlainFileName(name)) return false;
    // Erasing a name that is not there does nothing, and the answer is still true.
    _files.erase(std::string(name));
    return true;
}

}  // namespace zarnavo::platform
