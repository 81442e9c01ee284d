#include "platform/desktop/curl_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zarnavo::platform::desktop {

namespace {

constexpr const char* SCHEMES = "http,https";
constexpr const char* USER_AGENT = "Zarnavo";
// How long the worker sleeps at most between looks at its transfers when nothing happens.
constexpr int POLL_MILLISECONDS = 1000;

CURLM* Multi(void* multi)
{
    return static_cast<CURLM*>(multi);
}

}  // namespace

// One request: its easy handle, what has arrived, and the resolver its answer goes to.
struct CurlHttp::Transfer {
    ~Transfer()
    {
        if (easy != nullptr) curl_easy_cleanup(easy);
    }

    CURL* easy = nullptr;
    bool isPicture = false;
    std::size_t limit = 0;
    bool isTooLarge = false;
    std::string bytes;
    char error[CURL_ERROR_SIZE] = {};
    Resolver<TextAnswer> text;
    Resolver<PictureAnswer> picture;
};

namespace {

// curl's write callback: keeps what arrives up to the transfer's limit; one byte more ends the
// transfer (a return short of the size given is a write error to curl).
std::size_t OnData(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& transfer = *static_cast<CurlHttp::Transfer*>(context);
    const std::size_t length = size * count;
    if (length > transfer.limit - transfer.bytes.size()) {
        transfer.isTooLarge = true;
        return 0;
    }
    transfer.bytes.append(data, length);
    return length;
}

// What the transfer came to, without the body.
HttpAnswer Outcome(const CurlHttp::Transfer& transfer, CURLcode result)
{
    HttpAnswer answer;
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<int>(status);
    if (transfer.isTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        answer.error = "the answer is larger than " + std::to_string(transfer.limit) + " bytes";
    } else if (result != CURLE_OK) {
        answer.error = transfer.error[0] != '\0' ? transfer.error : curl_easy_strerror(result);
    } else if (status < 200 || status > 299) {
        answer.error = "HTTP status " + std::to_string(status);
    } else {
        answer.ok = true;
    }
    return answer;
}

}  // namespace

CurlHttp::CurlHttp(Settings settings) : _settings(std::move(settings))
{
    _isGlobalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (_isGlobalReady) _multi = curl_multi_init();
}

CurlHttp::~CurlHttp()
{
    {
        const std::lock_guard lock(_mutex);
        _isStopping = true;
    }
    if (_multi != nullptr) curl_multi_wakeup(Multi(_multi));
    if (_worker.joinable()) _worker.join();
    _submitted.clear();
    if (_multi != nullptr) curl_multi_cleanup(Multi(_multi));
    if (_isGlobalReady) curl_global_cleanup();
}

Pending<TextAnswer> CurlHttp::GetText(std::string_view url)
{
    auto [pending, resolver] = Resolver<TextAnswer>::Make(_poster);
    auto transfer = std::make_unique<Transfer>();
    transfer->text = resolver;
    transfer->limit = _settings.maxTextBytes;
    if (!IsFetchableUrl(url)) {
        TextAnswer refused;
        refused.error = "not an http or https address";
        resolver.Resolve(std::move(refused));
        return pending;
    }
    transfer->bytes.reserve(std::min<std::size_t>(transfer->limit, 4096));
    transfer->easy = curl_easy_init();
    if (transfer->easy != nullptr) curl_easy_setopt(transfer->easy, CURLOPT_URL, std::string(url).c_str());
    Submit(std::move(transfer));
    return pending;
}

Pending<PictureAnswer> CurlHttp::GetPicture(std::string_view url)
{
    auto [pending, resolver] = Resolver<PictureAnswer>::Make(_poster);
    auto transfer = std::make_unique<Transfer>();
    transfer->isPicture = true;
    transfer->picture = resolver;
    transfer->limit = _settings.imageLimits.maxBytes;
    if (!IsFetchableUrl(url)) {
        PictureAnswer refused;
        refused.error = "not an http or https address";
        resolver.Resolve(std::move(refused));
        return pending;
    }
    transfer->easy = curl_easy_init();
    if (transfer->easy != nullptr) curl_easy_setopt(transfer->easy, CURLOPT_URL, std::string(url).c_str());
    Submit(std::move(transfer));
    return pending;
}

void CurlHttp::Submit(std::unique_ptr<Transfer> transfer)
{
    CURL* easy = transfer->easy;
    if (easy == nullptr || _multi == nullptr) {
        HttpAnswer failed;
        failed.error = "the HTTP client could not start";
        if (transfer->isPicture) {
            PictureAnswer answer;
            static_cast<HttpAnswer&>(answer) = failed;
            transfer->picture.Resolve(std::move(answer));
        } else {
            TextAnswer answer;
            static_cast<HttpAnswer&>(answer) = failed;
            transfer->text.Resolve(std::move(answer));
        }
        return;
    }
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, SCHEMES);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, SCHEMES);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, _settings.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!_settings.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, _settings.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(_settings.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(_settings.requestTimeout.count()));
    // Timeouts by signal do not mix with threads; the resolver of the system works without them.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, USER_AGENT);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->limit));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);

    const std::lock_guard lock(_mutex);
    _submitted.push_back(std::move(transfer));
    if (!_worker.joinable()) {
        _worker = std::thread([this] { Run(); });
    } else {
        curl_multi_wakeup(Multi(_multi));
    }
}

void CurlHttp::Run()
{
    CURLM* multi = Multi(_multi);
    std::vector<std::unique_ptr<Transfer>> running;
    for (;;) {
        {
            const std::lock_guard lock(_mutex);
            if (_isStopping) break;
            for (auto& transfer : _submitted) {
                curl_multi_add_handle(multi, transfer->easy);
                running.push_back(std::move(transfer));
            }
            _submitted.clear();
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            const auto found = std::find_if(running.begin(), running.end(),
                                            [easy = message->easy_handle](const auto& t) { return t->easy == easy; });
            if (found == running.end()) continue;
            std::unique_ptr<Transfer> done = std::move(*found);
            running.erase(found);
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(multi, done->easy);
            const HttpAnswer outcome = Outcome(*done, result);
            if (done->isPicture) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(done->bytes.data());
                done->picture.Resolve(
                    PictureAnswerFrom(outcome, {bytes, done->bytes.size()}, _settings.imageLimits));
            } else {
                TextAnswer answer;
                static_cast<HttpAnswer&>(answer) = outcome;
                if (answer.ok) answer.body = std::move(done->bytes);
                done->text.Resolve(std::move(answer));
            }
        }
        curl_multi_poll(multi, nullptr, 0, POLL_MILLISECONDS, nullptr);
    }
    for (const auto& transfer : running) curl_multi_remove_handle(multi, transfer->easy);
}

}  // namespace zarnavo::platform::desktop
