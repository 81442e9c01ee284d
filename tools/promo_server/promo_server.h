#pragma once

#include "serving/serving_thread.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zarnavo::promo {

// One promotion of the folder's list: for a language (a two-letter code, or "*" for any other),
// the image file to show and the link that DOWNLOAD opens.
struct Promotion {
    std::string language;
    std::string image;
    std::string link;
};

// Reads the folder's promotions.txt ("LANG IMAGE LINK" lines, '#' comments) and picks the line of
// `language`, else the "*" line; nothing when neither is there. A malformed line is skipped.
std::optional<Promotion> FindPromotion(const std::filesystem::path& folder, std::string_view language);

// The reference cross-promotion server, for development and tests: on a local address it answers
//   GET /cross/?title=T&platform=P&lang=L   "ORIGIN/images/IMAGE|LINK" as text (404 when the
//                                           folder promotes nothing for the language, 400 without
//                                           a title or with a platform other than android or ios)
//   GET /images/NAME                        the image NAME of the folder: a plain name ending in
//                                           .png, .jpg or .jpeg, a regular file of the folder
//                                           itself (never through a link) that starts as such an
//                                           image does, of at most 16 MiB; anything else is 404
// reading the folder anew for every request, so it can be edited while the server runs. Every
// answer can be held back by a delay, to try a client's time limit. Each connection serves one
// request, so stopping never waits for an idle client; a client that sends nothing for two
// seconds is dropped, and 64 connections are served at once, so that a few dozen slow clients do
// not hold up the others.
class PromoServer {
public:
    struct Settings {
        std::filesystem::path folder;
        std::string host = "127.0.0.1";
        int port = 0;  // 0: any free port
        std::chrono::milliseconds delay{0};
        // The web pages (origins such as "http://127.0.0.1:8080") whose scripts may read the
        // answers: the browser lets a page of another origin read only what the server allows it.
        std::vector<std::string> allowedOrigins{};
    };

    explicit PromoServer(Settings settings);
    ~PromoServer();
    PromoServer(const PromoServer&) = delete;
    PromoServer& operator=(const PromoServer&) = delete;

    // The routes, for a test that adds hostile ones before Start.
    httplib::Server& Routes() { return _server; }

    // Binds the address and serves on a thread of its own; false, with the reason, when it cannot.
    bool Start(std::string& error);
    // Ends the delays under way and the serving; at destruction too.
    void Stop();

    int Port() const { return _serving.Port(); }
    // "http://HOST:PORT", what the game's promo_server setting is to be.
    std::string Origin() const;

private:
    // Waits out the delay unless the server stops first.
    void Delay();

    const Settings _settings;
    httplib::Server _server;
    serving::ServingThread _serving;
    std::mutex _mutex;
    std::condition_variable _stopped;
    bool _isStopping = false;
};

}  // namespace zarnavo::promo
