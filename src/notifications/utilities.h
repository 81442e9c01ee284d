#pragma once

#include "platform/java_bridge.h"

#include <string_view>

namespace zarnavo::notifications {

// What the game does on the phone's Java runtime itself, through the bridge.
class Utilities {
public:
    // The class of our player, whose static field "currentActivity" holds the running activity.
    static constexpr std::string_view mainActivityClassName = "com.zarnavo.player.GameActivity";

    // Opens the system's notification settings page of this app, as a new task: called by the
    // buttons that lead the player there. A call that fails on the Java side ends it silently;
    // every handle it obtained is released, the intent first, then the activity, then the class.
    static void OpenNotificationSettings(platform::JavaBridge& bridge);
};

}  // namespace zarnavo::notifications
