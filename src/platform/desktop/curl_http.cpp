#include "platform/desktop/curl_http.h"

#include "platform/desktop/shared_library.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zarnavo::platform::desktop {

// The functions of libcurl the client uses, each typed as curl.h declares it, so that every call
// through the table is checked as a direct call would be.
// clang-format off
#define ZARNAVO_CURL_FUNCTIONS(F) \
    F(global_init) F(global_cleanup) \
    F(easy_init) F(easy_cleanup) F(easy_setopt) F(easy_getinfo) F(easy_strerror) \
    F(multi_init) F(multi_cleanup) F(multi_add_handle) F(multi_remove_handle) F(multi_perform) \
    F(multi_info_read) F(multi_poll) F(multi_wakeup) F(slist_append) F(slist_free_all)
// clang-format on

struct CurlHttp::Library {
#define ZARNAVO_CURL_FUNCTION(name) decltype(&::curl_##name) name = nullptr;
    ZARNAVO_CURL_FUNCTIONS(ZARNAVO_CURL_FUNCTION)
#undef ZARNAVO_CURL_FUNCTION
};

namespace {

constexpr const char* SCHEMES = "http,https";
constexpr const char* USER_AGENT = "Zarnavo";
// How long the worker sleeps at most between looks at its transfers when nothing happens.
constexpr int POLL_MILLISECONDS = 1000;

CURLM* Multi(void* multi)
{
    return static_cast<CURLM*>(multi);
}

void BindCurl(LibrarySymbols& symbols, CurlHttp::Library& curl)
{
#define ZARNAVO_CURL_FUNCTION(name) symbols.Bind("curl_" #name, curl.name);
    ZARNAVO_CURL_FUNCTIONS(ZARNAVO_CURL_FUNCTION)
#undef ZARNAVO_CURL_FUNCTION
}

}  // namespace

// One request: its address, its easy handle once the worker has made it, what has arrived, and
// the resolver its answer goes to.
struct CurlHttp::Transfer {
    ~Transfer()
    {
        if (easy != nullptr) curl->easy_cleanup(easy);
        if (headerList != nullptr) curl->slist_free_all(headerList);
    }

    std::string url;
    // A request of Send: its method, headers and body, and the list curl sends the headers from.
    bool isSent = false;
    HttpRequest request;
    curl_slist* headerList = nullptr;
    const Library* curl = nullptr;
    CURL* easy = nullptr;
    bool isPicture = false;
    // Not a request: bytes to decode, given.
    bool isDecodeOnly = false;
    std::vector<std::uint8_t> given;
    ImageLimits imageLimits;
    // The connections made so far (the first request, then each redirect), and why one was refused.
    CurlHttp* client = nullptr;
    int hops = 0;
    std::string refused;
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
    transfer.curl->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<int>(status);
    if (!transfer.refused.empty()) {
        answer.error = transfer.refused;
    } else if (transfer.isTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        answer.error = "the answer is larger than " + std::to_string(transfer.limit) + " bytes";
    } else if (result != CURLE_OK) {
        answer.error = transfer.error[0] != '\0' ? transfer.error : transfer.curl->easy_strerror(result);
    } else if (status < 200 || status > 299) {
        answer.error = "HTTP status " + std::to_string(status);
    } else {
        answer.ok = true;
    }
    return answer;
}

// Decodes given bytes and answers with the picture.
void Decode(CurlHttp::Transfer& transfer)
{
    HttpAnswer decoded;
    decoded.ok = true;
    PictureAnswer answer = PictureAnswerFrom(decoded, transfer.given, transfer.imageLimits, false);
    transfer.given = {};
    transfer.picture.Resolve(std::move(answer));
}

// The answer to a request the client has no means to make.
void FailToStart(CurlHttp::Transfer& transfer)
{
    if (transfer.isDecodeOnly) {
        // Decoding needs no curl.
        Decode(transfer);
        return;
    }
    HttpAnswer failed;
    failed.error = "the HTTP client could not start";
    if (transfer.isPicture) {
        PictureAnswer answer;
        static_cast<HttpAnswer&>(answer) = failed;
        transfer.picture.Resolve(std::move(answer));
    } else {
        TextAnswer answer;
        static_cast<HttpAnswer&>(answer) = failed;
        transfer.text.Resolve(std::move(answer));
    }
}

}  // namespace

CurlHttp::CurlHttp(Settings settings) : _settings(std::move(settings)) {}

