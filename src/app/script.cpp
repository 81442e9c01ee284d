/*
 * Turns the text of a play script into commands and plays them against a game on a backend.
 * RunScript reads and parses the file, opens the profile, builds the headless backend over it and
 * passes the lines to RunScriptLines, which stops at the first line that fails. ScriptRun builds
 * the game at the first command that needs it, so clock, screen, seed and set-pref lines can
 * prepare the world beforehand. Taps are queued and reach the game inside the next frame, while
 * expectations compare the tree, the prefs and the recorded sounds and links with what the line
 * says. Exit code 2 means a script at fault, 1 a failed command or profile.
 */
#include "app/script.h"

#include "app/assets_location.h"
#include "app/layout_check.h"
#include "app/parse.h"
#include "platform/text.h"

#include "app/profile.h"
#include "app/scene.h"
#include "platform/headless/headless_os.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/script_verbs.h"
#include "platform/json.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/storage/directory_cache.h"
#include "platform/storage/posix_files.h"
#include "platform/ui_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <ostream>
#include <sstream>

namespace zarnavo::app {

namespace {

using Kind = ScriptCommand::Kind;
using platform::JsonString;
using platform::TrimLine;

// Splits off the first word of `rest`.
std::string_view NextWord(std::string_view& rest)
{
    // An empty word means that nothing is left, and the loops over words end on it. What stays in
    // `rest` keeps its leading blanks: "tap  Play Now" gives "tap" and leaves "  Play Now", for
    // the next call or the caller to trim.
    rest = TrimLine(rest);
    const std::size_t end = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return word;
}

// A piece of a bad line as an error message quotes it: at most a short prefix, in quotes, with
// control characters shown as '?', so that a huge or binary line makes a readable message.
std::string Quoted(std::string_view text)
{
    constexpr std::size_t MAX_QUOTED = 40;
    std::string quoted = "'";
    for (const char c : text.substr(0, MAX_QUOTED)) {
        // Without the cast, a byte of a UTF-8 letter would be negative where char is signed, count
        // as less than 0x20 and turn into '?'.
        quoted += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    }
    // The dots appear only when something was cut: 40 bytes are quoted whole, 41 lose their last
    // one.
    return quoted + (text.size() > MAX_QUOTED ? "...'" : "'");
}

bool ParseIsoUtc(std::string_view text, long long& seconds)
{
    const auto utc = platform::ParseIsoUtc(text);
    // Rounds down to whole seconds, also before 1970: half a second before the epoch gives -1,
    // where a plain cast would give 0. `seconds` keeps its old value when the text does not parse.
    if (utc) seconds = std::chrono::floor<std::chrono::seconds>(*utc).time_since_epoch().count();
    return utc.has_value();
}

// Parses `VERB ARGS` of a fake service against its table.
bool ParseServiceLine(const platform::headless::ScriptVerbTable& table, std::string_view rest, ScriptCommand& command,
                      std::string& error)
{
    // The fields carry the service in `text`, the verb in `value` and the arguments in `args`.
    // ScriptRun::Run finds the fake by the first and hands it the other two.
    command.kind = Kind::Service;
    command.text = std::string(table.service);
    const std::string_view verb = NextWord(rest);
    const platform::headless::ScriptVerb* spec = table.Find(verb);
    // A missing verb and a wrong one both end here, since an empty word is not expected in the
    // table; the message then lists the verbs that would do.
    if (spec == nullptr) {
        std::string known;
        for (const auto& v : table.verbs) known += (known.empty() ? "" : ", ") + std::string(v.verb);
        const std::string service(table.service);
        error = verb.empty() ? service + " wants a verb: " + known
                             : "unknown " + service + " verb " + Quoted(verb) + " (" + known + ")";
        return false;
    }
    command.value = std::string(verb);
    // A rest-of-line verb gets one argument with its inner spaces kept, the others one argument a
    // word. A blank rest adds no argument at all, rather than an empty one, so Accepts can tell
    // that it is missing.
    if (spec->isRestOfLine) {
        if (const std::string_view text = TrimLine(rest); !text.empty()) command.args.emplace_back(text);
    } else {
        for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest))
            command.args.emplace_back(word);
    }
    if (!spec->Accepts(command.args)) {
        error = std::string(table.service) + " " + std::string(verb) + " wants " + spec->Usage();
        return false;
    }
    return true;
}

using platform::headless::HeadlessPlatform;

// The table of a fake a script can drive as `SERVICE VERB ARGS` and print as `dump SERVICE`.
const platform::headless::ScriptVerbTable* FindService(std::string_view name)
{
    // Compares whole names. Null is no error here: ParseScriptLine goes on to the command table,
    // and ParseDump to its message.
    for (const auto& fake : HeadlessPlatform::FAKES) {
        if (fake.table->service == name) return fake.table;
    }
    return nullptr;
}

// The size comes first because the safe area is checked against it. The settings after it may
// stand in either order, and a repeated one replaces the earlier.
bool ParseScreen(std::string_view rest, ScriptCommand& command, std::string& error)
{
    const std::string_view size = NextWord(rest);
    if (!ParseSize(size, command.width, command.height)) {
        error = "screen wants a size such as 1080x1920, " + std::string(SCREEN_LIMITS);
        return false;
    }
    for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
        if (word == "safe") {
            // Kept as X, Y, width, height; Run copies them into the screen by these positions.
            std::array<float, 4> safe{};
            if (!ParseRect(NextWord(rest), safe)) {
                error = "safe wants X,Y,W,H with a width and a height";
                return false;
            }
            if (!IsInsideScreen(safe, command.width, command.height)) {
                error = "safe wants a safe area inside the " + std::string(size) + " screen";
                return false;
            }
            command.safe = safe;
        } else if (word == "dpi") {
            if (!ParseFloat(NextWord(rest), command.dpi) || command.dpi < 0.0f) {
                error = "dpi wants a number of 0 or more";
                return false;
            }
        } else {
            error = "unknown screen setting " + Quoted(word);
            return false;
        }
    }
    return true;
}

