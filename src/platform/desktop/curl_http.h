#pragma once

#include "platform/completions.h"
#include "platform/http.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarnavo::platform::desktop {

// HTTP through libcurl, on one worker thread of its own that runs every transfer at once (curl's
// multi interface) and decodes the pictures, so the frame loop never waits; each answer is posted
// to the completion queue and reaches the game in a later frame. What goes out and comes in is
// bounded: http and https only, also for redirects, which are few; TLS peers and host names
// checked against the system's CA store; a time limit to connect and one for the whole request;
// text and image sizes as in Settings. No cookies, no credentials, no automatic decompression.
// The worker starts with the first request.
class CurlHttp final : public Http {
public:
    struct Settings {
        std::chrono::milliseconds connectTimeout{5000};
        std::chrono::milliseconds requestTimeout{15000};
        long maxRedirects = 3;
        std::size_t maxTextBytes = MAX_TEXT_BYTES;
        ImageLimits imageLimits;
        // A CA bundle to trust instead of the system's store (tests); empty: the system's.
        std::string caFile;
    };

    explicit CurlHttp(Settings settings);
    CurlHttp() : CurlHttp(Settings{}) {}
    // Ends the transfers still running (their answers are never given) and the worker.
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    // The queue the answers go to; before the first request.
    void Attach(CompletionQueue::Poster poster) { _poster = std::move(poster); }

    Pending<TextAnswer> GetText(std::string_view url) override;
    Pending<PictureAnswer> GetPicture(std::string_view url) override;

    // One request in flight; the implementation's.
    struct Transfer;

private:
    void Submit(std::unique_ptr<Transfer> transfer);
    void Run();

    const Settings _settings;
    CompletionQueue::Poster _poster;
    bool _isGlobalReady = false;
    void* _multi = nullptr;  // CURLM*, used by the worker only (and woken from any thread)

    std::mutex _mutex;
    std::vector<std::unique_ptr<Transfer>> _submitted;
    bool _isStopping = false;
    std::thread _worker;
};

}  // namespace zarnavo::platform::desktop