CurlHttp::~CurlHttp()
{
    {
        const std::lock_guard lock(_mutex);
        _isStopping = true;
        if (_multi != nullptr) _curl->multi_wakeup(Multi(_multi));
    }
    if (_worker.joinable()) _worker.join();
    // Requests the worker never took: their answers are never given.
    _submitted.clear();
}

Pending<TextAnswer> CurlHttp::GetText(std::string_view url)
{
    auto [pending, resolver] = Resolver<TextAnswer>::Make(_poster);
    if (RefuseUnfetchable(url, resolver)) return pending;
    auto transfer = std::make_unique<Transfer>();
    transfer->text = resolver;
    transfer->limit = _settings.maxTextBytes;
    transfer->url = url;
    Submit(std::move(transfer));
    return pending;
}

Pending<PictureAnswer> CurlHttp::GetPicture(std::string_view url)
{
    auto [pending, resolver] = Resolver<PictureAnswer>::Make(_poster);
    if (RefuseUnfetchable(url, resolver)) return pending;
    auto transfer = std::make_unique<Transfer>();
    transfer->isPicture = true;
    transfer->picture = resolver;
    transfer->limit = _settings.imageLimits.maxBytes;
    transfer->url = url;
    Submit(std::move(transfer));
    return pending;
}

Pending<TextAnswer> CurlHttp::Send(HttpRequest request)
{
    auto [pending, resolver] = Resolver<TextAnswer>::Make(_poster);
    if (RefuseUnfetchable(request.url, resolver)) return pending;
    auto transfer = std::make_unique<Transfer>();
    transfer->text = resolver;
    transfer->limit = _settings.maxTextBytes;
    transfer->url = request.url;
    transfer->isSent = true;
    transfer->request = std::move(request);
    Submit(std::move(transfer));
    return pending;
}

Pending<PictureAnswer> CurlHttp::DecodePicture(std::vector<std::uint8_t> bytes)
{
    auto [pending, resolver] = Resolver<PictureAnswer>::Make(_poster);
    auto transfer = std::make_unique<Transfer>();
    transfer->isPicture = true;
    transfer->isDecodeOnly = true;
    transfer->picture = resolver;
    transfer->given = std::move(bytes);
    transfer->imageLimits = _settings.imageLimits;
    Submit(std::move(transfer));
    return pending;
}

void CurlHttp::Submit(std::unique_ptr<Transfer> transfer)
{
    {
        const std::lock_guard lock(_mutex);
        if (!_cannotStart) {
            _submitted.push_back(std::move(transfer));
            if (!_worker.joinable()) {
                _worker = std::thread([this] { Run(); });
            } else if (_multi != nullptr) {
                _curl->multi_wakeup(Multi(_multi));
            }
            return;
        }
    }
    FailToStart(*transfer);
}

bool CurlHttp::MayConnect(const Transfer& transfer, std::string_view ip) const
{
    // Each transfer on its own: only one that a configured server's host began may go on to this
    // machine or the local network, on its first connection or a redirect's.
    if (!IsInternalAddress(ip)) return true;
    return std::find(_trustedHosts.begin(), _trustedHosts.end(), UrlHost(transfer.url)) != _trustedHosts.end();
}

// curl's pre-request callback, on the worker, for every connection a transfer uses: the first and
// one more for each redirect followed.
int CurlHttp::OnConnected(void* context, char* primaryIp, char* localIp, int primaryPort, int localPort)
{
    static_cast<void>(localIp);
    static_cast<void>(primaryPort);
    static_cast<void>(localPort);
    auto& transfer = *static_cast<Transfer*>(context);
    const int hop = transfer.hops++;
    const std::string_view ip = primaryIp != nullptr ? primaryIp : "";
    if (transfer.client->MayConnect(transfer, ip)) return CURL_PREREQFUNC_OK;
    transfer.refused = std::string(hop == 0 ? "refused" : "refused a redirect") + ": " + std::string(ip) +
                       " is a loopback, private or link-local address and the configured server is not";
    return CURL_PREREQFUNC_ABORT;
}

