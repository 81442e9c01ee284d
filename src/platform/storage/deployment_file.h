#pragma once

#include "platform/deployment.h"

#include <filesystem>

namespace zarnavo::platform {

// Reads the deployment settings file on the same road as the game's own files: "key = value" lines,
// each applied as DeploymentSettings::Apply takes it. A missing file leaves every default and says
// so among the warnings; so does one that is not a regular file (a link, a pipe), is larger than
// DeploymentSettings::MAX_FILE_BYTES or cannot be read. The file is installed with the program, so it
// is never set aside.
DeploymentSettings LoadDeploymentSettings(const std::filesystem::path& file);

}  // namespace zarnavo::platform
