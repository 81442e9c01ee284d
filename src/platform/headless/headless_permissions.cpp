/*
 * Serves the notification permission from two sides, with the game's calls and the script's verbs
 * working on the one `_state`. A request may bring a prompt up; its answer then comes either from
 * a callback posted through `_poster` or from a script verb by way of AnswerPrompt. The game's
 * checks and requests are also appended to `_calls`, which Dump reads back in order.
 */
#include "platform/headless/headless_permissions.h"

#include "platform/json.h"

#include <ostream>
#include <utility>

namespace zarnavo::platform::headless {

namespace {

// One table gives the words `permission answer` accepts, the lookup in OnAnswer and the name Dump
// prints, so a new Answering value needs a row here and a larger size.
constexpr WordMap<HeadlessPermissions::Answering, 3> ANSWERING_WORDS{{
    {HeadlessPermissions::Answering::Allow, "allow"},
    {HeadlessPermissions::Answering::Deny, "deny"},
    {HeadlessPermissions::Answering::Wait, "wait"},
}};

}  // namespace

constinit const ScriptVerb HeadlessPermissions::VERBS[]{
    {.verb = "status",
     .minArgs = 1,
     .maxArgs = 1,
     .run = Verb<&HeadlessPermissions::OnStatus>,
     .words = PERMISSION_STATUS_WORDS.Words()},
    {.verb = "answer",
     .usage = ": how the prompts that come up are answered",
     .minArgs = 1,
     .maxArgs = 1,
     .run = Verb<&HeadlessPermissions::OnAnswer>,
     .words = ANSWERING_WORDS.Words()},
    {"allow", "nothing", 0, 0, false, nullptr, Verb<&HeadlessPermissions::OnAllow>},
    {"deny", "nothing", 0, 0, false, nullptr, Verb<&HeadlessPermissions::OnDeny>},
};

constinit const ScriptVerbTable HeadlessPermissions::TABLE{"permission", VERBS};

HeadlessPermissions::HeadlessPermissions(CompletionQueue::Poster poster) : _poster(std::move(poster)) {}

bool HeadlessPermissions::HasUserAuthorizedPermission(std::string_view permission) const
{
    // Any permission other than POST_NOTIFICATIONS is answered false, whatever the state says.
    const bool held = permission == POST_NOTIFICATIONS && _state.Status() == PermissionStatus::Allowed;
    _calls.push_back({nullptr, std::string(permission), held, false});
    return held;
}

std::shared_ptr<PermissionRequest> HeadlessPermissions::RequestNotificationPermission()
{
    bool opensPrompt = false;
    auto request = _state.Request(opensPrompt);
    // The record shares the request object with the game, so Dump prints the status it has at the
    // time of the dump, not the one it had when asked.
    _calls.push_back({request, {}, false, opensPrompt});
    if (opensPrompt && _answering != Answering::Wait) {
        // The player answers in the next frame; a prompt the script has settled by then stays so.
        const bool allow = _answering == Answering::Allow;
        // `allow` is copied at the time of the request, so a later `permission answer deny` does
        // not change an answer already posted.
        _poster.Post([life = std::weak_ptr<int>(_life), this, allow] {
            if (!life.expired()) _state.Answer(allow);
        });
    }
    return request;
}

void HeadlessPermissions::OnStatus(std::span<const std::string> args)
{
    _state.Set(PERMISSION_STATUS_WORDS.Find(args[0]));
}

void HeadlessPermissions::OnAnswer(std::span<const std::string> args)
{
    _answering = ANSWERING_WORDS.Find(args[0]);
}

bool HeadlessPermissions::OnAllow(std::span<const std::string> /*args*/, std::string& failure)
{
    return AnswerPrompt("allow", true, failure);
}

bool HeadlessPermissions::OnDeny(std::span<const std::string> /*args*/, std::string& failure)
{
    return AnswerPrompt("deny", false, failure);
}

bool HeadlessPermissions::AnswerPrompt(std::string_view verb, bool allow, std::string& failure)
{
    // With no prompt up the state stays untouched and the step fails, for example with "permission
    // allow: no permission prompt is up".
    if (!_state.IsPromptUp()) {
        failure = "permission " + std::string(verb) + ": no permission prompt is up";
        return false;
    }
    _state.Answer(allow);
    return true;
}

void HeadlessPermissions::Dump(std::ostream& out) const
{
    out << "{\"status\":\"" << PermissionStatusName(_state.Status()) << "\",\"answer\":\""
        << ANSWERING_WORDS.Name(_answering) << "\"}\n";
    for (const auto& call : _calls) {
        if (call.request != nullptr) {
            out << "{\"call\":\"request\",\"prompt\":" << (call.opensPrompt ? "true" : "false") << ",\"status\":\""
                << PermissionStatusName(call.request->Status()) << "\"}\n";
        } else {
            out << "{\"call\":\"check\",\"permission\":" << JsonString(call.permission)
                << ",\"held\":" << (call.answer ? "true" : "false") << "}\n";
        }
    }
}

}  // namespace zarnavo::platform::headless