// What `dump` prints besides the fake services.
constexpr std::array<std::string_view, 5> DUMPS{"prefs", "tree", "layout", "sounds", "links"};

// What `expect-sound CLIP STATE` checks.
constexpr std::array<std::string_view, 4> SOUND_STATES{"played", "silent", "playing", "stopped"};

// The result is read from `error`, which must therefore be empty on entry. ParseScriptLine clears
// it before each line, and the other parsers that end in error.empty() rely on that too.
bool ParseClock(std::string_view rest, ScriptCommand& command, std::string& error)
{
    command.text = std::string(TrimLine(rest));
    if (!ParseIsoUtc(command.text, command.utcSeconds)) error = "clock wants a UTC time such as 2025-03-01T10:00:00Z";
    return error.empty();
}

bool ParseSeed(std::string_view rest, ScriptCommand& command, std::string& error)
{
    if (!ParseNumber(TrimLine(rest), command.seed)) error = "seed wants a whole number";
    return error.empty();
}

bool ParseAdvance(std::string_view rest, ScriptCommand& command, std::string& error)
{
    // The isfinite test is what stops a NaN, for which both comparisons are false. The upper bound
    // keeps a mistyped number from running for ages: at 60 frames a second, 1e6 seconds are
    // already 60 million frames.
    if (!ParseNumber(TrimLine(rest), command.seconds) || !std::isfinite(command.seconds) || command.seconds < 0.0 ||
        command.seconds > 1e6) {
        error = "advance wants a number of seconds";
    }
    return error.empty();
}

// start, background, foreground: the word alone.
bool ParseWordAlone(std::string_view rest, ScriptCommand& command, std::string& error)
{
    // The parameter is there only to fit the function pointer in CommandWord. The message lacks
    // its subject for the same reason that the function is shared: ParseScriptLine puts the
    // command word in front, as in "start takes nothing more".
    static_cast<void>(command);
    if (!TrimLine(rest).empty()) error = "takes nothing more";
    return error.empty();
}

// tap and the node expectations: node names may hold spaces, even two in a row, so the name is
// the rest of the line.
bool ParseNodeName(std::string_view rest, ScriptCommand& command, std::string& error)
{
    command.text = std::string(TrimLine(rest));
    if (command.text.empty()) error = "wants the name of a node";
    return error.empty();
}

bool ParseDump(std::string_view rest, ScriptCommand& command, std::string& error)
{
    command.text = std::string(TrimLine(rest));
    // Accepts each fake of the table, whatever the backend; whether the backend at hand has it is
    // seen only when the command runs.
    if (std::find(DUMPS.begin(), DUMPS.end(), command.text) != DUMPS.end() || FindService(command.text) != nullptr)
        return true;
    // Names its command itself, unlike the messages that begin with "wants", so ParseScriptLine
    // leaves it alone and ParseExpectDump can make "expect-dump wants ..." of it by adding a
    // prefix.
    error = "dump wants";
    for (const std::string_view dump : DUMPS) error += (dump == DUMPS.front() ? " " : ", ") + std::string(dump);
    for (const auto& fake : HeadlessPlatform::FAKES) error += " or " + std::string(fake.table->service);
    return false;
}

// expect-pref and set-pref: a key and the rest of the line as its value.
bool ParseKeyValue(std::string_view rest, ScriptCommand& command, std::string& error)
{
    // Only the key is required. `expect-pref KEY` without a value asks for a stored empty string,
    // which is not the same as an absent pref; expect-no-pref asks for that.
    command.text = std::string(NextWord(rest));
    command.value = std::string(TrimLine(rest));
    if (command.text.empty()) error = "wants a key and a value";
    return error.empty();
}

bool ParseKey(std::string_view rest, ScriptCommand& command, std::string& error)
{
    command.text = std::string(NextWord(rest));
    // More text after the key is refused, so a line that was meant as expect-pref KEY VALUE does
    // not quietly lose its value.
    if (command.text.empty() || !TrimLine(rest).empty()) error = "wants a key";
    return error.empty();
}

// expect-text NAME = TEXT: node names hold spaces, so " = " parts the name from the text.
bool ParseExpectText(std::string_view rest, ScriptCommand& command, std::string& error)
{
    const std::string_view body = TrimLine(rest);
    // The first " = " parts the line, so the text may hold further ones but the name may not: "Sum
    // = 1 = 1" is the name "Sum" with the text "1 = 1".
    const std::size_t equals = body.find(" = ");
    if (equals == std::string_view::npos || TrimLine(body.substr(0, equals)).empty()) {
        error = "wants NAME = TEXT";
        return false;
    }
    command.text = std::string(TrimLine(body.substr(0, equals)));
    // Skips the three characters of " = ".
    command.value = std::string(TrimLine(body.substr(equals + 3)));
    return true;
}

// expect-at NAME = X,Y: the node's place on the screen, in design units from its centre.
bool ParseExpectAt(std::string_view rest, ScriptCommand& command, std::string& error)
{
    // Borrows the split at " = ", which leaves the name in `text` and the unread place in `value`:
    // "Panel = 12.5,-40" arrives here as "Panel" and "12.5,-40", and becomes x 12.5 and y -40.
    if (!ParseExpectText(rest, command, error)) return false;
    const std::string place = command.value;
    const std::size_t comma = place.find(',');
    if (comma == std::string::npos || !ParseFloat(place.substr(0, comma), command.x) ||
        !ParseFloat(place.substr(comma + 1), command.y)) {
        error = "wants NAME = X,Y";
    }
    return error.empty();
}

