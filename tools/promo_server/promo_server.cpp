#include "promo_server.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zarnavo::promo {

namespace {

// Slashes and a leading dot are refused, so neither ".." nor "a/b" passes and a name appended to
// the folder stays a direct entry of it.
bool IsPlainName(std::string_view name)
{
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

// Whether `path` is a regular file itself, not a link to one (nothing outside the folder is served).
bool IsOwnRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

// The largest image served, as large as the game takes.
constexpr std::uintmax_t MAX_IMAGE_BYTES = 16u << 20;
// Connections served at once: enough that a few dozen clients too slow to finish their request do
// not hold up the others, each of which is dropped once the read time-out passes without a byte.
constexpr std::size_t SERVING_THREADS = 64;
constexpr time_t READ_TIMEOUT_SECONDS = 2;
constexpr time_t WRITE_TIMEOUT_SECONDS = 5;

std::string ContentType(std::string_view name)
{
    const auto endsWith = [name](std::string_view end) {
        if (name.size() < end.size()) return false;
        const std::string_view tail = name.substr(name.size() - end.size());
        for (std::size_t i = 0; i < end.size(); ++i) {
            const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
            if (c != end[i]) return false;
        }
        return true;
    };
    if (endsWith(".png")) return "image/png";
    if (endsWith(".jpg") || endsWith(".jpeg")) return "image/jpeg";
    return {};
}

// Whether the bytes start as the type says: a PNG or a JPEG file, nothing else of the folder.
bool IsImageOf(std::string_view bytes, std::string_view type)
{
    if (type == "image/png") return bytes.starts_with("\x89PNG\r\n\x1a\n");
    if (type == "image/jpeg") return bytes.starts_with("\xff\xd8\xff");
    return false;
}

}  // namespace

std::optional<Promotion> FindPromotion(const std::filesystem::path& folder, std::string_view language)
{
    const std::filesystem::path file = folder / "promotions.txt";
    if (!IsOwnRegularFile(file)) return std::nullopt;
    std::ifstream list(file);
    std::optional<Promotion> fallback;
    std::string line;
    while (std::getline(list, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        Promotion promotion;
        if (!(words >> promotion.language >> promotion.image >> promotion.link)) continue;
        if (!IsPlainName(promotion.image)) continue;
        if (promotion.language == language) return promotion;
        if (promotion.language == "*" && !fallback) fallback = promotion;
    }
    return fallback;
}

PromoServer::PromoServer(Settings settings) : _settings(std::move(settings))
{
    _server.set_keep_alive_max_count(1);
    _server.set_read_timeout(READ_TIMEOUT_SECONDS, 0);
    _server.set_write_timeout(WRITE_TIMEOUT_SECONDS, 0);
    _server.new_task_queue = [] { return new httplib::ThreadPool(SERVING_THREADS); };
    // Cross-origin reads are allowed to the listed pages only, each answered with its own origin.
    _server.set_post_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        serving::AllowListedOrigin(request, response, _settings.allowedOrigins);
    });
    _server.Get("/cross/", [this](const httplib::Request& request, httplib::Response& response) {
        Delay();
        const std::string platform = request.get_param_value("platform");
        if (request.get_param_value("title").empty() || (platform != "android" && platform != "ios")) {
            response.status = 400;
            response.set_content("wants title, platform (android or ios) and lang\n", "text/plain");
            return;
        }
        const auto promotion = FindPromotion(_settings.folder, request.get_param_value("lang"));
        if (!promotion) {
            response.status = 404;
            response.set_content("nothing to promote\n", "text/plain");
            return;
        }
        response.set_content(Origin() + "/images/" + promotion->image + "|" + promotion->link, "text/plain");
    });
    _server.Get(R"(/images/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        Delay();
        const std::string name = request.matches[1];
        const auto notFound = [&response] {
            response.status = 404;
            response.set_content("no such image\n", "text/plain");
        };
        // Images only (by name and by their first bytes), regular files of the folder itself.
        const std::string type = ContentType(name);
        const std::filesystem::path path = _settings.folder / name;
        std::error_code error;
        if (!IsPlainName(name) || type.empty() || !IsOwnRegularFile(path) ||
            std::filesystem::file_size(path, error) > MAX_IMAGE_BYTES || error) {
            notFound();
            return;
        }
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file || bytes.size() > MAX_IMAGE_BYTES || !IsImageOf(bytes, type)) {
            notFound();
            return;
        }
        response.set_content(std::move(bytes), type);
    });
}

PromoServer::~PromoServer()
{
    // Destroying a std::thread that is still joinable would terminate the program, and the
    // listener uses the members about to go.
    Stop();
}

bool PromoServer::Start(std::string& error)
{
    return _serving.Start(_server, _settings.host, _settings.port, error);
}

void PromoServer::Stop()
{
    {
        const std::lock_guard lock(_mutex);
        _isStopping = true;
    }
    _stopped.notify_all();
    _serving.Stop();
}

std::string PromoServer::Origin() const
{
    return _serving.Origin();
}

void PromoServer::Delay()
{
    if (_settings.delay.count() <= 0) return;
    std::unique_lock lock(_mutex);
    // The wait releases the mutex, so several requests can be delayed side by side. Once the flag
    // is set, later calls return at once.
    _stopped.wait_for(lock, _settings.delay, [this] { return _isStopping; });
}

}  // namespace zarnavo::promo
