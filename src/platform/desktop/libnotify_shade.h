#pragma once

#include "platform/standin/scheduled_notifications.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace zarnavo::platform::desktop {

// Shows notifications through the desktop's notification server (the freedesktop interface on the
// session bus, through libnotify). A call into the bus may block, so the calls are made by a worker
// thread of its own, started with the first notification; the game's calls only queue work. Without
// a session bus nothing is started and nothing is shown; a server that is missing or fails is
// passed over in silence. Notifications stay on the screen when the program ends, as on a phone.
// The worker loads libnotify (and GLib with it) when it starts: the program is not linked with it,
// so that its start does not wait for those libraries; without a libnotify that loads, nothing is
// shown either.
class LibnotifyShade final : public standin::NotificationShade {
public:
    // `appName` is the name the desktop shows them under; `icon` a picture file, or empty for none;
    // `library` the file of libnotify to load, as the dynamic loader finds it.
    LibnotifyShade(std::string appName, std::filesystem::path icon, std::string library = "libnotify.so.4");
    ~LibnotifyShade() override;
    LibnotifyShade(const LibnotifyShade&) = delete;
    LibnotifyShade& operator=(const LibnotifyShade&) = delete;

    void Show(int id, const NotificationRecord& record) override;
    void Withdraw(int id) override;

    // Whether this process can reach a session bus: its address is in the environment, or the
    // user's bus socket is in the runtime directory. Without one, GLib would try to start a bus of
    // its own, which is nothing a game should do.
    static bool HasSessionBus();

    // The functions of libnotify and GLib; the implementation's.
    struct Library;

private:
    struct Job {
        bool isShow = true;
        int id = 0;
        std::string title;
        std::string text;
    };

    void Queue(Job job);
    void Run();

    const std::string _appName;
    const std::string _icon;
    const std::string _library;
    const bool _hasBus;
    // Ids shown by this program and not withdrawn, as the main thread knows them.
    std::set<int> _shown;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _isStopping = false;
    std::thread _worker;
};

}  // namespace zarnavo::platform::desktop
