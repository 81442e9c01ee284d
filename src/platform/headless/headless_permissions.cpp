#include "platform/headless/headless_permissions.h"

#include "platform/json.h"

#include <ostream>
#include <utility>

namespace zarnavo::platform::headless {

namespace {

bool IsStatusWord(std::span<const std::string> args)
{
    return ParsePermissionStatus(args[0]).has_value();
}

bool IsAnswering(std::span<const std::string> args)
{
    return args[0] == "allow" || args[0] == "deny" || args[0] == "wait";
}

constexpr std::array<ScriptVerb, 4> VERBS{{
    {"status", "not-requested, allowed, denied, denied-dont-ask-again, pending or blocked", 1, 1, false, &IsStatusWord},
    {"answer", "allow, deny or wait: how the prompts that come up are answered", 1, 1, false, &IsAnswering},
    {"allow", "nothing", 0, 0},
    {"deny", "nothing", 0, 0},
}};

}  // namespace

const ScriptVerbTable HeadlessPermissions::TABLE{"permission", VERBS};

HeadlessPermissions::HeadlessPermissions(CompletionQueue::Poster poster) : _poster(std::move(poster)) {}

bool HeadlessPermissions::HasUserAuthorizedPermission(std::string_view permission) const
{
    const bool held = permission == POST_NOTIFICATIONS && _state.Status() == PermissionStatus::Allowed;
    _calls.push_back({nullptr, std::string(permission), held, false});
    return held;
}

std::shared_ptr<PermissionRequest> HeadlessPermissions::RequestNotificationPermission()
{
    bool opensPrompt = false;
    auto request = _state.Request(opensPrompt);
    _calls.push_back({request, {}, false, opensPrompt});
    if (opensPrompt && _answering != Answering::Wait) {
        // The player answers in the next frame; a prompt the script has settled by then stays so.
        const bool allow = _answering == Answering::Allow;
        _poster.Post([life = std::weak_ptr<int>(_life), this, allow] {
            if (!life.expired()) _state.Answer(allow);
        });
    }
    return request;
}

bool HeadlessPermissions::RunVerb(std::string_view verb, std::span<const std::string> args, std::string& failure)
{
    if (verb == "status") {
        _state.Set(*ParsePermissionStatus(args[0]));
    } else if (verb == "answer") {
        _answering = args[0] == "allow" ? Answering::Allow : args[0] == "deny" ? Answering::Deny : Answering::Wait;
    } else if (verb == "allow" || verb == "deny") {
        if (!_state.IsPromptUp()) {
            failure = "permission " + std::string(verb) + ": no permission prompt is up";
            return false;
        }
        _state.Answer(verb == "allow");
    }
    return true;
}

void HeadlessPermissions::Dump(std::ostream& out) const
{
    const std::string_view answering = _answering == Answering::Allow  ? "allow"
                                       : _answering == Answering::Deny ? "deny"
                                                                       : "wait";
    out << "{\"status\":\"" << PermissionStatusName(_state.Status()) << "\",\"answer\":\"" << answering << "\"}\n";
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