// expect-dump WHAT N TEXT: exactly N lines of `dump WHAT` hold TEXT (the rest of the line).
bool ParseExpectDump(std::string_view rest, ScriptCommand& command, std::string& error)
{
    // Takes two words and keeps the rest whole, so the text may hold spaces: `expect-dump tree 2
    // "button":true` wants exactly two lines with that piece of text in them. A count of 0 states
    // that no line has it.
    const std::string_view what = NextWord(rest);
    const std::string_view count = NextWord(rest);
    command.value = std::string(TrimLine(rest));
    // Checks the name by the same rules as a plain dump and stores it in `text`; `value` is
    // already set and is not touched by it.
    if (!ParseDump(what, command, error)) {
        error = "expect-" + error;
        return false;
    }
    // An empty text is refused because it would be found in every line.
    if (!ParseNumber(count, command.count) || command.count < 0 || command.value.empty())
        error = "wants what to dump, how many of its lines hold the text, and the text";
    return error.empty();
}

// expect-links none, or expect-links URL ...: every link opened so far, in order.
bool ParseExpectLinks(std::string_view rest, ScriptCommand& command, std::string& error)
{
    // A list left out is an error and not read as "none", so a forgotten link cannot turn into the
    // claim that nothing was opened. "none" beside other words is refused as well; alone it
    // becomes the empty list that ExpectLinks compares.
    for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) command.args.emplace_back(word);
    if (command.args.size() == 1 && command.args.front() == "none")
        command.args.clear();
    else if (command.args.empty() || std::find(command.args.begin(), command.args.end(), "none") != command.args.end())
        error = "wants none, or the links opened so far in order";
    return error.empty();
}

// expect-sound CLIP played [N] | silent | playing | stopped.
bool ParseExpectSound(std::string_view rest, ScriptCommand& command, std::string& error)
{
    command.text = std::string(NextWord(rest));
    command.value = std::string(NextWord(rest));
    const std::string_view count = NextWord(rest);
    const bool isState = std::find(SOUND_STATES.begin(), SOUND_STATES.end(), command.value) != SOUND_STATES.end();
    // A count may follow only "played", so "silent 3" is refused. When the count is empty the line
    // has already ended, which is why only the other branch looks for leftover words.
    const bool isCount = count.empty() || (command.value == "played" && ParseNumber(count, command.count) &&
                                           command.count >= 0 && TrimLine(rest).empty());
    if (command.text.empty() || !isState || !isCount) error = "wants a clip and played [N], silent, playing or stopped";
    return error.empty();
}

// One command word of the language: the kind it makes and how the rest of its line is read (false
// with `error` set when it does not parse).
struct CommandWord {
    std::string_view word;
    Kind kind;
    // Parsers may leave the command half filled when they fail, as ParseScriptLine then drops it.
    // A message that starts with "wants " or "takes " gets the command word put before it.
    bool (*parse)(std::string_view rest, ScriptCommand& command, std::string& error);
};

// Searched from the top for an exact match, after the fake services. Commands with the same
// grammar share a parser and differ only in their kind, so a new entry also needs its case in
// ScriptRun::Run.
constexpr CommandWord COMMANDS[] = {
    {"clock", Kind::Clock, &ParseClock},
    {"screen", Kind::Screen, &ParseScreen},
    {"seed", Kind::Seed, &ParseSeed},
    {"start", Kind::Start, &ParseWordAlone},
    {"advance", Kind::Advance, &ParseAdvance},
    {"tap", Kind::Tap, &ParseNodeName},
    {"dump", Kind::Dump, &ParseDump},
    {"background", Kind::Background, &ParseWordAlone},
    {"foreground", Kind::Foreground, &ParseWordAlone},
    {"set-pref", Kind::SetPref, &ParseKeyValue},
    {"expect-pref", Kind::ExpectPref, &ParseKeyValue},
    {"expect-no-pref", Kind::ExpectNoPref, &ParseKey},
    {"expect-text", Kind::ExpectText, &ParseExpectText},
    {"expect-shown", Kind::ExpectShown, &ParseNodeName},
    {"expect-hidden", Kind::ExpectHidden, &ParseNodeName},
    {"expect-no-node", Kind::ExpectNoNode, &ParseNodeName},
    {"expect-enabled", Kind::ExpectEnabled, &ParseNodeName},
    {"expect-disabled", Kind::ExpectDisabled, &ParseNodeName},
    {"expect-at", Kind::ExpectAt, &ParseExpectAt},
    {"expect-links", Kind::ExpectLinks, &ParseExpectLinks},
    {"expect-sound", Kind::ExpectSound, &ParseExpectSound},
    {"expect-dump", Kind::ExpectDump, &ParseExpectDump},
};

}  // namespace

// Has three outcomes that callers must tell apart: a command; nothing with an empty `error`, for a
// blank line or a comment; nothing with a message, for a bad line. ReadScript skips the second and
// gives up on the third.
std::optional<ScriptCommand> ParseScriptLine(std::string_view line, std::string& error)
{
    std::string_view rest = TrimLine(line);
    error.clear();
    // '#' starts a comment only as the first character of the trimmed line; further on it belongs
    // to a name or a text.
    if (rest.empty() || rest.front() == '#') return std::nullopt;
    const std::string_view word = NextWord(rest);
    ScriptCommand command;
    // Services are looked up first, so a fake named like a command word would hide that command.
    if (const auto* service = FindService(word)) {
        if (!ParseServiceLine(*service, rest, command, error)) return std::nullopt;
        return command;
    }
    const auto* found =
        std::find_if(std::begin(COMMANDS), std::end(COMMANDS), [word](const CommandWord& c) { return c.word == word; });
    if (found == std::end(COMMANDS)) {
        error = "unknown command " + Quoted(word);
        return std::nullopt;
    }
    command.kind = found->kind;
    if (!found->parse(rest, command, error)) {
        // "wants ..." and "takes ..." are said of the command word.
        if (error.starts_with("wants ") || error.starts_with("takes ")) error = std::string(found->word) + " " + error;
        return std::nullopt;
    }
    return command;
}

