/*
 * Turns line evaluations, pay tables, exact return figures and simulation results into a report
 * string, in a plain text and a JSON form for each. The text forms collect printf-style pieces
 * with Append, while the JSON forms chain calls on a local JsonWriter, which places the commas
 * itself. Pay tables and line wins are worked out here by asking the engine's line rules for each
 * bet; the return and simulation figures arrive finished and are only formatted or divided. The
 * writer does not check its nesting, so a Begin call needs its matching End, and a key needs
 * exactly one value after it.
 */
#include "math/report.h"

#include "engine/slot_rules.h"
#include "engine/spin_outcome.h"
#include "engine/symbols.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace zarnavo::math {

// Adds formatted text to the end of out and keeps what is already there. The arguments must match
// the format exactly, which is why callers cast fixed-width integers to long long types. One call
// adds at most 511 characters, so long passages are added to the string directly.
void Append(std::string& out, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not the length stored. A result
    // of 600 therefore appends 511 characters, the last byte of the buffer being the terminator. A
    // negative result, meaning a formatting error, appends nothing.
    if (n > 0)
        out.append(buffer,
                   static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1);
}

namespace {

std::string LineNames(const std::array<int, 3>& line)
{
    // Starting from a std::string makes each + a string concatenation.
    return std::string(engine::SymbolName(line[0])) + " " + engine::SymbolName(line[1]) + " " +
           engine::SymbolName(line[2]);
}

// Counts the wilds on a line, 0 to 3. The result serves as the column index in a pay table row.
int Wilds(const std::array<int, 3>& line)
{
    int wilds = 0;
    for (const int s : line) wilds += s == engine::WILD ? 1 : 0;
    return wilds;
}

// A ratio of two counts, 0 when there is nothing to divide by.
long double Ratio(std::uint64_t part, std::uint64_t whole)
{
    // Both counts are converted before dividing, since integer division would turn 3 / 4 into 0
    // instead of 0.75.
    return whole == 0 ? 0.0L : static_cast<long double>(part) / static_cast<long double>(whole);
}

// A probability as an exact decimal, with a scientific form beside it for the small ones.
std::string OddsText(const Fraction& f)
{
    std::string text = DecimalText(f, 10);
    const long double value = ToLongDouble(f);
    // Zero gets no scientific form, and neither does anything from 0.001 up. A value of 0.00025
    // gains " (2.5000e-04)".
    if (value > 0 && value < 0.001L) Append(text, " (%.4Le)", value);
    return text;
}

// Indexed by the number of wilds, so the order must match the cells of a pay table row.
constexpr const char* WILD_COLUMNS[4] = {"no wild", "one wild", "two wilds", "three wilds"};

}  // namespace

// Runs before each value or key is written and decides whether a comma is due. _hasItems holds one
// flag per open container, innermost last, telling whether that container already has an item. In
// [1,2] the 1 finds false, writes no comma and sets the flag; the 2 finds true and writes one.
void JsonWriter::BeforeValue()
{
    // A value that follows its key takes no comma: the key has already written it and marked the
    // container as having an item.
    if (_afterKey) {
        _afterKey = false;
        return;
    }
    // The stack is empty for the outermost value, which has no neighbour to be separated from.
    if (!_hasItems.empty()) {
        if (_hasItems.back()) _out.push_back(',');
        _hasItems.back() = true;
    }
}

JsonWriter& JsonWriter::BeginObject()
{
    // Must come before the push, so that the comma and the item mark go to the enclosing container
    // and not to the new one.
    BeforeValue();
    _out.push_back('{');
    _hasItems.push_back(false);
    return *this;
}

// Drops the flag of the closed object. The parent was marked when the object began, so its next
// item gets a comma without further work here. Needs an open container, because popping an empty
// stack is undefined.
JsonWriter& JsonWriter::EndObject()
{
    _out.push_back('}');
    _hasItems.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray()
{
    BeforeValue();
    _out.push_back('[');
    _hasItems.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    _out.push_back(']');
    _hasItems.pop_back();
    return *this;
}

// Writes the key through String, which gives it the comma and the escaping. The flag is raised
// only afterwards; set earlier, String would take the key for a value and clear it.
JsonWriter& JsonWriter::Key(std::string_view key)
{
    String(key);
    _out.push_back(':');
    _afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value)
{
    BeforeValue();
    _out.push_back('"');
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            _out.push_back('\\');
            _out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            Append(_out, "\\u%04x", static_cast<unsigned>(c));
        } else {
            _out.push_back(c);
        }
    }
    _out.push_back('"');
    return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value)
{
    BeforeValue();
    Append(_out, "%lld", static_cast<long long>(value));
    return *this;
}

