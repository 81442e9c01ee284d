#include "platform/deployment.h"

#include <fstream>

namespace zarnavo::platform {

namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

void DeploymentSettings::Apply(std::string_view line, int lineNumber)
{
    line = Trim(line);
    if (line.empty() || line.front() == '#') return;
    const std::size_t equals = line.find('=');
    const std::string where = "deployment settings line " + std::to_string(lineNumber) + ": ";
    if (equals == std::string_view::npos) {
        warnings.push_back(where + "not a 'key = value' line");
        return;
    }
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string value(Trim(line.substr(equals + 1)));
    if (key == "app_id") {
        appId = value;
    } else if (key == "promo_server") {
        promoServer = value;
    } else {
        warnings.push_back(where + "unknown key '" + std::string(key) + "'");
    }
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
