#pragma once

#include "platform/completions.h"
#include "platform/http.h"
#include "platform/http_request.h"

#include <chrono>
#include <string_view>

namespace zarnavo::platform::web {

// HTTP through the browser's own requests (Emscripten's fetch): the browser follows redirects,
// checks TLS and asks the server whether the game's origin may read the answer (CORS), so a server
// that does not allow it fails like an unreachable one. The answer is posted to the completion
// queue and reaches the game in a later frame. Limits as on the desktop: the same schemes, a time
// limit for the whole request, text and image sizes; no cookies or credentials are sent.
class FetchHttp final : public Http, public HttpSender {
public:
    struct Settings {
        std::chrono::milliseconds requestTimeout{15000};
        std::size_t maxTextBytes = MAX_TEXT_BYTES;
        ImageLimits imageLimits;
    };

    explicit FetchHttp(Settings settings) : _settings(settings) {}
    FetchHttp() : FetchHttp(Settings{}) {}

    // The queue the answers go to; before the first request.
    void Attach(CompletionQueue::Poster poster) { _poster = std::move(poster); }

    Pending<TextAnswer> GetText(std::string_view url) override;
    Pending<PictureAnswer> GetPicture(std::string_view url) override;
    // A request with its method, headers and body (the games server's); the browser asks the
    // server first whether the page may send it (a CORS preflight).
    Pending<TextAnswer> Send(HttpRequest request) override;
    // The page has no worker threads: decoded here, answered in the next frame.
    Pending<PictureAnswer> DecodePicture(std::vector<std::uint8_t> bytes) override;

    // One request in flight; the implementation's.
    struct Request;

private:
    void Start(Request* request, std::string_view url, const HttpRequest* sent = nullptr);

    const Settings _settings;
    CompletionQueue::Poster _poster;
};

}  // namespace zarnavo::platform::web
