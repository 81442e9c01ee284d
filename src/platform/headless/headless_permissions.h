#pragma once

#include "platform/completions.h"
#include "platform/headless/script_verbs.h"
#include "platform/permission_state.h"
#include "platform/permissions.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform::headless {

// The system's permissions in a scriptable fake, `permission` in play scripts. It starts not
// requested; a request that brings up the prompt is answered as `permission answer` says (allow by
// default) in the next frame, or with `answer wait` not until `permission allow` or `permission
// deny`; `permission status WORD` sets the state outright (`status pending`: a prompt is up that
// waits for the script). `dump permission` prints the state, then every request and check the
// game made, in order.
class HeadlessPermissions final : public Permissions, public ScriptableFake {
public:
    explicit HeadlessPermissions(CompletionQueue::Poster poster);

    bool HasUserAuthorizedPermission(std::string_view permission) const override;
    std::shared_ptr<PermissionRequest> RequestNotificationPermission() override;

    static const ScriptVerbTable TABLE;
    const ScriptVerbTable& Table() const override { return TABLE; }
    void Dump(std::ostream& out) const override;

    // How the prompts that come up are answered.
    enum class Answering { Allow, Deny, Wait };
    void SetAnswering(Answering answering) { _answering = answering; }
    NotificationPermissionState& State() { return _state; }
    // Drops the record of the requests and checks so far (a long run keeps its memory flat).
    void ForgetCalls() { _calls.clear(); }

private:
    // The script's side: one member per verb of VERBS.
    static const ScriptVerb VERBS[];
    void OnStatus(std::span<const std::string> args);
    void OnAnswer(std::span<const std::string> args);
    bool OnAllow(std::span<const std::string> args, std::string& failure);
    bool OnDeny(std::span<const std::string> args, std::string& failure);
    // Answers the prompt that is up, or fails for `verb` when none is.
    bool AnswerPrompt(std::string_view verb, bool allow, std::string& failure);

    struct Call {
        std::shared_ptr<PermissionRequest> request;  // null for a check
        std::string permission;                      // the permission checked
        bool answer = false;                         // what the check answered
        bool opensPrompt = false;                    // whether the request brought the prompt up
    };

    CompletionQueue::Poster _poster;
    NotificationPermissionState _state;
    Answering _answering = Answering::Allow;
    // Checks are const to the game; the fake still writes them down.
    mutable std::vector<Call> _calls;
    // Answers posted for the next frame look at it first: the fake may be gone by then.
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};

}  // namespace zarnavo::platform::headless
