#include "platform/deployment.h"

#include "platform/text.h"

#include <fstream>

namespace zarnavo::platform {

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
    const std::string value(TrimLine(line.substr(equals + 1)));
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
