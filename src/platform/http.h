#pragma once

#include "platform/image_codec.h"
#include "platform/pending.h"
#include "platform/picture.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarnavo::platform {

// How a GET ended. `ok` only for a 2xx answer received whole and within the limits; otherwise
// `status` holds the HTTP status when there was one (0 when the server was never reached, the time
// ran out or the answer was refused) and `error` says why, for tests and play scripts.
struct HttpAnswer {
    bool ok = false;
    int status = 0;
    std::string error;
};

struct TextAnswer : HttpAnswer {
    std::string body;
};

struct PictureAnswer : HttpAnswer {
    Picture picture;
    // The image file as it came, for a cache to keep as it is (empty for a decode of bytes given).
    std::vector<std::uint8_t> bytes;
};

// The largest text answer a client accepts.
inline constexpr std::size_t MAX_TEXT_BYTES = 64u << 10;

// An HTTP client for GET requests without headers or body. Only http and https addresses are
// fetched (anything else fails at once, without a request); redirects stay on those two schemes.
// The answer reaches the game in the completions phase of a later frame, never inside the call.
class Http {
public:
    virtual ~Http() = default;

    // The body as text, of at most MAX_TEXT_BYTES.
    virtual Pending<TextAnswer> GetText(std::string_view url) = 0;
    // A PNG or JPEG image decoded into a picture, within the default ImageLimits; an answer that is
    // not such an image fails. Decoded off the frame loop where the backend has threads.
    virtual Pending<PictureAnswer> GetPicture(std::string_view url) = 0;
    // Decodes image bytes the game has (a cached file) as GetPicture decodes a download, off the
    // frame loop where the backend has threads, so that no frame waits for a large picture.
    virtual Pending<PictureAnswer> DecodePicture(std::vector<std::uint8_t> bytes) = 0;
};

// Whether an address is one the clients fetch: an absolute http or https address (scheme in any
// case) with a host, and no spaces or control characters.
bool IsFetchableUrl(std::string_view url);

// The failure of a request for an address the clients do not fetch.
inline constexpr std::string_view NOT_FETCHABLE = "not an http or https address";

// Answers a request for an address the clients do not fetch at once, with that failure; false,
// answering nothing, for an address to be fetched.
template <class Answer>
bool RefuseUnfetchable(std::string_view url, const Resolver<Answer>& resolver)
{
    if (IsFetchableUrl(url)) return false;
    Answer refused;
    refused.error = NOT_FETCHABLE;
    resolver.Resolve(std::move(refused));
    return true;
}

// What a finished GET for a picture gives the game: the bytes decoded within `limits`, and the bytes
// themselves, when the transfer itself succeeded; else the transfer's failure.
// Without `keepBytes` the answer's bytes stay empty (a decode of bytes the game has already).
PictureAnswer PictureAnswerFrom(const HttpAnswer& transfer, std::span<const std::uint8_t> bytes,
                                const ImageLimits& limits, bool keepBytes = true);

// The host of an absolute address, lower-cased, without brackets for IPv6 ("" when there is none).
std::string UrlHost(std::string_view url);

// Whether a numeric IPv4 or IPv6 address is one of this machine or of a private network: loopback,
// private (10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7), link-local (169.254/16, fe80::/10)
// or unspecified, IPv4 within IPv6 included. A redirect or an address from a server may lead there
// only when the configured server is there itself.
bool IsInternalAddress(std::string_view ip);

// Percent-encodes a query value: everything but letters, digits and "-._~" becomes %XX.
std::string UrlEncode(std::string_view text);

}  // namespace zarnavo::platform
