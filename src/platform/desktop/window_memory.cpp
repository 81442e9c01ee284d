/*
 * Turns the window's size and its two flags into a small text and back, and keeps that text in a
 * file of the user's configuration directory. Loading passes the file's text to the parser; saving
 * formats the placement and leaves the disk work to a StateFile. Neither picks the path itself:
 * the caller passes one in.
 */
#include "platform/desktop/window_memory.h"

#include "platform/storage/state_file.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <system_error>

namespace zarnavo::platform::desktop {

namespace {

// A placement file is a few lines; anything much larger is not one.
constexpr std::size_t MAX_FILE_SIZE = 4096;

// The carriage return counts as blank, so a file with CRLF line ends reads the same.
std::string_view Trim(std::string_view text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The number must fill the whole text: "800px" stops from_chars short of the end and is refused,
// as are an empty value and one too large for an int.
std::optional<int> ParseSize(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < sdl::MIN_WINDOW_SIZE || value > sdl::MAX_WINDOW_SIZE) return std::nullopt;
    return value;
}

}  // namespace

std::filesystem::path WindowPlacementFile()
{
    // A relative XDG_CONFIG_HOME is passed over and HOME is tried instead.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "zarnavo" / "window.ini";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".config" / "zarnavo" / "window.ini";
    }
    return {};
}

std::string FormatWindowPlacement(const sdl::WindowPlacement& placement)
{
    std::ostringstream text;
    text << "# Zarnavo's window as it was last left; written when the game quits.\n"
         << "width = " << placement.width << "\n"
         << "height = " << placement.height << "\n"
         << "maximised = " << (placement.maximised ? "true" : "false") << "\n"
         << "fullscreen = " << (placement.fullscreen ? "true" : "false") << "\n";
    return text.str();
}

std::optional<sdl::WindowPlacement> ParseWindowPlacement(std::string_view text)
{
    sdl::WindowPlacement placement;
    std::optional<int> width;
    std::optional<int> height;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // Without a newline the rest becomes empty, which ends the loop after this line; a last
        // line with no line end is therefore still read.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        // The comment is cut off before '=' is looked for: "width = 800 # wide" leaves "width =
        // 800".
        line = Trim(line.substr(0, line.find('#')));
        const auto equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        if (key == "width") {
            // The last such line wins, even a bad one: "width = 800" followed by "width = x"
            // leaves no width.
            width = ParseSize(value);
        } else if (key == "height") {
            height = ParseSize(value);
        } else if (key == "maximised") {
            placement.maximised = value == "true";
        } else if (key == "fullscreen") {
            placement.fullscreen = value == "true";
        }
    }
    if (!width || !height) return std::nullopt;
    placement.width = *width;
    placement.height = *height;
    return placement;
}

std::optional<sdl::WindowPlacement> LoadWindowPlacement(const std::filesystem::path& file)
{
    StateFile state(file, MAX_FILE_SIZE);
    const auto text = state.Load();
    if (!text) return std::nullopt;
    auto placement = ParseWindowPlacement(*text);
    // Set aside as the preferences are, so the next save does not write over what it was.
    if (!placement) state.SetAsideDamaged("it holds no window size");
    return placement;
}

bool SaveWindowPlacement(const std::filesystem::path& file, const sdl::WindowPlacement& placement, std::string& error)
{
    if (file.empty()) {
        error = "no configuration directory (HOME and XDG_CONFIG_HOME are unset)";
        return false;
    }
    StateFile state(file, MAX_FILE_SIZE);
    if (state.Save(FormatWindowPlacement(placement))) return true;
    error = state.Problem();
    return false;
}

}  // namespace zarnavo::platform::desktop