// On the worker: the transfer's easy handle with its options; false when curl cannot make one.
bool CurlHttp::Start(const Library& curl, Transfer& transfer)
{
    CURL* easy = curl.easy_init();
    if (easy == nullptr) return false;
    transfer.curl = &curl;
    transfer.easy = easy;
    if (!transfer.isPicture) transfer.bytes.reserve(std::min<std::size_t>(transfer.limit, 4096));
    curl.easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
    curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, SCHEMES);
    curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, SCHEMES);
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(easy, CURLOPT_MAXREDIRS, _settings.maxRedirects);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!_settings.caFile.empty()) curl.easy_setopt(easy, CURLOPT_CAINFO, _settings.caFile.c_str());
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(_settings.connectTimeout.count()));
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(_settings.requestTimeout.count()));
    // Timeouts by signal do not mix with threads; the resolver of the system works without them.
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_USERAGENT, USER_AGENT);
    curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.limit));
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnData);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
    if (transfer.isSent) {
        // Its headers and body are for the address given only: no redirect takes them elsewhere.
        curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        const HttpRequest& request = transfer.request;
        for (const auto& [name, value] : request.headers) {
            const std::string line = name + ": " + value;
            curl_slist* grown = curl.slist_append(transfer.headerList, line.c_str());
            if (grown == nullptr) return false;
            transfer.headerList = grown;
        }
        // curl's own "Expect: 100-continue" would hold a small body back for a second.
        curl_slist* grown = curl.slist_append(transfer.headerList, "Expect:");
        if (grown == nullptr) return false;
        transfer.headerList = grown;
        curl.easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
        if (request.method == "POST" || request.method == "PUT") {
            curl.easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
            curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            if (request.method == "PUT") curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
        } else if (request.method != "GET") {
            return false;
        }
    }
    // Every connection's address is checked; a libcurl without the callback cannot keep the rule,
    // so it makes no request at all.
    transfer.client = this;
    if (curl.easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CurlHttp::OnConnected) != CURLE_OK ||
        curl.easy_setopt(easy, CURLOPT_PREREQDATA, &transfer) != CURLE_OK) {
        return false;
    }
    return true;
}

void CurlHttp::Run()
{
    // libcurl is loaded here, at the first request, and lives on this thread but for the wake-ups.
    const Library* curl = LoadLibraryFunctions<Library>(_settings.library, &BindCurl);
    const bool isGlobalReady = curl != nullptr && curl->global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURLM* multi = isGlobalReady ? curl->multi_init() : nullptr;
    std::vector<std::unique_ptr<Transfer>> arriving;
    {
        const std::lock_guard lock(_mutex);
        if (multi != nullptr) {
            _curl = curl;
            _multi = multi;
        } else {
            // From now on Submit answers at once; what came before is answered here.
            _cannotStart = true;
            arriving = std::move(_submitted);
            _submitted.clear();
        }
    }
    if (multi == nullptr) {
        for (const auto& transfer : arriving) FailToStart(*transfer);
        if (isGlobalReady) curl->global_cleanup();
        return;
    }

    std::vector<std::unique_ptr<Transfer>> running;
    for (;;) {
        {
            const std::lock_guard lock(_mutex);
            if (_isStopping) {
                _multi = nullptr;
                break;
            }
            arriving = std::move(_submitted);
            _submitted.clear();
        }
        for (auto& transfer : arriving) {
            if (transfer->isDecodeOnly) {
                Decode(*transfer);
                continue;
            }
            if (!Start(*curl, *transfer)) {
                FailToStart(*transfer);
                continue;
            }
            curl->multi_add_handle(multi, transfer->easy);
            running.push_back(std::move(transfer));
        }
        arriving.clear();
        int active = 0;
        curl->multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl->multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            const auto found = std::find_if(running.begin(), running.end(),
                                            [easy = message->easy_handle](const auto& t) { return t->easy == easy; });
            if (found == running.end()) continue;
            std::unique_ptr<Transfer> done = std::move(*found);
            running.erase(found);
            const CURLcode result = message->data.result;
            curl->multi_remove_handle(multi, done->easy);
            const HttpAnswer outcome = Outcome(*done, result);
            if (done->isPicture) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(done->bytes.data());
                done->picture.Resolve(PictureAnswerFrom(outcome, {bytes, done->bytes.size()}, _settings.imageLimits));
            } else {
                TextAnswer answer;
                static_cast<HttpAnswer&>(answer) = outcome;
                // A service's refusal explains itself in its body; a GET keeps only a good answer's.
                const bool isWhole = !done->isTooLarge && result == CURLE_OK;
                if (answer.ok || (done->isSent && isWhole)) answer.body = std::move(done->bytes);
                done->text.Resolve(std::move(answer));
            }
        }
        curl->multi_poll(multi, nullptr, 0, POLL_MILLISECONDS, nullptr);
    }
    for (const auto& transfer : running) curl->multi_remove_handle(multi, transfer->easy);
    // The transfers still running end here, with their easy handles, before the multi handle.
    running.clear();
    curl->multi_cleanup(multi);
    curl->global_cleanup();
}

}  // namespace zarnavo::platform::desktop
