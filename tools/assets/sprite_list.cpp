/*
 * Turns the text of an art list into sprite specs, one line at a time: the comment is cut off, the
 * rest split into fields, and each value checked before the sprite joins a local list. The first
 * bad line ends the parse with its number, counted from 1 with blank and comment lines included.
 */
#include "assets/sprite_list.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace zarnavo::assets {

namespace {

// The size error in ParseSpriteList spells this number out, so the two have to change together.
constexpr int MAX_SIDE = 4096;

// Splits a line at spaces and tabs.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// Names are file names too (name.svg, name.png): nothing that could leave the art folder.
bool IsPlainName(std::string_view name)
{
    // An empty name would pass, but Fields yields no empty field, so none gets here.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

bool ParseInt(std::string_view field, int& value)
{
    // from_chars stops at the first character it cannot use, so the end check is what rejects
    // "12px". It also takes no leading '+'.
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc{} && end == field.data() + field.size();
}

}  // namespace

bool ParseSpriteList(std::string_view text, std::vector<SpriteSpec>& sprites, std::string& error)
{
    std::vector<SpriteSpec> parsed;
    std::set<std::string, std::less<>> names;
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        line = line.substr(0, std::min(line.find('#'), line.size()));
        // The '\r' drops the carriage return of a CRLF line. When nothing but blanks is left,
        // find_last_not_of gives npos, and npos + 1 wraps to 0, which makes the line empty.
        const auto fields = Fields(line.substr(0, line.find_last_not_of(" \t\r") + 1));
        if (fields.empty()) continue;

        const auto fail = [&](const std::string& reason) {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return false;
        };
        if (fields.size() != 3 && fields.size() != 7) {
            return fail("expected \"name width height [left bottom right top]\", found " +
                        std::to_string(fields.size()) + " fields");
        }
        SpriteSpec sprite;
        sprite.name = std::string(fields[0]);
        if (!IsPlainName(sprite.name)) {
            return fail("name \"" + sprite.name + "\" may hold only letters, digits, '_' and '-'");
        }
        if (!ParseInt(fields[1], sprite.width) || !ParseInt(fields[2], sprite.height)) {
            return fail("width and height of \"" + sprite.name + "\" must be whole numbers");
        }
        if (sprite.width < 1 || sprite.width > MAX_SIDE || sprite.height < 1 || sprite.height > MAX_SIDE) {
            return fail("size of \"" + sprite.name + "\" must be 1 to 4096 pixels a side");
        }
        // Fields 3 to 6 fill borders 0 to 3 in the order left, bottom, right, top; with three
        // fields the loop does not run and the borders stay 0.
        for (std::size_t i = 0; i < 4 && fields.size() == 7; ++i) {
            if (!ParseInt(fields[3 + i], sprite.borders[i]) || sprite.borders[i] < 0) {
                return fail("borders of \"" + sprite.name + "\" must be whole numbers of 0 or more");
            }
        }
        if (sprite.borders[0] + sprite.borders[2] > sprite.width ||
            sprite.borders[1] + sprite.borders[3] > sprite.height) {
            return fail("borders of \"" + sprite.name + "\" are wider than the sprite");
        }
        if (!names.insert(sprite.name).second) return fail("\"" + sprite.name + "\" is listed twice");
        parsed.push_back(std::move(sprite));
    }
    // Reached only when every line passed; a text without sprites succeeds too and empties the
    // caller's list.
    sprites = std::move(parsed);
    return true;
}

}  // namespace zarnavo::assets
