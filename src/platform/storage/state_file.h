#pragma once

#include "platform/storage/posix_files.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {

// One small file of the game's own beyond the preferences (a stand-in's state, the window's size,
// the notification schedule), on the same road as the preferences: read whole within a size cap
// stated per file, never through a link nor blocking on a pipe; a damaged file (not a regular
// file, too large, or text its owner cannot parse) set aside as "<name>.damaged-<UTC time>", the
// newest few kept; saved whole through a new temporary file renamed over it. A file that is there
// but cannot be read (its permissions) is not damage: it is never replaced during this session.
// The time in a damaged file's new name is read from the owner's clock, or the system's when it
// gives none.
class StateFile {
public:
    StateFile() = default;
    StateFile(std::filesystem::path path, std::size_t maxBytes, const Clock* clock = nullptr)
        : _path(std::move(path)), _maxBytes(maxBytes), _clock(clock)
    {}

    const std::filesystem::path& Path() const { return _path; }
    std::size_t MaxBytes() const { return _maxBytes; }

    // The file's text; nothing when there is no file, or it cannot be read, or it was damaged and
    // has been set aside (Problem says which).
    std::optional<std::string> Load();
    // For the owner, when the text Load gave does not parse: sets the file aside as damaged.
    void SetAsideDamaged(std::string_view why);
    // Replaces the file with `text`; false (with Problem set) when it could not, or when the file
    // could not be read at the start and is kept as it is.
    bool Save(std::string_view text, Sync sync = Sync::Durable);

    // Where a damaged file went; empty when none was set aside.
    const std::filesystem::path& SetAside() const { return _setAside; }
    // What went wrong last, in a sentence naming the file; empty when nothing did.
    const std::string& Problem() const { return _problem; }

private:
    std::filesystem::path _path;
    std::size_t _maxBytes = 0;
    const Clock* _clock = nullptr;
    std::filesystem::path _setAside;
    std::string _problem;
    bool _isKept = false;
};

// The lines of a text, without their "\n" (nor a "\r" before it); a last line without one counts.
std::vector<std::string_view> TextLines(std::string_view text);

}  // namespace zarnavo::platform
