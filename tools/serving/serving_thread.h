#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zarnavo::serving {

// Runs one cpp-httplib server on a thread of its own, for the reference servers of tools/ and the
// tests that start them in-process: binds the address, serves until Stop, and knows its port.
class ServingThread {
public:
    ServingThread() = default;
    ~ServingThread() { Stop(); }
    ServingThread(const ServingThread&) = delete;
    ServingThread& operator=(const ServingThread&) = delete;

    // Binds `host` at `port` (0: any free port) and serves on the thread, returning once the server
    // runs; false, with the reason, when it cannot. A second call while serving does nothing.
    bool Start(httplib::Server& server, const std::string& host, int port, std::string& error);
    // Ends the serving and waits for the thread; safe to call again.
    void Stop();

    int Port() const { return _port; }
    // "http://HOST:PORT".
    std::string Origin() const { return "http://" + _host + ":" + std::to_string(_port); }

private:
    httplib::Server* _server = nullptr;
    std::thread _thread;
    std::atomic<bool> _hasEnded{false};
    std::string _host;
    int _port = 0;
};

// Whether a request comes from one of the listed web pages (its Origin header is one of them).
bool IsListedOrigin(const httplib::Request& request, const std::vector<std::string>& origins);

// Lets a listed page read the answer (it is answered with its own origin; any other page's
// script is refused by its browser), and says that the answer depends on the origin.
void AllowListedOrigin(const httplib::Request& request, httplib::Response& response,
                       const std::vector<std::string>& origins);

}  // namespace zarnavo::serving
