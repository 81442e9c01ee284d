/*
 * Keeps notifications in memory by id, with a script and a clock in place of the phone. Game calls
 * are logged in _calls and then act on _entries; the script's verbs deliver entries, switch
 * availability and compare status or calls with what a play expects. An entry counts as delivered
 * once it is marked so or is due by IsDue, and StatusOf is the one place that combines the two.
 * Scheduling an id again clears the mark.
 */
#include "platform/headless/headless_notifications.h"

#include "platform/json.h"

#include <algorithm>
#include <charconv>
#include <ostream>

namespace zarnavo::platform::headless {

namespace {

// The whole text has to be an int: "7" and "-7" pass, "7a" and an empty text do not.
bool IsId(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// Text that does not parse gives 0, which is itself a valid id, so call this only on what IsId
// accepted.
int ToId(const std::string& text)
{
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// These are the words StatusName gives for what StatusOf can return. "unavailable" is left out
// because StatusOf does not consider availability.
bool IsStatusName(const std::string& text)
{
    return text == "none" || text == "scheduled" || text == "delivered";
}

bool IsDay(const std::string& text)
{
    // Midnight is appended so that the full timestamp parser can judge the day. The length test
    // demands the padded form that OnExpect compares as text.
    return text.size() == 10 && ParseLocalIso(text + "T00:00:00Z").has_value();
}

bool IsDeliver(std::span<const std::string> args)
{
    return IsId(args[0]);
}

bool IsExpectation(std::span<const std::string> args)
{
    return IsId(args[0]) && IsStatusName(args[1]) && (args.size() < 3 || IsDay(args[2]));
}

// Read in both directions, by IsCallList to check words and by CallName to write them, so the two
// cannot drift apart. A new kind needs a row here, or CallName would write it as "check".
constexpr std::array<std::pair<HeadlessNotifications::Call::Kind, std::string_view>, 4> CALL_NAMES{{
    {HeadlessNotifications::Call::Kind::Check, "check"},
    {HeadlessNotifications::Call::Kind::Cancel, "cancel"},
    {HeadlessNotifications::Call::Kind::Update, "update"},
    {HeadlessNotifications::Call::Kind::Schedule, "schedule"},
}};

std::string_view CallName(HeadlessNotifications::Call::Kind kind)
{
    for (const auto& [known, name] : CALL_NAMES) {
        if (known == kind) return name;
    }
    return "check";
}

// expect-calls ID none, or ID CALL,CALL,...: the calls the game made for that id so far.
bool IsCallList(std::span<const std::string> args)
{
    if (!IsId(args[0])) return false;
    if (args[1] == "none") return true;
    std::string_view rest = args[1];
    while (true) {
        // Takes one word per round: "check,update" yields "check", then "update" with no comma
        // left, which ends the loop. A trailing comma leaves an empty word, which matches no name
        // and is refused.
        const std::size_t comma = rest.find(',');
        const std::string_view word = rest.substr(0, comma);
        if (std::none_of(CALL_NAMES.begin(), CALL_NAMES.end(), [word](const auto& c) { return c.second == word; }))
            return false;
        if (comma == std::string_view::npos) return true;
        rest.remove_prefix(comma + 1);
    }
}

const char* StatusName(NotificationStatus status)
{
    // Unknown is written as "none", the word scripts use for an id without an entry.
    switch (status) {
    case NotificationStatus::Unavailable: return "unavailable";
    case NotificationStatus::Unknown: return "none";
    case NotificationStatus::Scheduled: return "scheduled";
    case NotificationStatus::Delivered: return "delivered";
    }
    return "none";
}

// The local fire time with its offset.
std::string FireText(const NotificationRecord& record)
{
    // OnExpect takes the first ten characters as the day, so the text has to begin with
    // YYYY-MM-DD.
    return FormatLocalIso(record.fireTime, FireInstantOf(record));
}

}  // namespace

// The counts beside the help words are the least and most arguments. The checks read args[0] and
// args[1] without testing the size, so they rely on these minimums.
constinit const ScriptVerb HeadlessNotifications::VERBS[]{
    {"deliver", "a notification id", 1, 1, false, &IsDeliver, Verb<&HeadlessNotifications::OnDeliver>},
    {"unavailable", "nothing", 0, 0, false, nullptr, Verb<&HeadlessNotifications::OnUnavailable>},
    {"available", "nothing", 0, 0, false, nullptr, Verb<&HeadlessNotifications::OnAvailable>},
    {"expect", "an id, none, scheduled or delivered, and optionally the local fire day YYYY-MM-DD", 2, 3, false,
     &IsExpectation, Verb<&HeadlessNotifications::OnExpect>},
    {"expect-calls",
     "an id and none, or the calls made for it so far in order: check, cancel, update, schedule "
     "joined by commas",
     2, 2, false, &IsCallList, Verb<&HeadlessNotifications::OnExpectCalls>},
};

constinit const ScriptVerbTable HeadlessNotifications::TABLE{"notifications", VERBS};

void HeadlessNotifications::RegisterNotificationChannel(const NotificationChannel& channel)
{
    // Registering an id again replaces the channel, as the phone does.
    const auto same = std::find_if(_channels.begin(), _channels.end(),
                                   [&](const NotificationChannel& known) { return known.id == channel.id; });
    if (same != _channels.end()) {
        *same = channel;
    } else {
        _channels.push_back(channel);
    }
}

NotificationStatus HeadlessNotifications::CheckScheduledNotificationStatus(int id)
{
    _calls.push_back({Call::Kind::Check, id});
    // Runs before the availability test, so entries that fell due while notifications were
    // unavailable are marked too. Once marked, an entry stays delivered whatever IsDue says later,
    // until it is scheduled again or cancelled.
    DeliverDue();
    if (!_isAvailable) return NotificationStatus::Unavailable;
    return StatusOf(id);
}

// Removes the entry whether it is scheduled or delivered. An id without an entry is no error, but
// the call is logged all the same.
void HeadlessNotifications::CancelNotification(int id)
{
    _calls.push_back({Call::Kind::Cancel, id});
    _entries.erase(id);
}

// Does not require an existing entry: Put creates a missing one, so updating an unknown id
// schedules it.
void HeadlessNotifications::UpdateScheduledNotification(int id, const NotificationRecord& record,
                                                        std::string_view channel)
{
    _calls.push_back({Call::Kind::Update, id});
    Put(id, record, channel);
}

// Has the same effect as an update and differs only in the logged kind, which is how expect-calls
// tells them apart. Neither looks at availability.
void HeadlessNotifications::SendNotificationWithExplicitID(const NotificationRecord& record, std::string_view channel,
                                                           int id)
{
    _calls.push_back({Call::Kind::Schedule, id});
    Put(id, record, channel);
}

// Replaces the whole entry, record and channel together. If the new fire time is already due,
// StatusOf reports delivered at once although the mark is false.
void HeadlessNotifications::Put(int id, const NotificationRecord& record, std::string_view channel)
{
    // Either call leaves the entry scheduled anew: one that was in the shade leaves it.
    _entries[id] = Entry{record, std::string(channel), false};
}

const HeadlessNotifications::Entry* HeadlessNotifications::Find(int id) const
{
    const auto found = _entries.find(id);
    return found != _entries.end() ? &found->second : nullptr;
}

NotificationStatus HeadlessNotifications::StatusOf(int id) const
{
    const Entry* entry = Find(id);
    if (entry == nullptr) return NotificationStatus::Unknown;
    // A due entry counts as delivered even before DeliverDue has marked it, so this const query
    // and a check by the game agree.
    return entry->isDelivered || IsDue(*entry) ? NotificationStatus::Delivered : NotificationStatus::Scheduled;
}

// Delivers ahead of time if need be. A known entry keeps its planned fire time, so a later
// `expect` still compares the planned day.
void HeadlessNotifications::Deliver(int id)
{
    auto [entry, isNew] = _entries.try_emplace(id);
    // An id nobody scheduled gets an otherwise empty record, fired now; local time and instant are
    // both set so that FireText has a matching pair.
    if (isNew) {
        entry->second.record.fireTime = _clock.LocalNow();
        entry->second.record.fireInstant = _clock.UtcNow();
    }
    entry->second.isDelivered = true;
}

void HeadlessNotifications::DeliverDue()
{
    for (auto& [id, entry] : _entries) {
        if (IsDue(entry)) entry.isDelivered = true;
    }
}

void HeadlessNotifications::OnDeliver(std::span<const std::string> args)
{
    Deliver(ToId(args[0]));
}

void HeadlessNotifications::OnUnavailable(std::span<const std::string> /*args*/)
{
    SetAvailable(false);
}

void HeadlessNotifications::OnAvailable(std::span<const std::string> /*args*/)
{
    SetAvailable(true);
}

bool HeadlessNotifications::OnExpect(std::span<const std::string> args, std::string& failure)
{
    const int id = ToId(args[0]);
    const char* status = StatusName(StatusOf(id));
    const Entry* entry = Find(id);
    // Without an entry the day is empty, so expecting "none" together with a day cannot succeed.
    const std::string day = entry != nullptr ? FireText(entry->record).substr(0, 10) : "";
    if (args[1] == status && (args.size() <= 2 || args[2] == day)) return true;
    failure = "notification " + args[0] + " is " + status + (entry != nullptr ? " for " + day : "") + ", expected " +
              args[1] + (args.size() > 2 ? " for " + args[2] : "");
    return false;
}

bool HeadlessNotifications::OnExpectCalls(std::span<const std::string> args, std::string& failure)
{
    const int id = ToId(args[0]);
    // Calls for other ids are skipped: check 5, cancel 6, schedule 5 gives "check,schedule" for id
    // 5. The comparison is on the whole text, so order and repeats count.
    std::string calls;
    for (const Call& call : _calls) {
        if (call.id == id) calls += (calls.empty() ? "" : ",") + std::string(CallName(call.kind));
    }
    if (calls.empty()) calls = "none";
    if (calls == args[1]) return true;
    failure = "the calls for notification " + args[0] + " were " + calls;
    return false;
}

void HeadlessNotifications::Dump(std::ostream& out) const
{
    // Written only while unavailable; the entries below still show their own status.
    if (!_isAvailable) out << "{\"available\":false}\n";
    for (const auto& c : _channels) {
        out << "{\"channel\":" << JsonString(c.id) << ",\"name\":" << JsonString(c.name)
            << ",\"description\":" << JsonString(c.description) << ",\"group\":" << JsonString(c.group)
            << ",\"importance\":" << c.importance << ",\"lockScreenVisibility\":" << c.lockScreenVisibility
            << ",\"canBypassDnd\":" << (c.canBypassDnd ? "true" : "false")
            << ",\"canShowBadge\":" << (c.canShowBadge ? "true" : "false")
            << ",\"enableLights\":" << (c.enableLights ? "true" : "false")
            << ",\"enableVibration\":" << (c.enableVibration ? "true" : "false") << ",\"vibrationPattern\":[";
        for (std::size_t i = 0; i < c.vibrationPattern.size(); ++i) out << (i > 0 ? "," : "") << c.vibrationPattern[i];
        out << "]}\n";
    }
    for (const auto& [id, entry] : _entries) {
        // Asks StatusOf instead of reading isDelivered, so an entry that is due but not yet marked
        // prints as delivered.
        out << "{\"id\":" << id << ",\"status\":\"" << StatusName(StatusOf(id))
            << "\",\"fire\":" << JsonString(FireText(entry.record)) << ",\"title\":" << JsonString(entry.record.title)
            << ",\"text\":" << JsonString(entry.record.text) << ",\"channel\":" << JsonString(entry.channel)
            << ",\"smallIcon\":" << JsonString(entry.record.smallIcon)
            << ",\"largeIcon\":" << JsonString(entry.record.largeIcon) << "}\n";
    }
}

}  // namespace zarnavo::platform::headless
