/*
 * Binds a caller's server on the calling thread, then listens on a second one; two helpers set the
 * cross-origin headers of answers. The server is kept by pointer, so it must outlive the serving.
 * A joinable thread marks serving as under way, so Start and Stop both test it.
 */
#include "serving/serving_thread.h"

#include <algorithm>
#include <chrono>

namespace zarnavo::serving {

bool ServingThread::Start(httplib::Server& server, const std::string& host, int port, std::string& error)
{
    if (_thread.joinable()) return true;
    _server = &server;
    _host = host;
    if (port == 0) {
        _port = server.bind_to_any_port(host);
    } else if (server.bind_to_port(host, port)) {
        _port = port;
    } else {
        _port = -1;
    }
    if (_port <= 0) {
        error = "cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    // Cleared before the thread starts, or a restart would see the previous run's end.
    _hasEnded = false;
    _thread = std::thread([this] {
        _server->listen_after_bind();
        _hasEnded = true;
    });
    // Stop only takes effect once the server runs.
    while (!server.is_running() && !_hasEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (_hasEnded) {
        // Joining leaves the thread unjoinable, so a later Start can try again.
        _thread.join();
        error = "cannot serve on " + Origin();
        return false;
    }
    return true;
}

void ServingThread::Stop()
{
    if (!_thread.joinable()) return;
    _server->stop();
    _thread.join();
}

bool IsListedOrigin(const httplib::Request& request, const std::vector<std::string>& origins)
{
    const std::string origin = request.get_header_value("Origin");
    // A request without an Origin header gives an empty string, which never matches, even if the
    // list holds one.
    return !origin.empty() && std::find(origins.begin(), origins.end(), origin) != origins.end();
}

void AllowListedOrigin(const httplib::Request& request, httplib::Response& response,
                       const std::vector<std::string>& origins)
{
    if (IsListedOrigin(request, origins)) {
        response.set_header("Access-Control-Allow-Origin", request.get_header_value("Origin"));
    }
    // Set for unlisted origins too, so a cache does not reuse their answer for a listed page.
    response.set_header("Vary", "Origin");
}

}  // namespace zarnavo::serving
