#include "platform/storage/deployment_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using zarnavo::platform::DeploymentSettings;
using zarnavo::platform::LoadDeploymentSettings;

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
    const DeploymentSettings settings = LoadDeploymentSettings(ZARNAVO_DEPLOYMENT_FILE);
    EXPECT_TRUE(settings.warnings.empty()) << settings.warnings.front();
    for (const auto& [key, id] : GamesServiceIds(settings)) EXPECT_EQ(id, key);
}

// The stand-in games service shows each of them by a name and a description beside its id: every
// one is given, and no two share a name.
TEST(DeploymentSettings, ShippedFileNamesAndDescribesTheLeaderboardAndEveryAchievement)
{
    const DeploymentSettings s = LoadDeploymentSettings(ZARNAVO_DEPLOYMENT_FILE);
    const std::vector<std::pair<std::string, std::string>> texts = {
        {s.leaderboardTotalWinsName, s.leaderboardTotalWinsDescription},
        {s.achievementSuperTripleName, s.achievementSuperTripleDescription},
        {s.achievementTriple7Name, s.achievementTriple7Description},
        {s.achievementTriple3BarName, s.achievementTriple3BarDescription},
        {s.achievementTriple2BarName, s.achievementTriple2BarDescription},
        {s.achievementTriple1BarName, s.achievementTriple1BarDescription},
        {s.achievementTwinsName, s.achievementTwinsDescription},
        {s.achievementTripletsName, s.achievementTripletsDescription},
        {s.achievementQuadrupletsName, s.achievementQuadrupletsDescription},
    };
    EXPECT_EQ(s.leaderboardTotalWinsName, "Total Wins");
    std::set<std::string> names;
    for (const auto& [name, description] : texts) {
        EXPECT_FALSE(name.empty());
        EXPECT_FALSE(description.empty()) << name;
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
    }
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

// The shipped ad ids are test values in the networks' forms: three units of one account, four
// hashed consent test devices and five request test devices, two seven-digit game ids.
TEST(DeploymentSettings, ShippedFileGivesTheAdIdsInTheirForms)
{
    const DeploymentSettings settings = LoadDeploymentSettings(ZARNAVO_DEPLOYMENT_FILE);
    const std::string account = settings.bannerAdUnitId.substr(0, settings.bannerAdUnitId.find('/'));
    EXPECT_FALSE(account.empty());
    for (const std::string& unit : {settings.interstitialAdUnitId, settings.rewardedAdUnitId}) {
        EXPECT_EQ(unit.substr(0, unit.find('/')), account);
    }
    ASSERT_EQ(settings.consentTestDeviceHashedIds.size(), 4u);
    EXPECT_EQ(settings.consentTestDeviceHashedIds[0], "TEST-DEVICE-HASHED-ID");
    EXPECT_EQ(settings.adsTestDeviceIds.size(), 5u);
    EXPECT_EQ(settings.videoAdsAndroidGameId.size(), 7u);
    EXPECT_EQ(settings.videoAdsIosGameId.size(), 7u);
    EXPECT_TRUE(settings.videoAdsTestMode);
}

TEST(DeploymentSettings, AdIdsOfTheWrongFormAreWarnedAboutAndListsAreSplitAtCommas)
{
    DeploymentSettings settings;
    settings.Apply("banner_ad_unit = ca-app-pub-123/456", 1);
    settings.Apply("video_ads_ios_game_id = 12345", 2);
    settings.Apply("video_ads_test_mode = yes", 3);
    settings.Apply("ads_test_device_ids = A1 , B2,,C3 ", 4);
    settings.Apply("interstitial_ad_unit = ca-app-pub-0123456789012345/0123456789", 5);

    EXPECT_EQ(settings.warnings, (std::vector<std::string>{
                                     "deployment settings line 1: banner_ad_unit is not an ad unit id "
                                     "(ca-app-pub-NNNN/NNNN)",
                                     "deployment settings line 2: video_ads_ios_game_id is not a seven-digit game id",
                                     "deployment settings line 3: video_ads_test_mode wants true or false",
                                 }));
    EXPECT_EQ(settings.adsTestDeviceIds, (std::vector<std::string>{"A1", "B2", "C3"}));
    EXPECT_FALSE(settings.videoAdsTestMode);
}

// A line whose key is empty names no setting (it once matched an unused slot of the key table).
TEST(DeploymentSettings, AnEmptyKeyIsUnknown)
{
    DeploymentSettings settings;
    settings.Apply("= com.example", 1);
    settings.Apply(std::string("\0\0 = x", 6), 2);
    EXPECT_EQ(settings.warnings.size(), 2u);
    EXPECT_EQ(settings.appId, "");
}

// A file that cannot be the settings (a link, a named pipe, one past the cap) leaves every default
// and says why, as a missing one does: nothing is read through the link, and no line of the
// oversized file is applied.
TEST(DeploymentSettings, OnlyASmallRegularFileIsRead)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "zarnavo-deployment-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const std::string line = "app_id = com.example\n";
    std::ofstream(dir / "good.ini") << line;
    ASSERT_EQ(LoadDeploymentSettings(dir / "good.ini").appId, "com.example");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* warning;
    };
    for (const Case& c : std::vector<Case>{
             {"missing", [](const fs::path&) {}, "not found"},
             {"link", [&](const fs::path& path) { fs::create_symlink(dir / "good.ini", path); }, "cannot be used"},
             {"pipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "cannot be used"},
             {"oversized",
              [&](const fs::path& path) {
                  std::ofstream out(path);
                  for (std::size_t size = 0; size <= DeploymentSettings::MAX_FILE_BYTES; size += line.size())
                      out << line;
              },
              "cannot be used"},
         }) {
        const fs::path path = dir / c.name;
        c.make(path);
        const DeploymentSettings settings = LoadDeploymentSettings(path);
        EXPECT_EQ(settings.appId, "") << c.name;
        ASSERT_EQ(settings.warnings.size(), 1u) << c.name;
        EXPECT_THAT(settings.warnings[0], testing::HasSubstr(c.warning)) << c.name;
    }
    fs::remove_all(dir);
}
