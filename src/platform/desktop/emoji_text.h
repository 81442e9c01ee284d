#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform::desktop {

// The text without its emoji (pictographs, their variation selectors, joiners and keycaps), and
// without the blanks they leave doubled or at a line's ends: what a desktop without an emoji font
// can draw of a notification, in place of empty boxes.
std::string WithoutEmoji(std::string_view text);

// The folders fontconfig reads fonts from on a Debian desktop: the system's, the local ones and
// the user's ($XDG_DATA_HOME/fonts, else ~/.local/share/fonts, and ~/.fonts).
std::vector<std::filesystem::path> FontFolders();

// Whether one of the folders (and their subfolders) holds an emoji font: a font file whose name
// says emoji, as Debian's fonts-noto-color-emoji and its like name theirs.
bool HasEmojiFont(const std::vector<std::filesystem::path>& folders);

}  // namespace zarnavo::platform::desktop
