/*
 * Stores scripted answers by address prefix and gives each game request one of them, without
 * touching a network. The `http` verbs end in Set, which keeps one answer per prefix; GetText and
 * GetPicture look an address up through FetchedAnswer, build the whole answer at once, log it in
 * _requests and hand the gate a closure that resolves it. A later script line therefore changes
 * later requests but not one already held. The verb handlers parse their arguments without testing
 * the result, so they depend on the checks named beside them in VERBS.
 */
#include "platform/headless/headless_http.h"

#include "platform/json.h"
#include "platform/storage/posix_files.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <utility>

namespace zarnavo::platform::headless {

namespace {

// A made picture of at most this many pixels a side, and in all; enough to go past the client's
// limits in a test.
constexpr int MAX_MADE_SIDE = 8192;
// 16 * 1,048,576 = 16,777,216 pixels, or 64 MiB of RGBA. This limit bites before the side limit
// does: 8192x2048 just fits, 8192x8192 does not.
constexpr long long MAX_MADE_PIXELS = 16LL << 20;
// A file served as a body is read whole, up to this size.
constexpr std::streamsize MAX_FILE_BYTES = 64LL << 20;

// Accepts only text that is a number from end to end: "12px" stops the parse early and fails, as
// do an empty text, a leading space or plus sign, and a number too large for int. On those errors
// `value` keeps what it held.
bool ParseInt(std::string_view text, int& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// "WxH" with both sides from 1 to MAX_MADE_SIDE and not too many pixels.
bool ParsePictureSize(std::string_view text, int& width, int& height)
{
    // The first x splits the sides, so in "640x480x2" the second part is "480x2", which ParseInt
    // refuses.
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos || !ParseInt(text.substr(0, x), width) || !ParseInt(text.substr(x + 1), height))
        return false;
    return width >= 1 && height >= 1 && width <= MAX_MADE_SIDE && height <= MAX_MADE_SIDE &&
           static_cast<long long>(width) * height <= MAX_MADE_PIXELS;
}

// text PREFIX BODY: the one argument is the rest of the line.
bool IsTextAnswer(std::span<const std::string> args)
{
    // A prefix followed by nothing but blanks is refused here. OnText needs that: without a body
    // its substr would start at npos and throw.
    const std::string& line = args[0];
    const std::size_t space = line.find_first_of(" \t");
    return space != std::string::npos && line.find_first_not_of(" \t", space) != std::string::npos;
}

// image PREFIX WxH, or image PREFIX file PATH.
bool IsImageAnswer(std::span<const std::string> args)
{
    int width = 0;
    int height = 0;
    // Only the form is checked for a file. Whether it can be read comes out in OnImage, which has
    // a failure text to report it with.
    if (args.size() == 2) return ParsePictureSize(args[1], width, height);
    return args.size() == 3 && args[1] == "file";
}

// fail PREFIX [STATUS]
bool IsFailure(std::span<const std::string> args)
{
    // An explicit 0 is refused; leaving the status out is how a script asks for no connection.
    int status = 0;
    return args.size() == 1 || (ParseInt(args[1], status) && status >= 100 && status <= 599);
}

// expect-requests ADDRESS N: a count of 0 or more.
bool IsRequestCount(std::span<const std::string> args)
{
    int count = 0;
    return ParseInt(args[1], count) && count >= 0;
}

// Status 0 stands for a server that never answered, so it gets words instead of a number: 503
// gives "status 503".
std::string FailureWords(int status)
{
    return status == 0 ? "no connection" : "status " + std::to_string(status);
}

HttpAnswer Failure(int status, std::string error)
{
    HttpAnswer answer;
    answer.status = status;
    answer.error = std::move(error);
    return answer;
}

}  // namespace

// Each row holds the verb, its help words, the least and most arguments, whether the rest of the
// line is one argument, the check and the handler. The checks and handlers index args by these
// counts, so a changed count needs both looked at again.
constinit const ScriptVerb HeadlessHttp::VERBS[]{
    AnswerGate::HOLD<&HeadlessHttp::_gate>,
    AnswerGate::RELEASE<&HeadlessHttp::_gate>,
    {"text", "an address prefix and the body text", 1, 1, true, &IsTextAnswer, Verb<&HeadlessHttp::OnText>},
    {"image", "an address prefix and WxH (1 to 8192 a side), or file PATH", 2, 3, false, &IsImageAnswer,
     Verb<&HeadlessHttp::OnImage>},
    {"fail", "an address prefix and an HTTP status from 100 to 599, or none for no connection", 1, 2, false, &IsFailure,
     Verb<&HeadlessHttp::OnFail>},
    {"expect-requests", "an address and how many requests went there so far (0 or more)", 2, 2, false, &IsRequestCount,
     Verb<&HeadlessHttp::OnExpectRequests>},
};

// VERBS has no size in the class declaration, so the table stays below the definition that fixes
// it.
constinit const ScriptVerbTable HeadlessHttp::TABLE{"http", VERBS};

// Fills RGBA rows from the top, four bytes a pixel. A side of zero or less gives an empty picture,
// which also keeps a negative side from becoming a huge size_t in the resize.
Picture MadePicture(int width, int height)
{
    Picture picture;
    if (width <= 0 || height <= 0) return picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // A fortieth of the shorter side: 640x480 gets 480 / 40 = 12 pixels. Below 40 the division
    // gives 0, so max keeps a frame of one pixel.
    const int frame = std::max(1, std::min(width, height) / 40);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = picture.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            const bool isFrame = x < frame || y < frame || x >= width - frame || y >= height - frame;
            // Bands of 64 pixels across the diagonal, from magenta through orange to teal.
            const int band = ((x + y) / 64) % 3;
            // With x + y = 160, 160 / 64 = 2 picks the third colour; at 192 the quotient 3 wraps
            // to the first.
            static constexpr std::uint8_t BANDS[3][3] = {{214, 40, 140}, {250, 150, 30}, {20, 160, 150}};
            for (int c = 0; c < 3; ++c) pixel[c] = isFrame ? 255 : BANDS[band][c];
            pixel[3] = 255;
        }
    }
    return picture;
}