namespace {

// The stream's default format gives six significant digits and no trailing zeros: 2.0 prints as 2
// and 1234.5678 as 1234.57. A float of 0.1 widened to double thus still prints as 0.1, which keeps
// the dumps readable and easy to match.
std::string Number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The game on a backend, started when the script first needs it.
class ScriptRun {
public:
    // Hooks the taps into the runtime's frames but builds no game and runs no frame, so the
    // commands that prepare the world still come in time. The references must outlive the run.
    ScriptRun(ScriptBackend& backend, platform::SecurePrefs& prefs, std::ostream& out)
        : _backend(backend), _prefs(prefs), _out(out), _input(backend.GetRuntime().Root())
    {
        backend.GetRuntime().SetInputHandler([this] { DeliverTaps(); });
    }

    bool IsStarted() const { return _game != nullptr; }

    void Start()
    {
        // Safe to repeat: commands that need the game call this first, and only the first call
        // does anything. BeforeStart comes ahead of the scene, and one frame runs after it, so the
        // command that follows meets a game that has had its first frame.
        if (_game != nullptr) return;
        _backend.BeforeStart();
        _game = &BuildScene(_backend.GetRuntime(), _backend.GetServices());
        _backend.RunFrame();
    }

    // Runs the command; false with a message when an expectation fails.
    bool Run(const ScriptCommand& command, std::string& failure)
    {
        switch (command.kind) {
        case Kind::Clock: _backend.SetUtcNow(platform::UtcTime{std::chrono::seconds{command.utcSeconds}}); return true;
        case Kind::Screen: {
            // The whole screen counts as the safe area of Full unless the line gave its own, which
            // then replaces all four values.
            platform::Screen screen = platform::Screen::Full(command.width, command.height, command.dpi);
            if (command.safe) {
                screen.safeX = (*command.safe)[0];
                screen.safeY = (*command.safe)[1];
                screen.safeWidth = (*command.safe)[2];
                screen.safeHeight = (*command.safe)[3];
            }
            _backend.SetScreen(screen);
            return true;
        }
        case Kind::Seed: _backend.Seed(command.seed); return true;
        case Kind::Start: Start(); return true;
        case Kind::Advance:
            Start();
            _backend.Advance(command.seconds);
            return true;
        case Kind::Tap: Start(); return Tap(command.text, failure);
        case Kind::Dump:
            // The plain layout dump is handled apart from the others because it can fail the run
            // when a label is out of place; Dump drops that verdict.
            if (command.text == "layout") {
                Start();
                return DumpLayout(_out, failure);
            }
            Dump(command.text, _out);
            return true;
        case Kind::Background:
        case Kind::Foreground:
            // The move reaches the game in the next frame, which runs now.
            Start();
            _backend.GetRuntime().SetApplicationPaused(command.kind == Kind::Background);
            _backend.RunFrame();
            return true;
        case Kind::Service: {
            auto* fake = _backend.Fake(command.text);
            // The parser accepts every fake in the table, but a backend may lack one, so this is
            // known only now.
            if (fake == nullptr) {
                failure = "this backend has no " + command.text + " service";
                return false;
            }
            return fake->RunVerb(command.value, command.args, failure);
        }
        // Does not start the game, so prefs set at the top of a script are stored before the scene
        // is built.
        case Kind::SetPref: _prefs.SetString(command.text, command.value); return true;
        case Kind::ExpectText: Start(); return ExpectText(command.text, command.value, failure);
        case Kind::ExpectShown:
        case Kind::ExpectHidden:
        case Kind::ExpectNoNode: Start(); return ExpectNode(command.kind, command.text, failure);
        case Kind::ExpectEnabled:
        case Kind::ExpectDisabled:
            Start();
            return ExpectButton(command.kind == Kind::ExpectEnabled, command.text, failure);
        case Kind::ExpectAt: Start(); return ExpectAt(command, failure);
        case Kind::ExpectPref:
        case Kind::ExpectNoPref: {
            const auto stored = _prefs.Find(command.text);
            const bool isAbsent = command.kind == Kind::ExpectNoPref;
            // An absent pref equals no string, not even an empty one. The message keeps the two
            // apart as well: a stored empty string shows as a pair of quotes, a missing pref as
            // the bare word absent.
            if (isAbsent ? !stored.has_value() : stored == command.value) return true;
            failure = "pref " + command.text + " is " + (stored ? JsonString(*stored) : std::string("absent"));
            return false;
        }
        case Kind::ExpectLinks: Start(); return ExpectLinks(command.args, failure);
        case Kind::ExpectSound: Start(); return ExpectSound(command, failure);
        case Kind::ExpectDump: return ExpectDump(command, failure);
        }
        return true;
    }

private:
    bool Tap(const std::string& name, std::string& failure)
    {
        const platform::Node* node = FindNode(name);
        // A hidden node is refused as a player could not touch it. The node need not be a button:
        // a tap on a plain shown node passes, so what it did has to be checked by a later
        // expectation.
        if (node == nullptr || !IsShown(*node)) {
            failure = node == nullptr ? "there is no node " + JsonString(name) : JsonString(name) + " is hidden";
            return false;
        }
        // The point is only queued here. The frame that runs next calls DeliverTaps as its input
        // phase, so the press and the release have happened by the time the following command is
        // run.
        _taps.push_back(platform::WorldTransformOf(*node).position);
        _backend.RunFrame();
        return true;
    }

