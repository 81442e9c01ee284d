// The deployment settings file. Whatever it holds, reading it gives settings whose values are
// trimmed, whose lists hold no empty or comma-bearing item, and whose warnings name a line of the
// file; and the settings written back out as a file read again as the same settings, with a warning
// only where the first reading warned about the value's form.
#include "fuzz_support.h"

#include "platform/storage/deployment_file.h"
#include "platform/text.h"

#include <algorithm>
#include <fstream>
#include <utility>

using namespace zarnavo;
using platform::DeploymentSettings;

namespace {

bool Trimmed(std::string_view text)
{
    return platform::TrimLine(text) == text;
}

DeploymentSettings Read(const std::filesystem::path& file, std::string_view text)
{
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return platform::LoadDeploymentSettings(file);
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
    for (const auto& [key, field] : DeploymentSettings::TextKeys()) {
        const std::string& value = first.*field;
        fuzz::Require(Trimmed(value), "a value is trimmed");
        fuzz::Require(value.find('\n') == std::string::npos, "a value stays on its line");
        if (!value.empty()) out += std::string(key) + " = " + value + "\n";
    }
    for (const auto& [key, field] : DeploymentSettings::ListKeys()) {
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
    for (const auto& [key, field] : DeploymentSettings::TextKeys()) {
        fuzz::Require(second.*field == first.*field, "a value written out reads back the same");
    }
    for (const auto& [key, field] : DeploymentSettings::ListKeys()) {
        fuzz::Require(second.*field == first.*field, "a list written out reads back the same");
    }
    fuzz::Require(second.videoAdsTestMode == first.videoAdsTestMode, "the test mode reads back the same");
    fuzz::Require(second.warnings.size() <= first.warnings.size(),
                  "settings written out warn no more than the file they came from");
    return 0;
}
