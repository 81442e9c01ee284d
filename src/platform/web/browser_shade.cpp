/*
 * Passes notification calls on to the browser's Notification API through small script functions.
 * What is shown is kept by id in a map on the Module object, so that a later show can close its
 * predecessor and a withdrawal can find it. Nothing appears unless the permission is already
 * granted.
 */
#include "platform/web/browser_shade.h"

#include <emscripten.h>

#include <utility>

namespace zarnavo::platform::web {

namespace {

// clang-format off
EM_JS(void, ShowInBrowser, (int id, const char* title, const char* text, const char* icon), {
    if (typeof Notification === "undefined" || Notification.permission !== "granted") return;
    const shown = Module.zarnavoNotifications || (Module.zarnavoNotifications = new Map());
    // The icon is a file of the page's file system: the browser gets it as a blob address, made once.
    const iconPath = UTF8ToString(icon);
    if (iconPath && !Module.zarnavoNotificationIcon) {
        try {
            Module.zarnavoNotificationIcon = URL.createObjectURL(new Blob([FS.readFile(iconPath)], {type: "image/png"}));
        } catch (e) {
            // An empty address counts as not made yet: this notification goes out without an icon,
            // and the next one tries the file again.
            Module.zarnavoNotificationIcon = "";
        }
    }
    const old = shown.get(id);
    if (old) old.close();
    try {
        // The tag comes from the id (101 gives "zarnavo-101"), so the browser too treats a repeat
        // as a replacement.
        const notification = new Notification(UTF8ToString(title), {
            body: UTF8ToString(text), tag: "zarnavo-" + id, icon: Module.zarnavoNotificationIcon || undefined});
        notification.onclick = () => { window.focus(); notification.close(); };
        shown.set(id, notification);
    } catch (e) {
        // A browser that shows notifications only from a service worker: nothing is shown.
    }
});

EM_JS(void, WithdrawInBrowser, (int id), {
    const shown = Module.zarnavoNotifications;
    if (!shown || !shown.has(id)) return;
    shown.get(id).close();
    shown.delete(id);
});

EM_JS(void, AskBrowserPermission, (), {
    if (typeof Notification === "undefined" || Notification.permission !== "default") return;
    try {
        // The answer is not waited for, because ShowInBrowser reads the permission afresh on each
        // call.
        Notification.requestPermission();
    } catch (e) {
    }
});
// clang-format on

}  // namespace

BrowserShade::BrowserShade(std::string appName, std::filesystem::path icon)
    : _appName(std::move(appName)), _icon(icon.string())
{}

void BrowserShade::Show(int id, const NotificationRecord& record)
{
    const std::string title = record.title.empty() ? _appName : record.title;
    ShowInBrowser(id, title.c_str(), record.text.c_str(), _icon.c_str());
}

void BrowserShade::Withdraw(int id)
{
    WithdrawInBrowser(id);
}

void BrowserShade::AskPermission()
{
    AskBrowserPermission();
}

}  // namespace zarnavo::platform::web