// The pointer leads into _answers, so it holds only until the next Set. Two different prefixes of
// equal length cannot both match one address, so there is no tie to settle.
const HeadlessHttp::Answer* HeadlessHttp::Find(std::string_view url) const
{
    const Answer* best = nullptr;
    for (const Answer& answer : _answers) {
        if (url.starts_with(answer.prefix) && (best == nullptr || answer.prefix.size() > best->prefix.size()))
            best = &answer;
    }
    return best;
}

// Replaces the answer of an equal prefix as a whole, kind included, so a failure can turn into a
// picture and nothing of the old answer remains.
void HeadlessHttp::Set(Answer answer)
{
    const auto same = std::find_if(_answers.begin(), _answers.end(),
                                   [&answer](const Answer& known) { return known.prefix == answer.prefix; });
    if (same != _answers.end()) {
        *same = std::move(answer);
    } else {
        _answers.push_back(std::move(answer));
    }
}

void HeadlessHttp::AnswerBody(std::string prefix, std::string body)
{
    // The values follow the field order of Answer: prefix, kind, body, picture, status. Reordering
    // the struct breaks these three setters.
    Set({std::move(prefix), Answer::Kind::Body, std::move(body), {}, 0});
}

void HeadlessHttp::AnswerPicture(std::string prefix, Picture picture)
{
    Set({std::move(prefix), Answer::Kind::Picture, {}, std::move(picture), 0});
}

void HeadlessHttp::AnswerFailure(std::string prefix, int status)
{
    Set({std::move(prefix), Answer::Kind::Failure, {}, {}, status});
}

// The scripted answer for `url`, or null with `answer` set to the failure a request there meets: an
// address that is not http or https, one nobody scripted (not found), or a scripted failure.
const HeadlessHttp::Answer* HeadlessHttp::FetchedAnswer(std::string_view url, HttpAnswer& answer) const
{
    // The address test outranks the lookup, so a script cannot make a refused address succeed. A
    // scripted failure is turned into `answer` here, which means callers that get a pointer see
    // only a body or a picture.
    const Answer* scripted = Find(url);
    if (!IsFetchableUrl(url)) {
        answer = Failure(0, std::string(NOT_FETCHABLE));
    } else if (scripted == nullptr) {
        answer = Failure(404, "not found");
    } else if (scripted->kind == Answer::Kind::Failure) {
        answer = Failure(scripted->status, FailureWords(scripted->status));
    } else {
        return scripted;
    }
    return nullptr;
}

Pending<TextAnswer> HeadlessHttp::GetText(std::string_view url)
{
    auto [pending, resolver] = Resolver<TextAnswer>::Make(_poster);
    TextAnswer answer;
    if (const Answer* scripted = FetchedAnswer(url, answer)) {
        answer.ok = true;
        answer.status = 200;
        if (scripted->kind == Answer::Kind::Body) {
            answer.body = scripted->body;
        } else {
            // Text asked of a picture prefix is the bytes of its PNG, as a server would send the
            // file whatever the client wanted it for.
            const auto png = EncodePng(scripted->picture);
            answer.body.assign(png.begin(), png.end());
        }
    }
    // Logged when asked, so a request still held by the gate already counts for expect-requests.
    // It must come before the next step, which moves `answer` away.
    _requests.push_back({"text", std::string(url),
                         answer.ok ? "text of " + std::to_string(answer.body.size()) + " bytes" : answer.error});
    // The closure owns its resolver and answer because it may run long after this call returns;
    // `mutable` lets it move the answer out.
    _gate.Answer([resolver = resolver, answer = std::move(answer)]() mutable { resolver.Resolve(std::move(answer)); });
    return pending;
}