JsonWriter& JsonWriter::UInt(std::uint64_t value)
{
    BeforeValue();
    Append(_out, "%llu", static_cast<unsigned long long>(value));
    return *this;
}

// JSON has no notation for infinity or NaN, so those become null. Seventeen significant digits are
// enough to read the same double back, though the extra precision of a long double is lost.
JsonWriter& JsonWriter::Number(long double value)
{
    BeforeValue();
    if (!std::isfinite(value)) {
        _out += "null";
    } else {
        Append(_out, "%.17g", static_cast<double>(value));
    }
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value)
{
    BeforeValue();
    _out += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    BeforeValue();
    _out += "null";
    return *this;
}

// Writes an object with the fraction as a string, which keeps all its digits, and a rounded number
// for readers that need no exactness. It counts as one value, so it can follow a key directly.
JsonWriter& JsonWriter::Odds(const Fraction& value)
{
    return BeginObject().Key("exact").String(FractionText(value)).Key("value").Number(ToLongDouble(value)).EndObject();
}

// Evaluates each ordered combination of three symbols at this bet and groups the results by win
// type and number of wilds. The functions that print the table pair row t with WIN_TYPES[t], so
// WinTypeSlot must give a type's position in that list.
PayTable BuildPayTable(int bet)
{
    PayTable table{};
    for (int s0 = 0; s0 < engine::SYMBOL_COUNT; ++s0) {
        for (int s1 = 0; s1 < engine::SYMBOL_COUNT; ++s1) {
            for (int s2 = 0; s2 < engine::SYMBOL_COUNT; ++s2) {
                const std::array<int, 3> line{s0, s1, s2};
                const engine::LineWin result = engine::EvaluateLine(s0, s1, s2, bet);
                PayCell& cell =
                    table[static_cast<std::size_t>(WinTypeSlot(result.type))][static_cast<std::size_t>(Wilds(line))];
                // A count of zero marks a cell not met before; its first line supplies both the
                // pay and the example. A later line with another pay only clears uniform, so pay
                // then holds just the first amount found. The count must go up after this test.
                if (cell.lines == 0) {
                    cell.pay = result.win;
                    cell.example = line;
                } else if (cell.pay != result.win) {
                    cell.uniform = false;
                }
                ++cell.lines;
            }
        }
    }
    return table;
}

// Type and marks are printed once, taken from the first bet, or from a bet of 1 when the list is
// empty. In that case no win lines follow.
std::string EvalText(const std::array<int, 3>& line, std::span<const int> bets)
{
    std::string out;
    const engine::LineWin first = engine::EvaluateLine(line[0], line[1], line[2], bets.empty() ? 1 : bets[0]);
    Append(out, "line      %d %d %d (%s)\n", line[0], line[1], line[2], LineNames(line).c_str());
    Append(out, "win type  %d (%s)\n", first.type, engine::WinTypeName(first.type));
    Append(out, "marks     %d %d %d\n", first.marks[0], first.marks[1], first.marks[2]);
    for (const int bet : bets) {
        Append(out, "win       %d at bet %d\n", engine::EvaluateLine(line[0], line[1], line[2], bet).win, bet);
    }
    return out;
}

// Takes type and marks as EvalText does. An empty bet list gives an empty "wins" array, so the key
// is present either way.
std::string EvalJson(const std::array<int, 3>& line, std::span<const int> bets)
{
    const engine::LineWin first = engine::EvaluateLine(line[0], line[1], line[2], bets.empty() ? 1 : bets[0]);
    JsonWriter json;
    json.BeginObject().Key("command").String("eval");
    json.Key("line").BeginArray();
    for (const int s : line) json.Int(s);
    json.EndArray().Key("symbols").BeginArray();
    for (const int s : line) json.String(engine::SymbolName(s));
    json.EndArray();
    json.Key("type").Int(first.type).Key("typeName").String(engine::WinTypeName(first.type));
    json.Key("marks").BeginArray();
    for (const int m : first.marks) json.Int(m);
    json.EndArray().Key("wins").BeginArray();
    for (const int bet : bets) {
        json.BeginObject()
            .Key("bet")
            .Int(bet)
            .Key("win")
            .Int(engine::EvaluateLine(line[0], line[1], line[2], bet).win)
            .EndObject();
    }
    json.EndArray().EndObject();
    return json.Text() + "\n";
}

