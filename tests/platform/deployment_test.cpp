#include "platform/deployment.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using zarnavo::platform::DeploymentSettings;

namespace {

// The games-service ids in the order the fields are declared, with the key that sets each.
std::vector<std::pair<std::string, std::string>> GamesServiceIds(const DeploymentSettings& s)
{
    return {{"leaderboard_total_wins", s.leaderboardTotalWins},
            {"achievement_super_triple", s.achievementSuperTriple},
            {"achievement_triple_7", s.achievementTriple7},
            {"achievement_triple_3bar", s.achievementTriple3Bar},
            {"achievement_triple_2bar", s.achievementTriple2Bar},
            {"achievement_triple_1bar", s.achievementTriple1Bar},
            {"achievement_twins", s.achievementTwins},
            {"achievement_triplets", s.achievementTriplets},
            {"achievement_quadruplets", s.achievementQuadruplets}};
}

}  // namespace

// The stand-in games service keys the leaderboard and achievements by their names; the shipped
// file gives each id that name, so a key missing or landing in another field shows here.
TEST(DeploymentSettings, ShippedFileGivesEveryGamesServiceIdWithoutWarnings)
{
    const DeploymentSettings settings = DeploymentSettings::Load(ZARNAVO_DEPLOYMENT_FILE);
    EXPECT_TRUE(settings.warnings.empty()) << settings.warnings.front();
    for (const auto& [key, id] : GamesServiceIds(settings)) EXPECT_EQ(id, key);
}

TEST(DeploymentSettings, IdsAreTrimmedAndAMisspelledOrMissingOneStaysEmpty)
{
    DeploymentSettings settings;
    const char* lines[] = {
        "achievement_triple_7 =   CgkIs7  ",
        "achievement_triple7 = CgkIwrong",  // misspelled: a warning, no field
        "achievement_twins =",
        "# leaderboard_total_wins = commented",
    };
    int number = 0;
    for (const char* line : lines) settings.Apply(line, ++number);

    EXPECT_EQ(settings.achievementTriple7, "CgkIs7");
    ASSERT_EQ(settings.warnings.size(), 1u);
    EXPECT_EQ(settings.warnings[0], "deployment settings line 2: unknown key 'achievement_triple7'");
    for (const auto& [key, id] : GamesServiceIds(settings)) {
        if (key != "achievement_triple_7") {
            EXPECT_EQ(id, "") << key;
        }
    }
}
