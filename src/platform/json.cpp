/*
 * Builds a quoted JSON string byte by byte, escaping quotes, backslashes and control characters
 * and copying every other byte as it is.
 */
#include "platform/json.h"

#include <cstdio>

namespace zarnavo::platform {

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char ch : text) {
        // Unsigned, because plain char may be signed: byte 0xC3 would then be negative and be
        // escaped as a control character.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace zarnavo::platform
