#pragma once

#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/storage/file_prefs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {
class LabelInk;
class Resources;
class Runtime;
class SecurePrefs;
struct Services;
namespace headless {
class HeadlessAudio;
class HeadlessOs;
class ScriptableFake;
}  // namespace headless
}  // namespace zarnavo::platform

namespace zarnavo::app {

// One line of a play script, parsed.
struct ScriptCommand {
    enum class Kind {
        Clock,
        Screen,
        Seed,
        Start,
        Advance,
        Tap,
        Dump,
        ExpectPref,
        SetPref,
        ExpectText,
        ExpectShown,
        ExpectHidden,
        ExpectNoNode,
        ExpectEnabled,
        ExpectDisabled,
        ExpectAt,
        ExpectNoPref,
        ExpectLinks,
        ExpectSound,
        ExpectDump,
        Background,
        Foreground,
        Service,
    };

    Kind kind = Kind::Start;
    // clock: ISO time; tap, expect-text and the node expectations: node name; dump: what; *-pref: key;
    // expect-sound: the clip; service: its name
    std::string text;
    // expect-pref, set-pref, expect-text: the text; expect-sound: played, silent, playing or stopped;
    // service: the verb
    std::string value;
    // expect-links: the links, none for no link; service: the verb's words
    std::vector<std::string> args;
    // expect-sound played: how many times exactly, or -1 for at least once; expect-dump: how many
    // lines of the dump (`text`) hold the piece of text (`value`)
    int count = -1;
    // expect-at: the place on the screen, in design units from its centre
    float x = 0.0f;
    float y = 0.0f;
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

// A parsed line with its line number and its text (trimmed), which a failed expectation quotes.
struct ScriptLine {
    int number = 0;
    ScriptCommand command;
    std::string source;
};

// The longest line a play script may have, in bytes.
inline constexpr std::size_t MAX_SCRIPT_LINE = 64 * 1024;
// The largest play script, in bytes: a long soak is a few hundred kilobytes.
inline constexpr std::size_t MAX_SCRIPT_BYTES = 4u << 20;

// Reads and parses every line of a play script; nothing (the reason goes to `err`) when the file is
// not a regular file (a link is not followed, a pipe not opened), cannot be read to its end, is
// larger than MAX_SCRIPT_BYTES, has a line longer than MAX_SCRIPT_LINE or a line that does not parse.
std::optional<std::vector<ScriptLine>> ReadScript(const std::filesystem::path& scriptFile, std::ostream& err);

// What a play script needs of the backend the game runs on: the headless one for QA runs, the
// desktop one for screenshots. The script runner owns the runtime's input handler.
class ScriptBackend {
public:
    virtual ~ScriptBackend() = default;

    virtual platform::Runtime& GetRuntime() = 0;
    virtual platform::Services& GetServices() = 0;
    // The screen the game will read; only before it starts.
    virtual void SetScreen(const platform::Screen& screen) = 0;
    virtual void SetUtcNow(platform::UtcTime now) = 0;
    virtual void Seed(std::uint64_t seed) = 0;
    // Runs once, right before the scene is built, when the screen is final.
    virtual void BeforeStart() {}
    // Runs one frame of 1/60 s.
    virtual void RunFrame() = 0;
    // Runs frames of 1/60 s until `seconds` of running time have passed.
    virtual void Advance(double seconds) = 0;
    // What the game played (clip names from the resources that loaded them) and the links it opened.
    virtual const platform::headless::HeadlessAudio& Audio() const = 0;
    virtual const platform::Resources& ClipNames() const = 0;
    virtual const platform::headless::HeadlessOs& Os() const = 0;
    // The fake that a script names by one of HeadlessPlatform::FAKES, or null when this backend has
    // none.
    virtual platform::headless::ScriptableFake* Fake(std::string_view service) = 0;
    // The screen the game runs on, and what lays its labels out as drawn (for `dump layout`; null
    // where no fonts can be read).
    virtual const platform::Screen& GetScreen() const = 0;
    virtual platform::LabelInk* Ink() { return nullptr; }
};

// Runs parsed lines against the game on a backend, with its saved state in `prefs`; with
// `startAtEnd` the game is started after the last line if no line started it. Returns 0 when every
// line ran and every expectation held, 1 when an expectation failed (`err` gets the script's name,
// the line's number and text, and what was found instead), 2 when a screen line comes after the
// start.
int RunScriptLines(ScriptBackend& backend, platform::SecurePrefs& prefs, const std::vector<ScriptLine>& lines,
                   const std::string& scriptName, std::ostream& out, std::ostream& err, bool startAtEnd);

// The dump lines of recorded sounds (clip names from `resources`) and of opened links.
void WriteSoundEvents(std::ostream& out, const platform::headless::HeadlessAudio& audio,
                      const platform::Resources& resources);
void WriteLinks(std::ostream& out, const platform::headless::HeadlessOs& os);

// Runs a play script against the real game on the headless backend, with its saved state in
// `profileDir` and its fetched files in `cacheDir`. Dumps go to `out`, failures to `err`. Returns
// the exit code (`ink`, when given, lays the labels out for `dump layout`): 0 when every line ran and every expectation
// held; 1 when an expectation failed, the profile cannot be used (or another game plays on it) or the progress could
// not be saved; 2 when a line does not parse or the script cannot be read. Only a throwaway profile is saved as
// Scratch.
int RunScript(const std::filesystem::path& profileDir, const std::filesystem::path& cacheDir,
              const std::filesystem::path& scriptFile, const std::filesystem::path& assetDir, std::ostream& out,
              std::ostream& err, platform::Durability durability = platform::Durability::Durable,
              platform::LabelInk* ink = nullptr);

}  // namespace zarnavo::app