std::string PayTableText(std::span<const int> bets)
{
    std::string out;
    for (const int bet : bets) {
        if (!out.empty()) out += "\n";
        const PayTable table = BuildPayTable(bet);
        Append(out, "Pay table at bet %d: credits one machine's payline wins\n", bet);
        // The width 19 equals the row label below: 3 for the number, 1 space and 15 for the name.
        // Changing one means changing the other.
        Append(out, "%-19s", "win type");
        for (const char* column : WILD_COLUMNS) Append(out, "%12s", column);
        Append(out, "%8s\n", "lines");
        for (std::size_t t = 0; t < WIN_TYPES.size(); ++t) {
            const int type = WIN_TYPES[t];
            Append(out, "%3d %-15s", type, engine::WinTypeName(type));
            int lines = 0;
            for (const PayCell& cell : table[t]) {
                lines += cell.lines;
                // Emptiness is tested first, because an empty cell has no pay to show. A cell with
                // differing pays prints "varies", as its stored pay speaks for one line only.
                if (cell.lines == 0) {
                    Append(out, "%12s", "-");
                } else if (!cell.uniform) {
                    Append(out, "%12s", "varies");
                } else {
                    Append(out, "%12d", cell.pay);
                }
            }
            Append(out, "%8d\n", lines);
        }
    }
    // This note is fixed prose and is added once after all tables, even for an empty bet list. Its
    // symbol count and multipliers do not follow the engine's constants, so a rule change has to
    // be carried over by hand.
    out +=
        "\n"
        "A wild completes any line of one paying symbol and triples the win once per wild; a wild beside\n"
        "one six multiplies it but does not stand in for a second six. \"-\": no line of that kind (two\n"
        "sixes and a wild, for instance, are three sixes). \"lines\": how many of the 7 x 7 x 7 symbol\n"
        "combinations land in the row. Machines that show the same winning line multiply each other's\n"
        "wins: twins x2, triplets x3, quadruplets x4.\n";
    return out;
}

std::string PayTableJson(std::span<const int> bets)
{
    JsonWriter json;
    json.BeginObject().Key("command").String("paytable").Key("tables").BeginArray();
    for (const int bet : bets) {
        const PayTable table = BuildPayTable(bet);
        json.BeginObject().Key("bet").Int(bet).Key("rows").BeginArray();
        for (std::size_t t = 0; t < WIN_TYPES.size(); ++t) {
            json.BeginObject().Key("type").Int(WIN_TYPES[t]).Key("typeName").String(engine::WinTypeName(WIN_TYPES[t]));
            json.Key("cells").BeginArray();
            for (std::size_t w = 0; w < table[t].size(); ++w) {
                const PayCell& cell = table[t][w];
                // Empty cells are left out, so a cell's place in the array does not tell its wild
                // count; readers must use "wilds".
                if (cell.lines == 0) continue;
                json.BeginObject().Key("wilds").Int(static_cast<std::int64_t>(w)).Key("pay").Int(cell.pay);
                json.Key("uniform").Bool(cell.uniform).Key("lines").Int(cell.lines);
                json.Key("example").BeginArray();
                for (const int s : cell.example) json.Int(s);
                json.EndArray().EndObject();
            }
            json.EndArray().EndObject();
        }
        json.EndArray().EndObject();
    }
    json.EndArray().EndObject();
    return json.Text() + "\n";
}

