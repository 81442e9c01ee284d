#pragma once

#include "platform/standin/scheduled_notifications.h"

#include <filesystem>
#include <string>

namespace zarnavo::platform::web {

// Shows the due notifications through the browser's notification API, with the game's icon, once
// the player has let the page show them; until then, or where the browser has no such API, they
// are kept in the schedule only, as the desktop does without a notification server.
class BrowserShade final : public standin::NotificationShade {
public:
    // `appName` is the title's prefix the browser shows them under; `icon` a picture file in the
    // page's file system, or empty for none.
    BrowserShade(std::string appName, std::filesystem::path icon);

    void Show(int id, const NotificationRecord& record) override;
    void Withdraw(int id) override;

    // Asks the browser for its permission when the player has not answered it yet; called right
    // after the player allowed the game's notifications, so that the browser sees the tap.
    static void AskPermission();

private:
    const std::string _appName;
    const std::string _icon;
};

}  // namespace zarnavo::platform::web
