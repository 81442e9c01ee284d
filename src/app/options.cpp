#include "app/options.h"

#include <cstdlib>

namespace zarnavo::app {

namespace {

// The value of an option given as "--name VALUE" or "--name=VALUE" at args[i]; nothing (and no
// error) when args[i] is another option.
std::optional<std::string> TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                                     std::string_view what, std::string& error)
{
    const std::string& arg = args[i];
    std::string value;
    if (arg == name) {
        if (i + 1 < args.size()) value = args[++i];
    } else if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
    } else {
        return std::nullopt;
    }
    if (value.empty()) {
        error = "option '" + std::string(name) + "' needs " + std::string(what);
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (const auto value = TakeValue(args, i, "--profile", "a directory", error)) {
            options.profile = *value;
        } else if (const auto script = TakeValue(args, i, "--script", "a file", error)) {
            options.script = *script;
        } else if (!error.empty()) {
            return std::nullopt;
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    return options;
}

std::string UsageText()
{
    return "Usage: zarnavo [OPTION]...\n"
           "Play Zarnavo, four three-reel slot machines on one screen.\n"
           "\n"
           "  --headless       run without a window: start up, play one spin, print the outcome\n"
           "  --profile DIR    keep the saved state in DIR (default: $XDG_DATA_HOME/zarnavo)\n"
           "  --script FILE    with --headless: run the play script FILE (a QA tool)\n"
           "  --help           show this help and exit\n"
           "  --version        show the version and exit\n";
}

std::filesystem::path DefaultProfileDir()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return std::filesystem::path(data) / "zarnavo";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "zarnavo";
    }
    return std::filesystem::path(".zarnavo");
}

}  // namespace zarnavo::app
