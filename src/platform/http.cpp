/*
 * Decides which addresses may be fetched, takes hosts out of them, recognises internal numeric
 * addresses, percent-encodes text and turns a finished transfer into a picture answer. The
 * functions keep no state between calls, so they can be called in any order. Both URL functions
 * cut the authority out of the text in the same way, so a change to one usually belongs in the
 * other.
 */
#include "platform/http.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>

namespace zarnavo::platform {

bool IsFetchableUrl(std::string_view url)
{
    // The unsigned cast matters where char is signed: bytes from 0x80 up would be negative there
    // and count as control characters.
    const bool visible = std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
    if (!visible) return false;
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = url.substr(0, colon);
    // Only the URL's side is lower-cased, so `name` must be given in lower case.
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

std::string UrlHost(std::string_view url)
{
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) return {};
    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (host.starts_with('[')) {
        // For "[::1]:80" the bracket is found at 4, so three characters from index 1 give "::1".
        host = host.substr(1, host.find(']') - 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    std::string lower(host);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

namespace {

bool IsInternalV4(const std::uint8_t (&a)[4])
{
    // The masks test prefixes that end inside a byte: 172.31 passes as 31 & 0xF0 is 16, 172.32
    // does not; 100.64 to 100.127 pass likewise.
    return a[0] == 127 || a[0] == 10 || a[0] == 0 || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
           (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254) || (a[0] == 100 && (a[1] & 0xC0) == 64);
}

}  // namespace

bool IsInternalAddress(std::string_view ip)
{
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string text(ip);
    std::uint8_t v4[4];
    if (::inet_pton(AF_INET, text.c_str(), v4) == 1) return IsInternalV4(v4);
    std::uint8_t v6[16];
    // Text that is no numeric address, such as a host name, also gives false.
    if (::inet_pton(AF_INET6, text.c_str(), v6) != 1) return false;
    const bool zeroesFirst = std::all_of(v6, v6 + 10, [](std::uint8_t b) { return b == 0; });
    if (zeroesFirst && ((v6[10] == 0xFF && v6[11] == 0xFF) || (v6[10] == 0 && v6[11] == 0))) {
        // ::ffff:a.b.c.d and the old ::a.b.c.d (which takes in :: and ::1).
        const std::uint8_t inner[4] = {v6[12], v6[13], v6[14], v6[15]};
        if (v6[10] == 0 && std::all_of(inner, inner + 3, [](std::uint8_t b) { return b == 0; }) && inner[3] <= 1) {
            return true;
        }
        return IsInternalV4(inner);
    }
    // The second test covers fe80 to febf, as only the top two bits of the second byte count.
    return (v6[0] & 0xFE) == 0xFC || (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80);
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
            // The high half comes first: a space, 0x20, becomes "%20".
            encoded += HEX[byte >> 4];
            encoded += HEX[byte & 0x0F];
        }
    }
    return encoded;
}

PictureAnswer PictureAnswerFrom(const HttpAnswer& transfer, std::span<const std::uint8_t> bytes,
                                const ImageLimits& limits, bool keepBytes)
{
    PictureAnswer answer;
    // Copies only the shared base part, so a failed transfer returns with its own status and error
    // and no picture.
    static_cast<HttpAnswer&>(answer) = transfer;
    if (!answer.ok) return answer;
    std::string error;
    auto picture = DecodeImage(bytes, limits, error);
    if (picture) {
        answer.picture = std::move(*picture);
        if (keepBytes) answer.bytes.assign(bytes.begin(), bytes.end());
    } else {
        // The status stays as the transfer gave it, so a 200 can come with `ok` false.
        answer.ok = false;
        answer.error = error;
    }
    return answer;
}

}  // namespace zarnavo::platform
