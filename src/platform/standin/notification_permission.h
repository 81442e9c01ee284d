#pragma once

#include "platform/node_handle.h"
#include "platform/permission_state.h"
#include "platform/permissions.h"
#include "platform/standin/profile_standin.h"
#include "platform/storage/state_file.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace zarnavo::platform {
class Runtime;
}  // namespace zarnavo::platform

namespace zarnavo::platform::standin {

class Layer;

// The phone's permission to post notifications, as the desktop stands in for it. The player's
// decision belongs to the stand-in and is kept in a file of the profile. A request while the
// player has yet to decide (or has refused once) puts up the system's prompt on the stand-in
// layer, and waits until the player answers there; a second refusal is for good, and then a
// request is answered at once, without a prompt, as on a phone. The notification settings page
// of the app, which the Android bridge's stand-in opens, switches the permission on and off.
class NotificationPermission final : public Permissions, public ProfileStandIn {
public:
    // The file of the profile in which it keeps the player's decision.
    static constexpr std::string_view STATE_FILE = "standin-permission.txt";

    NotificationPermission() = default;
    NotificationPermission(const NotificationPermission&) = delete;
    NotificationPermission& operator=(const NotificationPermission&) = delete;

    // The runtime whose stand-in layer shows the prompt and the settings page.
    void Attach(Runtime& runtime) { _runtime = &runtime; }
    // Keeps the decision in `file` (in the profile) from now on, and reads the one it holds; a file
    // that is missing or does not read right counts as not requested. Without a file the decision
    // lasts as long as the program.
    void UseStateFile(std::filesystem::path file) override;
    std::string_view Name() const override { return "permission"; }
    std::string_view StateFileName() const override { return STATE_FILE; }

    bool HasUserAuthorizedPermission(std::string_view permission) const override;
    std::shared_ptr<PermissionRequest> RequestNotificationPermission() override;

    // Opens the app's notification settings page; false when there is no layer to show it on.
    bool OpenSettingsPage();
    PermissionStatus Status() const { return _state.Status(); }

    // The screens' names on the layer: their buttons are "StandIn/<screen>/<button>".
    static constexpr std::string_view PROMPT = "Permission";
    static constexpr std::string_view SETTINGS = "Notifications";
    static constexpr std::string_view ALLOW = "Allow";
    static constexpr std::string_view DONT_ALLOW = "Don't allow";
    static constexpr std::string_view SWITCH = "Allow notifications";
    static constexpr std::string_view BACK = "Back";

private:
    Layer* FindLayer() const;
    void ShowPrompt();
    void Answer(bool allow);
    // The settings page's switch: on makes the permission allowed, off denied.
    void Switch(bool on);
    void ClosePrompt();
    void LoadState();
    void SaveState();

    Runtime* _runtime = nullptr;
    StateFile _stateFile;
    NotificationPermissionState _state;
    NodeHandle _prompt;
};

}  // namespace zarnavo::platform::standin
