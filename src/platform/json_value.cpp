/*
 * Turns JSON text into a tree of JsonValue and gives typed reads of that tree. ParseJson runs one
 * JsonParser, whose methods share the text, a read position and a failure reason. Value picks the
 * method for the next character, and Object and Array call Value again for what they hold. A
 * method that succeeds leaves the position just behind what it read; a false return unwinds the
 * whole parse, so a half-built tree never reaches the caller. Utf8Sequence serves both the string
 * parser and IsValidUtf8.
 */
#include "platform/json_value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace zarnavo::platform {

// The map's std::less<> compares a string_view with the stored keys directly, so no string is
// built for the lookup. The pointer leads into this value's own map and must not outlive it.
const JsonValue* JsonValue::Find(std::string_view key) const
{
    if (_kind != Kind::Object) return nullptr;
    const auto found = _members.find(key);
    return found == _members.end() ? nullptr : &found->second;
}

// The view refers to _text, so it holds only while this value lives unchanged.
std::optional<std::string_view> JsonValue::Text() const
{
    if (_kind != Kind::String) return std::nullopt;
    return std::string_view(_text);
}

// Goes by how the number was written: 5 has an integer value, while 5.0 and 5e0 are Kind::Number
// and give nothing.
std::optional<std::int64_t> JsonValue::Integer() const
{
    if (_kind != Kind::Integer) return std::nullopt;
    return _integer;
}

std::optional<bool> JsonValue::Bool() const
{
    if (_kind != Kind::Bool) return std::nullopt;
    return _bool;
}

// A missing member and one of another kind look the same here; a caller that must tell them apart
// uses Find.
std::optional<std::string_view> JsonValue::TextAt(std::string_view key) const
{
    const JsonValue* member = Find(key);
    return member != nullptr ? member->Text() : std::nullopt;
}

std::optional<std::int64_t> JsonValue::IntegerAt(std::string_view key) const
{
    const JsonValue* member = Find(key);
    return member != nullptr ? member->Integer() : std::nullopt;
}

namespace {

// The length of the UTF-8 sequence starting at `text[at]` and its code point, or 0 when the bytes
// there are not a shortest-form sequence of a code point outside the surrogates.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t& point)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80) {
        point = lead;
        // ASCII stands for itself, so the checks on continuation bytes and shortest form are
        // skipped.
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // 0xC0 and 0xC1 are left out because they could only start an overlong form of a point
        // below 0x80. That is why every two-byte sequence counts as shortest below.
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    // Written as a subtraction because `at` lies inside the text, so it cannot wrap.
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        point = (point << 6) | (byte(at + i) & 0x3Fu);
    }
    // A longer form than needed is refused: E0 80 AF decodes to 0x2F, which is below 0x800.
    const bool shortest = (length == 3 && point >= 0x800) || (length == 4 && point >= 0x10000) || length == 2;
    // The lead byte alone does not rule these out: F4 90 80 80 gives 0x110000, and ED A0 80 gives
    // the surrogate 0xD800.
    if (!shortest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

// Writes the shortest form, for example 0xE9 as C3 A9. It does not check the point; String has
// already refused lone surrogates and joined pairs.
void AppendUtf8(std::string& out, char32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        char32_t point = 0;
        const std::size_t length = Utf8Sequence(text, at, point);
        if (length == 0) return false;
        // Steps over whole sequences, so a stray continuation byte is met as a lead byte and
        // refused.
        at += length;
    }
    return true;
}

// A recursive-descent parser over one text, its depth bounded so that no document can exhaust the
// stack.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : _text(text) {}

    std::optional<JsonValue> Document(std::string* error)
    {
        JsonValue value;
        SkipSpace();
        const bool parsed = Value(value, 0);
        SkipSpace();
        // A good value with something behind it fails too: "12 x" stops at byte 3 with no reason
        // recorded, and so gets the general message.
        if (parsed && _at == _text.size()) return value;
        if (error != nullptr) {
            *error = (_why.empty() ? std::string("unexpected text after the document") : _why) + " at byte " +
                     std::to_string(_at);
        }
        return std::nullopt;
    }