    // The input phase of a frame: each queued tap presses and releases where its node was.
    void DeliverTaps()
    {
        for (const platform::Vec2 point : _taps) {
            _input.Press(point);
            _input.Release(point);
        }
        // Emptied so that the next frame does not repeat the taps; frames without a tap find the
        // list empty and do nothing.
        _taps.clear();
    }

    // Prints the dump to `out`; false when this backend has no such service.
    bool Dump(const std::string& what, std::ostream& out)
    {
        // Prefs are printed without starting the game, so a script can look at the saved state
        // first and still set the screen afterwards. The other dumps need the game and start it.
        if (what == "prefs") {
            DumpPrefs(out);
            return true;
        }
        Start();
        if (what == "tree") DumpTree(out, _backend.GetRuntime().Root(), 0);
        if (what == "layout") {
            // Read by expect-dump: the lines count, a label out of place fails only a plain dump.
            std::string ignored;
            DumpLayout(out, ignored);
        }
        if (what == "sounds") WriteSoundEvents(out, _backend.Audio(), _backend.ClipNames());
        if (what == "links") WriteLinks(out, _backend.Os());
        if (FindService(what) != nullptr) {
            const auto* fake = _backend.Fake(what);
            // Only ExpectDump turns this result into a message.
            if (fake == nullptr) return false;
            fake->Dump(out);
        }
        return true;
    }

