#include "platform/desktop/libnotify_shade.h"

#include "platform/desktop/emoji_text.h"
#include "platform/desktop/shared_library.h"

#include <libnotify/notify.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace zarnavo::platform::desktop {

// The functions of libnotify and of GLib the shade uses, each typed as the headers declare it, so
// that every call through the table is checked as a direct call would be. GLib's are found through
// libnotify, which brings it.
// clang-format off
#define ZARNAVO_NOTIFY_FUNCTIONS(F) \
    F(init) F(uninit) F(get_server_caps) \
    F(notification_new) F(notification_update) F(notification_show) F(notification_close)
#define ZARNAVO_GLIB_FUNCTIONS(F) \
    F(log_set_handler) F(list_free_full) F(free) F(strdup) F(markup_escape_text) F(clear_error) \
    F(object_unref)
// clang-format on

struct LibnotifyShade::Library {
#define ZARNAVO_NOTIFY_FUNCTION(name) decltype(&::notify_##name) name = nullptr;
    ZARNAVO_NOTIFY_FUNCTIONS(ZARNAVO_NOTIFY_FUNCTION)
#undef ZARNAVO_NOTIFY_FUNCTION
#define ZARNAVO_GLIB_FUNCTION(name) decltype(&::g_##name) name = nullptr;
    ZARNAVO_GLIB_FUNCTIONS(ZARNAVO_GLIB_FUNCTION)
#undef ZARNAVO_GLIB_FUNCTION
};

namespace {

void BindNotify(LibrarySymbols& symbols, LibnotifyShade::Library& notify)
{
#define ZARNAVO_NOTIFY_FUNCTION(name) symbols.Bind("notify_" #name, notify.name);
    ZARNAVO_NOTIFY_FUNCTIONS(ZARNAVO_NOTIFY_FUNCTION)
#undef ZARNAVO_NOTIFY_FUNCTION
#define ZARNAVO_GLIB_FUNCTION(name) symbols.Bind("g_" #name, notify.name);
    ZARNAVO_GLIB_FUNCTIONS(ZARNAVO_GLIB_FUNCTION)
#undef ZARNAVO_GLIB_FUNCTION
}

bool IsSet(const char* value)
{
    return value != nullptr && value[0] != '\0';
}

// Whether the server reads markup in the body; one that does not would show escapes as they are.
bool ServerReadsMarkup(const LibnotifyShade::Library& notify)
{
    GList* caps = notify.get_server_caps();
    bool reads = false;
    for (GList* cap = caps; cap != nullptr; cap = cap->next) {
        if (std::strcmp(static_cast<const char*>(cap->data), "body-markup") == 0) reads = true;
    }
    notify.list_free_full(caps, notify.free);
    return reads;
}

// libnotify's own complaints (no server, a bus that went away) would reach the terminal at every
// notification; the game shows nothing then, and says nothing.
void DropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

LibnotifyShade::LibnotifyShade(std::string appName, std::filesystem::path icon, std::string library)
    : _appName(std::move(appName)), _icon(icon.string()), _library(std::move(library)), _hasBus(HasSessionBus())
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
    // libnotify is loaded here, at the first notification, and used on this thread only. Without
    // it the jobs are taken and dropped.
    const Library* notify = LoadLibraryFunctions<Library>(_library, &BindNotify);
    if (notify != nullptr) {
        notify->log_set_handler("libnotify",
                                static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                                DropMessage, nullptr);
    }
    const bool isReady = notify != nullptr && notify->init(_appName.c_str()) != FALSE;
    std::optional<bool> readsMarkup;
    // Without an emoji font the desktop would draw the titles' emoji as empty boxes: they are left out.
    std::optional<bool> drawsEmoji;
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
            if (!readsMarkup) readsMarkup = ServerReadsMarkup(*notify);
            if (!drawsEmoji) drawsEmoji = HasEmojiFont(FontFolders());
            if (!*drawsEmoji) {
                job.title = WithoutEmoji(job.title);
                job.text = WithoutEmoji(job.text);
            }
            gchar* body =
                *readsMarkup ? notify->markup_escape_text(job.text.c_str(), -1) : notify->strdup(job.text.c_str());
            const char* icon = _icon.empty() ? nullptr : _icon.c_str();
            NotifyNotification*& notification = shown[job.id];
            if (notification == nullptr) {
                notification = notify->notification_new(job.title.c_str(), body, icon);
            } else {
                notify->notification_update(notification, job.title.c_str(), body, icon);
            }
            notify->free(body);
            // No server, or one that refuses: the notification is not seen, and the game goes on.
            notify->notification_show(notification, &error);
        } else if (const auto found = shown.find(job.id); found != shown.end()) {
            notify->notification_close(found->second, &error);
            notify->object_unref(found->second);
            shown.erase(found);
        }
        notify->clear_error(&error);
    }
    for (const auto& [id, notification] : shown) notify->object_unref(notification);
    if (isReady) notify->uninit();
}

}  // namespace zarnavo::platform::desktop
