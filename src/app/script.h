#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::app {

// One line of a play script, parsed.
struct ScriptCommand {
    enum class Kind { Clock, Screen, Seed, Start, Advance, Tap, Dump, ExpectPref, SetPref, ExpectText };

    Kind kind = Kind::Start;
    std::string text;   // clock: ISO time; tap, expect-text: node name; dump: what; *-pref: key
    std::string value;  // expect-pref, set-pref, expect-text: the text
    long long utcSeconds = 0;
    double seconds = 0.0;
    unsigned long long seed = 0;
    int width = 0;
    int height = 0;
    std::optional<std::array<float, 4>> safe;
    float dpi = 0.0f;
};

// Parses one line; nothing for a blank or comment line. A line that does not parse sets `error`.
std::optional<ScriptCommand> ParseScriptLine(std::string_view line, std::string& error);

// Runs a play script against the real game on the headless backend, with its saved state in
// `profileDir`. Dumps go to `out`, failures to `err`. Returns the exit code: 0 when every line ran
// and every expectation held, 1 when an expectation failed or the profile cannot be used, 2 when a
// line does not parse or the script cannot be read.
int RunScript(const std::filesystem::path& profileDir, const std::filesystem::path& scriptFile, std::ostream& out,
              std::ostream& err);

}  // namespace zarnavo::app