    bool ExpectDump(const ScriptCommand& command, std::string& failure)
    {
        // Goes through the same printing as a plain dump, so a line copied from the output of
        // `dump` is a valid text to expect.
        std::ostringstream dump;
        if (!Dump(command.text, dump)) {
            failure = "this backend has no " + command.text + " service";
            return false;
        }
        std::vector<std::string> lines;
        std::istringstream text(dump.str());
        // Moving `line` away is fine, because getline empties the string before it fills it again.
        // The newline that ends the dump adds no empty line to the count.
        for (std::string line; std::getline(text, line);) lines.push_back(std::move(line));
        // Counts lines and not occurrences: a line that holds the text twice counts once.
        const auto holding = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(command.value) != std::string::npos;
        });
        if (holding == command.count) return true;
        failure = std::to_string(holding) + " lines of dump " + command.text + " hold it";
        if (lines.empty()) failure += "; the dump is empty";
        // The line that holds the longest start of the text, to show what is there instead.
        for (std::size_t length = command.value.size(); holding == 0 && length > 0; --length) {
            // Runs only when no line holds the text, and cuts it from its end until some line
            // matches. With "active":false wanted and only "active":true printed, the starts
            // shrink from 14 characters to the 9 of "active": and the first line with those is
            // shown.
            const std::string start = command.value.substr(0, length);
            const auto nearest = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(start) != std::string::npos;
            });
            if (nearest == lines.end()) continue;
            failure += "; the nearest is " + *nearest;
            break;
        }
        return false;
    }

    bool ExpectText(const std::string& name, const std::string& text, std::string& failure)
    {
        const platform::Node* node = FindNode(name);
        const auto* label = node != nullptr ? node->GetBehaviour<platform::Label>() : nullptr;
        // The whole text must match, and the label must be shown. A label found implies a node, so
        // the node can be used here without its own null test.
        if (label != nullptr && label->text == text && IsShown(*node)) return true;
        if (node == nullptr) {
            failure = "there is no node " + JsonString(name);
        } else if (label == nullptr) {
            failure = JsonString(name) + " is no label";
        } else {
            // The text may be right in this branch, with only the label hidden; the added words
            // then give the reason.
            failure = "the text of " + JsonString(name) + " is " + JsonString(label->text) +
                      (IsShown(*node) ? "" : ", and the label is hidden");
        }
        return false;
    }

    bool ExpectNode(Kind kind, const std::string& name, std::string& failure)
    {
        const platform::Node* node = FindNode(name);
        // expect-hidden needs the node to exist, so a misspelt name fails instead of passing.
        // expect-no-node is the stricter one: a node that is there but hidden makes it fail.
        const bool holds = kind == Kind::ExpectNoNode  ? node == nullptr
                           : kind == Kind::ExpectShown ? node != nullptr && IsShown(*node)
                                                       : node != nullptr && !IsShown(*node);
        if (holds) return true;
        failure = node == nullptr ? "there is no node " + JsonString(name)
                                  : JsonString(name) + (IsShown(*node) ? " is shown" : " is hidden");
        return false;
    }

    // A button on screen that takes taps (enabled) or does not (disabled).
    bool ExpectButton(bool enabled, const std::string& name, std::string& failure)
    {
        const platform::Node* node = FindNode(name);
        const auto* button = node != nullptr ? node->GetBehaviour<platform::Button>() : nullptr;
        // Both forms ask for a button that is shown; a hidden button does not pass as disabled.
        if (button != nullptr && IsShown(*node) && button->IsInteractable() == enabled) return true;
        // The tests go from the missing node to the wrong state, so the last branch is reached
        // only when the button is the opposite of what was wanted.
        failure = node == nullptr     ? "there is no node " + JsonString(name)
                  : button == nullptr ? JsonString(name) + " is no button"
                  : !IsShown(*node)   ? JsonString(name) + " is hidden"
                                      : JsonString(name) + (enabled ? " takes no taps" : " takes taps");
        return false;
    }

    bool ExpectAt(const ScriptCommand& command, std::string& failure)
    {
        // A hundredth of a unit of slack for the sums of the layout.
        constexpr float SLACK = 0.01f;
        const platform::Node* node = FindNode(command.text);
        if (node == nullptr) {
            failure = "there is no node " + JsonString(command.text);
            return false;
        }
        // Compares the world position, parents included, the same figures that dump tree prints as
        // world_x and world_y. The node may be hidden. With 40 expected, 40.005 passes and 40.02
        // does not.
        const platform::Vec2 at = platform::WorldTransformOf(*node).position;
        if (std::abs(at.x - command.x) <= SLACK && std::abs(at.y - command.y) <= SLACK) return true;
        failure = JsonString(command.text) + " is at " + Number(at.x) + "," + Number(at.y);
        return false;
    }

    bool ExpectLinks(const std::vector<std::string>& expected, std::string& failure)
    {
        const auto& links = _backend.Os().links;
        // The full list must match, repeats and order included, counted from the beginning of the
        // run and not from the last check.
        if (links == expected) return true;
        failure = "the links opened are ";
        // Compares addresses to find the first entry, since an equal link may well come again
        // later in the list.
        for (const auto& link : links) failure += (&link == &links.front() ? "" : ", ") + JsonString(link);
        if (links.empty()) failure = "no link was opened";
        return false;
    }

    bool ExpectSound(const ScriptCommand& command, std::string& failure)
    {
        using Event = platform::headless::HeadlessAudio::Kind;
        // Sound events carry a clip handle; the resources turn it into the name that a script
        // uses.
        const auto& resources = _backend.ClipNames();
        // What each channel plays now; a stop of channel -1 stops them all.
        std::vector<std::string> channelClips;
        int plays = 0;
        int stops = 0;
        bool isPlaying = false;
        // Replays the whole log from the start. Say "music" plays on channel 0, "hum" on channel
        // 1, then comes a stop of channel -1: both slots are emptied, "music" has one stop and
        // plays no more, so `stopped` holds for it and `playing` does not.
        for (const auto& event : _backend.Audio().Events()) {
            // Channel -1 cannot be an index, so it is raised to 0 here; the stop loop below still
            // looks at the event's own channel to see that all are meant.
            const auto channel = static_cast<std::size_t>(std::max(event.channel, 0));
            if (channelClips.size() <= channel) channelClips.resize(channel + 1);
            if (event.kind == Event::Stop) {
                for (std::size_t c = 0; c < channelClips.size(); ++c) {
                    if (event.channel >= 0 && c != channel) continue;
                    // A stop counts for the clip only if it was on that channel at the time. An
                    // emptied slot never matches, as the parser refuses an empty clip name.
                    if (channelClips[c] == command.text) ++stops;
                    channelClips[c].clear();
                }
                continue;
            }
            const std::string clip = resources.ClipName(event.clip);
            if (clip == command.text) ++plays;
            // One-shots count as played but take no channel, so they are never reported as playing
            // or stopped. A new play on a busy channel replaces the clip there without counting as
            // a stop.
            if (event.kind == Event::Play) channelClips[channel] = clip;
        }
        isPlaying = std::find(channelClips.begin(), channelClips.end(), command.text) != channelClips.end();
        const std::string& state = command.value;
        // A negative count, which the parser refuses in a script, means that any number of plays
        // above zero will do. `stopped` wants a stop and no play since, so it differs from
        // `silent`: a clip that never played is silent but not stopped.
        const bool holds = state == "played"    ? (command.count < 0 ? plays > 0 : plays == command.count)
                           : state == "silent"  ? plays == 0
                           : state == "playing" ? isPlaying
                                                : stops > 0 && !isPlaying;
        if (holds) return true;
        failure = command.text + " was played " + std::to_string(plays) + " times and stopped " +
                  std::to_string(stops) + " times" + (isPlaying ? ", and plays now" : "");
        return false;
    }

    // The first node of that name that is shown, else the first of that name at all.
    const platform::Node* FindNode(const std::string& name) const
    {
        // Names need not be unique. With a "Close" in a hidden popup and another on the open page,
        // the shown one is taken, and the hidden one serves only when no other is shown, so that
        // messages can say it is hidden.
        const platform::Node* first = nullptr;
        const platform::Node* shown = FindShown(_backend.GetRuntime().Root(), name, first);
        return shown != nullptr ? shown : first;
    }

    // Walks depth first, a parent before its children, and returns at the first shown match.
    // `first` is shared by the whole recursion and set once, to the earliest match of any kind.
    // The node passed in is not itself compared, so the root cannot be found by name.
    static const platform::Node* FindShown(const platform::Node& node, const std::string& name,
                                           const platform::Node*& first)
    {
        for (std::size_t i = 0; i < node.ChildCount(); ++i) {
            const platform::Node& child = *node.ChildAt(i);
            if (child.Name() == name) {
                if (first == nullptr) first = &child;
                if (IsShown(child)) return &child;
            }
            // Goes on below a match that is hidden, as well as below nodes with other names,
            // because `first` alone does not end the search.
            if (const platform::Node* found = FindShown(child, name, first)) return found;
        }
        return nullptr;
    }

    // Shown: it and its parents are active, and it is not on its way out at the end of the frame.
    static bool IsShown(const platform::Node& node) { return node.IsActiveInHierarchy() && !node.IsDestroyQueued(); }

    void DumpPrefs(std::ostream& out)
    {
        for (const auto& [key, value] : _prefs.Entries()) {
            // One JSON object a line, as in the other dumps here. A JSON string holds no raw line
            // break, so expect-dump can count entries by counting lines.
            out << "{\"key\":" << JsonString(key) << ",\"value\":" << JsonString(value) << "}\n";
        }
    }

    // Every visible label's box and ink; a label at fault fails the run.
    bool DumpLayout(std::ostream& out, std::string& failure)
    {
        platform::LabelInk* ink = _backend.Ink();
        if (ink == nullptr) {
            failure = "dump layout: this backend cannot read the fonts";
            return false;
        }
        // Needs a started game, as it reads the window size from it; both callers start it first.
        const auto labels = PlaceLabels(_backend.GetRuntime().Root(), *ink, _backend.GetScreen(), _game->WIN_SIZE);
        // Written before the faults are judged, so that a failing run still shows where the labels
        // are.
        WriteLayout(out, labels);
        std::string names;
        for (const auto& label : labels) {
            if (!label.faults.empty()) names += (names.empty() ? "" : ", ") + JsonString(label.name);
        }
        if (names.empty()) return true;
        failure = "labels out of place: " + names;
        return false;
    }

    // Prints a node before its children, and the depth is what lets a reader rebuild the tree from
    // flat lines.
    void DumpTree(std::ostream& out, const platform::Node& node, int depth)
    {
        const auto world = platform::WorldTransformOf(node);
        // "active" is the node's own flag and says nothing of its parents: a child of an inactive
        // panel can print true here and still fail expect-shown. "x" and "y" are the node's own
        // position, and the world figures are those that expect-at compares.
        out << "{\"depth\":" << depth << ",\"name\":" << JsonString(node.Name())
            << ",\"x\":" << Number(node.Position().x) << ",\"y\":" << Number(node.Position().y)
            << ",\"w\":" << Number(node.Size().x) << ",\"h\":" << Number(node.Size().y)
            << ",\"scale\":" << Number(node.Scale().x) << ",\"world_x\":" << Number(world.position.x)
            << ",\"world_y\":" << Number(world.position.y) << ",\"active\":" << (node.IsActive() ? "true" : "false");
        // These fields appear only on nodes that have the part. A node without a button has no
        // "button" key, rather than a false one, and an image without a sprite prints a bare null.
        if (const auto* image = node.GetBehaviour<platform::Image>()) {
            out << ",\"sprite\":" << (image->sprite != nullptr ? JsonString(image->sprite->name) : "null")
                << ",\"alpha\":" << Number(image->color.a);
        }
        if (const auto* label = node.GetBehaviour<platform::Label>()) out << ",\"text\":" << JsonString(label->text);
        if (node.GetBehaviour<platform::Button>() != nullptr) out << ",\"button\":true";
        out << "}\n";
        for (std::size_t i = 0; i < node.ChildCount(); ++i) DumpTree(out, *node.ChildAt(i), depth + 1);
    }

    ScriptBackend& _backend;
    platform::SecurePrefs& _prefs;
    std::ostream& _out;
    platform::PointerInput _input;
    // World points waiting for the next frame's input phase; Tap adds to them and DeliverTaps
    // empties the list.
    std::vector<platform::Vec2> _taps;
    // Null until Start has built the scene, which makes it the mark of a started game too. Not
    // deleted here.
    engine::Game* _game = nullptr;
};

