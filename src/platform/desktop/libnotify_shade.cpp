#include "platform/desktop/libnotify_shade.h"

#include <libnotify/notify.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace zarnavo::platform::desktop {

namespace {

bool IsSet(const char* value)
{
    return value != nullptr && value[0] != '\0';
}

// Whether the server reads markup in the body; one that does not would show escapes as they are.
bool ServerReadsMarkup()
{
    GList* caps = notify_get_server_caps();
    bool reads = false;
    for (GList* cap = caps; cap != nullptr; cap = cap->next) {
        if (std::strcmp(static_cast<const char*>(cap->data), "body-markup") == 0) reads = true;
    }
    g_list_free_full(caps, g_free);
    return reads;
}

// libnotify's own complaints (no server, a bus that went away) would reach the terminal at every
// notification; the game shows nothing then, and says nothing.
void DropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

LibnotifyShade::LibnotifyShade(std::string appName, std::filesystem::path icon)
    : _appName(std::move(appName)), _icon(icon.string()), _hasBus(HasSessionBus())
{}

LibnotifyShade::~LibnotifyShade()
{
    if (!_worker.joinable()) return;
    {
        const std::lock_guard lock(_mutex);
        _isStopping = true;
    }
    _wake.notify_one();
    // Waits at most for the one bus call under way; what is still queued is dropped.
    _worker.join();
}

bool LibnotifyShade::HasSessionBus()
{
    if (IsSet(std::getenv("DBUS_SESSION_BUS_ADDRESS"))) return true;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (!IsSet(runtimeDir)) return false;
    struct stat info {};
    const std::string socket = std::string(runtimeDir) + "/bus";
    return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

void LibnotifyShade::Show(int id, const NotificationRecord& record)
{
    _shown.insert(id);
    Queue({true, id, record.title, record.text});
}

void LibnotifyShade::Withdraw(int id)
{
    // Only what this program showed can be taken back; most cancels find nothing on the screen.
    if (_shown.erase(id) == 0) return;
    Queue({false, id, {}, {}});
}

void LibnotifyShade::Queue(Job job)
{
    if (!_hasBus) return;
    {
        const std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    if (!_worker.joinable()) _worker = std::thread([this] { Run(); });
    _wake.notify_one();
}

void LibnotifyShade::Run()
{
    // libnotify is used on this thread only.
    g_log_set_handler("libnotify",
                      static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                      DropMessage, nullptr);
    const bool isReady = notify_init(_appName.c_str()) != FALSE;
    std::optional<bool> readsMarkup;
    std::map<int, NotifyNotification*> shown;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _isStopping || !_jobs.empty(); });
            if (_isStopping) break;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        if (!isReady) continue;
        GError* error = nullptr;
        if (job.isShow) {
            if (!readsMarkup) readsMarkup = ServerReadsMarkup();
            gchar* body = *readsMarkup ? g_markup_escape_text(job.text.c_str(), -1) : g_strdup(job.text.c_str());
            const char* icon = _icon.empty() ? nullptr : _icon.c_str();
            NotifyNotification*& notification = shown[job.id];
            if (notification == nullptr) {
                notification = notify_notification_new(job.title.c_str(), body, icon);
            } else {
                notify_notification_update(notification, job.title.c_str(), body, icon);
            }
            g_free(body);
            // No server, or one that refuses: the notification is not seen, and the game goes on.
            notify_notification_show(notification, &error);
        } else if (const auto found = shown.find(job.id); found != shown.end()) {
            notify_notification_close(found->second, &error);
            g_object_unref(found->second);
            shown.erase(found);
        }
        g_clear_error(&error);
    }
    for (const auto& [id, notification] : shown) g_object_unref(notification);
    if (isReady) notify_uninit();
}

}  // namespace zarnavo::platform::desktop
