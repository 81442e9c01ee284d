#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarnavo::platform {

// The game's stored preferences. Every value is kept as text; the typed gets read that text back:
// an absent key or an empty text gives the default, and the int and long gets also give the default
// when the text is not a decimal integer that fits their width. Writes may be held until Flush.
class SecurePrefs {
public:
    virtual ~SecurePrefs() = default;

    int GetInt(std::string_view key, int defaultValue) const;
    std::int64_t GetLong(std::string_view key, std::int64_t defaultValue) const;
    std::string GetString(std::string_view key, std::string_view defaultValue) const;

    void SetInt(std::string_view key, int value);
    void SetLong(std::string_view key, std::int64_t value);
    void SetString(std::string_view key, std::string_view value);

    // The raw stored text of a key, if any.
    virtual std::optional<std::string> Find(std::string_view key) const = 0;
    // Stores the text of a key.
    virtual void Store(std::string_view key, std::string_view value) = 0;
    // Every stored key with its text, in key order (play scripts and tools list them).
    virtual std::vector<std::pair<std::string, std::string>> Entries() const = 0;
    // Makes every write so far durable. Called by the frame loop at the end of each frame and by the
    // program before it exits; a store that persists nothing does nothing.
    virtual void Flush() {}
};

// Parses a whole text as a decimal integer in [min, max]: an optional minus sign, then digits only.
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t min, std::int64_t max);

// Keeps the preferences in memory only: tests and tools.
class MemoryPrefs final : public SecurePrefs {
public:
    std::optional<std::string> Find(std::string_view key) const override;
    void Store(std::string_view key, std::string_view value) override;
    std::vector<std::pair<std::string, std::string>> Entries() const override
    {
        return {_entries.begin(), _entries.end()};
    }

private:
    std::map<std::string, std::string, std::less<>> _entries;
};

}  // namespace zarnavo::platform