// The headless backend as a play script drives it: frames of exactly 1/60 s, a clock the script
// sets, recorded sounds and links, fetched files in a directory.
class HeadlessScriptBackend final : public ScriptBackend {
public:
    // The clock begins at the real time, so a script whose outcome depends on the date needs a
    // clock line to come out the same on another day. `ink` may be null, and dump layout then
    // fails with a message.
    HeadlessScriptBackend(platform::SecurePrefs& prefs, const std::filesystem::path& cacheDir,
                          const std::filesystem::path& assetDir, std::ostream& err, platform::LabelInk* ink)
        : _cache(cacheDir), _headless(platform::SystemClock().UtcNow(), prefs, 1, {.cache = &_cache}), _ink(ink)
    {
        PrepareHeadlessGame(_headless, assetDir, err);
    }

    platform::Runtime& GetRuntime() override { return _headless.runtime; }
    platform::Services& GetServices() override { return _headless.services; }
    void SetScreen(const platform::Screen& screen) override { _headless.screen = screen; }
    void SetUtcNow(platform::UtcTime now) override { _headless.SetUtcNow(now); }
    void Seed(std::uint64_t seed) override { _headless.random.Seed(seed); }
    void RunFrame() override { _headless.RunFrame(); }
    void Advance(double seconds) override { _headless.Advance(seconds); }
    const platform::headless::HeadlessAudio& Audio() const override { return _headless.audio; }
    const platform::Resources& ClipNames() const override { return _headless.resources; }
    const platform::headless::HeadlessOs& Os() const override { return _headless.os; }
    platform::headless::ScriptableFake* Fake(std::string_view service) override { return _headless.Fake(service); }
    const platform::Screen& GetScreen() const override { return _headless.screen; }
    platform::LabelInk* Ink() override { return _ink; }

private:
    // Must stay above _headless, which is given its address: members are built in this order and
    // destroyed in reverse, so the cache is there for as long as the platform is.
    platform::DirectoryCache _cache;
    platform::headless::HeadlessPlatform _headless;
    platform::LabelInk* _ink;
};

}  // namespace

void WriteSoundEvents(std::ostream& out, const platform::headless::HeadlessAudio& audio,
                      const platform::Resources& resources)
{
    using Event = platform::headless::HeadlessAudio::Kind;
    for (const auto& event : audio.Events()) {
        // The channel below is written as recorded, so a stop of all channels shows as -1.
        const char* kind = event.kind == Event::Play ? "play" : event.kind == Event::OneShot ? "one-shot" : "stop";
        out << "{\"time\":" << Number(event.time) << ",\"channel\":" << event.channel << ",\"kind\":\"" << kind
            << "\",\"clip\":" << JsonString(resources.ClipName(event.clip)) << ",\"volume\":" << Number(event.volume)
            << ",\"loop\":" << (event.loop ? "true" : "false") << "}\n";
    }
}

void WriteLinks(std::ostream& out, const platform::headless::HeadlessOs& os)
{
    for (const auto& link : os.links) out << "{\"url\":" << JsonString(link) << "}\n";
}

