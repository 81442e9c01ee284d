#include "app/script.h"

#include "app/assets_location.h"
#include "app/parse.h"
#include "platform/text.h"

#include "app/profile.h"
#include "app/scene.h"
#include "platform/headless/headless_ads.h"
#include "platform/headless/headless_games.h"
#include "platform/headless/headless_http.h"
#include "platform/headless/headless_notifications.h"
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
        quoted += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    }
    return quoted + (text.size() > MAX_QUOTED ? "...'" : "'");
}

bool ParseIsoUtc(std::string_view text, long long& seconds)
{
    const auto utc = platform::ParseIsoUtc(text);
    if (utc) seconds = utc->time_since_epoch().count();
    return utc.has_value();
}

// Parses `VERB ARGS` of a fake service against its table.
bool ParseServiceLine(const platform::headless::ScriptVerbTable& table, std::string_view rest, ScriptCommand& command,
                      std::string& error)
{
    command.kind = Kind::Service;
    command.text = std::string(table.service);
    const std::string_view verb = NextWord(rest);
    const platform::headless::ScriptVerb* spec = table.Find(verb);
    if (spec == nullptr) {
        std::string known;
        for (const auto& v : table.verbs) known += (known.empty() ? "" : ", ") + std::string(v.verb);
        const std::string service(table.service);
        error = verb.empty() ? service + " wants a verb: " + known
                             : "unknown " + service + " verb " + Quoted(verb) + " (" + known + ")";
        return false;
    }
    command.value = std::string(verb);
    if (spec->isRestOfLine) {
        if (const std::string_view text = TrimLine(rest); !text.empty()) command.args.emplace_back(text);
    } else {
        for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest))
            command.args.emplace_back(word);
    }
    if (command.args.size() < spec->minArgs || command.args.size() > spec->maxArgs ||
        (spec->check != nullptr && !spec->check(command.args))) {
        error = std::string(table.service) + " " + std::string(verb) + " wants " + std::string(spec->usage);
        return false;
    }
    return true;
}

const platform::headless::ScriptVerbTable* FindService(std::string_view name)
{
    for (const auto& table : ScriptServices()) {
        if (table.service == name) return &table;
    }
    return nullptr;
}

