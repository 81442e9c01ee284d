#include "platform/deployment.h"

#include "platform/text.h"

#include <array>
#include <fstream>
#include <utility>

namespace zarnavo::platform {

namespace {

// The settings file's keys and the fields they fill.
constexpr std::array<std::pair<std::string_view, std::string DeploymentSettings::*>, 11> KEYS{{
    {"app_id", &DeploymentSettings::appId},
    {"promo_server", &DeploymentSettings::promoServer},
    {"leaderboard_total_wins", &DeploymentSettings::leaderboardTotalWins},
    {"achievement_super_triple", &DeploymentSettings::achievementSuperTriple},
    {"achievement_triple_7", &DeploymentSettings::achievementTriple7},
    {"achievement_triple_3bar", &DeploymentSettings::achievementTriple3Bar},
    {"achievement_triple_2bar", &DeploymentSettings::achievementTriple2Bar},
    {"achievement_triple_1bar", &DeploymentSettings::achievementTriple1Bar},
    {"achievement_twins", &DeploymentSettings::achievementTwins},
    {"achievement_triplets", &DeploymentSettings::achievementTriplets},
    {"achievement_quadruplets", &DeploymentSettings::achievementQuadruplets},
}};

}  // namespace

void DeploymentSettings::Apply(std::string_view line, int lineNumber)
{
    line = TrimLine(line);
    if (line.empty() || line.front() == '#') return;
    const std::size_t equals = line.find('=');
    const std::string where = "deployment settings line " + std::to_string(lineNumber) + ": ";
    if (equals == std::string_view::npos) {
        warnings.push_back(where + "not a 'key = value' line");
        return;
    }
    const std::string_view key = TrimLine(line.substr(0, equals));
    for (const auto& [name, field] : KEYS) {
        if (key == name) {
            this->*field = std::string(TrimLine(line.substr(equals + 1)));
            return;
        }
    }
    warnings.push_back(where + "unknown key '" + std::string(key) + "'");
}

DeploymentSettings DeploymentSettings::Load(const std::filesystem::path& file)
{
    DeploymentSettings settings;
    std::ifstream in(file);
    if (!in) {
        settings.warnings.push_back("deployment settings " + file.string() + " not found; using the defaults");
        return settings;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) settings.Apply(line, number);
    return settings;
}

}  // namespace zarnavo::platform
