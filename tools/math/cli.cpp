/*
 * Turns a command line into one call of the slot-machine mathematics and prints the result as text
 * or JSON. RunMathTool looks for --help, lets Parser fill an Arguments, then switches on the
 * command, copies the given options over the defaults of the options structs and hands the result
 * to a report function. Parser checks syntax, ranges and required options beforehand, so the
 * command branches use the parsed values without checking them again. Reports go to `out` and
 * errors to `err`, with exit status 2 for a failure.
 */
#include "math/cli.h"

#include "engine/slot_rules.h"
#include "engine/spin_outcome.h"
#include "math/par.h"
#include "math/report.h"
#include "math/rtp.h"
#include "math/simulate.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zarnavo::math {

namespace {

// The ranges and defaults in this text are written by hand. The ranges repeat the constants below
// and the bounds in Parse, so a change to one needs the same change here.
constexpr std::string_view USAGE =
    "usage: zarnavo-math COMMAND [OPTIONS] [--json]\n"
    "\n"
    "commands:\n"
    "  eval S0 S1 S2 [--bet B]      win type, marks and win of one payline (symbols 0 to 6:\n"
    "                               0 blank, 1 wild, 2 seven, 3 triple bar, 4 double bar,\n"
    "                               5 single bar, 6 six)\n"
    "  paytable [--bet B]           the pay table of every bet, or of bet B\n"
    "  rtp [--bet B] [--chance C]   exact return to player, hit rate and win-type odds for luck\n"
    "                               chances 30 and 60 (or C, 0 to 100) and every bet (or B)\n"
    "  simulate --spins N [--seed S] [--credit C] [--bet B] [--spin-count K] [--threads T]\n"
    "                               play N spins through the game's outcome code; stops early\n"
    "                               when the credits cannot pay a spin (defaults: credit 1000,\n"
    "                               bet 3, spin count 0, a random seed that the report shows);\n"
    "                               blocks of 2^20 spins each draw from their own stream of the\n"
    "                               seed, so the report is the same on any number of threads\n"
    "  par [--seed S] [--players P] [--horizon H] [--seconds-per-spin T] [--video-seconds V]\n"
    "      [--video-fill F] [--threads T] [--svg FILE]\n"
    "                               the PAR sheet: its definitions, the strips and stop weights,\n"
    "                               variance, volatility index, net-win frequency, return bands\n"
    "                               with their true percentiles, the return's share by award, the\n"
    "                               top awards and the odds of the awards, the game as played by\n"
    "                               credit band (computed); the luck control in play without\n"
    "                               bonuses, with the hourly and daily ones and with rewarded\n"
    "                               videos too (a video runs V s, default 30, and F % of the tries\n"
    "                               show one, default 90), and sessions from 1000 credits (P\n"
    "                               simulated players per bet, default 2000, of up to H spins,\n"
    "                               default 10000; seed 1); --svg also draws the win distribution\n"
    "                               and the sessions' survival curve into FILE\n"
    "\n"
    "options:\n"
    "  --bet B        bet per machine, 1 to 3\n"
    "  --json         one JSON document on stdout instead of text\n"
    "  --threads T    threads to run on, 1 to 1024 (default: one per core)\n"
    "  --help         this text\n"
    "  N: 1 to 10^15; C (credit): 0 to 10^15; K: 0 to 2147483647; S: 0 to 2^64 - 1;\n"
    "  P: 2 to 10^6; H: 1 to 10^7; T (seconds per spin): 1 to 3600; V: 0 to 3600; F: 0 to 100\n"
    "\n"
    "exit status: 0 done, 2 bad arguments\n";

// Unsigned like the `spins` field, while MAX_CREDIT is signed like `credit`: Set deduces one type
// from the field and both bounds, and mixed types would not compile.
constexpr std::uint64_t MAX_SPINS = 1'000'000'000'000'000;
constexpr std::int64_t MAX_CREDIT = 1'000'000'000'000'000;
constexpr int MAX_THREADS = 1024;

enum class Command { EVAL, PAYTABLE, RTP, SIMULATE, PAR };

// An empty optional means that the option was not given. Set uses that to refuse repeats, and
// RunMathTool uses it to leave a default alone, so defaults don't belong in this struct.
struct Arguments {
    Command command = Command::EVAL;
    bool json = false;
    std::vector<int> symbols;
    std::optional<int> bet;
    std::optional<int> chance;
    std::optional<std::uint64_t> spins;
    std::optional<std::uint64_t> seed;
    std::optional<std::int64_t> credit;
    std::optional<int> spinCount;
    std::optional<int> threads;
    std::optional<int> players;
    std::optional<int> horizon;
    std::optional<int> secondsPerSpin;
    std::optional<int> videoSeconds;
    std::optional<int> videoFill;
    std::optional<std::string> svg;
};

// A decimal integer that is the whole text and lies in [low, high].
template <class T>
std::optional<T> ParseNumber(std::string_view text, T low, T high)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars takes no leading space or plus sign and stops at the first character that doesn't
    // fit. "3x" therefore fails on `ptr != end`, " 3" and "+3" fail on `ec`, and so does a number
    // too large for T.
    if (text.empty() || ec != std::errc{} || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

// Reads the arguments once from left to right and stops at the first mistake, whose message Error
// returns. It keeps only a view of the arguments, so they must outlive it. Parse expects a fresh
// Arguments, because a value already in it would count as given twice.
class Parser {
public:
    explicit Parser(std::span<const std::string_view> args) : _args(args) {}

    // Fills `a`; returns false with `error` set when the arguments are wrong.
    bool Parse(Arguments& a)
    {
        if (_args.empty()) return Fail("no command");
        // The command has to come first: "--json rtp" is refused as an unknown command '--json'.
        const std::string_view name = _args[0];
        if (name == "eval") {
            a.command = Command::EVAL;
        } else if (name == "paytable") {
            a.command = Command::PAYTABLE;
        } else if (name == "rtp") {
            a.command = Command::RTP;
        } else if (name == "simulate") {
            a.command = Command::SIMULATE;
        } else if (name == "par") {
            a.command = Command::PAR;
        } else {
            return Fail("unknown command '" + std::string(name) + "'");
        }
        for (std::size_t i = 1; i < _args.size(); ++i) {
            const std::string_view arg = _args[i];
            // Whatever doesn't begin with two dashes is positional, so "-1" is read as a symbol
            // and refused by its range, not as an option.
            if (arg.size() < 2 || arg.substr(0, 2) != "--") {
                if (a.command != Command::EVAL) return Fail("unexpected argument '" + std::string(arg) + "'");
                if (a.symbols.size() == 3) return Fail("eval takes three symbols");
                const auto symbol = ParseNumber(arg, 0, engine::SYMBOL_COUNT - 1);
                if (!symbol) return Fail("a symbol is a code 0 to 6, not '" + std::string(arg) + "'");
                a.symbols.push_back(*symbol);
                continue;
            }
            // Handled before Allowed because it suits each command and, unlike the options below,
            // takes no value.
            if (arg == "--json") {
                if (a.json) return Fail("--json given twice");
                a.json = true;
                continue;
            }
            // Runs before the value is read, so an option of another command is reported as
            // unknown even when its value is missing. An option accepted by Allowed also needs a
            // branch in the chain below; without one its value would be skipped in silence, as
            // `ok` starts out true.
            if (!Allowed(a.command, arg))
                return Fail("unknown option '" + std::string(arg) + "' for " + std::string(name));
            if (i + 1 >= _args.size()) return Fail("option " + std::string(arg) + " needs a value");
            // The next argument is the value whatever it looks like: "--bet --json" fails as a bad
            // bet, and "--svg --json" names a file "--json". Advancing `i` keeps the loop from
            // reading the value again as an argument of its own.
            const std::string_view value = _args[++i];
            bool ok = true;
            if (arg == "--bet") {
                ok = Set(a.bet, arg, value, 1, engine::MAXBET);
            } else if (arg == "--chance") {
                ok = Set(a.chance, arg, value, 0, 100);
            } else if (arg == "--spins") {
                ok = Set(a.spins, arg, value, std::uint64_t{1}, MAX_SPINS);
            } else if (arg == "--seed") {
                ok = Set(a.seed, arg, value, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max());
            } else if (arg == "--credit") {
                ok = Set(a.credit, arg, value, std::int64_t{0}, MAX_CREDIT);
            } else if (arg == "--spin-count") {
                ok = Set(a.spinCount, arg, value, 0, std::numeric_limits<int>::max());
            } else if (arg == "--threads") {
                ok = Set(a.threads, arg, value, 1, MAX_THREADS);
            } else if (arg == "--players") {
                ok = Set(a.players, arg, value, 2, 1'000'000);
            } else if (arg == "--horizon") {
                ok = Set(a.horizon, arg, value, 1, 10'000'000);
            } else if (arg == "--seconds-per-spin") {
                ok = Set(a.secondsPerSpin, arg, value, 1, 3600);
            } else if (arg == "--video-seconds") {
                ok = Set(a.videoSeconds, arg, value, 0, 3600);
            } else if (arg == "--video-fill") {
                ok = Set(a.videoFill, arg, value, 0, 100);
            } else if (arg == "--svg") {
                // A file name has no range, so this branch makes the checks for repeats and bad
                // values itself instead of through Set.
                if (a.svg) return Fail("--svg given twice");
                if (value.empty()) return Fail("--svg needs a file name");
                a.svg = std::string(value);
            }
            // Set has already stored the message.
            if (!ok) return false;
        }
        // Counted only after the loop because options may stand between symbols: "eval 1 --bet 2 1
        // 1" is valid.
        if (a.command == Command::EVAL && a.symbols.size() != 3) return Fail("eval takes three symbols");
        if (a.command == Command::SIMULATE && !a.spins) return Fail("simulate needs --spins N");
        return true;
    }

    const std::string& Error() const { return _error; }

private:
    // Which options that take a value belong to which command. Parse relies on this to keep, for
    // instance, --bet away from par, which has no use for it.
    static bool Allowed(Command command, std::string_view option)
    {
        switch (command) {
        case Command::EVAL:
        case Command::PAYTABLE: return option == "--bet";
        case Command::RTP: return option == "--bet" || option == "--chance";
        case Command::SIMULATE:
            return option == "--spins" || option == "--seed" || option == "--credit" || option == "--bet" ||
                   option == "--spin-count" || option == "--threads";
        case Command::PAR:
            return option == "--seed" || option == "--players" || option == "--horizon" ||
                   option == "--seconds-per-spin" || option == "--video-seconds" || option == "--video-fill" ||
                   option == "--threads" || option == "--svg";
        }
        return false;
    }

    template <class T>
    bool Set(std::optional<T>& field, std::string_view option, std::string_view value, T low, T high)
    {
        // Tested before parsing, so a repeated option is refused even when both values are the
        // same.
        if (field) return Fail(std::string(option) + " given twice");
        // A bad value leaves the field empty, and the message gives the permitted range from the
        // same bounds that refused it.
        field = ParseNumber(value, low, high);
        if (!field) {
            return Fail("bad value '" + std::string(value) + "' for " + std::string(option) + " (" +
                        std::to_string(low) + " to " + std::to_string(high) + ")");
        }
        return true;
    }

    bool Fail(std::string message)
    {
        // Returns false in all cases, so that callers can store the message and leave in one
        // statement.
        _error = std::move(message);
        return false;
    }

    std::span<const std::string_view> _args;
    std::string _error;
};

std::vector<int> Bets(const Arguments& a)
{
    if (a.bet) return {*a.bet};
    // The bets are written out, so this list has to follow engine::MAXBET, which bounds --bet in
    // Parse.
    return {1, 2, 3};
}

std::uint64_t RandomSeed()
{
    std::random_device device;
    // One call of the device gives an unsigned int, so two calls fill the upper and lower halves
    // of the seed. The cast comes before the shift because shifting a 32-bit value by 32 is
    // undefined.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

std::string_view Usage()
{
    return USAGE;
}

int RunMathTool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err)
{
    // Searched before parsing, so --help works in any position and wins over mistakes elsewhere:
    // "rtp --bet --help" prints the usage and returns 0.
    for (const std::string_view arg : args) {
        if (arg == "--help") {
            out << USAGE;
            return 0;
        }
    }
    Arguments a;
    Parser parser(args);
    if (!parser.Parse(a)) {
        // The message and the usage go to `err`, which leaves `out` empty for a program that reads
        // JSON from it.
        err << "zarnavo-math: " << parser.Error() << "\n" << USAGE;
        return 2;
    }

    // Used by eval, paytable and rtp, which cover several bets in one report; simulate takes its
    // single bet from the options instead.
    const std::vector<int> bets = Bets(a);
    switch (a.command) {
    case Command::EVAL: {
        // Parse let eval through only with exactly three symbols, so these indexes exist.
        const std::array<int, 3> line{a.symbols[0], a.symbols[1], a.symbols[2]};
        out << (a.json ? EvalJson(line, bets) : EvalText(line, bets));
        break;
    }
    case Command::PAYTABLE: out << (a.json ? PayTableJson(bets) : PayTableText(bets)); break;
    case Command::RTP: {
        // A given chance replaces both defaults. Without --chance and --bet the report holds 2
        // chances times 3 bets, 6 runs, grouped by chance.
        std::vector<int> chances{engine::NORMAL_CHANCE, engine::LUCKY_CHANCE};
        if (a.chance) chances = {*a.chance};
        std::vector<RtpRun> runs;
        for (const int chance : chances) {
            // The distribution depends on the chance alone, so it is computed once and shared by
            // the bets of that chance.
            const LineDistribution lines = PaylineDistribution(chance);
            for (const int bet : bets) runs.push_back({chance, ComputeRtp(lines, bet)});
        }
        out << (a.json ? RtpJson(runs) : RtpText(runs));
        break;
    }
    case Command::SIMULATE: {
        SimulationOptions options;
        // Parse refuses simulate without --spins, so the optional holds a value here.
        options.spins = *a.spins;
        options.seed = a.seed ? *a.seed : RandomSeed();
        if (a.credit) options.credit = *a.credit;
        if (a.bet) options.bet = *a.bet;
        if (a.spinCount) options.spinCount = *a.spinCount;
        if (a.threads) options.threads = *a.threads;
        const SimulationReport report = Simulate(options);
        // The second argument tells the report whether the user gave the seed or it was drawn at
        // random just now.
        out << (a.json ? SimulationJson(report, a.seed.has_value()) : SimulationText(report, a.seed.has_value()));
        break;
    }
    case Command::PAR: {
        ParOptions options;
        // Without --seed the default in ParOptions stays, so the sheet is repeatable, unlike a
        // simulate run, which draws a new seed.
        if (a.seed) options.seed = *a.seed;
        if (a.players) options.players = *a.players;
        if (a.horizon) options.horizon = *a.horizon;
        if (a.secondsPerSpin) options.secondsPerSpin = *a.secondsPerSpin;
        if (a.videoSeconds) options.videoSeconds = *a.videoSeconds;
        if (a.videoFill) options.videoFill = *a.videoFill;
        if (a.threads) options.threads = *a.threads;
        std::ofstream picture;
        if (a.svg) {
            // Opened before the sheet is computed, so that a bad path fails at once and not after
            // the long work. An existing file is emptied at this point.
            picture.open(*a.svg, std::ios::binary | std::ios::trunc);
            if (!picture) {
                err << "zarnavo-math: cannot write the picture to '" << *a.svg << "'\n" << USAGE;
                return 2;
            }
        }
        const ParSheet sheet = ComputeParSheet(options);
        if (a.svg) {
            picture << ParSvg(sheet);
            // Closing flushes the buffer, so a write that fails late, as on a full disk, shows in
            // the stream state tested next. Testing before the close could miss it.
            picture.close();
            if (!picture) {
                err << "zarnavo-math: cannot write the picture to '" << *a.svg << "'\n";
                return 2;
            }
        }
        // The sheet is printed with --svg too, but only once the picture is written; a failed
        // picture leaves `out` empty.
        out << (a.json ? ParJson(sheet) : ParText(sheet));
        break;
    }
    }
    return 0;
}

}  // namespace zarnavo::math
