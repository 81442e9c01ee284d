/*
 * Keeps one size-limited text file on disk, and splits text into lines. Load tells a missing,
 * read, unreadable or damaged file apart and has a damaged one moved aside, which frees its name.
 * When the old file has to stay, Load leaves a mark that makes Save refuse until a later Load
 * clears it. With an empty path nothing is read or written.
 */
#include "platform/storage/state_file.h"

namespace zarnavo::platform {

std::optional<std::string> StateFile::Load()
{
    _problem.clear();
    _setAside.clear();
    _isKept = false;
    if (_path.empty()) return std::nullopt;
    LoadedText loaded = LoadText(_path, _maxBytes);
    switch (loaded.kind) {
    case LoadedText::Kind::Missing: return std::nullopt;
    case LoadedText::Kind::Read: return std::move(loaded.text);
    case LoadedText::Kind::Unreadable:
        _isKept = true;
        _problem = _path.string() + " cannot be read (" + loaded.problem + "); it is left as it is";
        return std::nullopt;
    case LoadedText::Kind::Damaged: SetAsideDamaged(loaded.problem); return std::nullopt;
    }
    return std::nullopt;
}

void StateFile::SetAsideDamaged(std::string_view why)
{
    std::string error;
    const UtcTime now = _clock != nullptr ? _clock->UtcNow() : SystemClock().UtcNow();
    // Qualified because the plain name would find this member, which hides the free function.
    const std::string aside = platform::SetAsideDamaged(_path, now, error);
    if (aside.empty()) {
        // Left where it is, and never written over: what it holds may still matter to someone.
        _isKept = true;
        _problem = _path.string() + " is damaged (" + std::string(why) + ") and could not be set aside (" + error + ")";
        return;
    }
    _setAside = aside;
    _problem = _path.string() + " was damaged (" + std::string(why) + ") and was set aside as " + aside;
}

bool StateFile::Save(std::string_view text, Sync sync)
{
    if (_path.empty()) return true;
    if (_isKept) return false;
    // Load treats a file over this limit as damaged, so such a text is refused before it replaces
    // the old file.
    if (text.size() > _maxBytes) {
        _problem = _path.string() + " would be larger than " + std::to_string(_maxBytes) + " bytes";
        return false;
    }
    const int error = WriteFileAtomically(_path, text, sync);
    if (error != 0) {
        _problem = "cannot save " + _path.string() + " (" + ErrorText(error) + ")";
        return false;
    }
    return true;
}

// The views point into `text`, whose characters must outlive them. "a\r\n\nb" gives "a", "" and
// "b"; a final newline adds no empty line.
std::vector<std::string_view> TextLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

}  // namespace zarnavo::platform
