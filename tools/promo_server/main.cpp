// zarnavo-promo-server: the reference cross-promotion server on this machine, for trying the
// game's promotion overlay by hand.
#include "promo_server.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifndef ZARNAVO_PROMO_SAMPLE
// Used as the default for --folder unless the build defines it; this fallback is a relative path,
// so it is looked up from the directory the tool is started in.
#define ZARNAVO_PROMO_SAMPLE "sample"
#endif

namespace {

constexpr const char* USAGE =
    "Usage: zarnavo-promo-server [--folder DIR] [--port N] [--delay SECONDS] [--allow-origin ORIGIN]...\n"
    "Serves the promotions of DIR (promotions.txt and its images; default: the sample the build\n"
    "makes) on http://127.0.0.1:N (default 8765, 0 for any free port), every answer SECONDS late\n"
    "(default 0). Point the game's promo_server setting at the address it prints. Ctrl-C stops.\n"
    "The web version's page may read the answers from its origin ORIGIN (default: the pages\n"
    "scripts/web.sh serves, http://127.0.0.1:8080 and http://localhost:8080).\n";

// Succeeds only when the whole text is one number: from_chars stops at the first character it
// cannot use, so "80x" leaves `end` short of the text's end and is refused, as is an empty text.
bool ParseNumber(std::string_view text, double& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv)
{
    zarnavo::promo::PromoServer::Settings settings;
    settings.folder = ZARNAVO_PROMO_SAMPLE;
    settings.port = 8765;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        double number = 0.0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--folder" && hasValue) {
            settings.folder = args[++i];
        } else if (arg == "--port" && hasValue && ParseNumber(args[i + 1], number) && number >= 0 && number <= 65535 &&
                   number == static_cast<int>(number)) {
            // The range test comes before the cast to int, so the cast cannot overflow, and
            // comparing with the cast value refuses fractions: 80.5 becomes 80 and differs.
            settings.port = static_cast<int>(number);
            ++i;
        } else if (arg == "--allow-origin" && hasValue) {
            // The default origins are filled in only while this list is empty, so the first
            // --allow-origin replaces them instead of adding to them.
            settings.allowedOrigins.push_back(args[++i]);
        } else if (arg == "--delay" && hasValue && ParseNumber(args[i + 1], number) && number >= 0 && number <= 3600) {
            // Fractions of a second count down to the millisecond: 1.5 becomes 1500 ms, while
            // 0.0004 is cut to 0 and means no delay.
            settings.delay = std::chrono::milliseconds(static_cast<long long>(number * 1000.0));
            ++i;
        } else {
            // An option without its value, or with one out of range, ends here too, and the
            // message then names the option, not the value.
            std::fprintf(stderr, "zarnavo-promo-server: bad argument '%s'\n%s", arg.c_str(), USAGE);
            return 2;
        }
    }

    if (settings.allowedOrigins.empty()) settings.allowedOrigins = {"http://127.0.0.1:8080", "http://localhost:8080"};

    // The signals are waited for here; the server's threads, made later, inherit the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // sigwait needs these signals blocked. One that arrives during the start stays pending until
    // sigwait takes it, instead of ending the process before Stop.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    zarnavo::promo::PromoServer server(settings);
    server.Routes().set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::printf("%s %s -> %d\n", request.method.c_str(), request.target.c_str(), response.status);
        std::fflush(stdout);
    });
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "zarnavo-promo-server: %s\n", error.c_str());
        return 1;
    }
    // Origin is asked only after Start, because with --port 0 the port is known once the socket is
    // bound.
    std::printf("Serving the promotions of %s at %s\nSet promo_server = %s in config/deployment.ini.\n",
                settings.folder.c_str(), server.Origin().c_str(), server.Origin().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    server.Stop();
    return 0;
}