// Nothing is returned only after a message went to `err`. An empty script, or one of comments
// alone, gives an empty list and counts as read.
std::optional<std::vector<ScriptLine>> ReadScript(const std::filesystem::path& scriptFile, std::ostream& err)
{
    const std::string name = scriptFile.string();
    const auto cannotRead = [&](int error) {
        err << "zarnavo: cannot read the script " << name << ": " << std::strerror(error) << "\n";
        return std::nullopt;
    };
    // A named pipe or a device is not opened, nor a link followed, nor a file read with no end in sight.
    platform::OpenedFile file = platform::OpenRegularFile(scriptFile, O_RDONLY);
    // Asked before the descriptor is tested, so that a pipe or a directory is named as such
    // instead of ending in a general read error.
    if (!file.notRegular.empty()) {
        err << "zarnavo: the script " << name << " is not a regular file (it is " << file.notRegular << ")\n";
        return std::nullopt;
    }
    if (!file.fd.Valid()) return cannotRead(file.error);
    const platform::UniqueFd fd = std::move(file.fd);
    const auto tooLarge = [&] {
        err << "zarnavo: the script " << name << " is larger than " << MAX_SCRIPT_BYTES << " bytes\n";
        return std::nullopt;
    };
    // Turns a large file away before any of it is read; the running total in the loop below covers
    // what this size could not know.
    if (static_cast<std::uintmax_t>(file.info.st_size) > MAX_SCRIPT_BYTES) return tooLarge();
    std::size_t total = 0;

    // Every line is parsed before any runs, so a typo near the end does not leave half a run behind.
    std::vector<ScriptLine> lines;
    std::string line;
    std::string error;
    int number = 1;
    // Handles one finished line and says whether to go on. Blank lines and comments yield no
    // command but still raise the number, so that messages match the line numbers of an editor.
    const auto take = [&] {
        if (auto command = ParseScriptLine(line, error)) {
            // The trimmed source is kept beside the command so that a failure at run time can
            // quote the line.
            lines.push_back({number, std::move(*command), std::string(TrimLine(line))});
        } else if (!error.empty()) {
            err << name << ":" << number << ": " << error << "\n";
            return false;
        }
        line.clear();
        ++number;
        return true;
    };
    std::array<char, 1 << 16> buffer;
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
        // A signal may interrupt the read before any byte has come; that is no failure, and the
        // read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return cannotRead(errno);
        if (got == 0) break;
        // The file may have grown since it was opened.
        total += static_cast<std::size_t>(got);
        if (total > MAX_SCRIPT_BYTES) return tooLarge();
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        // Lines may be split over reads, so `line` carries the unfinished part along. If "sta"
        // ends one chunk and the next is "rt\ntap Play", the piece "rt" completes "start", which
        // is parsed, and "tap Play" waits for more.
        while (!chunk.empty()) {
            const std::size_t end = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, end);
            // Tested before the piece is added, so a file without line breaks cannot make `line`
            // grow beyond the limit.
            if (line.size() + piece.size() > MAX_SCRIPT_LINE) {
                err << name << ":" << number << ": the line is longer than " << MAX_SCRIPT_LINE << " bytes\n";
                return std::nullopt;
            }
            line += piece;
            if (end == std::string_view::npos) break;
            if (!take()) return std::nullopt;
            chunk.remove_prefix(end + 1);
        }
    }
    // The last line may lack its newline. After a file that ends in one, `line` is empty and
    // nothing is parsed twice.
    if (!line.empty() && !take()) return std::nullopt;
    return lines;
}

int RunScriptLines(ScriptBackend& backend, platform::SecurePrefs& prefs, const std::vector<ScriptLine>& lines,
                   const std::string& scriptName, std::ostream& out, std::ostream& err, bool startAtEnd)
{
    int exitCode = 0;
    ScriptRun run(backend, prefs, out);
    for (const auto& [number, command, source] : lines) {
        // Checked here and not in Run, because this is a mistake in the script and gives exit code
        // 2, while a failed command gives 1. Commands such as advance or tap start the game, so
        // the screen line has to stand above them.
        if (command.kind == Kind::Screen && run.IsStarted()) {
            err << scriptName << ":" << number << ": screen must come before the game starts\n";
            exitCode = 2;
            break;
        }
        std::string failure;
        if (!run.Run(command, failure)) {
            err << scriptName << ":" << number << ": " << source << ": " << failure << "\n";
            exitCode = 1;
            break;
        }
    }
    // For callers that need a running game afterwards even if no line called for one, as with an
    // empty script. After a failure the game is left as it is.
    if (exitCode == 0 && startAtEnd) run.Start();
    // Also reached after a failure, so that what was dumped before it is not held back.
    out.flush();
    return exitCode;
}

int RunScript(const std::filesystem::path& profileDir, const std::filesystem::path& cacheDir,
              const std::filesystem::path& scriptFile, const std::filesystem::path& assetDir, std::ostream& out,
              std::ostream& err, platform::Durability durability, platform::LabelInk* ink)
{
    // Comes before the profile is opened, so a script that does not parse leaves the saved state
    // untouched.
    const auto lines = ReadScript(scriptFile, err);
    if (!lines) return 2;
    auto profile = OpenProfile(profileDir, durability);
    if (!profile) return 1;
    int exitCode = 0;
    {
        // The backend works on the profile by reference, so the block ends its life before the
        // profile is closed.
        HeadlessScriptBackend backend(*profile, cacheDir, assetDir, err, ink);
        exitCode = RunScriptLines(backend, *profile, *lines, scriptFile.string(), out, err, false);
    }
    // CloseProfile stands first in the condition so that it runs even after a failed script. Its
    // own failure shows in the exit code only when the script had passed, so a 1 or 2 from the
    // lines is kept.
    if (!CloseProfile(*profile) && exitCode == 0) exitCode = 1;
    return exitCode;
}

}  // namespace zarnavo::app
