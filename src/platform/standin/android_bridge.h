#pragma once

#include "platform/deployment.h"
#include "platform/java_bridge.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace zarnavo::platform::standin {

class NotificationPermission;

// The bridge to the phone's Java runtime, as the desktop stands in for it: a small runtime that
// knows the player's class (whose static field "currentActivity" holds the running activity) and
// intents, with the few methods the game calls on them. Starting an activity understands the one
// intent the game builds, the app's notification settings ("android.settings.
// APP_NOTIFICATION_SETTINGS" with this app's package, the deployment's app id, as the app-package
// extra, started as a new task), and opens the stand-in's settings page; any other intent fails,
// as an unknown activity would. Any other class, field or method fails too, as on a phone.
class AndroidBridge final : public JavaBridge {
public:
    AndroidBridge(NotificationPermission& permission, const DeploymentSettings& deployment)
        : _permission(permission), _deployment(deployment)
    {}
    AndroidBridge(const AndroidBridge&) = delete;
    AndroidBridge& operator=(const AndroidBridge&) = delete;

    // The player's class; until it is set, no class holds the running activity.
    void SetPlayerClass(std::string className) { _playerClass = std::move(className); }

    std::optional<Handle> FindClass(std::string_view className) override;
    std::optional<Handle> GetStaticObjectField(Handle javaClass, std::string_view field) override;
    std::optional<Handle> NewObject(std::string_view className, std::span<const Argument> arguments) override;
    std::optional<std::string> Call(Handle object, std::string_view method,
                                    std::span<const Argument> arguments) override;
    void Release(Handle handle) override;

    // The handles made and not yet released.
    std::size_t HeldCount() const { return _objects.size(); }

private:
    struct Object {
        enum class Kind { Class, Activity, Intent };
        explicit Object(Kind what, std::string name = {}) : kind(what), className(std::move(name)) {}

        Kind kind;
        std::string className;  // a class: its name
        // An intent: what the game set on it.
        std::string action;
        std::int32_t flags = 0;
        std::map<std::string, std::string, std::less<>> extras;
    };

    Handle Keep(Object object);
    Object* Find(Handle handle);
    std::optional<std::string> CallActivity(std::string_view method, std::span<const Argument> arguments);
    static std::optional<std::string> CallIntent(Object& intent, std::string_view method,
                                                 std::span<const Argument> arguments);
    // Whether an intent is the one the stand-in knows: this app's notification settings page.
    bool IsNotificationSettings(const Object& intent) const;

    NotificationPermission& _permission;
    const DeploymentSettings& _deployment;
    std::string _playerClass;
    std::map<std::uint32_t, Object> _objects;
    std::uint32_t _lastId = 0;
};

}  // namespace zarnavo::platform::standin
