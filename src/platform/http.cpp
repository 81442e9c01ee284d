#include "platform/http.h"

#include <algorithm>

namespace zarnavo::platform {

bool IsFetchableUrl(std::string_view url)
{
    const bool visible = std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
    if (!visible) return false;
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = url.substr(0, colon);
    const auto isScheme = [scheme](std::string_view name) {
        return std::equal(scheme.begin(), scheme.end(), name.begin(), name.end(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
    };
    if (!isScheme("http") && !isScheme("https")) return false;
    // The host is what follows "//", up to the path, query or fragment; it must not be empty.
    const std::string_view rest = url.substr(colon + 3);
    const std::size_t end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    const std::size_t at = authority.rfind('@');
    const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host.front() != ':';
}

std::string UrlEncode(std::string_view text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // ASCII only: the locale's idea of a letter must not let a byte through unencoded.
        const bool isPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '.' || c == '_' || c == '~';
        if (isPlain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += HEX[byte >> 4];
            encoded += HEX[byte & 0x0F];
        }
    }
    return encoded;
}

PictureAnswer PictureAnswerFrom(const HttpAnswer& transfer, std::span<const std::uint8_t> bytes,
                                const ImageLimits& limits)
{
    PictureAnswer answer;
    static_cast<HttpAnswer&>(answer) = transfer;
    if (!answer.ok) return answer;
    std::string error;
    auto picture = DecodeImage(bytes, limits, error);
    if (picture) {
        answer.picture = std::move(*picture);
        answer.bytes.assign(bytes.begin(), bytes.end());
    } else {
        answer.ok = false;
        answer.error = error;
    }
    return answer;
}

}  // namespace zarnavo::platform
