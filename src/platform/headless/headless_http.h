#pragma once

#include "platform/completions.h"
#include "platform/headless/script_verbs.h"
#include "platform/http.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zarnavo::platform::headless {

// A picture the fake serves where a script asks for one of a size: a diagonal band of colours in a
// white frame, plain enough to tell apart from the game's own art in a screenshot.
Picture MadePicture(int width, int height);

// HTTP as a play script or a test decides it, `http` in play scripts. Answers are set per address
// prefix (the longest prefix that an address starts with decides): a body (a text, or the bytes of
// a file, which a picture request decodes as the real client does), a picture of a given size, or
// a failure with an HTTP status or none (no connection). An address nobody set is not found (404);
// one that is not http or https fails at once, as the real client refuses it. The answer is decided
// when the game asks and given through the gate (`http hold`, `http release N`). Unlike the real
// client the fake applies no size limits, so tests can hand the game hostile answers. `dump http`
// lists every request in order with its answer; `http expect-requests ADDRESS N` checks that exactly
// N requests went to exactly that address so far.
class HeadlessHttp final : public Http, public ScriptableFake {
public:
    explicit HeadlessHttp(CompletionQueue::Poster poster) : _poster(std::move(poster)) {}

    Pending<TextAnswer> GetText(std::string_view url) override;
    Pending<PictureAnswer> GetPicture(std::string_view url) override;
    // Decodes at once and answers in the next frame, as a worker would.
    Pending<PictureAnswer> DecodePicture(std::vector<std::uint8_t> bytes) override;

    // What addresses starting with `prefix` get from now on.
    void AnswerBody(std::string prefix, std::string body);
    void AnswerPicture(std::string prefix, Picture picture);
    // A failure: an HTTP status, or 0 for a server that cannot be reached.
    void AnswerFailure(std::string prefix, int status);

    AnswerGate& Gate() { return _gate; }

    static const ScriptVerbTable TABLE;
    const ScriptVerbTable& Table() const override { return TABLE; }
    void Dump(std::ostream& out) const override;

    struct Request {
        std::string kind;  // "text" or "picture"
        std::string url;
        std::string answer;  // what the fake gave, in words
    };
    const std::vector<Request>& Requests() const { return _requests; }
    // Drops the record of the requests so far (a long run keeps its memory flat).
    void ForgetRequests() { _requests.clear(); }

private:
    // The script's side: one member per verb of VERBS.
    static const ScriptVerb VERBS[];
    void OnText(std::span<const std::string> args);
    bool OnImage(std::span<const std::string> args, std::string& failure);
    void OnFail(std::span<const std::string> args);
    bool OnExpectRequests(std::span<const std::string> args, std::string& failure);

    struct Answer {
        enum class Kind { Body, Picture, Failure };
        std::string prefix;
        Kind kind = Kind::Body;
        std::string body;
        Picture picture;
        int status = 0;
    };

    // The answer for an address: the longest matching prefix; null for none.
    const Answer* Find(std::string_view url) const;
    const Answer* FetchedAnswer(std::string_view url, HttpAnswer& answer) const;
    void Set(Answer answer);

    CompletionQueue::Poster _poster;
    AnswerGate _gate;
    std::vector<Answer> _answers;
    std::vector<Request> _requests;
};

}  // namespace zarnavo::platform::headless
