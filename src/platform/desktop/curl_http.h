#pragma once

#include "platform/completions.h"
#include "platform/http.h"
#include "platform/http_request.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarnavo::platform::desktop {

// HTTP through libcurl, on one worker thread of its own that runs every transfer at once (curl's
// multi interface) and decodes the pictures (downloaded or given), so the frame loop never waits; each answer is posted
// to the completion queue and reaches the game in a later frame. What goes out and comes in is
// bounded: http and https only, also for redirects, which are few; TLS peers and host names
// checked against the system's CA store; a time limit to connect and one for the whole request;
// text and image sizes as in Settings; no address inside this machine or its network but for a
// trusted server there (TrustServer). No cookies, no credentials, no automatic decompression.
// The worker starts with the first request, and loads libcurl then: the program is not linked
// with it, so that its start does not wait for curl's many libraries. Without a libcurl that
// loads (or one lacking a function used here) every request fails as the client cannot start.
class CurlHttp final : public Http, public HttpSender {
public:
    struct Settings {
        std::chrono::milliseconds connectTimeout{5000};
        std::chrono::milliseconds requestTimeout{15000};
        long maxRedirects = 3;
        std::size_t maxTextBytes = MAX_TEXT_BYTES;
        ImageLimits imageLimits;
        // A CA bundle to trust instead of the system's store (tests); empty: the system's.
        std::string caFile;
        // The file of libcurl to load, as the dynamic loader finds it (tests name one that is not there).
        std::string library = "libcurl.so.4";
    };

    explicit CurlHttp(Settings settings);
    CurlHttp() : CurlHttp(Settings{}) {}
    // Ends the transfers still running (their answers are never given) and the worker.
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    // The queue the answers go to; before the first request.
    void Attach(CompletionQueue::Poster poster) { _poster = std::move(poster); }
    // The host of a configured server (the promotion's, the games server's), before the first
    // request. No request, redirect or address a server gives may reach a loopback, private or
    // link-local address (IsInternalAddress), unless the request was made to a trusted host: a
    // server on this machine or the local network, and its redirects, are reached.
    void TrustServer(std::string host)
    {
        if (!host.empty()) _trustedHosts.push_back(std::move(host));
    }

    Pending<TextAnswer> GetText(std::string_view url) override;
    Pending<PictureAnswer> GetPicture(std::string_view url) override;
    // A request with its method, headers and body, without redirects.
    Pending<TextAnswer> Send(HttpRequest request) override;
    // Decoded on the worker, between its transfers.
    Pending<PictureAnswer> DecodePicture(std::vector<std::uint8_t> bytes) override;

    // One request in flight, and the functions of libcurl; the implementation's.
    struct Transfer;
    struct Library;

private:
    void Submit(std::unique_ptr<Transfer> transfer);
    void Run();
    bool Start(const Library& curl, Transfer& transfer);
    // Whether a transfer may go on over a connection to `ip`, its first or a redirect's.
    bool MayConnect(const Transfer& transfer, std::string_view ip) const;
    static int OnConnected(void* context, char* primaryIp, char* localIp, int primaryPort, int localPort);

    const Settings _settings;
    CompletionQueue::Poster _poster;
    std::vector<std::string> _trustedHosts;

    std::mutex _mutex;
    std::vector<std::unique_ptr<Transfer>> _submitted;
    // Set by the worker once libcurl is ready: its functions and the multi handle (CURLM*), which
    // the worker uses and any thread may wake.
    const Library* _curl = nullptr;
    void* _multi = nullptr;
    // libcurl could not be loaded or started: every request fails at once.
    bool _cannotStart = false;
    bool _isStopping = false;
    std::thread _worker;
};

}  // namespace zarnavo::platform::desktop
