/*
 * Converts permission statuses to and from words, and tracks the notification permission through
 * its prompt. Request either answers at once from a settled status or adds a waiting request to a
 * shared list; Answer and Set then settle that whole list with one status.
 */
#include "platform/permission_state.h"

#include <algorithm>

namespace zarnavo::platform {

std::string_view PermissionStatusName(PermissionStatus status)
{
    return PERMISSION_STATUS_WORDS.Name(status);
}

std::optional<PermissionStatus> ParsePermissionStatus(std::string_view word)
{
    const auto words = PERMISSION_STATUS_WORDS.Words();
    // Checked first so that an unlisted word gives nullopt and never reaches Find.
    if (std::find(words.begin(), words.end(), word) == words.end()) return std::nullopt;
    return PERMISSION_STATUS_WORDS.Find(word);
}

// A request as the state hands it out: its status is fixed once answered.
class NotificationPermissionState::Waiting final : public PermissionRequest {
public:
    explicit Waiting(PermissionStatus initial) : status(initial) {}
    PermissionStatus Status() const override { return status; }

    PermissionStatus status;
};

PermissionStatus NotificationPermissionState::Decided() const
{
    return IsPromptUp() ? _beforePrompt : _status;
}

std::shared_ptr<PermissionRequest> NotificationPermissionState::Request(bool& opensPrompt)
{
    opensPrompt = false;
    switch (_status) {
    case PermissionStatus::Allowed:
    case PermissionStatus::DeniedDontAskAgain:
    case PermissionStatus::NotificationsBlockedForApp: return std::make_shared<Waiting>(_status);
    case PermissionStatus::NotRequested:
    case PermissionStatus::Denied:
        // Remembered for Decided and Answer. Requests made while the prompt is up join the same
        // list and leave opensPrompt false.
        _beforePrompt = _status;
        _status = PermissionStatus::RequestPending;
        opensPrompt = true;
        break;
    case PermissionStatus::RequestPending: break;
    }
    auto request = std::make_shared<Waiting>(PermissionStatus::RequestPending);
    _waiting.push_back(request);
    return request;
}

void NotificationPermissionState::Answer(bool allow)
{
    if (!IsPromptUp()) return;
    if (allow) {
        _status = PermissionStatus::Allowed;
    } else {
        // A first refusal gives Denied, which may prompt again; refusing that second prompt gives
        // DeniedDontAskAgain, and Request then answers without prompting.
        _status =
            _beforePrompt == PermissionStatus::Denied ? PermissionStatus::DeniedDontAskAgain : PermissionStatus::Denied;
    }
    Settle();
}

void NotificationPermissionState::Set(PermissionStatus status)
{
    if (status == PermissionStatus::RequestPending) {
        // With a prompt already up, the status from before it is kept.
        if (!IsPromptUp()) _beforePrompt = _status;
        _status = status;
        return;
    }
    _status = status;
    Settle();
}

void NotificationPermissionState::Settle()
{
    for (const auto& request : _waiting) request->status = _status;
    _waiting.clear();
}

}  // namespace zarnavo::platform
