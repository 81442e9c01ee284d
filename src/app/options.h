#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarnavo::app {

// What the command line asks of the program.
struct Options {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::filesystem::path profile;  // empty: the user's data directory
    std::filesystem::path script;   // a play script to run headless
};

// Parses the arguments after the program name; on a bad argument returns nothing and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The usage text of --help.
std::string UsageText();

// Where the saved state lives by default: $XDG_DATA_HOME/zarnavo, else ~/.local/share/zarnavo.
std::filesystem::path DefaultProfileDir();

}  // namespace zarnavo::app
