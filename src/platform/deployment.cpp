/*
 * Fills a DeploymentSettings from the text of a settings file, handed in one line per call. A line
 * is split at its first '=', and its key is looked up in two tables that pair each name with a
 * pointer to the member it fills; the one true/false key is handled apart. A line that cannot be
 * used, or a value of the wrong form, adds a numbered entry to the warnings and never stops the
 * load. Keys may come in any order, and a later usable line for the same key replaces the earlier
 * value.
 */
#include "platform/deployment.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zarnavo::platform {

namespace {

// The settings file's keys and the fields they fill.
// Sized by their entries, so that no empty entry can match an empty key.
constexpr auto KEYS = std::to_array<DeploymentSettings::TextKey>({
    {"app_id", &DeploymentSettings::appId},
    {"promo_server", &DeploymentSettings::promoServer},
    {"games_server", &DeploymentSettings::gamesServer},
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
    {"leaderboard_total_wins_name", &DeploymentSettings::leaderboardTotalWinsName},
    {"leaderboard_total_wins_description", &DeploymentSettings::leaderboardTotalWinsDescription},
    {"achievement_super_triple_name", &DeploymentSettings::achievementSuperTripleName},
    {"achievement_super_triple_description", &DeploymentSettings::achievementSuperTripleDescription},
    {"achievement_triple_7_name", &DeploymentSettings::achievementTriple7Name},
    {"achievement_triple_7_description", &DeploymentSettings::achievementTriple7Description},
    {"achievement_triple_3bar_name", &DeploymentSettings::achievementTriple3BarName},
    {"achievement_triple_3bar_description", &DeploymentSettings::achievementTriple3BarDescription},
    {"achievement_triple_2bar_name", &DeploymentSettings::achievementTriple2BarName},
    {"achievement_triple_2bar_description", &DeploymentSettings::achievementTriple2BarDescription},
    {"achievement_triple_1bar_name", &DeploymentSettings::achievementTriple1BarName},
    {"achievement_triple_1bar_description", &DeploymentSettings::achievementTriple1BarDescription},
    {"achievement_twins_name", &DeploymentSettings::achievementTwinsName},
    {"achievement_twins_description", &DeploymentSettings::achievementTwinsDescription},
    {"achievement_triplets_name", &DeploymentSettings::achievementTripletsName},
    {"achievement_triplets_description", &DeploymentSettings::achievementTripletsDescription},
    {"achievement_quadruplets_name", &DeploymentSettings::achievementQuadrupletsName},
    {"achievement_quadruplets_description", &DeploymentSettings::achievementQuadrupletsDescription},
    {"banner_ad_unit", &DeploymentSettings::bannerAdUnitId},
    {"interstitial_ad_unit", &DeploymentSettings::interstitialAdUnitId},
    {"rewarded_ad_unit", &DeploymentSettings::rewardedAdUnitId},
    {"video_ads_android_game_id", &DeploymentSettings::videoAdsAndroidGameId},
    {"video_ads_ios_game_id", &DeploymentSettings::videoAdsIosGameId},
});

// Keys whose value is a comma-separated list. They are searched after KEYS, so a name put in both
// tables would be taken as plain text.
constexpr auto LIST_KEYS = std::to_array<DeploymentSettings::ListKey>({
    {"consent_test_device_hashed_ids", &DeploymentSettings::consentTestDeviceHashedIds},
    {"ads_test_device_ids", &DeploymentSettings::adsTestDeviceIds},
});

// True for exactly `count` ASCII digits; a sign, a space or a different length fails.
bool IsDigits(std::string_view text, std::size_t count)
{
    return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "ca-app-pub-" + 16 digits + "/" + 10 digits.
bool IsAdUnitId(std::string_view id)
{
    constexpr std::string_view PREFIX = "ca-app-pub-";
    if (!id.starts_with(PREFIX)) return false;
    id.remove_prefix(PREFIX.size());
    // The prefix is already gone, so a well-formed id has its slash at index 16. A second slash
    // would end up in the tail and fail the digit test there.
    const std::size_t slash = id.find('/');
    return slash != std::string_view::npos && IsDigits(id.substr(0, slash), 16) && IsDigits(id.substr(slash + 1), 10);
}

// The form a value of `key` must have, or nothing for free text.
std::string_view FormProblem(std::string_view key, std::string_view value)
{
    // A key may be left blank without a warning.
    if (value.empty()) return {};
    // The form is chosen by the key's ending alone, so a new key with one of these endings gets
    // the check without further code.
    if (key.ends_with("_ad_unit") && !IsAdUnitId(value)) return "is not an ad unit id (ca-app-pub-NNNN/NNNN)";
    if (key.ends_with("_game_id") && !IsDigits(value, 7)) return "is not a seven-digit game id";
    return {};
}

// Empty items are dropped: "a,,b," gives "a" and "b".
std::vector<std::string> SplitList(std::string_view text)
{
    std::vector<std::string> items;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = TrimLine(text.substr(0, comma));
        if (!item.empty()) items.emplace_back(item);
        // Must come before the removal below: npos + 1 wraps to 0, which would remove nothing and
        // loop forever on the last item.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return items;
}

}  // namespace

void DeploymentSettings::Apply(std::string_view line, int lineNumber)
{
    line = TrimLine(line);
    // '#' marks a comment only at the start of a line; further on it is part of the value.
    if (line.empty() || line.front() == '#') return;
    // The first '=' splits the line, so a value may hold more of them: "publisher = a=b" stores
    // "a=b".
    const std::size_t equals = line.find('=');
    const std::string where = "deployment settings line " + std::to_string(lineNumber) + ": ";
    if (equals == std::string_view::npos) {
        warnings.push_back(where + "not a 'key = value' line");
        return;
    }
    const std::string_view key = TrimLine(line.substr(0, equals));
    const std::string_view value = TrimLine(line.substr(equals + 1));
    for (const auto& [name, field] : KEYS) {
        if (key == name) {
            if (const std::string_view problem = FormProblem(key, value); !problem.empty()) {
                warnings.push_back(where + std::string(key) + " " + std::string(problem));
            }
            // Stored even after a form warning. The copy is needed because the view points into
            // the caller's line.
            this->*field = std::string(value);
            return;
        }
    }
    for (const auto& [name, field] : LIST_KEYS) {
        if (key == name) {
            // Replaces the whole list; a repeated key does not append.
            this->*field = SplitList(value);
            return;
        }
    }
    if (key == "video_ads_test_mode") {
        if (value == "true" || value == "false") {
            videoAdsTestMode = value == "true";
        } else {
            // The field keeps the value it had before this line.
            warnings.push_back(where + "video_ads_test_mode wants true or false");
        }
        return;
    }
    // A line with nothing before its '=' ends here too, as no table has an empty name.
    warnings.push_back(where + "unknown key '" + std::string(key) + "'");
}

// The span views a constant table with static storage, so it stays valid for the whole run.
std::span<const DeploymentSettings::TextKey> DeploymentSettings::TextKeys()
{
    return KEYS;
}

// The true/false key video_ads_test_mode is in neither table, so code that walks both must handle
// it separately.
std::span<const DeploymentSettings::ListKey> DeploymentSettings::ListKeys()
{
    return LIST_KEYS;
}

}  // namespace zarnavo::platform
