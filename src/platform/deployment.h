#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {

// What a build is deployed with: the ids that the stores and services issue and the addresses the
// game talks to. Read from a settings file shipped with the build; the game holds no such literal.
struct DeploymentSettings {
    std::string appId;        // the store's application id, completing "market://details?id="
    std::string promoServer;  // the cross-promotion service address
    // The games service's ids of the total-wins leaderboard and of the achievements: one per win
    // type from three wilds to three single bars, and one per group of two, three and four
    // identical machines. An id the file does not give is empty.
    std::string leaderboardTotalWins;
    std::string achievementSuperTriple;
    std::string achievementTriple7;
    std::string achievementTriple3Bar;
    std::string achievementTriple2Bar;
    std::string achievementTriple1Bar;
    std::string achievementTwins;
    std::string achievementTriplets;
    std::string achievementQuadruplets;
    std::vector<std::string> warnings;  // lines about what the settings file got wrong

    // Reads "key = value" lines ('#' starts a comment); unknown keys and malformed lines become
    // warnings and leave the defaults. A missing file leaves every default and says so.
    static DeploymentSettings Load(const std::filesystem::path& file);
    // Applies one "key = value" text, as Load does for each line.
    void Apply(std::string_view line, int lineNumber);
};

}  // namespace zarnavo::platform
