#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {

// The app's cache directory, file by file: things fetched from outside that may be fetched again
// (the promotion's image). Files are named by plain names only; any other name is refused by every
// operation, so a name from a server can never reach outside the directory.
class FileCache {
public:
    virtual ~FileCache() = default;

    // Whether a file of that name is there.
    virtual bool Exists(std::string_view name) const = 0;
    // All bytes of the file; nothing when it is missing, unreadable or larger than `maxBytes`.
    virtual std::optional<std::vector<std::uint8_t>> Read(std::string_view name, std::size_t maxBytes) const = 0;
    // Replaces the file with `bytes` as a whole: a reader, or a restart after a crash, sees the old
    // file or the new one, never a part. False when it could not be written (nothing changed then).
    virtual bool Write(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
    // Removes the file; true when it is gone (or was never there).
    virtual bool Remove(std::string_view name) = 0;
};

// The longest plain file name.
inline constexpr std::size_t MAX_FILE_NAME = 128;

// A plain file name: 1 to MAX_FILE_NAME bytes of ASCII letters, digits, '.', '-' and '_', not
// starting with a dot (no hidden files, no "." or "..").
bool IsPlainFileName(std::string_view name);

// A cache in memory, for tests and tools.
class MemoryFileCache final : public FileCache {
public:
    bool Exists(std::string_view name) const override;
    std::optional<std::vector<std::uint8_t>> Read(std::string_view name, std::size_t maxBytes) const override;
    bool Write(std::string_view name, std::span<const std::uint8_t> bytes) override;
    bool Remove(std::string_view name) override;

    // Every file, by name.
    const std::map<std::string, std::vector<std::uint8_t>, std::less<>>& Files() const { return _files; }
    // The number of writes so far.
    int Writes() const { return _writes; }

private:
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> _files;
    int _writes = 0;
};

}  // namespace zarnavo::platform
