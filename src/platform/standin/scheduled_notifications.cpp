/*
 * Keeps the scheduled notifications in a map by id, hands those that come due to the shade, and
 * mirrors the map to a tab-separated file. Changes only mark the schedule dirty; EndFrame, hooked
 * to the runtime by Attach, delivers what is due and then writes at most once, holding back for a
 * while after a failed write. UseStateFile drops the entries in memory and loads the file's, so it
 * belongs before any scheduling. If the file can be neither read nor set aside, the schedule lives
 * in memory alone. Problems gather as lines for TakeWarnings.
 */
#include "platform/standin/scheduled_notifications.h"

#include "platform/runtime.h"
#include "platform/storage/posix_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

namespace zarnavo::platform::standin {

namespace {

// Each line must start with '#', which is how ParseSchedule knows to skip it.
constexpr std::string_view HEADER =
    "# The local notifications Zarnavo has scheduled, one a line, fields parted by tabs: id, state,\n"
    "# local fire time, channel, title, text, small icon, large icon.\n";

// How long a failed write waits before it is tried again.
constexpr std::chrono::seconds RETRY_AFTER{5};

// Backslash, tab and line breaks written as two characters, so that a field is one tab-free line.
std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        // The backslash itself has to be doubled, or a text holding a backslash followed by the
        // letter t would be read back as a tab.
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// The inverse of Escape. It returns nothing for a sequence Escape does not write, which makes
// ParseSchedule reject the file.
std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none and
        // is malformed.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

// Empty fields are kept, so a line with seven tabs always gives eight fields, even for a
// notification without icons. The views point into `line` and are valid only as long as its text.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

std::string FormatSchedule(const std::map<int, ScheduledNotifications::Entry>& entries)
{
    std::string text(HEADER);
    for (const auto& [id, entry] : entries) {
        const NotificationRecord& r = entry.record;
        // Only the free texts need escaping; the id and the state cannot contain a tab. The field
        // order is the one ParseSchedule reads by index.
        text += std::to_string(id) + '\t' + (entry.isDelivered ? "delivered" : "scheduled") + '\t' +
                FormatLocalIso(r.fireTime, entry.fireInstant) + '\t' + Escape(entry.channel) + '\t' + Escape(r.title) +
                '\t' + Escape(r.text) + '\t' + Escape(r.smallIcon) + '\t' + Escape(r.largeIcon) + '\n';
    }
    return text;
}

// Reads a whole schedule file; nothing when any line is not one this program writes.
std::optional<std::map<int, ScheduledNotifications::Entry>> ParseSchedule(std::string_view text)
{
    std::map<int, ScheduledNotifications::Entry> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;

        const auto fields = SplitTabs(line);
        if (fields.size() != 8) return std::nullopt;
        int id = 0;
        const auto [idEnd, idError] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), id);
        // The number must fill the whole field: from "12x" from_chars reads 12 but stops before
        // the x, and the line is refused.
        if (idError != std::errc{} || idEnd != fields[0].data() + fields[0].size()) return std::nullopt;
        if (fields[1] != "scheduled" && fields[1] != "delivered") return std::nullopt;
        const auto fire = ParseLocalIso(fields[2]);
        auto channel = Unescape(fields[3]);
        auto title = Unescape(fields[4]);
        auto body = Unescape(fields[5]);
        auto smallIcon = Unescape(fields[6]);
        auto largeIcon = Unescape(fields[7]);
        // One bad field rejects the whole file, so that Load sets it aside intact instead of
        // keeping part of it and overwriting the rest.
        if (!fire || !channel || !title || !body || !smallIcon || !largeIcon) return std::nullopt;

        ScheduledNotifications::Entry entry;
        entry.record.title = std::move(*title);
        entry.record.text = std::move(*body);
        entry.record.smallIcon = std::move(*smallIcon);
        entry.record.largeIcon = std::move(*largeIcon);
        entry.record.fireTime = fire->local;
        entry.record.fireInstant = fire->utc;
        entry.channel = std::move(*channel);
        // DeliverDue compares this instant with the clock, not the local time in the record.
        entry.fireInstant = fire->utc;
        entry.isDelivered = fields[1] == "delivered";
        // Ids are the map's keys, so a second line with the same id is treated as damage.
        if (!entries.emplace(id, std::move(entry)).second) return std::nullopt;
    }
    return entries;
}

}  // namespace

// The shade may be null: entries then still turn to delivered when due, but nothing is shown.
ScheduledNotifications::ScheduledNotifications(const Clock& clock, std::unique_ptr<NotificationShade> shade)
    : _clock(clock), _shade(std::move(shade))
{}

ScheduledNotifications::~ScheduledNotifications()
{
    // A last attempt, made even if the wait after a failed write is not over.
    if (_isDirty) Write();
}

void ScheduledNotifications::UseStateFile(std::filesystem::path file)
{
    _file = std::move(file);
    // Set before Load, which turns it off again if this file must not be written.
    _isWritable = true;
    _entries.clear();
    Load();
    // What came due while the game was closed was shown back then, on the phone.
    if (DeliverDue(false)) _isDirty = true;
    // A schedule with no pending change is not rewritten at start.
    Flush();
}

void ScheduledNotifications::Attach(Runtime& runtime)
{
    // The runtime may outlive this service, or end before it: the callback asks whether it is still here.
    runtime.AddEndOfFrameCallback([this, alive = std::weak_ptr<const bool>(_alive)] {
        if (alive.lock() != nullptr) EndFrame();
    });
}

void ScheduledNotifications::EndFrame()
{
    // Delivery goes on every frame, even while a failed write is waiting for its retry; only the
    // disk is held back.
    if (DeliverDue(true)) _isDirty = true;
    if (_isDirty && _clock.UtcNow() >= _retryAt) Flush();
}

