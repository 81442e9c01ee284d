#pragma once

#include "platform/permissions.h"
#include "platform/word_map.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zarnavo::platform {

// The words for the statuses in play scripts, dumps and the stand-in's file.
inline constexpr WordMap<PermissionStatus, 6> PERMISSION_STATUS_WORDS{{
    {PermissionStatus::NotRequested, "not-requested"},
    {PermissionStatus::Allowed, "allowed"},
    {PermissionStatus::Denied, "denied"},
    {PermissionStatus::DeniedDontAskAgain, "denied-dont-ask-again"},
    {PermissionStatus::RequestPending, "pending"},
    {PermissionStatus::NotificationsBlockedForApp, "blocked"},
}};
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

}  // namespace zarnavo::platform
