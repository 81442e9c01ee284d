/*
 * Loads the deployment settings by reading the whole text under a size cap and handing it line by
 * line to DeploymentSettings::Apply. It cannot fail outright: trouble with the file adds a warning
 * and returns the defaults.
 */
#include "platform/storage/deployment_file.h"

#include "platform/storage/posix_files.h"
#include "platform/storage/state_file.h"

#include <string>
#include <string_view>

namespace zarnavo::platform {

DeploymentSettings LoadDeploymentSettings(const std::filesystem::path& file)
{
    DeploymentSettings settings;
    const LoadedText loaded = LoadText(file, DeploymentSettings::MAX_FILE_BYTES);
    if (loaded.kind == LoadedText::Kind::Missing) {
        settings.warnings.push_back("deployment settings " + file.string() + " not found; using the defaults");
        return settings;
    }
    if (loaded.kind != LoadedText::Kind::Read) {
        settings.warnings.push_back("deployment settings " + file.string() + " cannot be used (" + loaded.problem +
                                    "); using the defaults");
        return settings;
    }
    int number = 0;
    // The count goes up before each call, so Apply gets 1 for the first line.
    for (const std::string_view line : TextLines(loaded.text)) settings.Apply(line, ++number);
    return settings;
}

}  // namespace zarnavo::platform