void ScheduledNotifications::Flush()
{
    if (!_isDirty) return;
    // On failure the dirty mark stays, so EndFrame tries again: after a failure at second 10, the
    // first frame at or after second 15 writes.
    if (Write()) {
        _isDirty = false;
    } else {
        _retryAt = _clock.UtcNow() + RETRY_AFTER;
    }
}

std::vector<std::string> ScheduledNotifications::TakeWarnings()
{
    // Empties the list as it returns it, so each warning is handed out once.
    return std::exchange(_warnings, {});
}

void ScheduledNotifications::Load()
{
    const std::string name = _file.string();
    ReadResult read = ReadWholeFile(_file, MAX_FILE_SIZE);
    // No file yet is the normal first start: the schedule is empty and stays writable.
    if (read.error == ENOENT) return;
    if (read.error != 0) {
        // Unreadable is not damaged: it may hold a good schedule, so it is neither replaced nor moved.
        _isWritable = false;
        Warn("cannot read the notification schedule " + name + " (" + ErrorText(read.error) +
             "); notifications are kept for this session only");
        return;
    }
    std::optional<std::map<int, Entry>> entries;
    // A link, a pipe or a directory in its place is as damaged as a file that does not parse.
    if (!read.tooLarge && read.notRegular.empty()) {
        entries = ParseSchedule(std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
    }
    // An empty file parses to an empty map and counts as good; only a missing result leads on to
    // setting the file aside.
    if (entries) {
        _entries = std::move(*entries);
        return;
    }
    // Set aside under a name no earlier file has, as the preferences are; the schedule starts empty.
    std::string error;
    const std::string aside = SetAsideDamaged(_file, _clock.UtcNow(), error);
    if (!aside.empty()) {
        Warn("the notification schedule " + name + " was damaged and was set aside as " + aside + "; it starts empty");
    } else {
        // The damaged file stays where it is, so writing is switched off to keep it from being
        // overwritten.
        _isWritable = false;
        Warn("the notification schedule " + name + " is damaged and could not be set aside (" + error +
             "); notifications are kept for this session only");
    }
}

bool ScheduledNotifications::Write()
{
    // Reports success so that Flush clears the dirty mark; a failure would be retried for the
    // whole session with no file to write.
    if (_file.empty() || !_isWritable) return true;
    const int error = WriteFileAtomically(_file, FormatSchedule(_entries));
    if (error == 0) {
        // Forgotten on success, so the same error is reported again if it returns later.
        _lastWriteError.clear();
        return true;
    }
    // Said once per kind of failure, however often it is retried.
    const std::string reason = ErrorText(error);
    if (reason != _lastWriteError) {
        Warn("cannot save the notification schedule " + _file.string() + " (" + reason + ")");
        _lastWriteError = reason;
    }
    return false;
}

void ScheduledNotifications::Warn(std::string line)
{
    _warnings.push_back(std::move(line));
}

// Marks every entry whose time has come and tells whether there was one, in which case the caller
// must set the dirty mark. An entry due exactly now counts. Delivered entries stay in the map, so
// that their status can still be asked, and the flag keeps them from being shown twice.
bool ScheduledNotifications::DeliverDue(bool show)
{
    const UtcTime now = _clock.UtcNow();
    bool any = false;
    for (auto& [id, entry] : _entries) {
        if (entry.isDelivered || entry.fireInstant > now) continue;
        entry.isDelivered = true;
        any = true;
        if (show && _shade != nullptr) _shade->Show(id, entry.record);
    }
    return any;
}

void ScheduledNotifications::RegisterNotificationChannel(const NotificationChannel& channel)
{
    // A channel registered again under the same id is replaced in place. Channels are not part of
    // the saved schedule.
    const auto same = std::find_if(_channels.begin(), _channels.end(),
                                   [&](const NotificationChannel& known) { return known.id == channel.id; });
    if (same != _channels.end()) {
        *same = channel;
    } else {
        _channels.push_back(channel);
    }
}

NotificationStatus ScheduledNotifications::CheckScheduledNotificationStatus(int id)
{
    // Run first so that the answer agrees with the clock between frames: an entry that came due
    // since the last frame is shown now and reported as Delivered.
    if (DeliverDue(true)) _isDirty = true;
    const auto found = _entries.find(id);
    if (found == _entries.end()) return NotificationStatus::Unknown;
    return found->second.isDelivered ? NotificationStatus::Delivered : NotificationStatus::Scheduled;
}

void ScheduledNotifications::CancelNotification(int id)
{
    if (_entries.erase(id) > 0) _isDirty = true;
    // Asked even when the map has no such id, whereas only a removed entry makes the file out of
    // date.
    if (_shade != nullptr) _shade->Withdraw(id);
}

void ScheduledNotifications::UpdateScheduledNotification(int id, const NotificationRecord& record,
                                                         std::string_view channel)
{
    // Updating an id that is not in the map schedules it, just as sending does.
    Put(id, record, channel);
}

void ScheduledNotifications::SendNotificationWithExplicitID(const NotificationRecord& record, std::string_view channel,
                                                            int id)
{
    Put(id, record, channel);
}

void ScheduledNotifications::Put(int id, const NotificationRecord& record, std::string_view channel)
{
    // The entry is scheduled anew either way; one on the screen under that id leaves it.
    const auto found = _entries.find(id);
    if (found != _entries.end() && found->second.isDelivered && _shade != nullptr) _shade->Withdraw(id);
    // Replaces the entry whole, with isDelivered false, so a delivered id can fire again. A fire
    // time already past is delivered at the next EndFrame or status check.
    _entries[id] = Entry{record, std::string(channel), FireInstantOf(record), false};
    _isDirty = true;
}

}  // namespace zarnavo::platform::standin