bool ParseScreen(std::string_view rest, ScriptCommand& command, std::string& error)
{
    const std::string_view size = NextWord(rest);
    if (!ParseSize(size, command.width, command.height)) {
        error = "screen wants a size such as 1080x1920, " + std::string(SCREEN_LIMITS);
        return false;
    }
    for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
        if (word == "safe") {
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

}  // namespace

std::span<const platform::headless::ScriptVerbTable> ScriptServices()
{
    using namespace platform::headless;
    static const std::array TABLES{HeadlessOs::TABLE,          HeadlessAds::TABLE,        HeadlessNotifications::TABLE,
                                   HeadlessPermissions::TABLE, HeadlessJavaBridge::TABLE, HeadlessGames::TABLE,
                                   HeadlessHttp::TABLE,        HeadlessDebugLog::TABLE};
    return TABLES;
}

std::optional<ScriptCommand> ParseScriptLine(std::string_view line, std::string& error)
{
    std::string_view rest = TrimLine(line);
    if (rest.empty() || rest.front() == '#') return std::nullopt;
    const std::string_view word = NextWord(rest);
    ScriptCommand command;
    error.clear();
    if (word == "clock") {
        command.kind = Kind::Clock;
        command.text = std::string(TrimLine(rest));
        if (!ParseIsoUtc(command.text, command.utcSeconds))
            error = "clock wants a UTC time such as 2025-03-01T10:00:00Z";
    } else if (word == "screen") {
        command.kind = Kind::Screen;
        ParseScreen(rest, command, error);
    } else if (word == "seed") {
        command.kind = Kind::Seed;
        if (!ParseNumber(TrimLine(rest), command.seed)) error = "seed wants a whole number";
    } else if (word == "start") {
        command.kind = Kind::Start;
        if (!TrimLine(rest).empty()) error = "start takes nothing more";
    } else if (word == "advance") {
        command.kind = Kind::Advance;
        if (!ParseNumber(TrimLine(rest), command.seconds) || !std::isfinite(command.seconds) || command.seconds < 0.0 ||
            command.seconds > 1e6) {
            error = "advance wants a number of seconds";
        }
    } else if (word == "tap") {
        command.kind = Kind::Tap;
        // Node names may hold spaces, even two in a row: the name is the rest of the line.
        command.text = std::string(TrimLine(rest));
        if (command.text.empty()) error = "tap wants the name of a node";
    } else if (word == "dump") {
        command.kind = Kind::Dump;
        command.text = std::string(TrimLine(rest));
        if (command.text != "prefs" && command.text != "tree" && command.text != "sounds" && command.text != "links" &&
            FindService(command.text) == nullptr) {
            error = "dump wants prefs, tree, sounds, links";
            for (const auto& table : ScriptServices()) error += " or " + std::string(table.service);
        }
    } else if (word == "background" || word == "foreground") {
        command.kind = word == "background" ? Kind::Background : Kind::Foreground;
        if (!TrimLine(rest).empty()) error = std::string(word) + " takes nothing more";
    } else if (const auto* service = FindService(word)) {
        ParseServiceLine(*service, rest, command, error);
    } else if (word == "expect-pref") {
        command.kind = Kind::ExpectPref;
        command.text = std::string(NextWord(rest));
        command.value = std::string(TrimLine(rest));
        if (command.text.empty()) error = "expect-pref wants a key and a value";
    } else if (word == "set-pref") {
        command.kind = Kind::SetPref;
        command.text = std::string(NextWord(rest));
        command.value = std::string(TrimLine(rest));
        if (command.text.empty()) error = "set-pref wants a key and a value";
    } else if (word == "expect-text") {
        // expect-text NAME = TEXT: node names hold spaces, so " = " parts the name from the text.
        command.kind = Kind::ExpectText;
        const std::string_view body = TrimLine(rest);
        const std::size_t equals = body.find(" = ");
        if (equals == std::string_view::npos || TrimLine(body.substr(0, equals)).empty()) {
            error = "expect-text wants NAME = TEXT";
        } else {
            command.text = std::string(TrimLine(body.substr(0, equals)));
            command.value = std::string(TrimLine(body.substr(equals + 3)));
        }
    } else {
        error = "unknown command " + Quoted(word);
    }
    if (!error.empty()) return std::nullopt;
    return command;
}

namespace {

std::string Number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The game on a backend, started when the script first needs it.
class ScriptRun {
public:
    ScriptRun(ScriptBackend& backend, platform::SecurePrefs& prefs, std::ostream& out)
        : _backend(backend), _prefs(prefs), _out(out), _input(backend.GetRuntime().Root())
    {
        backend.GetRuntime().SetInputHandler([this] { DeliverTaps(); });
    }

    bool IsStarted() const { return _game != nullptr; }

    void Start()
    {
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
            if (command.text == "prefs") DumpPrefs();
            if (command.text != "prefs") Start();
            if (command.text == "tree") DumpTree(_backend.GetRuntime().Root(), 0);
            if (command.text == "sounds") _backend.DumpSounds(_out);
            if (command.text == "links") _backend.DumpLinks(_out);
            if (FindService(command.text) != nullptr) {
                if (const auto* fake = _backend.Fake(command.text)) fake->Dump(_out);
            }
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
            if (fake == nullptr) {
                failure = "this backend has no " + command.text + " service";
                return false;
            }
            return fake->RunVerb(command.value, command.args, failure);
        }
        case Kind::SetPref: _prefs.SetString(command.text, command.value); return true;
        case Kind::ExpectText: {
            Start();
            const platform::Node* node = _backend.GetRuntime().Root().FindDescendant(command.text);
            const auto* label = node != nullptr ? node->GetBehaviour<platform::Label>() : nullptr;
            if (label != nullptr && label->text == command.value) return true;
            failure = "text of " + JsonString(command.text) + " is " +
                      (label != nullptr ? JsonString(label->text) : std::string("missing")) + ", expected " +
                      JsonString(command.value);
            return false;
        }
        case Kind::ExpectPref: {
            const auto stored = _prefs.Find(command.text);
            if (stored == command.value) return true;
            failure = "pref " + command.text + " is " + (stored ? JsonString(*stored) : std::string("absent")) +
                      ", expected " + JsonString(command.value);
            return false;
        }
        }
        return true;
    }

private:
    bool Tap(const std::string& name, std::string& failure)
    {
        platform::Node* node = _backend.GetRuntime().Root().FindDescendant(name);
        if (node == nullptr || !node->IsActiveInHierarchy()) {
            failure = "no active node named " + JsonString(name);
            return false;
        }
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
        _taps.clear();
    }

    void DumpPrefs()
    {
        for (const auto& [key, value] : _prefs.Entries()) {
            _out << "{\"key\":" << JsonString(key) << ",\"value\":" << JsonString(value) << "}\n";
        }
    }

    void DumpTree(const platform::Node& node, int depth)
    {
        const auto world = platform::WorldTransformOf(node);
        _out << "{\"depth\":" << depth << ",\"name\":" << JsonString(node.Name())
             << ",\"x\":" << Number(node.Position().x) << ",\"y\":" << Number(node.Position().y)
             << ",\"w\":" << Number(node.Size().x) << ",\"h\":" << Number(node.Size().y)
             << ",\"scale\":" << Number(node.Scale().x) << ",\"world_x\":" << Number(world.position.x)
             << ",\"world_y\":" << Number(world.position.y) << ",\"active\":" << (node.IsActive() ? "true" : "false");
        if (const auto* image = node.GetBehaviour<platform::Image>()) {
            _out << ",\"sprite\":" << (image->sprite != nullptr ? JsonString(image->sprite->name) : "null")
                 << ",\"alpha\":" << Number(image->color.a);
        }
        if (const auto* label = node.GetBehaviour<platform::Label>()) _out << ",\"text\":" << JsonString(label->text);
        if (node.GetBehaviour<platform::Button>() != nullptr) _out << ",\"button\":true";
        _out << "}\n";
        for (std::size_t i = 0; i < node.ChildCount(); ++i) DumpTree(*node.ChildAt(i), depth + 1);
    }

    ScriptBackend& _backend;
    platform::SecurePrefs& _prefs;
    std::ostream& _out;
    platform::PointerInput _input;
    std::vector<platform::Vec2> _taps;
    engine::Game* _game = nullptr;
};

