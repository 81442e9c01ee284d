#pragma once

#include "platform/geometry.h"

#include <functional>
#include <string_view>

namespace zarnavo::platform {
class Node;
}

namespace zarnavo::popups {

// What every popup asks its game for: where it goes, the click of its buttons, the notification
// settings it may point to, and the interstitial and review it closes through.
struct PopupStage {
    // The layer above everything the popup goes on; null while the screen is not built.
    std::function<platform::Node*()> coverLayer;
    // The design size of the window, which the dimming fills.
    std::function<platform::Vec2()> windowSize;
    // Where the panel's centre goes.
    std::function<platform::Vec2()> centre;
    // The button click, silent while the sound is off.
    std::function<void()> click;
    // Whether the app may post notifications, and the system page that allows it.
    std::function<bool()> hasNotificationPermission;
    std::function<void()> openNotificationSettings;
    // Shows an interstitial when one is ready and runs the callback once it has gone, or at once.
    std::function<void(std::function<void()>)> showInterstitial;
    // Shows the review dialog for a true condition.
    std::function<void(bool)> showReview;
    // The font of the texts.
    std::string_view font;
};

}  // namespace zarnavo::popups
