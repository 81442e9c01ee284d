/*
 * Turns typed preference reads and writes into text held by a store, with a map in memory as one
 * such store. Setters format the value and hand it to Store; getters fetch it through Find and
 * fall back to the caller's default. Numbers pass through ParseDecimal, which accepts a text whole
 * or not at all.
 */
#include "platform/secure_prefs.h"

#include <charconv>
#include <limits>

namespace zarnavo::platform {

std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t min, std::int64_t max)
{
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, 10);
    // Parsing stops at the first character that is not a digit, so "12x" leaves ptr short of end
    // and is refused; a number too big for 64 bits sets error.
    if (error != std::errc{} || ptr != end || value < min || value > max) return std::nullopt;
    return value;
}

int SecurePrefs::GetInt(std::string_view key, int defaultValue) const
{
    const auto text = Find(key);
    if (!text) return defaultValue;
    const auto value = ParseDecimal(*text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // The cast loses nothing, as the parse was limited to the range of int.
    return value ? static_cast<int>(*value) : defaultValue;
}

std::int64_t SecurePrefs::GetLong(std::string_view key, std::int64_t defaultValue) const
{
    const auto text = Find(key);
    if (!text) return defaultValue;
    const auto value =
        ParseDecimal(*text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    return value.value_or(defaultValue);
}

std::string SecurePrefs::GetString(std::string_view key, std::string_view defaultValue) const
{
    auto text = Find(key);
    // A stored empty text reads the same as an absent key, so SetString with "" brings back the
    // default.
    if (!text || text->empty()) return std::string(defaultValue);
    return std::move(*text);
}

void SecurePrefs::SetInt(std::string_view key, int value)
{
    Store(key, std::to_string(value));
}

void SecurePrefs::SetLong(std::string_view key, std::int64_t value)
{
    Store(key, std::to_string(value));
}

void SecurePrefs::SetString(std::string_view key, std::string_view value)
{
    Store(key, value);
}

std::optional<std::string> MemoryPrefs::Find(std::string_view key) const
{
    const auto it = _entries.find(key);
    if (it == _entries.end()) return std::nullopt;
    return it->second;
}

void MemoryPrefs::Store(std::string_view key, std::string_view value)
{
    _entries.insert_or_assign(std::string(key), std::string(value));
}

}  // namespace zarnavo::platform
