#include "platform/permission_state.h"

#include <array>
#include <utility>

namespace zarnavo::platform {

namespace {

constexpr std::array<std::pair<PermissionStatus, std::string_view>, 6> STATUS_NAMES{{
    {PermissionStatus::NotRequested, "not-requested"},
    {PermissionStatus::Allowed, "allowed"},
    {PermissionStatus::Denied, "denied"},
    {PermissionStatus::DeniedDontAskAgain, "denied-dont-ask-again"},
    {PermissionStatus::RequestPending, "pending"},
    {PermissionStatus::NotificationsBlockedForApp, "blocked"},
}};

}  // namespace

std::string_view PermissionStatusName(PermissionStatus status)
{
    for (const auto& [value, name] : STATUS_NAMES) {
        if (value == status) return name;
    }
    return "not-requested";
}

std::optional<PermissionStatus> ParsePermissionStatus(std::string_view word)
{
    for (const auto& [value, name] : STATUS_NAMES) {
        if (name == word) return value;
    }
    return std::nullopt;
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
        _status =
            _beforePrompt == PermissionStatus::Denied ? PermissionStatus::DeniedDontAskAgain : PermissionStatus::Denied;
    }
    Settle();
}

void NotificationPermissionState::Set(PermissionStatus status)
{
    if (status == PermissionStatus::RequestPending) {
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
