#pragma once

#include "platform/clock.h"
#include "platform/local_notifications.h"
#include "platform/standin/profile_standin.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {
class Runtime;
}  // namespace zarnavo::platform

namespace zarnavo::platform::standin {

// Where due notifications appear: the desktop's notification service, or a test's record of them.
// Both calls come from the main thread and return at once.
class NotificationShade {
public:
    virtual ~NotificationShade() = default;
    // Shows the notification of `id`, replacing one this program showed under that id.
    virtual void Show(int id, const NotificationRecord& record) = 0;
    // Takes the notification of `id` off the screen, if this program showed one.
    virtual void Withdraw(int id) = 0;
};

// The phone's local-notification service on the desktop. The schedule lives in a file of the
// profile, so it outlives the program as the phone's does: an entry that came due while the game
// was closed counts as delivered at the next start, without being shown; while the game runs, an
// entry is shown through the shade once its time has come (checked every frame and at every
// query). Cancelling withdraws a shown notification. A damaged file is set aside and the schedule
// starts empty. Fire times are local wall-clock times, turned into instants when they are
// scheduled, so a change of time zone afterwards does not move them.
class ScheduledNotifications final : public LocalNotifications, public ProfileStandIn {
public:
    // The file name in the profile.
    static constexpr std::string_view FILE_NAME = "notifications.txt";
    // The largest file read back; anything longer is damage.
    static constexpr std::size_t MAX_FILE_SIZE = 1 << 20;

    // Without a shade nothing is shown; the schedule is kept all the same.
    explicit ScheduledNotifications(const Clock& clock, std::unique_ptr<NotificationShade> shade = nullptr);
    ~ScheduledNotifications() override;
    ScheduledNotifications(const ScheduledNotifications&) = delete;
    ScheduledNotifications& operator=(const ScheduledNotifications&) = delete;

    // Keeps the schedule in `file` from now on, reading what it holds (entries due by now become
    // delivered). Called once at start-up, before the game starts. Without a file the schedule
    // lasts as long as the program.
    void UseStateFile(std::filesystem::path file) override;
    std::string_view Name() const override { return "notifications"; }
    std::string_view StateFileName() const override { return FILE_NAME; }
    // Runs EndFrame at the end of every frame of `runtime`, for as long as both are there.
    void Attach(Runtime& runtime);
    // Shows the entries whose time has come, counting them delivered, and writes the schedule when
    // it changed: once a frame at most, so a start that issues the whole schedule writes it once.
    void EndFrame();
    // Writes the schedule now if it changed; also done when the service goes.
    void Flush();
    // What went wrong with the file since the last call (a damaged file set aside, a failed write),
    // once each, for the program to print.
    std::vector<std::string> TakeWarnings();

    void RegisterNotificationChannel(const NotificationChannel& channel) override;
    NotificationStatus CheckScheduledNotificationStatus(int id) override;
    void CancelNotification(int id) override;
    void UpdateScheduledNotification(int id, const NotificationRecord& record, std::string_view channel) override;
    void SendNotificationWithExplicitID(const NotificationRecord& record, std::string_view channel, int id) override;

    struct Entry {
        NotificationRecord record;
        std::string channel;
        UtcTime fireInstant{};
        bool isDelivered = false;
    };
    const std::map<int, Entry>& Entries() const { return _entries; }
    const std::vector<NotificationChannel>& Channels() const { return _channels; }

private:
    void Load();
    // False when the file could not be written; the schedule stays changed, to be written later.
    bool Write();
    void Put(int id, const NotificationRecord& record, std::string_view channel);
    // Marks the due entries delivered, showing them when `show`; true when any was.
    bool DeliverDue(bool show);
    void Warn(std::string line);

    const Clock& _clock;
    std::unique_ptr<NotificationShade> _shade;
    std::filesystem::path _file;
    // False while a damaged file could not be set aside: it is then left alone, unread and unwritten.
    bool _isWritable = true;
    bool _isDirty = false;
    // After a failed write the next try waits until then.
    UtcTime _retryAt{};
    std::string _lastWriteError;
    std::map<int, Entry> _entries;
    std::vector<NotificationChannel> _channels;
    std::vector<std::string> _warnings;
    // Held only by this service; the frames' callback sees through it whether the service is gone.
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};

}  // namespace zarnavo::platform::standin
