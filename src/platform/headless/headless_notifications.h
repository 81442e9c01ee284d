#pragma once

#include "platform/clock.h"
#include "platform/headless/script_verbs.h"
#include "platform/local_notifications.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zarnavo::platform::headless {

// The phone's notification service as a play script sees it, `notifications` in scripts. It keeps
// the schedule against the clock the game reads: an entry whose fire time has come counts as
// delivered (shown in the shade) from then on. A script can show an entry now (`notifications
// deliver ID`, which also puts one there as if an earlier run had left it), make the service unable
// to tell any status (`notifications unavailable`, every query answers -1, until `notifications
// available`) and check an entry (`notifications expect ID none|scheduled|delivered [YYYY-MM-DD]`,
// the date being its local fire day) and what the game asked for one id (`notifications
// expect-calls ID check,cancel,schedule`, or none). `dump notifications` prints the registered
// channels, then one line per entry in the order of their ids.
class HeadlessNotifications final : public LocalNotifications, public ScriptableFake {
public:
    explicit HeadlessNotifications(const Clock& clock) : _clock(clock) {}

    void RegisterNotificationChannel(const NotificationChannel& channel) override;
    NotificationStatus CheckScheduledNotificationStatus(int id) override;
    void CancelNotification(int id) override;
    void UpdateScheduledNotification(int id, const NotificationRecord& record, std::string_view channel) override;
    void SendNotificationWithExplicitID(const NotificationRecord& record, std::string_view channel, int id) override;

    static const ScriptVerbTable TABLE;
    const ScriptVerbTable& Table() const override { return TABLE; }
    void Dump(std::ostream& out) const override;

    struct Entry {
        NotificationRecord record;
        std::string channel;
        bool isDelivered = false;
    };

    // One call the game made, for tests that check the order of queries and changes.
    struct Call {
        enum class Kind { Check, Cancel, Update, Schedule };
        Kind kind;
        int id;
        bool operator==(const Call&) const = default;
    };

    // The entry with that id, or null when there is none.
    const Entry* Find(int id) const;
    // What the service holds for `id` now, regardless of `unavailable`.
    NotificationStatus StatusOf(int id) const;
    // Shows an entry now; an id the schedule does not hold becomes an empty notification in the shade.
    void Deliver(int id);
    void SetAvailable(bool available) { _isAvailable = available; }
    const std::vector<NotificationChannel>& Channels() const { return _channels; }
    const std::map<int, Entry>& Entries() const { return _entries; }
    const std::vector<Call>& Calls() const { return _calls; }
    // Drops the record of the calls so far (a long run keeps its memory flat).
    void ForgetCalls() { _calls.clear(); }

private:
    // The script's side: one member per verb of VERBS.
    static const ScriptVerb VERBS[];
    void OnDeliver(std::span<const std::string> args);
    void OnUnavailable(std::span<const std::string> args);
    void OnAvailable(std::span<const std::string> args);
    bool OnExpect(std::span<const std::string> args, std::string& failure);
    bool OnExpectCalls(std::span<const std::string> args, std::string& failure);

    bool IsDue(const Entry& entry) const { return FireInstantOf(entry.record) <= _clock.UtcNow(); }
    // Entries whose time has come are delivered from now on, even if the clock is set back later.
    void DeliverDue();
    void Put(int id, const NotificationRecord& record, std::string_view channel);

    const Clock& _clock;
    std::vector<NotificationChannel> _channels;
    std::map<int, Entry> _entries;
    std::vector<Call> _calls;
    bool _isAvailable = true;
};

}  // namespace zarnavo::platform::headless
