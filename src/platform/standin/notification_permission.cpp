#include "platform/standin/notification_permission.h"

#include "platform/standin/standin_screen.h"

#include <string>
#include <system_error>
#include <utility>

namespace zarnavo::platform::standin {

namespace {

// The file holds a comment and one short line; anything larger is not ours.
constexpr std::size_t MAX_FILE_SIZE = 4096;
constexpr std::string_view KEY = "permission=";

}  // namespace

void NotificationPermission::UseStateFile(std::filesystem::path file)
{
    _stateFile = StateFile(std::move(file), MAX_FILE_SIZE);
    LoadState();
}

void NotificationPermission::LoadState()
{
    _state.Set(PermissionStatus::NotRequested);
    const auto text = _stateFile.Load();
    if (!text) return;
    for (const std::string_view line : TextLines(*text)) {
        if (!line.starts_with(KEY)) continue;
        const auto status = ParsePermissionStatus(line.substr(KEY.size()));
        // A prompt does not outlive the program, so a kept "pending" is as damaged as any other.
        if (status && *status != PermissionStatus::RequestPending) _state.Set(*status);
        return;
    }
}

void NotificationPermission::SaveState()
{
    std::string text = "# The stand-in's notification permission for Zarnavo.\n";
    text.append(KEY).append(PermissionStatusName(_state.Decided())).append("\n");
    _stateFile.Save(text);
}

Layer* NotificationPermission::FindLayer() const
{
    return _runtime != nullptr ? Layer::Find(*_runtime) : nullptr;
}

bool NotificationPermission::HasUserAuthorizedPermission(std::string_view permission) const
{
    return permission == POST_NOTIFICATIONS && _state.Status() == PermissionStatus::Allowed;
}

std::shared_ptr<PermissionRequest> NotificationPermission::RequestNotificationPermission()
{
    bool opensPrompt = false;
    auto request = _state.Request(opensPrompt);
    if (opensPrompt) ShowPrompt();
    return request;
}

void NotificationPermission::ShowPrompt()
{
    // Without a layer (no scene yet) nothing can be shown: the request waits, as behind a prompt
    // the player cannot see, until the settings page decides.
    Layer* layer = FindLayer();
    if (layer == nullptr) return;
    Screen& prompt = Screen::Open(*layer, PROMPT);
    prompt.Title("Allow Zarnavo to send you notifications?");
    prompt.AddButton(ALLOW, [this] { Answer(true); });
    prompt.AddButton(DONT_ALLOW, [this] { Answer(false); });
    _prompt = prompt.Handle();
}

void NotificationPermission::Answer(bool allow)
{
    _state.Answer(allow);
    SaveState();
}

void NotificationPermission::ClosePrompt()
{
    if (Screen* prompt = Screen::From(_prompt)) prompt->Close();
    _prompt = {};
}

bool NotificationPermission::OpenSettingsPage()
{
    Layer* layer = FindLayer();
    if (layer == nullptr) return false;
    const bool on = _state.Status() == PermissionStatus::Allowed;
    Screen& page = Screen::Open(*layer, SETTINGS);
    page.Title("Notifications").Text("Zarnavo");
    // The kit's buttons close their screen, so the switch opens the page again to show its new state.
    page.AddButton(
        SWITCH,
        [this, on] {
            Switch(!on);
            OpenSettingsPage();
        },
        std::string(SWITCH) + (on ? ": on" : ": off"));
    page.AddButton(BACK, [] {});
    return true;
}

void NotificationPermission::Switch(bool on)
{
    _state.Set(on ? PermissionStatus::Allowed : PermissionStatus::Denied);
    ClosePrompt();
    SaveState();
}

}  // namespace zarnavo::platform::standin
