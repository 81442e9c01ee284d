/*
 * Plays a tiny Java runtime out of a map from handle ids to objects. The game finds the player's
 * class, reads the activity from it, builds an intent, fills it in through Call and passes it to
 * startActivity, which asks the NotificationPermission to open its settings page. An object lives
 * in the map from Keep until Release, so a handle used after that finds nothing. Failure is
 * std::nullopt; a call that works but has no value to give answers an empty string.
 */
#include "platform/standin/android_bridge.h"

#include "platform/standin/notification_permission.h"

#include <utility>

namespace zarnavo::platform::standin {

namespace {

constexpr std::string_view INTENT_CLASS = "android.content.Intent";
constexpr std::string_view NOTIFICATION_SETTINGS = "android.settings.APP_NOTIFICATION_SETTINGS";
constexpr std::string_view APP_PACKAGE = "android.provider.extra.APP_PACKAGE";
constexpr std::int32_t FLAG_ACTIVITY_NEW_TASK = 0x10000000;

// Null both when the argument is absent and when it holds another type, so callers need one test
// for the two.
template <class T>
const T* ArgumentAt(std::span<const JavaBridge::Argument> arguments, std::size_t index)
{
    return index < arguments.size() ? std::get_if<T>(&arguments[index]) : nullptr;
}

}  // namespace

// Ids count up from 1 and a released one is not handed out next, so a stale handle does not reach
// a newer object.
JavaBridge::Handle AndroidBridge::Keep(Object object)
{
    const Handle handle{++_lastId};
    _objects.emplace(handle.id, std::move(object));
    return handle;
}

// The pointer stays good while other objects are added, since a std::map does not move its
// entries; releasing this handle ends it.
AndroidBridge::Object* AndroidBridge::Find(Handle handle)
{
    const auto found = _objects.find(handle.id);
    return found != _objects.end() ? &found->second : nullptr;
}

std::optional<JavaBridge::Handle> AndroidBridge::FindClass(std::string_view className)
{
    // Without the empty test, an empty name would match a player's class that has not been set
    // yet.
    const bool known = className == INTENT_CLASS || (!_playerClass.empty() && className == _playerClass);
    if (!known) return std::nullopt;
    // Each lookup keeps a new object, so finding the same class twice gives two handles to
    // release.
    return Keep(Object(Object::Kind::Class, std::string(className)));
}

std::optional<JavaBridge::Handle> AndroidBridge::GetStaticObjectField(Handle javaClass, std::string_view field)
{
    const Object* owner = Find(javaClass);
    // The intent class is a Class object too, so the name is compared as well as the kind.
    if (owner == nullptr || owner->kind != Object::Kind::Class || owner->className != _playerClass ||
        field != "currentActivity") {
        return std::nullopt;
    }
    return Keep(Object(Object::Kind::Activity));
}

std::optional<JavaBridge::Handle> AndroidBridge::NewObject(std::string_view className,
                                                           std::span<const Argument> arguments)
{
    if (className != INTENT_CLASS || !arguments.empty()) return std::nullopt;
    return Keep(Object(Object::Kind::Intent, std::string(className)));
}

std::optional<std::string> AndroidBridge::Call(Handle object, std::string_view method,
                                               std::span<const Argument> arguments)
{
    Object* target = Find(object);
    if (target == nullptr) return std::nullopt;
    switch (target->kind) {
    case Object::Kind::Activity: return CallActivity(method, arguments);
    case Object::Kind::Intent: return CallIntent(*target, method, arguments);
    case Object::Kind::Class: break;
    }
    return std::nullopt;
}

std::optional<std::string> AndroidBridge::CallActivity(std::string_view method, std::span<const Argument> arguments)
{
    if (method == "getPackageName" && arguments.empty()) return _deployment.appId;
    if (method != "startActivity" || arguments.size() != 1) return std::nullopt;
    const Handle* handle = ArgumentAt<Handle>(arguments, 0);
    const Object* intent = handle != nullptr ? Find(*handle) : nullptr;
    // The intent is checked only here, at the start: its setters take any action, flags or extras.
    if (intent == nullptr || intent->kind != Object::Kind::Intent || !IsNotificationSettings(*intent)) {
        return std::nullopt;
    }
    // False means there is no layer to show the page on, and the game sees a failed call.
    if (!_permission.OpenSettingsPage()) return std::nullopt;
    return std::string();
}

std::optional<std::string> AndroidBridge::CallIntent(Object& intent, std::string_view method,
                                                     std::span<const Argument> arguments)
{
    // Each of these returns the intent itself, which the bridge does not hand out.
    if (method == "setAction" && arguments.size() == 1) {
        const auto* action = ArgumentAt<std::string>(arguments, 0);
        if (action == nullptr) return std::nullopt;
        intent.action = *action;
        return std::string();
    }
    if (method == "setFlags" && arguments.size() == 1) {
        const auto* flags = ArgumentAt<std::int32_t>(arguments, 0);
        if (flags == nullptr) return std::nullopt;
        // Replaces the earlier flags instead of adding to them.
        intent.flags = *flags;
        return std::string();
    }
    if (method == "putExtra" && arguments.size() == 2) {
        const auto* key = ArgumentAt<std::string>(arguments, 0);
        const auto* value = ArgumentAt<std::string>(arguments, 1);
        if (key == nullptr || value == nullptr) return std::nullopt;
        intent.extras[*key] = *value;
        return std::string();
    }
    return std::nullopt;
}

bool AndroidBridge::IsNotificationSettings(const Object& intent) const
{
    const auto package = intent.extras.find(APP_PACKAGE);
    // Other flags may be set beside the new-task one, but action and package must match exactly.
    return intent.action == NOTIFICATION_SETTINGS && (intent.flags & FLAG_ACTIVITY_NEW_TASK) != 0 &&
           package != intent.extras.end() && package->second == _deployment.appId;
}

void AndroidBridge::Release(Handle handle)
{
    _objects.erase(handle.id);
}

}  // namespace zarnavo::platform::standin
