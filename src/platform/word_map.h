#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

namespace zarnavo::platform {

// Words and the values they stand for, written once for checking words, reading them and naming
// the values (in play scripts, dumps and kept files).
template <class Value, std::size_t N>
class WordMap {
public:
    constexpr explicit WordMap(const std::pair<Value, std::string_view> (&pairs)[N])
    {
        for (std::size_t i = 0; i < N; ++i) {
            _values[i] = pairs[i].first;
            _words[i] = pairs[i].second;
        }
    }

    constexpr std::span<const std::string_view> Words() const { return _words; }
    // The value of a word of the map (of the first when there are none).
    constexpr Value Find(std::string_view word) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (_words[i] == word) return _values[i];
        }
        return _values[0];
    }
    // The word of a value (the first word when it has none).
    constexpr std::string_view Name(Value value) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (_values[i] == value) return _words[i];
        }
        return _words[0];
    }

private:
    std::array<Value, N> _values{};
    std::array<std::string_view, N> _words{};
};

}  // namespace zarnavo::platform