private:
    // Returns false so that a caller can record the reason and give up in one statement. The first
    // reason recorded stands.
    bool Fail(const char* why)
    {
        if (_why.empty()) _why = why;
        return false;
    }

    void SkipSpace()
    {
        while (_at < _text.size() &&
               (_text[_at] == ' ' || _text[_at] == '\t' || _text[_at] == '\n' || _text[_at] == '\r')) {
            ++_at;
        }
    }

    bool Literal(std::string_view word)
    {
        // substr shortens at the end of the text, so a cut-off "tr" simply compares unequal to
        // "true".
        if (_text.substr(_at, word.size()) != word) return Fail("unknown literal");
        _at += word.size();
        return true;
    }

    // Expects a newly made value: null and false rely on the default kind and flag instead of
    // setting them. Only the containers raise the depth.
    bool Value(JsonValue& value, int depth)
    {
        if (_at >= _text.size()) return Fail("the document ends early");
        switch (_text[_at]) {
        case '{': return Object(value, depth + 1);
        case '[': return Array(value, depth + 1);
        case '"': value._kind = JsonValue::Kind::String; return String(value._text);
        case 't':
            value._kind = JsonValue::Kind::Bool;
            value._bool = true;
            return Literal("true");
        case 'f': value._kind = JsonValue::Kind::Bool; return Literal("false");
        case 'n': return Literal("null");
        default: return Number(value);
        }
    }

    bool Object(JsonValue& value, int depth)
    {
        // The outermost container has depth 1, so 16 nested ones pass and the 17th fails before it
        // recurses any further.
        if (depth > MAX_JSON_DEPTH) return Fail("nested too deep");
        value._kind = JsonValue::Kind::Object;
        ++_at;
        SkipSpace();
        // The empty object is handled ahead of the loop because the loop demands a name each time
        // round. That also refuses a trailing comma, as in {"a":1,}.
        if (_at < _text.size() && _text[_at] == '}') {
            ++_at;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (_at >= _text.size() || _text[_at] != '"') return Fail("a member name is expected");
            std::string key;
            if (!String(key)) return false;
            SkipSpace();
            if (_at >= _text.size() || _text[_at] != ':') return Fail("':' is expected");
            ++_at;
            SkipSpace();
            JsonValue member;
            if (!Value(member, depth)) return false;
            if (!value._members.emplace(std::move(key), std::move(member)).second) return Fail("a member comes twice");
            SkipSpace();
            if (_at < _text.size() && _text[_at] == ',') {
                ++_at;
                continue;
            }
            if (_at < _text.size() && _text[_at] == '}') {
                ++_at;
                return true;
            }
            return Fail("',' or '}' is expected");
        }
    }

    bool Array(JsonValue& value, int depth)
    {
        if (depth > MAX_JSON_DEPTH) return Fail("nested too deep");
        value._kind = JsonValue::Kind::Array;
        ++_at;
        SkipSpace();
        if (_at < _text.size() && _text[_at] == ']') {
            ++_at;
            return true;
        }
        for (;;) {
            SkipSpace();
            JsonValue element;
            // After a comma a value must follow: in [1,] the bracket reaches Number, which fails
            // with "a value is expected".
            if (!Value(element, depth)) return false;
            value._elements.push_back(std::move(element));
            SkipSpace();
            if (_at < _text.size() && _text[_at] == ',') {
                ++_at;
                continue;
            }
            if (_at < _text.size() && _text[_at] == ']') {
                ++_at;
                return true;
            }
            return Fail("',' or ']' is expected");
        }
    }

    bool Hex4(char32_t& unit)
    {
        if (_text.size() - _at < 4) return Fail("a \\u escape ends early");
        unsigned value = 0;
        const auto [end, error] = std::from_chars(_text.data() + _at, _text.data() + _at + 4, value, 16);
        // All four characters must be used up: "0x41" stops at the x after one digit and fails. A
        // sign fails as well, since the target is unsigned.
        if (error != std::errc{} || end != _text.data() + _at + 4) return Fail("a \\u escape is not hexadecimal");
        _at += 4;
        unit = value;
        return true;
    }

    // Starts on the opening quote and appends the decoded text to `out`, which may hold part of a
    // string after a failure.
    bool String(std::string& out)
    {
        ++_at;
        for (;;) {
            if (_at >= _text.size()) return Fail("a string is not closed");
            const auto c = static_cast<unsigned char>(_text[_at]);
            if (c == '"') {
                ++_at;
                return true;
            }
            if (c < 0x20) return Fail("a control character in a string");
            if (c != '\\') {
                char32_t point = 0;
                // Copies a whole sequence at once, so the next byte looked at is never the middle
                // of a character.
                const std::size_t length = Utf8Sequence(_text, _at, point);
                if (length == 0) return Fail("a string is not UTF-8");
                out.append(_text.substr(_at, length));
                _at += length;
                continue;
            }
            if (++_at >= _text.size()) return Fail("an escape ends early");
            const char escaped = _text[_at++];
            switch (escaped) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t unit = 0;
                if (!Hex4(unit)) return false;
                // A low surrogate may only come second in a pair, where the branch below reads it
                // itself; one met here has no partner.
                if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail("a lone low surrogate");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    char32_t low = 0;
                    if (_text.substr(_at, 2) != "\\u") return Fail("a lone high surrogate");
                    _at += 2;
                    if (!Hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone high surrogate");
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, unit);
                break;
            }
            default: return Fail("an unknown escape");
            }
        }
    }

    // Checks the JSON grammar by scanning before it converts, because strtod alone would also take
    // forms such as "inf" or hexadecimal. Value sends every character it does not know here, so a
    // stray one fails for want of digits.
    bool Number(JsonValue& value)
    {
        const std::size_t start = _at;
        const auto digits = [&] {
            const std::size_t from = _at;
            while (_at < _text.size() && _text[_at] >= '0' && _text[_at] <= '9') ++_at;
            return _at - from;
        };
        if (_at < _text.size() && _text[_at] == '-') ++_at;
        const std::size_t intStart = _at;
        const std::size_t whole = digits();
        if (whole == 0) return Fail("a value is expected");
        // A single 0 is fine, as in 0.5 or -0; 007 is not.
        if (whole > 1 && _text[intStart] == '0') return Fail("a number has a leading zero");
        bool isInteger = true;
        if (_at < _text.size() && _text[_at] == '.') {
            ++_at;
            isInteger = false;
            if (digits() == 0) return Fail("a fraction has no digits");
        }
        if (_at < _text.size() && (_text[_at] == 'e' || _text[_at] == 'E')) {
            ++_at;
            isInteger = false;
            if (_at < _text.size() && (_text[_at] == '+' || _text[_at] == '-')) ++_at;
            if (digits() == 0) return Fail("an exponent has no digits");
        }
        const std::string_view number = _text.substr(start, _at - start);
        if (isInteger) {
            std::int64_t integer = 0;
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), integer);
            // An integer beyond 64 bits falls through to the double below: 9223372036854775808
            // becomes Kind::Number, and Integer() then gives nothing.
            if (error == std::errc{} && end == number.data() + number.size()) {
                value._kind = JsonValue::Kind::Integer;
                value._integer = integer;
                value._number = static_cast<double>(integer);
                return true;
            }
        }
        // strtod, not from_chars: every standard library the game is built with has it for doubles.
        const std::string copy(number);
        char* end = nullptr;
        const double real = std::strtod(copy.c_str(), &end);
        // 1e400 overflows to infinity and is refused, since JSON has no way to write such a value.
        if (end != copy.c_str() + copy.size() || !std::isfinite(real)) return Fail("a number out of range");
        value._kind = JsonValue::Kind::Number;
        value._number = real;
        return true;
    }

    std::string_view _text;
    // The next byte to read. It never passes the end of the text; the substr calls and the
    // subtraction in Hex4 depend on that.
    std::size_t _at = 0;
    std::string _why;
};

std::optional<JsonValue> ParseJson(std::string_view text, std::string* error)
{
    // The parser only views `text` and is gone after this call; the strings in the result are its
    // own copies.
    return JsonParser(text).Document(error);
}

}  // namespace zarnavo::platform
