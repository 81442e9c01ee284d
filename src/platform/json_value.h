#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {

// A parsed JSON document, for the small documents the games service and its client exchange. A
// number keeps its integer value when it is written as one (no fraction, no exponent) and fits 64
// bits; any other number is kept as a double only.
class JsonValue {
public:
    enum class Kind { Null, Bool, Integer, Number, String, Array, Object };

    JsonValue() = default;

    Kind GetKind() const { return _kind; }
    bool IsObject() const { return _kind == Kind::Object; }
    bool IsArray() const { return _kind == Kind::Array; }

    // The member `key` of an object; null when this is no object or has no such member.
    const JsonValue* Find(std::string_view key) const;
    // The text of a string, the value of an integer, the value of a boolean; nothing for any other kind.
    std::optional<std::string_view> Text() const;
    std::optional<std::int64_t> Integer() const;
    std::optional<bool> Bool() const;
    // The member `key` as a string or an integer; nothing when it is missing or of another kind.
    std::optional<std::string_view> TextAt(std::string_view key) const;
    std::optional<std::int64_t> IntegerAt(std::string_view key) const;
    // The elements of an array (empty for anything else) and the members of an object.
    const std::vector<JsonValue>& Elements() const { return _elements; }
    const std::map<std::string, JsonValue, std::less<>>& Members() const { return _members; }

private:
    friend class JsonParser;

    Kind _kind = Kind::Null;
    bool _bool = false;
    std::int64_t _integer = 0;
    double _number = 0.0;
    std::string _text;
    std::vector<JsonValue> _elements;
    std::map<std::string, JsonValue, std::less<>> _members;
};

// How deep arrays and objects may nest in a document ParseJson accepts.
inline constexpr int MAX_JSON_DEPTH = 16;

// Parses a whole text as one JSON document (RFC 8259): strings must be valid UTF-8 with valid
// escapes, an object may not name a member twice, nesting stops at MAX_JSON_DEPTH, and nothing but
// white space may follow the document. Nothing when the text is not such a document; `error` (when
// given) then says where and why.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error = nullptr);

// Whether a text is valid UTF-8 (shortest forms only, no surrogates).
bool IsValidUtf8(std::string_view text);

}  // namespace zarnavo::platform