// Prints one block per run, blank lines between them, with each exact figure as a decimal and as a
// fraction.
std::string RtpText(std::span<const RtpRun> runs)
{
    std::string out;
    for (const RtpRun& run : runs) {
        const RtpFigures& f = run.figures;
        if (!out.empty()) out += "\n";
        Append(out, "Luck chance %d%%, bet %d (exact, from the strips and the stop draw)\n", run.chance, f.bet);
        // The temporary strings live until the whole statement ends, so their c_str() pointers
        // stay valid inside Append.
        Append(out, "  expected win of one machine    %s credits  = %s\n", DecimalText(f.machineWin, 6).c_str(),
               FractionText(f.machineWin).c_str());
        Append(out, "  expected total win of a spin   %s credits  = %s\n", DecimalText(f.totalWin, 6).c_str(),
               FractionText(f.totalWin).c_str());
        Append(out, "    (four machines, identical-line bonus included; the spin costs %d)\n", engine::MACHINE * f.bet);
        // The percentage is the ratio times 100, so a return of 0.95 reads 95.0000%.
        Append(out, "  return to player               %s (%.4Lf%%)  = %s\n", DecimalText(f.rtp, 8).c_str(),
               100 * ToLongDouble(f.rtp), FractionText(f.rtp).c_str());
        Append(out, "  hit rate of one machine        %s  = %s\n", DecimalText(f.hitRate, 8).c_str(),
               FractionText(f.hitRate).c_str());
        out += "  win types of one machine:\n";
        for (std::size_t t = 0; t < WIN_TYPES.size(); ++t) {
            Append(out, "    %3d %-15s %s  = %s\n", WIN_TYPES[t], engine::WinTypeName(WIN_TYPES[t]),
                   OddsText(f.typeOdds[t]).c_str(), FractionText(f.typeOdds[t]).c_str());
        }
        Append(out,
               "  identical winning lines, expected groups per spin: twin groups %.6Lf, triplets %.4Le, "
               "quadruplets %.4Le\n",
               f.twinGroups, f.triplets, f.quadruplets);
    }
    return out;
}

std::string RtpJson(std::span<const RtpRun> runs)
{
    JsonWriter json;
    json.BeginObject().Key("command").String("rtp").Key("results").BeginArray();
    for (const RtpRun& run : runs) {
        const RtpFigures& f = run.figures;
        json.BeginObject().Key("chance").Int(run.chance).Key("bet").Int(f.bet);
        json.Key("machineWin").Odds(f.machineWin).Key("totalWin").Odds(f.totalWin);
        json.Key("rtp").Odds(f.rtp).Key("hitRate").Odds(f.hitRate);
        json.Key("winTypes").BeginArray();
        for (std::size_t t = 0; t < WIN_TYPES.size(); ++t) {
            json.BeginObject().Key("type").Int(WIN_TYPES[t]).Key("typeName").String(engine::WinTypeName(WIN_TYPES[t]));
            json.Key("probability").Odds(f.typeOdds[t]).EndObject();
        }
        json.EndArray();
        // The group figures are plain floating-point numbers, not fractions, so they are written
        // without an "exact" part.
        json.Key("groupsPerSpin")
            .BeginObject()
            .Key("twinGroups")
            .Number(f.twinGroups)
            .Key("triplets")
            .Number(f.triplets);
        json.Key("quadruplets").Number(f.quadruplets).EndObject();
        json.EndObject();
    }
    json.EndArray().EndObject();
    return json.Text() + "\n";
}

// Shows the requested options first, then what was really played. Ratios divide by the played or
// charged amounts and not by the requested spins, so they also hold for a run that stopped early;
// with nothing played, Ratio yields 0.
std::string SimulationText(const SimulationReport& r, bool seedGiven)
{
    const SimulationOptions& o = r.options;
    std::string out;
    Append(out, "Simulation of %llu spins at bet %d, seed %llu (%s), %lld credits, spin count from %d\n",
           static_cast<unsigned long long>(o.spins), o.bet, static_cast<unsigned long long>(o.seed),
           seedGiven ? "given" : "random", static_cast<long long>(o.credit), o.spinCount);
    if (r.outOfCredit) {
        Append(out, "Stopped after %llu spins: %lld credits cannot pay a spin of %d. The report so far:\n",
               static_cast<unsigned long long>(r.played), static_cast<long long>(r.finalCredit),
               engine::MACHINE * o.bet);
    }
    Append(out, "  spins played                %llu\n", static_cast<unsigned long long>(r.played));
    Append(out, "  credits charged / won       %llu / %llu\n", static_cast<unsigned long long>(r.charged),
           static_cast<unsigned long long>(r.won));
    Append(out, "  return to player            %.6Lf\n", Ratio(r.won, r.charged));
    // The order must match the slots of wonAt, chargedAt and spinsAt: 0 for the normal chance, 1
    // for the lucky one.
    constexpr int CHANCES[2] = {engine::NORMAL_CHANCE, engine::LUCKY_CHANCE};
    for (std::size_t i = 0; i < 2; ++i) {
        Append(out, "    at chance %d%%             %.6Lf over %llu spins\n", CHANCES[i],
               Ratio(r.wonAt[i], r.chargedAt[i]), static_cast<unsigned long long>(r.spinsAt[i]));
    }
    Append(out, "  hit rate (spins with a win) %.6Lf\n", Ratio(r.winningSpins, r.played));
    // Each spin plays all machines, so the divisor is spins times machines: with four machines,
    // 1000 spins make 4000 results.
    Append(out, "  hit rate of one machine     %.6Lf\n", Ratio(r.winningMachines, r.played * engine::MACHINE));
    Append(out, "  share of spins at chance 60 %.6Lf\n", Ratio(r.spinsAt[1], r.played));
    out += "  lucky streaks by length    ";
    for (int length = SHORTEST_STREAK; length <= LONGEST_STREAK; ++length) {
        // streaks is indexed by the length itself, not by the distance from SHORTEST_STREAK.
        Append(out, " %d: %llu", length, static_cast<unsigned long long>(r.streaks[static_cast<std::size_t>(length)]));
    }
    out += "\n";
    // A length above zero means the run ended inside a streak. It gets its own line because the
    // counts above leave it out.
    if (r.openStreakLength > 0) {
        Append(out, "    one streak of %d cut short by the end of the run after %d spins (not counted above)\n",
               r.openStreakLength, r.openStreakPlayed);
    }
    // groups is indexed by how many machines share a line, hence 2 for twins, 3 for triplets and 4
    // for quadruplets.
    Append(out, "  identical winning lines     twin groups %llu, triplets %llu, quadruplets %llu\n",
           static_cast<unsigned long long>(r.groups[2]), static_cast<unsigned long long>(r.groups[3]),
           static_cast<unsigned long long>(r.groups[4]));
    Append(out, "  final credit                %lld\n", static_cast<long long>(r.finalCredit));
    return out;
}

