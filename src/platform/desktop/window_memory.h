#pragma once

#include "platform/sdl/video.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarnavo::platform::desktop {

// The file the placement lives in: $XDG_CONFIG_HOME/zarnavo/window.ini, else
// ~/.config/zarnavo/window.ini; empty when neither variable says where.
std::filesystem::path WindowPlacementFile();

// The file's text: "key = value" lines (width, height, maximised, fullscreen), '#' comments.
std::string FormatWindowPlacement(const sdl::WindowPlacement& placement);
// Reads such a text; nothing when it holds no usable width and height (missing, not whole numbers,
// outside sdl::MIN_WINDOW_SIZE to sdl::MAX_WINDOW_SIZE), so that a damaged file falls back to the default
// window. Unknown keys are passed over; a flag that is not true or false counts as false.
std::optional<sdl::WindowPlacement> ParseWindowPlacement(std::string_view text);

// Reads the file, never through a link nor blocking on a pipe; nothing when it is missing,
// unreadable, too large or damaged (a damaged file is set aside as "window.ini.damaged-<UTC time>").
std::optional<sdl::WindowPlacement> LoadWindowPlacement(const std::filesystem::path& file);
// Writes the file (and its directory) through a new temporary file renamed into place, so that a
// crash leaves the old placement or the new one and a link planted at either name is never written
// through; false with the reason in `error`.
bool SaveWindowPlacement(const std::filesystem::path& file, const sdl::WindowPlacement& placement, std::string& error);

}  // namespace zarnavo::platform::desktop
