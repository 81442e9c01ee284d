// The deployment settings file. Whatever it holds, reading it gives settings whose values are
// trimmed, whose lists hold no empty or comma-bearing item, and whose warnings name a line of the
// file; and the settings written back out as a file read again as the same settings, with a warning
// only where the first reading warned about the value's form.
#include "fuzz_support.h"

#include "platform/deployment.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <utility>

using namespace zarnavo;
using platform::DeploymentSettings;

namespace {

// The settings file's keys, as the game documents them in config/deployment.ini.
constexpr std::array<std::pair<std::string_view, std::string DeploymentSettings::*>, 18> FIELDS{{
    {"app_id", &DeploymentSettings::appId},
    {"promo_server", &DeploymentSettings::promoServer},
    {"publisher", &DeploymentSettings::publisher},
    {"market_web", &DeploymentSettings::marketWeb},
    {"leaderboard_total_wins", &DeploymentSettings::leaderboardTotalWins},
    {"achievement_super_triple", &DeploymentSettings::achievementSuperTriple},
    {"achievement_triple_7", &DeploymentSettings::achievementTriple7},
    {"achievement_triple_3bar", &DeploymentSettings::achievementTriple3Bar},
    {"achievement_triple_2bar", &DeploymentSettings::achievementTriple2Bar},
    {"achievement_triple_1bar", &DeploymentSettings::achievementTriple1Bar},
    {"achievement_twins", &DeploymentSettings::achievementTwins},
    {"achievement_triplets", &DeploymentSettings::achievementTriplets},
    {"achievement_quadruplets", &DeploymentSettings::achievementQuadruplets},
    {"banner_ad_unit", &DeploymentSettings::bannerAdUnitId},
    {"interstitial_ad_unit", &DeploymentSettings::interstitialAdUnitId},
    {"rewarded_ad_unit", &DeploymentSettings::rewardedAdUnitId},
    {"video_ads_android_game_id", &DeploymentSettings::videoAdsAndroidGameId},
    {"video_ads_ios_game_id", &DeploymentSettings::videoAdsIosGameId},
}};
constexpr std::array<std::pair<std::string_view, std::vector<std::string> DeploymentSettings::*>, 2> LISTS{{
    {"consent_test_device_hashed_ids", &DeploymentSettings::consentTestDeviceHashedIds},
    {"ads_test_device_ids", &DeploymentSettings::adsTestDeviceIds},
}};

bool Trimmed(std::string_view text)
{
    return platform::TrimLine(text) == text;
}

DeploymentSettings Read(const std::filesystem::path& file, std::string_view text)
{
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return DeploymentSettings::Load(file);
}

std::size_t CountLines(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::Text(data, size);
    const std::filesystem::path file = fuzz::ScratchDir() / "deployment.ini";
    const DeploymentSettings first = Read(file, text);

    const std::string prefix = "deployment settings line ";
    const std::size_t lines = CountLines(text);
    for (const auto& warning : first.warnings) {
        fuzz::Require(warning.starts_with(prefix), "a warning names its line");
        const std::size_t number = std::strtoul(warning.c_str() + prefix.size(), nullptr, 10);
        fuzz::Require(number >= 1 && number <= lines, "a warning's line is in the file");
    }
    std::string out;
    for (const auto& [key, field] : FIELDS) {
        const std::string& value = first.*field;
        fuzz::Require(Trimmed(value), "a value is trimmed");
        fuzz::Require(value.find('\n') == std::string::npos, "a value stays on its line");
        if (!value.empty()) out += std::string(key) + " = " + value + "\n";
    }
    for (const auto& [key, field] : LISTS) {
        std::string joined;
        for (const auto& item : first.*field) {
            fuzz::Require(!item.empty() && Trimmed(item) && item.find(',') == std::string::npos,
                          "a list item is trimmed, not empty and holds no comma");
            joined += (joined.empty() ? "" : ", ") + item;
        }
        if (!joined.empty()) out += std::string(key) + " = " + joined + "\n";
    }
    out += std::string("video_ads_test_mode = ") + (first.videoAdsTestMode ? "true" : "false") + "\n";

    const DeploymentSettings second = Read(file, out);
    for (const auto& [key, field] : FIELDS) {
        fuzz::Require(second.*field == first.*field, "a value written out reads back the same");
    }
    for (const auto& [key, field] : LISTS) {
        fuzz::Require(second.*field == first.*field, "a list written out reads back the same");
    }
    fuzz::Require(second.videoAdsTestMode == first.videoAdsTestMode, "the test mode reads back the same");
    fuzz::Require(second.warnings.size() <= first.warnings.size(),
                  "settings written out warn no more than the file they came from");
    return 0;
}