// The headless backend as a play script drives it: frames of exactly 1/60 s, a clock the script
// sets, recorded sounds and links, fetched files in a directory.
class HeadlessScriptBackend final : public ScriptBackend {
public:
    HeadlessScriptBackend(platform::SecurePrefs& prefs, const std::filesystem::path& cacheDir,
                          const std::filesystem::path& assetDir, std::ostream& err)
        : _cache(cacheDir), _headless(platform::SystemClock().UtcNow(), prefs, 1, {.cache = &_cache})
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
    void DumpSounds(std::ostream& out) override { WriteSoundEvents(out, _headless.audio, _headless.resources); }
    void DumpLinks(std::ostream& out) override { WriteLinks(out, _headless.os); }
    platform::headless::ScriptableFake* Fake(std::string_view service) override { return _headless.Fake(service); }

private:
    platform::DirectoryCache _cache;
    platform::headless::HeadlessPlatform _headless;
};

}  // namespace

void WriteSoundEvents(std::ostream& out, const platform::headless::HeadlessAudio& audio,
                      const platform::Resources& resources)
{
    using Event = platform::headless::HeadlessAudio::Kind;
    for (const auto& event : audio.Events()) {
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

std::optional<std::vector<ScriptLine>> ReadScript(const std::filesystem::path& scriptFile, std::ostream& err)
{
    const std::string name = scriptFile.string();
    const auto cannotRead = [&](int error) {
        err << "zarnavo: cannot read the script " << name << ": " << std::strerror(error) << "\n";
        return std::nullopt;
    };
    // A named pipe or a device is not opened, nor a link followed, nor a file read with no end in sight.
    platform::OpenedFile file = platform::OpenRegularFile(scriptFile, O_RDONLY);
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
    if (static_cast<std::uintmax_t>(file.info.st_size) > MAX_SCRIPT_BYTES) return tooLarge();
    std::size_t total = 0;

    // Every line is parsed before any runs, so a typo near the end does not leave half a run behind.
    std::vector<ScriptLine> lines;
    std::string line;
    std::string error;
    int number = 1;
    const auto take = [&] {
        if (auto command = ParseScriptLine(line, error)) {
            lines.push_back({number, std::move(*command)});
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
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return cannotRead(errno);
        if (got == 0) break;
        // The file may have grown since it was opened.
        total += static_cast<std::size_t>(got);
        if (total > MAX_SCRIPT_BYTES) return tooLarge();
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        while (!chunk.empty()) {
            const std::size_t end = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, end);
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
    if (!line.empty() && !take()) return std::nullopt;
    return lines;
}

int RunScriptLines(ScriptBackend& backend, platform::SecurePrefs& prefs, const std::vector<ScriptLine>& lines,
                   const std::string& scriptName, std::ostream& out, std::ostream& err, bool startAtEnd)
{
    int exitCode = 0;
    ScriptRun run(backend, prefs, out);
    for (const auto& [number, command] : lines) {
        if (command.kind == Kind::Screen && run.IsStarted()) {
            err << scriptName << ":" << number << ": screen must come before the game starts\n";
            exitCode = 2;
            break;
        }
        std::string failure;
        if (!run.Run(command, failure)) {
            err << scriptName << ":" << number << ": " << failure << "\n";
            exitCode = 1;
            break;
        }
    }
    if (exitCode == 0 && startAtEnd) run.Start();
    out.flush();
    return exitCode;
}

int RunScript(const std::filesystem::path& profileDir, const std::filesystem::path& cacheDir,
              const std::filesystem::path& scriptFile, const std::filesystem::path& assetDir, std::ostream& out,
              std::ostream& err, platform::Durability durability)
{
    const auto lines = ReadScript(scriptFile, err);
    if (!lines) return 2;
    auto profile = OpenProfile(profileDir, durability);
    if (!profile) return 1;
    int exitCode = 0;
    {
        HeadlessScriptBackend backend(*profile, cacheDir, assetDir, err);
        exitCode = RunScriptLines(backend, *profile, *lines, scriptFile.string(), out, err, false);
    }
    if (!CloseProfile(*profile) && exitCode == 0) exitCode = 1;
    return exitCode;
}

}  // namespace zarnavo::app