Pending<PictureAnswer> HeadlessHttp::GetPicture(std::string_view url)
{
    auto [pending, resolver] = Resolver<PictureAnswer>::Make(_poster);
    PictureAnswer answer;
    if (const Answer* scripted = FetchedAnswer(url, answer)) {
        std::string error;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(scripted->body.data());
        if (scripted->kind == Answer::Kind::Picture) {
            answer.ok = true;
            answer.status = 200;
            answer.picture = scripted->picture;
            // A made picture is served as a PNG file would be.
            answer.bytes = EncodePng(scripted->picture);
        } else if (auto decoded = DecodeImage({bytes, scripted->body.size()}, ImageLimits{}, error)) {
            // `bytes` points into the stored body, so the raw bytes are copied and the same answer
            // can serve the next request.
            answer.ok = true;
            answer.status = 200;
            answer.picture = std::move(*decoded);
            answer.bytes.assign(bytes, bytes + scripted->body.size());
        } else {
            // The server did answer, hence status 200, but its bytes are no picture. The cast
            // assigns the HttpAnswer part alone and leaves the picture fields as they were.
            static_cast<HttpAnswer&>(answer) = Failure(200, error);
        }
    }
    _requests.push_back(
        {"picture", std::string(url),
         answer.ok ? "picture " + std::to_string(answer.picture.width) + "x" + std::to_string(answer.picture.height)
                   : answer.error});
    _gate.Answer([resolver = resolver, answer = std::move(answer)]() mutable { resolver.Resolve(std::move(answer)); });
    return pending;
}

// Passes by the gate and the request log: `http hold` does not delay it and expect-requests does
// not count it.
Pending<PictureAnswer> HeadlessHttp::DecodePicture(std::vector<std::uint8_t> bytes)
{
    auto [pending, resolver] = Resolver<PictureAnswer>::Make(_poster);
    HttpAnswer decoded;
    // The bytes are already at hand, so the transfer is presented as a success and only decoding
    // can fail.
    decoded.ok = true;
    PictureAnswer answer = PictureAnswerFrom(decoded, bytes, ImageLimits{}, false);
    resolver.Resolve(std::move(answer));
    return pending;
}

void HeadlessHttp::OnText(std::span<const std::string> args)
{
    const std::string& line = args[0];
    const std::size_t space = line.find_first_of(" \t");
    // Blanks between prefix and body are skipped, later ones kept: "P  two words" stores "two
    // words" for P.
    const std::size_t body = line.find_first_not_of(" \t", space);
    AnswerBody(line.substr(0, space), line.substr(body));
}

bool HeadlessHttp::OnImage(std::span<const std::string> args, std::string& failure)
{
    if (args.size() == 2) {
        int width = 0;
        int height = 0;
        // IsImageAnswer accepted the same text with this parser, so the result is not tested
        // again.
        ParsePictureSize(args[1], width, height);
        AnswerPicture(args[0], MadePicture(width, height));
        return true;
    }
    // On the road of every file: no link followed, no pipe waited on, no more read than served.
    const ReadResult read = ReadWholeFile(args[2], static_cast<std::size_t>(MAX_FILE_BYTES));
    // Both failures return before anything is stored, so an earlier answer for the prefix stays in
    // force.
    if (read.tooLarge) {
        failure = "the image file " + args[2] + " is too large to serve";
        return false;
    }
    if (read.error != 0 || !read.notRegular.empty()) {
        failure = "cannot read the image file " + args[2] +
                  (read.notRegular.empty() ? "" : " (it is " + std::string(read.notRegular) + ")");
        return false;
    }
    // Kept as raw bytes and decoded on each picture request. A file that is no image is accepted
    // here and shows up as a failed picture later.
    AnswerBody(args[0], std::string(read.bytes.begin(), read.bytes.end()));
    return true;
}

void HeadlessHttp::OnFail(std::span<const std::string> args)
{
    int status = 0;
    if (args.size() == 2) ParseInt(args[1], status);
    AnswerFailure(args[0], status);
}

bool HeadlessHttp::OnExpectRequests(std::span<const std::string> args, std::string& failure)
{
    int expected = 0;
    ParseInt(args[1], expected);
    // Compares whole addresses, unlike the prefix match that chose the answers.
    const auto sent = std::count_if(_requests.begin(), _requests.end(),
                                    [&](const Request& request) { return request.url == args[0]; });
    if (sent == expected) return true;
    failure = std::to_string(sent) + " requests went to " + args[0];
    // Only a count of zero lists the addresses asked so far, which helps to spot a misspelt one; a
    // wrong count above zero gives just the number.
    if (sent == 0 && !_requests.empty()) failure += "; the requests so far: ";
    for (std::size_t i = 0; sent == 0 && i < _requests.size(); ++i) failure += (i > 0 ? ", " : "") + _requests[i].url;
    if (_requests.empty()) failure += "; none went anywhere";
    return false;
}

void HeadlessHttp::Dump(std::ostream& out) const
{
    for (const Request& request : _requests) {
        out << "{\"get\":" << JsonString(request.kind) << ",\"url\":" << JsonString(request.url)
            << ",\"answer\":" << JsonString(request.answer) << "}\n";
    }
}

}  // namespace zarnavo::platform::headless
