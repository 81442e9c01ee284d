// The play-script parser: every line of an input on its own, and the input as a script file. A line
// that parses makes a command within the bounds its verb promises; the file reads exactly when each of
// its lines parses (or is blank or a comment), into one command per such line.
#include "fuzz_support.h"

#include "app/script.h"
#include "platform/clock.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

using namespace zarnavo;
using Kind = app::ScriptCommand::Kind;

namespace {

// Holds one parsed command to the bounds of its kind, aborting through fuzz::Require when one is
// broken. Kinds not listed pass unchecked through the default case.
void CheckCommand(const app::ScriptCommand& command)
{
    switch (command.kind) {
    case Kind::Clock: {
        const auto utc = platform::ParseIsoUtc(command.text);
        // Parses the command's text a second time and compares whole seconds. floor rounds towards
        // the past, so half a second before the epoch counts as -1, not 0.
        fuzz::Require(
            utc && std::chrono::floor<std::chrono::seconds>(*utc).time_since_epoch().count() == command.utcSeconds,
            "a clock line keeps its time");
        break;
    }
    case Kind::Screen:
        fuzz::Require(command.width >= 1 && command.width <= 16384 && command.height >= 1 && command.height <= 16384,
                      "a screen size lies within 1 to 16384");
        fuzz::Require(std::isfinite(command.dpi) && command.dpi >= 0.0f, "a screen's dpi is finite and not negative");
        if (command.safe) {
            for (const float part : *command.safe) fuzz::Require(std::isfinite(part), "a safe area is finite");
            fuzz::Require((*command.safe)[2] > 0.0f && (*command.safe)[3] > 0.0f, "a safe area has a size");
        }
        break;
    case Kind::Advance:
        fuzz::Require(std::isfinite(command.seconds) && command.seconds >= 0.0 && command.seconds <= 1e6,
                      "an advance lasts 0 to a million seconds");
        break;
    case Kind::Tap:
    case Kind::ExpectPref:
    case Kind::SetPref:
    case Kind::ExpectText:
    case Kind::Dump:
    case Kind::Service: fuzz::Require(!command.text.empty(), "a command that names something names it"); break;
    default: break;
    }
}

}  // namespace

// Parses the text twice, line by line through ParseScriptLine and whole through ReadScript, and
// requires both to agree on success, on the number of commands and on their content.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(fuzz::Text(data, size));
    std::vector<app::ScriptCommand> parsed;
    bool allParse = true;
    std::istringstream lines(text);
    std::string error;
    for (std::string line; std::getline(lines, line);) {
        // There are three outcomes: a command, no command with an error (a bad line), or no
        // command and no error (a blank line or a comment), which adds nothing to parsed.
        if (auto command = app::ParseScriptLine(line, error)) {
            // error is shared by all the lines, so this also requires the parser to clear what an
            // earlier bad line left there.
            fuzz::Require(error.empty(), "a line that parses has no error");
            CheckCommand(*command);
            // The command is moved from here, so it has to be checked first.
            parsed.push_back(std::move(*command));
        } else if (!error.empty()) {
            allParse = false;
        }
    }

    const std::filesystem::path file = fuzz::ScratchDir() / "script.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ReadScript opens it. Binary mode keeps the bytes as they are, and opening truncates what the
    // previous input left under the same name.
    std::ofstream(file, std::ios::binary) << text;
    std::ostringstream err;
    const auto read = app::ReadScript(file, err);
    // One bad line is enough to refuse the whole file, even when the lines around it parse.
    fuzz::Require(read.has_value() == allParse, "a script reads exactly when every line parses");
    fuzz::Require(read.has_value() || !err.str().empty(), "a script that does not read says why");
    if (read) {
        // Equal sizes are settled first because the loop below indexes both lists with the same i.
        fuzz::Require(read->size() == parsed.size(), "a script holds one command per command line");
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            const auto& a = (*read)[i].command;
            const auto& b = parsed[i];
            fuzz::Require(a.kind == b.kind && a.text == b.text && a.value == b.value && a.args == b.args,
                          "a script's commands are its lines' commands");
        }
    }
    return 0;
}
