#include "notifications/utilities.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zarnavo::notifications {

namespace {

using Handle = platform::JavaBridge::Handle;
using Argument = platform::JavaBridge::Argument;

// Android's flag for starting an activity in a task of its own.
constexpr std::int32_t FLAG_ACTIVITY_NEW_TASK = 0x10000000;

// The handles one call obtains, released when it ends however it ends: the intent, the activity,
// then the class. A handle of 0 is no object and counts as not obtained.
class Handles {
public:
    explicit Handles(platform::JavaBridge& bridge) : _bridge(bridge) {}
    ~Handles()
    {
        for (const auto& handle : {intent, activity, javaClass}) {
            if (handle) _bridge.Release(*handle);
        }
    }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    // Keeps an obtained handle in `slot`; false when nothing usable came back.
    static bool Keep(std::optional<Handle>& slot, const std::optional<Handle>& obtained)
    {
        if (!obtained || obtained->id == 0) return false;
        slot = obtained;
        return true;
    }

    std::optional<Handle> javaClass;
    std::optional<Handle> activity;
    std::optional<Handle> intent;

private:
    platform::JavaBridge& _bridge;
};

}  // namespace

void Utilities::OpenNotificationSettings(platform::JavaBridge& bridge)
{
    Handles handles(bridge);
    if (!Handles::Keep(handles.javaClass, bridge.FindClass(mainActivityClassName))) return;
    if (!Handles::Keep(handles.activity, bridge.GetStaticObjectField(*handles.javaClass, "currentActivity"))) return;
    if (!Handles::Keep(handles.intent, bridge.NewObject("android.content.Intent", {}))) return;
    const std::optional<std::string> packageName = bridge.Call(*handles.activity, "getPackageName", {});
    if (!packageName) return;

    const Handle intent = *handles.intent;
    const std::array<Argument, 1> action{std::string("android.settings.APP_NOTIFICATION_SETTINGS")};
    if (!bridge.Call(intent, "setAction", action)) return;
    const std::array<Argument, 1> flags{FLAG_ACTIVITY_NEW_TASK};
    if (!bridge.Call(intent, "setFlags", flags)) return;
    const std::array<Argument, 2> extra{std::string("android.provider.extra.APP_PACKAGE"), *packageName};
    if (!bridge.Call(intent, "putExtra", extra)) return;
    const std::array<Argument, 1> started{intent};
    bridge.Call(*handles.activity, "startActivity", started);
}

}  // namespace zarnavo::notifications
