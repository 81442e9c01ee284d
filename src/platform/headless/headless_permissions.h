#pragma once

#include "platform/completions.h"
#include "platform/headless/script_verbs.h"
#include "platform/permissions.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform::headless {

// The words for the statuses in play scripts, dumps and the stand-in's file: "not-requested",
// "allowed", "denied", "denied-dont-ask-again", "pending", "blocked".
std::string_view PermissionStatusName(PermissionStatus status);
std::optional<PermissionStatus> ParsePermissionStatus(std::string_view word);

// How a phone handles the permission to post notifications, shared by the headless fake and the
// desktop stand-in, which differ only in how the player answers: a request in a decided state
// (allowed, denied for good, blocked) is answered at once; otherwise the system's prompt comes up
// and the request waits, joined by any request made while it is up, until the player answers.
// Allowing makes it allowed; refusing makes it denied, or denied for good when the player had
// refused before, as phones stop asking after the second refusal.
class NotificationPermissionState {
public:
    PermissionStatus Status() const { return _status; }
    // The player's last decision: the status, or the one before the prompt while it is up. What a
    // stand-in keeps across restarts, since a prompt does not outlive the app.
    PermissionStatus Decided() const;
    bool IsPromptUp() const { return _status == PermissionStatus::RequestPending; }

    // A request, answered at once or waiting for the prompt; `opensPrompt` says whether this
    // request brought the prompt up (the caller shows it).
    std::shared_ptr<PermissionRequest> Request(bool& opensPrompt);
    // The player's answer to the prompt; nothing when no prompt is up.
    void Answer(bool allow);
    // Sets the status outright (a script, the settings page, a kept file). The waiting requests
    // take it, unless it is pending: then the prompt counts as up and they go on waiting.
    void Set(PermissionStatus status);

private:
    class Waiting;

    void Settle();

    PermissionStatus _status = PermissionStatus::NotRequested;
    PermissionStatus _beforePrompt = PermissionStatus::NotRequested;
    std::vector<std::shared_ptr<Waiting>> _waiting;
};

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
