#include "app/options.h"

#include <cstdlib>

namespace zarnavo::app {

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
        } else if (arg == "--profile" || arg.starts_with("--profile=")) {
            std::string value;
            if (arg == "--profile") {
                if (i + 1 >= args.size()) {
                    error = "option '--profile' needs a directory";
                    return std::nullopt;
                }
                value = args[++i];
            } else {
                value = arg.substr(std::string("--profile=").size());
            }
            if (value.empty()) {
                error = "option '--profile' needs a directory";
                return std::nullopt;
            }
            options.profile = value;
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