// Gives the same figures as SimulationText, with the charged and won amounts per chance added.
std::string SimulationJson(const SimulationReport& r, bool seedGiven)
{
    const SimulationOptions& o = r.options;
    JsonWriter json;
    json.BeginObject().Key("command").String("simulate");
    json.Key("spins").UInt(o.spins).Key("seed").UInt(o.seed).Key("seedGiven").Bool(seedGiven);
    json.Key("credit").Int(o.credit).Key("bet").Int(o.bet).Key("spinCount").Int(o.spinCount);
    json.Key("played").UInt(r.played).Key("outOfCredit").Bool(r.outOfCredit);
    json.Key("charged").UInt(r.charged).Key("won").UInt(r.won).Key("rtp").Number(Ratio(r.won, r.charged));
    json.Key("byChance").BeginArray();
    constexpr int CHANCES[2] = {engine::NORMAL_CHANCE, engine::LUCKY_CHANCE};
    for (std::size_t i = 0; i < 2; ++i) {
        json.BeginObject().Key("chance").Int(CHANCES[i]).Key("spins").UInt(r.spinsAt[i]);
        json.Key("charged").UInt(r.chargedAt[i]).Key("won").UInt(r.wonAt[i]);
        json.Key("rtp").Number(Ratio(r.wonAt[i], r.chargedAt[i])).EndObject();
    }
    json.EndArray();
    json.Key("hitRate").Number(Ratio(r.winningSpins, r.played));
    json.Key("machineHitRate").Number(Ratio(r.winningMachines, r.played * engine::MACHINE));
    json.Key("luckyShare").Number(Ratio(r.spinsAt[1], r.played));
    json.Key("streaks").BeginObject();
    for (int length = SHORTEST_STREAK; length <= LONGEST_STREAK; ++length) {
        // JSON keys must be strings, so the streak length is converted; the temporary lasts until
        // the statement ends, long enough for Key to copy it out.
        json.Key(std::to_string(length)).UInt(r.streaks[static_cast<std::size_t>(length)]);
    }
    json.EndObject();
    // The key is written in both cases, with null when no streak was open, so readers need not
    // test for its presence.
    json.Key("openStreak");
    if (r.openStreakLength > 0) {
        json.BeginObject().Key("length").Int(r.openStreakLength).Key("played").Int(r.openStreakPlayed).EndObject();
    } else {
        json.Null();
    }
    json.Key("twinGroups").UInt(r.groups[2]).Key("triplets").UInt(r.groups[3]).Key("quadruplets").UInt(r.groups[4]);
    json.Key("finalCredit").Int(r.finalCredit);
    json.EndObject();
    return json.Text() + "\n";
}

}  // namespace zarnavo::math
