#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {

// What a build is deployed with: the ids that the stores and services issue and the addresses the
// game talks to. Read from a settings file shipped with the build; the game holds no such literal.
struct DeploymentSettings {
    std::string appId;                  // the store's application id, completing "market://details?id="
    std::string promoServer;            // the cross-promotion service address
    std::vector<std::string> warnings;  // lines about what the settings file got wrong

    // Reads "key = value" lines ('#' starts a comment); unknown keys and malformed lines become
    // warnings and leave the defaults. A missing file leaves every default and says so.
    static DeploymentSettings Load(const std::filesystem::path& file);
    // Applies one "key = value" text, as Load does for each line.
    void Apply(std::string_view line, int lineNumber);
};

}  // namespace zarnavo::platform
