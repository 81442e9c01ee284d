/*
 * Turns requests into browser fetches and answers them through Pending objects. GetText, Send and
 * GetPicture each fill a Request and give it up to Start, which attaches it to the fetch as user
 * data. When the fetch ends, Finish takes the Request back, has Outcome judge the answer, and
 * resolves the text or the picture. DecodePicture needs no fetch and goes straight to the picture
 * step.
 */
#include "platform/web/fetch_http.h"

#include <emscripten/fetch.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zarnavo::platform::web {

struct FetchHttp::Request {
    // Tells Finish which of the two resolvers below to use; the other one is left unset.
    bool isPicture = false;
    // A request of Send keeps its headers and body until the fetch ends, and the body of any answer.
    bool isSent = false;
    std::string body;
    std::vector<std::string> headers;
    std::vector<const char*> headerPointers;
    std::size_t limit = 0;
    ImageLimits imageLimits;
    Resolver<TextAnswer> text;
    Resolver<PictureAnswer> picture;
};

namespace {

// Status is judged before size, so a 404 with an oversized body is reported as HTTP status 404.
// The limit itself is allowed: with a limit of 1000, 1000 bytes pass and 1001 do not.
HttpAnswer Outcome(const emscripten_fetch_t& fetch, std::size_t limit, bool succeeded)
{
    HttpAnswer answer;
    answer.status = fetch.status;
    if (!succeeded && fetch.status == 0) {
        // The browser tells a page no more than this: the server was not reached, the time ran
        // out, or it did not allow this origin to read the answer.
        answer.error = "the request failed (no answer, time-out, or the server does not allow this origin)";
    } else if (fetch.status < 200 || fetch.status > 299) {
        answer.error = "HTTP status " + std::to_string(fetch.status);
    } else if (static_cast<std::size_t>(fetch.numBytes) > limit) {
        answer.error = "the answer is larger than " + std::to_string(limit) + " bytes";
    } else {
        answer.ok = true;
    }
    return answer;
}

void Finish(emscripten_fetch_t* fetch, bool succeeded)
{
    // Takes back the ownership that release() gave up when the fetch was started, so the Request
    // is freed when this function returns.
    std::unique_ptr<FetchHttp::Request> request(static_cast<FetchHttp::Request*>(fetch->userData));
    const HttpAnswer outcome = Outcome(*fetch, request->limit, succeeded);
    if (request->isPicture) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(fetch->data);
        request->picture.Resolve(
            PictureAnswerFrom(outcome, {bytes, static_cast<std::size_t>(fetch->numBytes)}, request->imageLimits));
    } else {
        TextAnswer answer;
        static_cast<HttpAnswer&>(answer) = outcome;
        const bool isWhole = static_cast<std::size_t>(fetch->numBytes) <= request->limit && fetch->status != 0;
        // Send also passes on the body of an error answer: a 404 with 20 bytes of text keeps ok
        // false and its error, yet carries the text. GetText leaves the body empty there. A body
        // over the limit is dropped for both.
        if (answer.ok || (request->isSent && isWhole)) {
            answer.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        }
        request->text.Resolve(std::move(answer));
    }
    // Closing frees fetch->data, so it must come after the bytes have been read above.
    emscripten_fetch_close(fetch);
}

void Succeeded(emscripten_fetch_t* fetch)
{
    Finish(fetch, true);
}
void Failed(emscripten_fetch_t* fetch)
{
    Finish(fetch, false);
}

}  // namespace

// The request must come from release(), as Finish deletes it. What is needed of `sent` is copied
// into the request, so `sent` only has to outlive this call.
void FetchHttp::Start(Request* request, std::string_view url, const HttpRequest* sent)
{
    emscripten_fetch_attr_t attributes;
    emscripten_fetch_attr_init(&attributes);
    std::strcpy(attributes.requestMethod, "GET");
    if (sent != nullptr) {
        // Any method other than PUT and POST goes out as GET.
        std::strcpy(attributes.requestMethod, sent->method == "PUT" ? "PUT" : sent->method == "POST" ? "POST" : "GET");
        request->body = sent->body;
        for (const auto& [name, value] : sent->headers) {
            request->headers.push_back(name);
            request->headers.push_back(value);
        }
        // Pointers are taken only once all the strings are in: a later push_back could move them
        // and leave the pointers dangling.
        for (const std::string& text : request->headers) request->headerPointers.push_back(text.c_str());
        // The fetch reads names and values in turn until this null.
        request->headerPointers.push_back(nullptr);
        attributes.requestHeaders = request->headerPointers.data();
        if (!request->body.empty()) {
            attributes.requestData = request->body.data();
            attributes.requestDataSize = request->body.size();
        }
    }
    // The whole answer is gathered first, so Finish sees its full length in numBytes.
    attributes.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attributes.timeoutMSecs = static_cast<unsigned long>(_settings.requestTimeout.count());
    // Requests to other origins carry no cookies.
    attributes.withCredentials = false;
    attributes.userData = request;
    attributes.onsuccess = Succeeded;
    attributes.onerror = Failed;
    // The callbacks run later, from the browser's event loop, never inside this call.
    emscripten_fetch(&attributes, std::string(url).c_str());
}

Pending<TextAnswer> FetchHttp::GetText(std::string_view url)
{
    auto [pending, resolver] = Resolver<TextAnswer>::Make(_poster);
    // A refused address starts no fetch, and the caller still gets its Pending.
    if (RefuseUnfetchable(url, resolver)) return pending;
    auto request = std::make_unique<Request>();
    request->limit = _settings.maxTextBytes;
    request->text = resolver;
    Start(request.release(), url);
    return pending;
}

Pending<TextAnswer> FetchHttp::Send(HttpRequest sent)
{
    auto [pending, resolver] = Resolver<TextAnswer>::Make(_poster);
    if (RefuseUnfetchable(sent.url, resolver)) return pending;
    auto request = std::make_unique<Request>();
    request->limit = _settings.maxTextBytes;
    request->text = resolver;
    request->isSent = true;
    Start(request.release(), sent.url, &sent);
    return pending;
}

Pending<PictureAnswer> FetchHttp::GetPicture(std::string_view url)
{
    auto [pending, resolver] = Resolver<PictureAnswer>::Make(_poster);
    if (RefuseUnfetchable(url, resolver)) return pending;
    auto request = std::make_unique<Request>();
    request->isPicture = true;
    request->limit = _settings.imageLimits.maxBytes;
    // The limits travel with the request because the decoding happens later, in Finish.
    request->imageLimits = _settings.imageLimits;
    request->picture = resolver;
    Start(request.release(), url);
    return pending;
}

Pending<PictureAnswer> FetchHttp::DecodePicture(std::vector<std::uint8_t> bytes)
{
    auto [pending, resolver] = Resolver<PictureAnswer>::Make(_poster);
    // There is no server answer to judge, so a ready-made success stands in for Outcome's result.
    HttpAnswer decoded;
    decoded.ok = true;
    PictureAnswer answer = PictureAnswerFrom(decoded, bytes, _settings.imageLimits, false);
    resolver.Resolve(std::move(answer));
    return pending;
}

}  // namespace zarnavo::platform::web
