/*
 * Turns a finished ParSheet into three reports: a plain text sheet, a JSON document and an SVG
 * picture. The sheet arrives with its figures worked out. What is derived here is light: payline
 * symbol weights, the share of wins in each range of the picture, and the survival curve with its
 * band. ParText and ParJson share the definitions, the player names and the chance order, so both
 * describe a figure in the same words. All three expect the layout ComputeParSheet documents, with
 * chance 30 before 60 and bets ascending from 1, and they read several vectors by fixed index.
 */
#include "engine/slot_rules.h"
#include "engine/spin_outcome.h"
#include "engine/symbols.h"
#include "math/par.h"
#include "math/report.h"

#include <algorithm>
#include <cmath>

namespace zarnavo::math {

namespace {

// 1234567 as "1,234,567".
std::string Thousands(long double value)
{
    // The sign is taken off before rounding, so the grouping below sees digits only. Halves round
    // away from zero, as llround does.
    const auto whole = static_cast<unsigned long long>(std::llround(std::fabs(value)));
    std::string digits = std::to_string(whole);
    // Commas go in from the right, so an insertion never shifts a position still to come. For
    // 1234567 the loop inserts at 4, giving "1234,567", then at 1, giving "1,234,567". Three
    // digits or fewer start at 0 or below and get none.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
    // The sign returns only when the rounded number is not zero: -0.4 prints "0" and -0.5 prints
    // "-1", matching how llround treated the magnitude.
    return (value <= -0.5L ? "-" : "") + digits;
}

// A probability as odds, "1 in 1,234", or "never" for 0.
std::string OneIn(long double p)
{
    // Zero has to leave here, before the division. A win total that a distribution cannot reach
    // therefore reads "never".
    if (p <= 0) return "never";
    const long double n = 1 / p;
    std::string out;
    // Short odds keep two decimals, because rounding would distort them: p = 0.4 gives "1 in
    // 2.50". From 100 up whole numbers are enough, so p = 0.01 gives "1 in 100".
    if (n < 100) {
        Append(out, "1 in %.2Lf", n);
    } else if (n < 1e15L) {
        // The limit of 1e15 keeps n well inside what llround can return in Thousands. Longer odds
        // switch to scientific notation instead of a long row of digits.
        out = "1 in " + Thousands(n);
    } else {
        Append(out, "1 in %.3Le", n);
    }
    return out;
}

// Takes a share, not a percentage: 0.1234 with two digits gives "12.34 %". The "*" in the format
// reads the precision from an int argument placed before the long double.
std::string Percent(long double p, int digits = 2)
{
    std::string out;
    Append(out, "%.*Lf %%", digits, 100 * p);
    return out;
}

std::string PercentRange(const Estimate& e, int digits = 2)
{
    std::string out;
    Append(out, "%.*Lf %% (%.*Lf to %.*Lf)", digits, 100 * e.value, digits, 100 * e.low, digits, 100 * e.high);
    return out;
}

// A negative count is the sheet's mark for "not broke by the horizon". It prints as "> 10,000" at
// a horizon of 10,000, so -1 never shows up as a number of spins.
std::string SpinsText(long long spins, int horizon)
{
    if (spins < 0) return "> " + Thousands(horizon);
    return Thousands(static_cast<long double>(spins));
}

// Finds figures by chance and bet, so callers need not know the order of sheet.spins. A pair that
// is not there yields the first entry, and the vector must not be empty. The result refers into
// the sheet and is valid only as long as the sheet is.
const SpinFigures& FiguresAt(const ParSheet& sheet, int chance, int bet)
{
    for (const SpinFigures& f : sheet.spins) {
        if (f.chance == chance && f.bet == bet) return f;
    }
    return sheet.spins.front();
}

// Index 0 is the normal chance and index 1 the lucky one, the same order as the sheet's vectors.
// The picture relies on it too: index 0 draws the solid bar and index 1 the pale one.
constexpr int CHANCES[2] = {engine::NORMAL_CHANCE, engine::LUCKY_CHANCE};

// Writes a complete object as the value of a key, so the caller must have written that key just
// before.
void EstimateJson(JsonWriter& json, const Estimate& e)
{
    json.BeginObject().Key("value").Number(e.value).Key("low95").Number(e.low).Key("high95").Number(e.high).EndObject();
}

// The JSON counterpart of SpinsText: a spin count beyond the horizon becomes null, so a reader of
// the data cannot mistake -1 for a real count. Like EstimateJson it supplies only the value of a
// key already written.
void SpinsJson(JsonWriter& json, long long spins)
{
    if (spins < 0) {
        json.Null();
    } else {
        json.Int(spins);
    }
}

// A share of the return, signed: "+0.0092".
std::string Share(const Fraction& f)
{
    std::string out;
    Append(out, "%+.4Lf", ToLongDouble(f));
    return out;
}

// The kinds of player as the sheet names them, in PLAYER_KINDS order: the JSON key and the text.
struct PlayerNames {
    // The key serves twice in the JSON, once under "definitions" and once in each bet's "play"
    // object, so a reader can look up what a kind of player means by the same name.
    const char* key;
    const char* name;
};
// Indexed in step with PLAYER_KINDS, so a new kind needs its names at the same position. The array
// takes its size from PLAYER_KINDS; too few entries would still compile and leave null pointers
// for the names.
constexpr std::array<PlayerNames, PLAYER_KINDS.size()> PLAYERS = {{
    {"neverCollects", "never collects"},
    {"collectsHourlyAndDaily", "collects hourly and daily"},
    {"collectsEveryBonus", "collects every bonus"},
}};

// One definition the sheet states, in the text and in the JSON.
struct Definition {
    const char* key;
    const char* term;
    // A string of its own, unlike the key and term, because some definitions are put together at
    // run time from the options. The key and term point at string literals, which outlive the
    // returned vector.
    std::string text;
};

// Builds the glossary anew for the given options, so that pace, horizon and video figures match
// the run being reported. The thresholds and percentages of the luck control, the bonus amounts
// and the statement that the return is above 1 are plain text here: a change to the game's rules
// does not reach them by itself.
std::vector<Definition> Definitions(const ParOptions& o)
{
    std::string pace;
    Append(pace, "%.1f s", o.secondsPerSpin);
    std::string video;
    Append(video, "%.0f s", o.videoSeconds);
    const std::string horizon = Thousands(o.horizon);
    const std::string hour = Thousands(SpinsPerHour(o));
    return {
        {"computed", "computed",
         "follows exactly from the strips, the stop draw and the pay table: exact fractions where the sheet "
         "gives them, extended precision elsewhere."},
        {"simulated", "simulated",
         "seeded play of the game's own rules (luck control, stop draw, pay table, identical-line bonus), with "
         "its 95 % confidence interval in brackets."},
        {"luckChance", "luck chance",
         "30 or 60: the percent chance that a reel draws its stop from the whole strip; otherwise it draws from "
         "positions 2 to 28, which keeps the wild (position 0) out of its window. Chance 60 is a lucky streak."},
        {"streak", "lucky streak",
         "7 to 11 spins at chance 60 (9 on average). Outside a streak each spin tests, in this order, with the "
         "credits after the charge: the very first spin (spin count 0) always starts one; credits below ten "
         "bets always; spin count up to 49 and credits up to 1,999: 20 %; credits up to 1,999: 0.5 %; 2,000 to "
         "9,999: 0.4 %; 10,000 and up: 0.3 %."},
        {"return", "return",
         "credits won per credit bet. A spin costs 4 x bet; its win is the four machines' wins, the "
         "identical-line bonus included."},
        {"hitRate", "hit rate", "the share of spins whose total win is above 0, however small against the cost."},
        {"netWinRate", "net win",
         "the share of spins that pay back at least their cost (a total win of 4 x bet or more)."},
        {"spinsWithTwins", "spins with twins",
         "the chance that a spin holds at least one group of exactly two machines with the same winning line "
         "(each paid twice). The rtp command's \"twin groups\" is the expected number of such groups per spin, "
         "which counts a spin with two pairs twice."},
        {"firstStart", "first start",
         "every simulated player is a new player: 1,000 credits and spin count 0, so the first spin starts a "
         "streak and the first 50 spins draw one at 20 % while the credits are up to 1,999."},
        {"noRestart", "no restart",
         "the streak timer is not stored, so a restart of the game ends a running streak; the players never "
         "restart."},
        {"broke", "broke",
         "the credits cannot pay a spin: fewer than 4 x bet, the bet held fixed (a player who lowers the bet "
         "plays on). The spin button then opens the free-credits popup."},
        {"beyondHorizon", "beyond the horizon",
         "\"> " + horizon + "\": the player still had credits after the horizon of " + horizon +
             " spins. The return is above 1 at both luck chances, so most players' credits drift upwards and "
             "the median spins until broke lies beyond any horizon: the shares broke within n spins and the "
             "credits after an hour say more."},
        {"hour", "an hour", "one spin every " + pace + ": " + hour + " spins."},
        {PLAYERS[0].key, PLAYERS[0].name, "takes no bonus and plays until broke or the horizon."},
        {PLAYERS[1].key, PLAYERS[1].name,
         "takes the hourly bonus (100) and the daily one (1,000) the moment each is ready (first 10 and 60 "
         "minutes after the first start, then every hour and every day), plays a spin every " +
             pace + " and, broke, waits for the next bonus."},
        {PLAYERS[2].key, PLAYERS[2].name,
         "the same, and watches a rewarded video (150) whenever one is ready: the first at once, the next a "
         "minute after each reward. A video runs " +
             video + "; " + std::to_string(o.videoFill) +
             " % of the tries show one to the end, and a try that none fills is made again a minute later."},
    };
}

// `text` wrapped to lines of at most 100 characters, the first after `lead`, the rest indented by
// `indent`.
std::string Wrapped(const std::string& lead, const std::string& text, std::size_t indent = 4)
{
    // Greedy filling: a word joins the current line if it still fits, otherwise it opens a new
    // one. Width is counted in bytes, which equals characters as long as the text is ASCII.
    constexpr std::size_t WIDTH = 100;
    std::string out = lead;
    std::size_t column = lead.size();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t space = text.find(' ', i);
        // With no space left, the word is the rest of the text and i moves to the end, which stops
        // the loop. Otherwise i skips the one space, which is put back below only when the word
        // stays on the same line.
        const std::string word = text.substr(i, space == std::string::npos ? std::string::npos : space - i);
        i = space == std::string::npos ? text.size() : space + 1;
        // The 1 stands for the space before the word: at column 95 a word of four letters ends at
        // 100 and stays, one of five would reach 101 and wraps. The second test keeps a word
        // longer than a whole line from wrapping again and again: at the indent it is written out
        // even if it overruns.
        if (column + 1 + word.size() > WIDTH && column > indent) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > 0 && out.back() != ' ') {
            // No second space is added when the output already ends in one, as after a lead such
            // as "  term: " or after a fresh indent. The column test comes first because back()
            // must not be called on an empty string.
            out += " ";
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out + "\n";
}

// The weight beside the percentage it stands for: 270 out of 27,000 gives " 270 (1.000 %)". The
// padding to four digits keeps the brackets aligned in the strip table.
std::string Stops(std::uint64_t weight)
{
    std::string out;
    Append(out, "%4llu (%.3f %%)", static_cast<unsigned long long>(weight),
           100.0 * static_cast<double>(weight) / static_cast<double>(STOP_DENOMINATOR));
    return out;
}

// The payline symbol's probability on each reel at a luck chance, over STOP_DENOMINATOR.
std::array<std::array<std::uint64_t, engine::SYMBOL_COUNT>, engine::REEL_COUNT> PaylineSymbols(int chance)
{
    // One set of weights serves the three reels, since the stop draw does not depend on the reel.
    // Only the symbols on the strips differ.
    const auto weights = StopWeights(chance);
    std::array<std::array<std::uint64_t, engine::SYMBOL_COUNT>, engine::REEL_COUNT> symbols{};
    for (int k = 0; k < engine::REEL_COUNT; ++k) {
        for (int l = 0; l < engine::STRIP_LENGTH; ++l) {
            // The symbol is read through the reel's window at the payline's row rather than
            // straight from the strip, so the table follows the engine's own idea of what a stop
            // shows.
            const auto symbol =
                static_cast<std::size_t>(engine::ReelWindow(k, l)[engine::PAYLINE[0][static_cast<std::size_t>(k)]]);
            // A symbol can sit at several stops, so its weights add up. Every stop adds its weight
            // to exactly one symbol, hence a reel's entries sum to the same total as the stop
            // weights.
            symbols[static_cast<std::size_t>(k)][symbol] += weights[static_cast<std::size_t>(l)];
        }
    }
    return symbols;
}

// JSON keys in the order of BAND_QUANTILES; i must be below its size. Changing those quantiles
// means changing these names, because nothing derives them from the numbers.
const char* QuantileName(std::size_t i)
{
    constexpr const char* NAMES[BAND_QUANTILES.size()] = {"p2_5", "p5", "p95", "p97_5"};
    return NAMES[i];
}

}  // namespace

// Writes the sections in a fixed order into one string. It needs both chances in sheet.awards,
// chance 30 first, and rows for the three bets in each credit band. Tables are aligned by column
// widths repeated in a heading and its row format, so a width has to change in both.
std::string ParText(const ParSheet& sheet)
{
    const ParOptions& o = sheet.options;
    std::string out;
    out +=
        "PAR sheet: four slot machines of three reels and one payline, bet 1 to 3 credits a machine, a\n"
        "spin of all four costs 4 x bet.\n";

    out += "\nDefinitions\n";
    for (const Definition& d : Definitions(o)) out += Wrapped(std::string("  ") + d.term + ": ", d.text);

    out += "\n1. Reel strips and stop weights (computed)\n";
    out +=
        "  The three strips, shared by the four machines; the centre row (the payline) shows the stop.\n"
        "  Stop weights over 27,000: each reel draws its stop independently with these.\n";
    Append(out, "  %-5s %-11s %-11s %-11s %-18s %s\n", "stop", "reel 1", "reel 2", "reel 3", "weight at 30 %",
           "weight at 60 %");
    // Both weight sets are fetched once, before the loop, and then read stop by stop to put the
    // two chances side by side.
    const auto normal = StopWeights(engine::NORMAL_CHANCE);
    const auto lucky = StopWeights(engine::LUCKY_CHANCE);
    for (int l = 0; l < engine::STRIP_LENGTH; ++l) {
        const auto i = static_cast<std::size_t>(l);
        Append(out, "  %-5d %-11s %-11s %-11s %-18s %s\n", l, engine::SymbolName(engine::REEL[0][i]),
               engine::SymbolName(engine::REEL[1][i]), engine::SymbolName(engine::REEL[2][i]), Stops(normal[i]).c_str(),
               Stops(lucky[i]).c_str());
    }
    out += "  The payline symbol's probability on each reel:\n";
    Append(out, "  %-11s %-26s %s\n", "symbol", "chance 30 %: reel 1, 2, 3", "chance 60 %: reel 1, 2, 3");
    const auto symbols30 = PaylineSymbols(engine::NORMAL_CHANCE);
    const auto symbols60 = PaylineSymbols(engine::LUCKY_CHANCE);
    for (int s = 0; s < engine::SYMBOL_COUNT; ++s) {
        const auto i = static_cast<std::size_t>(s);
        // One cell per chance, holding the three reels' percentages in a row. Each is built by
        // appending, so the inner loop runs in reel order.
        std::string cells[2];
        for (int c = 0; c < 2; ++c) {
            const auto& symbols = c == 0 ? symbols30 : symbols60;
            for (int k = 0; k < engine::REEL_COUNT; ++k)
                Append(cells[c], "%7.3f %%",
                       100.0 * static_cast<double>(symbols[static_cast<std::size_t>(k)][i]) / STOP_DENOMINATOR);
        }
        Append(out, "  %-11s %-26s %s\n", engine::SymbolName(s), cells[0].c_str(), cells[1].c_str());
    }

    out += "\n2. One spin at a fixed luck chance (computed)\n";
    Append(out, "%-7s %-4s %-10s %-9s %-9s %-10s %-10s %-8s %-8s %s\n", "chance", "bet", "return", "hit rate",
           "net win", "mean win", "SD of win", "VI 90%", "VI 95%", "top win");
    for (const SpinFigures& f : sheet.spins) {
        // Texts such as the hit rate are formatted first and then padded with "%-9s", because the
        // percent sign belongs inside the column. The "L" in the number formats must match the
        // long double arguments.
        Append(out, "%3d %%   %-4d %-10.6Lf %-9s %-9s %-10.4Lf %-10.3Lf %-8.3Lf %-8.3Lf %s\n", f.chance, f.bet, f.rtp,
               Percent(f.hitRate, 2).c_str(), Percent(f.netWinRate, 2).c_str(), f.meanWin, std::sqrt(f.variance),
               f.vi90, f.vi95, Thousands(f.topWin).c_str());
    }
    out +=
        "  hit rate: any win above 0; net win: a win of at least the spin's cost; mean win and SD: of the\n"
        "  total win of a spin in credits (variance = SD^2); VI: volatility index, z x the standard\n"
        "  deviation of one spin's return per credit bet (z = 1.645, 1.960).\n";
    for (const SpinFigures& f : sheet.spins) {
        Append(out, "  variance at chance %d %%, bet %d: %.6Lf credits^2\n", f.chance, f.bet, f.variance);
    }

    out +=
        "\n  Return after n spins at a fixed luck chance: the normal bands (RTP +- z x SD / sqrt(n)) beside\n"
        "  the true ones, the 5th to 95th and 2.5th to 97.5th percentiles of the return, computed from the\n"
        "  distribution of the sum of n spins (its discrete Fourier transform)\n";
    Append(out, "  %-7s %-4s %-11s %-15s %-15s %-15s %s\n", "chance", "bet", "spins", "90 %: normal", "true",
           "95 %: normal", "true");
    for (const SpinFigures& f : sheet.spins) {
        for (const Band& b : f.bands) {
            // The quantiles come in ascending order, so the inner pair, 1 and 2, is the 90 % band
            // (5 % to 95 %) and the outer pair, 0 and 3, the 95 % band (2.5 % to 97.5 %). When
            // exactBands was off they are 0, and the "true" columns read "0.000-0.000".
            std::string cells[4];
            Append(cells[0], "%.3Lf-%.3Lf", b.low90, b.high90);
            Append(cells[1], "%.3Lf-%.3Lf", b.quantiles[1], b.quantiles[2]);
            Append(cells[2], "%.3Lf-%.3Lf", b.low95, b.high95);
            Append(cells[3], "%.3Lf-%.3Lf", b.quantiles[0], b.quantiles[3]);
            Append(out, "  %3d %%   %-4d %-11s %-15s %-15s %-15s %s\n", f.chance, f.bet,
                   Thousands(static_cast<long double>(b.spins)).c_str(), cells[0].c_str(), cells[1].c_str(),
                   cells[2].c_str(), cells[3].c_str());
        }
    }
    out +=
        "  A spin's win is skewed (most spins lose a little, a few win a lot): after a thousand spins the\n"
        "  true band lies above the normal one; by a million spins the two agree.\n";

    out += "\n  Big wins: a spin pays at least 10, 100 or 1,000 times its cost\n";
    for (const SpinFigures& f : sheet.spins) {
        Append(out, "  %3d %%   bet %d   x10 %-16s x100 %-16s x1,000 %s\n", f.chance, f.bet,
               OneIn(f.bigWins[0]).c_str(), OneIn(f.bigWins[1]).c_str(), OneIn(f.bigWins[2]).c_str());
    }
    out +=
        "\n  The largest totals a spin can pay, with their odds. The top award is every machine showing three\n"
        "  wilds (each paid four times as quadruplets): the most a spin can cost the house.\n";
    for (const SpinFigures& f : sheet.spins) {
        // The multiple is the top win over the stake of 4 x bet, rounded to a whole number by
        // Thousands. The top odds are an exact fraction and are converted only for printing.
        Append(out, "  %3d %%   bet %d   top award %s credits (%s x the spin's cost), %s\n", f.chance, f.bet,
               Thousands(f.topWin).c_str(), Thousands(static_cast<long double>(f.topWin) / (4.0L * f.bet)).c_str(),
               OneIn(ToLongDouble(f.topOdds)).c_str());
        std::string list;
        // Starts at 1 because entry 0 is the top award, already printed on the line above. With a
        // single total in the list nothing follows "next:".
        for (std::size_t i = 1; i < f.largest.size(); ++i) {
            if (!list.empty()) list += ", ";
            list += Thousands(f.largest[i].first) + " (" + OneIn(f.largest[i].second) + ")";
        }
        // The indent of 24 puts the wrapped lines under the list instead of under the label.
        // Wrapped also supplies the closing line break.
        out += Wrapped("                  next: ", list, 24);
    }

    out += "\n3. The return's share by award (computed: what each award adds to the return)\n";
    Append(out, "%-22s", "award");
    for (const SpinFigures& f : sheet.spins) {
        // The heading is put together first so that it can be padded as one piece to the 13
        // columns that the shares below it use.
        std::string head;
        Append(head, "%d %%, bet %d", f.chance, f.bet);
        Append(out, " %-13s", head.c_str());
    }
    out += "\n";
    // The last entry of WIN_TYPES is left out; the award odds and both JSON lists of win types
    // stop at the same place. The typeReturn array is indexed in step with WIN_TYPES.
    for (std::size_t t = 0; t + 1 < WIN_TYPES.size(); ++t) {
        Append(out, "%-22s", engine::WinTypeName(WIN_TYPES[t]));
        for (const SpinFigures& f : sheet.spins) Append(out, " %-13s", Share(f.exact.typeReturn[t]).c_str());
        out += "\n";
    }
    Append(out, "%-22s", "identical-line bonus");
    for (const SpinFigures& f : sheet.spins) Append(out, " %-13s", Share(f.exact.bonusReturn).c_str());
    Append(out, "\n%-22s", "return");
    // The return below the shares comes from the exact fraction and not from adding up the printed
    // shares, so four-digit rounding in the rows cannot shift it.
    for (const SpinFigures& f : sheet.spins) Append(out, " %-13s", DecimalText(f.exact.rtp, 6).c_str());
    out +=
        "\n  A win type's share: its machines' expected win over the bet; the bonus: what the groups of\n"
        "  identical winning lines add by paying each machine of a group of n n times.\n";

    out += "\n4. Odds of the awards (computed; the same at every bet)\n";
    Append(out, "%-16s %-22s %-22s %-22s %s\n", "win type", "one machine, 30 %", "any of four, 30 %",
           "one machine, 60 %", "any of four, 60 %");
    for (std::size_t t = 0; t + 1 < WIN_TYPES.size(); ++t) {
        // Index 0 is chance 30 and index 1 chance 60, as the column headings say. Nothing here
        // checks the chance stored in the entry, so the order in the sheet matters.
        Append(out, "%-16s %-22s %-22s %-22s %s\n", engine::WinTypeName(WIN_TYPES[t]),
               OneIn(sheet.awards[0].oneMachine[t]).c_str(), OneIn(sheet.awards[0].anyMachine[t]).c_str(),
               OneIn(sheet.awards[1].oneMachine[t]).c_str(), OneIn(sheet.awards[1].anyMachine[t]).c_str());
    }
    out += "Identical winning lines in a spin (paid x2, x3, x4 on each machine of the group):\n";
    for (const AwardOdds& a : sheet.awards) {
        Append(out, "  chance %d %%: spins with twins %s (with two pairs %s), triplets %s, quadruplets %s\n", a.chance,
               OneIn(a.spinsWithTwins).c_str(), OneIn(a.spinsWithTwoTwins).c_str(), OneIn(a.triplets).c_str(),
               OneIn(a.quadruplets).c_str());
    }

    out +=
        "\n5. The game as played: the luck states blended by credit band (computed), beside a first start\n"
        "  Past the first 50 spins, while the credits after the charge stay in one band, each spin outside\n"
        "  a streak starts one with the band's chance p, and a streak plays 9 spins on average: the share\n"
        "  at chance 60 is 9p / (1 + 8p), and the return blends the two chances' returns by it.\n";
    Append(out, "%-20s %-14s %-22s %-10s %-10s %s\n", "credits", "streak starts", "share at chance 60", "bet 1",
           "bet 2", "bet 3");
    for (const CreditBand& band : sheet.bands) {
        std::string starts;
        // From 1000 per thousand each test succeeds, so the cell says "always". Otherwise dividing
        // by 10 turns per thousand into percent: 5 gives "0.5 %" and 200 would give "20.0 %".
        if (band.perThousand >= 1000) {
            starts = "always";
        } else {
            Append(starts, "%.1f %%", band.perThousand / 10.0);
        }
        // Shown both rounded and as a fraction. For a start chance of 0.5 % the formula gives
        // 0.045 / 1.04, printed as 4.327 %; for a certain start it gives 9 / 9, the whole of play.
        const std::string share =
            Percent(ToLongDouble(band.luckyShare), 3) + " (" + FractionText(band.luckyShare) + ")";
        Append(out, "%-20s %-14s %-22s %-10s %-10s %s\n", band.credits, starts.c_str(), share.c_str(),
               DecimalText(band.rtp[0], 6).c_str(), DecimalText(band.rtp[1], 6).c_str(),
               DecimalText(band.rtp[2], 6).c_str());
    }
    for (const BetPlay& p : sheet.play) {
        // Entry 0 is the player who never collects, first in PLAYER_KINDS. Bonuses would move the
        // credits into other bands and blur the comparison with the computed blend above.
        const PlayerMix& first = p.players[0];
        Append(out, "first start, bet %d: simulated, never collects: %s at chance 60, return %.4Lf (%.4Lf to %.4Lf)\n",
               p.bet, PercentRange(first.luckyShare).c_str(), first.rtp.value, first.rtp.low, first.rtp.high);
    }
    // This text passes through a format, so a literal percent sign is doubled. The blocks added
    // with += are taken as they are and keep a single one.
    Append(out,
           "  A first start plays %.3Lf of its first 50 spins at chance 60 on average (computed, credits from\n"
           "  ten bets to 1,999): the first spin's streak and the 20 %% draws. A player who stays below 2,000\n"
           "  credits thereafter plays at the second band's return; the simulated figure mixes the bands the\n"
           "  player's credits pass through.\n",
           sheet.firstSpinsLucky);

    Append(out,
           "\n6. The luck control in play (simulated: %s players from a first start per bet and kind, up to %s spins "
           "each)\n",
           Thousands(o.players).c_str(), Thousands(o.horizon).c_str());
    Append(out, "%-4s %-26s %-24s %-26s %-22s %s\n", "bet", "player", "spins at chance 60", "return",
           "bonus credits an hour", "videos an hour");
    for (const BetPlay& p : sheet.play) {
        for (std::size_t k = 0; k < PLAYER_KINDS.size(); ++k) {
            const PlayerMix& mix = p.players[k];
            std::string rtp;
            Append(rtp, "%.4Lf (%.4Lf to %.4Lf)", mix.rtp.value, mix.rtp.low, mix.rtp.high);
            // A dash means the figure does not apply to this kind of player, as opposed to a
            // measured 0. The test is on the kind, not on the value, so a collector who happened
            // to collect nothing would still show a number. The JSON has no such dash and writes
            // the estimates for every kind.
            std::string free = "-";
            if (PLAYER_KINDS[k] != PlayerKind::NEVER_COLLECTS) {
                free.clear();
                Append(free, "%.0Lf (%.0Lf to %.0Lf)", mix.freeCredits.value, mix.freeCredits.low,
                       mix.freeCredits.high);
            }
            std::string videos = "-";
            if (PLAYER_KINDS[k] == PlayerKind::EVERY_BONUS) {
                videos.clear();
                Append(videos, "%.1Lf (%.1Lf to %.1Lf)", mix.videos.value, mix.videos.low, mix.videos.high);
            }
            Append(out, "%-4d %-26s %-24s %-26s %-22s %s\n", p.bet, PLAYERS[k].name,
                   PercentRange(mix.luckyShare).c_str(), rtp.c_str(), free.c_str(), videos.c_str());
        }
    }
    out +=
        "  The players are defined above (first start, no restart); the three kinds of a bet play the same\n"
        "  draws, so that the bonuses alone set them apart. The bonuses keep a collector above ten bets and\n"
        "  lift the credits into the bands of rarer streaks, which lowers the share at chance 60.\n";

    Append(out,
           "\n7. Sessions from 1,000 credits without bonuses (simulated: %s players per bet from a first start,\n"
           "  no restart, up to %s spins; broke: fewer credits than 4 x bet, the bet held fixed)\n",
           Thousands(o.players).c_str(), Thousands(o.horizon).c_str());
    Append(out, "%-4s %-26s %-26s %-26s\n", "bet", "spins until broke: 10 %", "median", "90 %");
    for (const BetPlay& p : sheet.play) {
        Append(out, "%-4d", p.bet);
        // A median inside the horizon whose upper bound lies beyond it still prints its interval,
        // for instance "4,000 (3,500 to > 10,000)", since SpinsText handles each bound by itself.
        for (const Quantile& q : p.sessions.quantiles) {
            // A quantile beyond the horizon has no interval to show.
            const std::string cell = q.value < 0 ? SpinsText(q.value, o.horizon)
                                                 : SpinsText(q.value, o.horizon) + " (" + SpinsText(q.low, o.horizon) +
                                                       " to " + SpinsText(q.high, o.horizon) + ")";
            Append(out, " %-26s", cell.c_str());
        }
        out += "\n";
    }
    // The joined heading is a temporary string. Its c_str() stays valid until the end of the full
    // statement, so it can be passed on directly but not kept.
    Append(out, "%-4s %-26s %-26s %-26s %s\n", "bet", "broke within 100 spins", "within 500", "within 1,000",
           ("still playing after " + Thousands(o.horizon)).c_str());
    for (const BetPlay& p : sheet.play) {
        Append(out, "%-4d", p.bet);
        // The three estimates are in BROKE_WITHIN order, which the headings spell out as 100, 500
        // and 1,000. A change to that array has to be carried into the headings.
        for (const Estimate& e : p.sessions.brokeWithin) Append(out, " %-26s", PercentRange(e, 1).c_str());
        Append(out, " %s\n", PercentRange(p.sessions.stillPlaying, 1).c_str());
    }
    const std::string hour = Thousands(SpinsPerHour(o));
    // The first bet answers for the others, because whether an hour fits depends on the pace and
    // the horizon, which the bets share. The empty test must come first, since front() on an empty
    // vector is undefined.
    if (sheet.play.empty() || !sheet.play.front().sessions.hasHour) {
        Append(out, "  Credits after an hour (%s spins): beyond the horizon.\n", hour.c_str());
    } else {
        Append(out, "%-4s %-33s %-12s %-12s %s\n", "bet", ("credits after " + hour + " spins: 10 %").c_str(), "median",
               "90 %", "mean");
        for (const BetPlay& p : sheet.play) {
            const SessionFigures& s = p.sessions;
            std::string mean;
            Append(mean, "%s (%s to %s)", Thousands(s.hourMean.value).c_str(), Thousands(s.hourMean.low).c_str(),
                   Thousands(s.hourMean.high).c_str());
            Append(out, "%-4d %-33s %-12s %-12s %s\n", p.bet,
                   Thousands(static_cast<long double>(s.hourCredits[0])).c_str(),
                   Thousands(static_cast<long double>(s.hourCredits[1])).c_str(),
                   Thousands(static_cast<long double>(s.hourCredits[2])).c_str(), mean.c_str());
        }
    }
    Append(out,
           "  \"> %s\": the player still had credits after %s spins (see the definitions). An hour: a spin\n"
           "  every %.1f s; a player broke sooner counts with the credits left. Seed %llu.\n",
           Thousands(o.horizon).c_str(), Thousands(o.horizon).c_str(), o.secondsPerSpin,
           static_cast<unsigned long long>(o.seed));
    return out;
}

// Writes the whole sheet as one object, at full detail where the text rounds or shortens. The
// writer's calls form a strict nesting: each Begin has its End, often at the start of the next
// section's chain, so moving a section means moving its closing calls with it. Each block of
// figures carries "method", telling computed from simulated ones.
std::string ParJson(const ParSheet& sheet)
{
    const ParOptions& o = sheet.options;
    JsonWriter json;
    json.BeginObject().Key("command").String("par");
    json.Key("seed").UInt(o.seed).Key("players").Int(o.players).Key("horizon").Int(o.horizon);
    json.Key("secondsPerSpin").Number(o.secondsPerSpin).Key("spinsPerHour").Int(SpinsPerHour(o));
    // The fill option is a whole percentage and becomes a share here: 90 is written as 0.9, in
    // line with the other probabilities of the document.
    json.Key("videoSeconds").Number(o.videoSeconds).Key("videoFill").Number(o.videoFill / 100.0);
    json.Key("definitions").BeginObject();
    // The same glossary as in the text sheet, keyed so a program can pick out one entry. Its
    // sentences already contain this run's pace and horizon.
    for (const Definition& d : Definitions(o)) json.Key(d.key).String(std::string(d.term) + ": " + d.text);
    json.EndObject();

    json.Key("strips").BeginArray();
    for (const auto& strip : engine::REEL) {
        json.BeginArray();
        for (const int symbol : strip) json.String(engine::SymbolName(symbol));
        json.EndArray();
    }
    json.EndArray().Key("stopWeights").BeginArray();
    for (const int chance : CHANCES) {
        json.BeginObject().Key("chance").Int(chance).Key("denominator").UInt(STOP_DENOMINATOR);
        json.Key("weights").BeginArray();
        // One weight per stop, in strip order. Only the numerators are listed; the denominator
        // written beside the chance applies to the whole list.
        for (const std::uint64_t w : StopWeights(chance)) json.UInt(w);
        json.EndArray().Key("paylineSymbols").BeginArray();
        for (const auto& reel : PaylineSymbols(chance)) {
            json.BeginObject();
            for (int symbol = 0; symbol < engine::SYMBOL_COUNT; ++symbol) {
                // The summed weight is still a whole number, so it goes out as an exact fraction
                // over the common denominator instead of a rounded decimal.
                json.Key(engine::SymbolName(symbol))
                    .Odds(MakeFraction(reel[static_cast<std::size_t>(symbol)], STOP_DENOMINATOR));
            }
            json.EndObject();
        }
        json.EndArray().EndObject();
    }

    json.EndArray().Key("spins").BeginArray();
    for (const SpinFigures& f : sheet.spins) {
        json.BeginObject().Key("chance").Int(f.chance).Key("bet").Int(f.bet).Key("method").String("computed");
        // The return is taken from the exact figures, not from f.rtp, so that it can be written as
        // a fraction. The hit rates exist only as extended-precision numbers.
        json.Key("rtp").Odds(f.exact.rtp).Key("hitRate").Number(f.hitRate).Key("netWinRate").Number(f.netWinRate);
        json.Key("meanWin").Number(f.meanWin);
        json.Key("variance").Number(f.variance).Key("sd").Number(std::sqrt(f.variance));
        json.Key("returnSd").Number(f.returnSd).Key("vi90").Number(f.vi90).Key("vi95").Number(f.vi95);
        json.Key("topWin").Int(f.topWin).Key("topWinOdds").Odds(f.topOdds);
        json.Key("exposureInStakes").Number(static_cast<long double>(f.topWin) / (4.0L * f.bet));
        json.Key("largestTotals").BeginArray();
        // Pairs of a total in credits and its probability, largest first, top win included. The
        // text sheet lists the top win apart from the others.
        for (const auto& [win, p] : f.largest) json.BeginArray().Int(win).Number(p).EndArray();
        json.EndArray().Key("returnShares").BeginObject();
        for (std::size_t t = 0; t + 1 < WIN_TYPES.size(); ++t)
            json.Key(engine::WinTypeName(WIN_TYPES[t])).Odds(f.exact.typeReturn[t]);
        json.Key("identicalLineBonus").Odds(f.exact.bonusReturn).EndObject();
        json.Key("bands").BeginArray();
        // The normal approximation and the true percentiles are separate objects, so a reader
        // cannot mix them up. With exactBands off the percentiles are written as 0, not left out.
        for (const Band& b : f.bands) {
            json.BeginObject().Key("spins").UInt(b.spins).Key("normal").BeginObject();
            json.Key("low90").Number(b.low90).Key("high90").Number(b.high90);
            json.Key("low95").Number(b.low95).Key("high95").Number(b.high95).EndObject();
            json.Key("percentiles").BeginObject();
            for (std::size_t i = 0; i < BAND_QUANTILES.size(); ++i) json.Key(QuantileName(i)).Number(b.quantiles[i]);
            json.EndObject().EndObject();
        }
        json.EndArray().Key("bigWins").BeginObject();
        json.Key("x10").Number(f.bigWins[0]).Key("x100").Number(f.bigWins[1]).Key("x1000").Number(f.bigWins[2]);
        json.EndObject().Key("distribution").BeginArray();
        // The complete distribution, ascending from a win of 0. It is what the picture's first
        // panel is summed from, so the panel can be rebuilt from this list.
        for (const auto& [win, p] : f.distribution) json.BeginArray().Int(win).Number(p).EndArray();
        json.EndArray().EndObject();
    }
    json.EndArray().Key("awards").BeginArray();
    for (const AwardOdds& a : sheet.awards) {
        json.BeginObject().Key("chance").Int(a.chance).Key("method").String("computed").Key("winTypes").BeginArray();
        for (std::size_t t = 0; t + 1 < WIN_TYPES.size(); ++t) {
            json.BeginObject().Key("type").Int(WIN_TYPES[t]).Key("typeName").String(engine::WinTypeName(WIN_TYPES[t]));
            json.Key("oneMachine").Number(a.oneMachine[t]).Key("anyMachine").Number(a.anyMachine[t]).EndObject();
        }
        json.EndArray().Key("spinsWithTwins").Number(a.spinsWithTwins);
        json.Key("spinsWithTwoTwins").Number(a.spinsWithTwoTwins);
        json.Key("triplets").Number(a.triplets).Key("quadruplets").Number(a.quadruplets).EndObject();
    }
    json.EndArray().Key("asPlayed").BeginObject().Key("method").String("computed");
    json.Key("firstFiftySpinsLucky").Number(sheet.firstSpinsLucky).Key("creditBands").BeginArray();
    for (const CreditBand& band : sheet.bands) {
        // Here the start chance is a share, so the divisor is 1000 and not the 10 used for the
        // percent column of the text: 5 per thousand becomes 0.005.
        json.BeginObject().Key("credits").String(band.credits).Key("streakStart").Number(band.perThousand / 1000.0);
        json.Key("luckyShare").Odds(band.luckyShare).Key("rtp").BeginArray();
        for (const Fraction& rtp : band.rtp) json.Odds(rtp);
        json.EndArray().EndObject();
    }
    json.EndArray().EndObject().Key("play").BeginArray();
    for (const BetPlay& p : sheet.play) {
        json.BeginObject().Key("bet").Int(p.bet).Key("method").String("simulated");
        for (std::size_t k = 0; k < PLAYER_KINDS.size(); ++k) {
            const PlayerMix& mix = p.players[k];
            json.Key(PLAYERS[k].key).BeginObject().Key("spins").UInt(mix.spins).Key("luckyShare");
            EstimateJson(json, mix.luckyShare);
            json.Key("rtp");
            EstimateJson(json, mix.rtp);
            json.Key("bonusCreditsPerHour");
            EstimateJson(json, mix.freeCredits);
            json.Key("videosPerHour");
            EstimateJson(json, mix.videos);
            json.EndObject();
        }
        json.Key("sessions").BeginObject().Key("quantiles").BeginArray();
        for (const Quantile& q : p.sessions.quantiles) {
            json.BeginObject().Key("q").Number(q.q).Key("spins");
            // Each of the three counts can be null on its own, for example a quantile inside the
            // horizon with its upper bound beyond it.
            SpinsJson(json, q.value);
            json.Key("low95");
            SpinsJson(json, q.low);
            json.Key("high95");
            SpinsJson(json, q.high);
            json.EndObject();
        }
        json.EndArray().Key("brokeWithin").BeginArray();
        for (std::size_t i = 0; i < BROKE_WITHIN.size(); ++i) {
            json.BeginObject().Key("spins").Int(BROKE_WITHIN[i]).Key("share");
            EstimateJson(json, p.sessions.brokeWithin[i]);
            json.EndObject();
        }
        json.EndArray().Key("stillPlaying");
        EstimateJson(json, p.sessions.stillPlaying);
        json.Key("creditsAfterAnHour");
        // The key is already written at this point, so both branches must supply a value. Without
        // an hour inside the horizon it is null, and the zeros held in hourCredits are never
        // reported as credits.
        if (p.sessions.hasHour) {
            json.BeginObject().Key("p10").Int(p.sessions.hourCredits[0]).Key("median").Int(p.sessions.hourCredits[1]);
            json.Key("p90").Int(p.sessions.hourCredits[2]).Key("mean");
            EstimateJson(json, p.sessions.hourMean);
            json.EndObject();
        } else {
            json.Null();
        }
        json.EndObject().EndObject();
    }
    json.EndArray().EndObject();
    return json.Text() + "\n";
}

namespace {

// The SVG picture's pieces.
class Svg {
public:
    // Writes the opening tag and a white background that covers the drawing. SVG paints in
    // document order, so this rectangle has to come first, and in general a later call draws over
    // an earlier one.
    Svg(int width, int height)
    {
        Append(_out,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
               "font-family=\"DejaVu Sans, sans-serif\">\n<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
               width, height, width, height, width, height);
    }

    // The text goes between the tags as it is, so callers pass strings without "<" or "&". The y
    // coordinate is the baseline, not the top, which is why labels beside a grid line are given a
    // few units more.
    void Text(double x, double y, const std::string& text, int size, const char* anchor = "start",
              const char* weight = "normal", const char* colour = "#222222", double rotate = 0)
    {
        Append(_out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%d\" text-anchor=\"%s\" font-weight=\"%s\" fill=\"%s\"",
               x, y, size, anchor, weight, colour);
        // The rotation turns about the text's own anchor, so x and y keep their meaning. With -90
        // an axis title reads from bottom to top around that point.
        if (rotate != 0) Append(_out, " transform=\"rotate(%.0f %.1f %.1f)\"", rotate, x, y);
        _out += ">" + text + "</text>\n";
    }

    void Line(double x1, double y1, double x2, double y2, const char* colour, double width, bool dashed = false)
    {
        Append(_out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"%.1f\"%s/>\n",
               x1, y1, x2, y2, colour, width, dashed ? " stroke-dasharray=\"4 4\"" : "");
    }

    void Rect(double x, double y, double w, double h, const char* colour, double opacity = 1)
    {
        Append(_out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"", x, y, w, h, colour);
        if (opacity < 1) Append(_out, " fill-opacity=\"%.2f\"", opacity);
        _out += "/>\n";
    }

    void Circle(double x, double y, double r, const char* colour)
    {
        Append(_out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"%s\"/>\n", x, y, r, colour);
    }

    // A filled outline, as a path's data.
    void Area(const std::string& d, const char* colour, double opacity)
    {
        _out += "<path d=\"" + d + "\" fill=\"" + colour + "\" stroke=\"none\"";
        Append(_out, " fill-opacity=\"%.2f\"/>\n", opacity);
    }

    void Path(const std::string& d, const char* colour, double width)
    {
        _out += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"";
        Append(_out, "%.1f\" stroke-linejoin=\"round\"/>\n", width);
    }

    // Returns a copy with the closing tag and leaves the buffer as it was. Without this tag the
    // document is not well-formed XML.
    std::string Finish() { return _out + "</svg>\n"; }

private:
    std::string _out;
};

// One colour per bet, by position, used for the bars, the curves and both legends. It has three
// entries, so MAXBET and the number of played bets must not exceed three.
constexpr const char* SERIES[3] = {"#1f77b4", "#ff7f0e", "#2ca02c"};

// "10⁻³" for a power of ten.
std::string PowerOfTen(int exponent)
{
    if (exponent == 0) return "1";
    // Strings and not characters, because each superscript takes several bytes in UTF-8. Exponent
    // -12 is built as "10", the raised minus, then the digits 1 and 2.
    constexpr const char* DIGITS[10] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string out = "10";
    if (exponent < 0) out += "⁻";
    const std::string digits = std::to_string(std::abs(exponent));
    for (const char d : digits) out += DIGITS[d - '0'];
    return out;
}

}  // namespace

// Draws two panels, one below the other, that share the left and right edges and the colour of
// each bet. Grid lines are drawn before the data so that they stay behind it. The order of the
// vertical positions is upside down against the values: in SVG y grows downwards, so both scales
// subtract from the panel's bottom edge.
std::string ParSvg(const ParSheet& sheet)
{
    constexpr int WIDTH = 960;
    constexpr int HEIGHT = 1240;
    Svg svg(WIDTH, HEIGHT);
    const ParOptions& o = sheet.options;
    constexpr double LEFT = 110, RIGHT = 890;

    // Panel 1: the distribution of the total win of a spin in multiples of its cost, every bet, both
    // luck chances, on a log scale. The colour is the bet, in both panels.
    svg.Text(WIDTH / 2.0, 40, "Total win of one spin in multiples of its cost (4 x bet), every bet", 22, "middle",
             "bold");
    svg.Text(WIDTH / 2.0, 66,
             "Probability that a spin's win lands in each range, identical-line bonus included; computed exactly", 15,
             "middle");
    constexpr double TOP1 = 150, BOTTOM1 = 480;
    constexpr int MIN_EXPONENT = -12;
    const auto yOf = [&](long double p) {
        // Probabilities under 1e-12 are raised to the bottom of the scale. This also covers 0,
        // whose logarithm is minus infinity and would otherwise give an unusable coordinate.
        const double e = std::max(static_cast<double>(std::log10(p)), static_cast<double>(MIN_EXPONENT));
        // Maps exponent -12 to the bottom edge at 480 and 0 to the top edge at 150. A probability
        // of 1e-6 lies halfway: 480 - 6 / 12 x 330 = 315.
        return BOTTOM1 - (e - MIN_EXPONENT) / -MIN_EXPONENT * (BOTTOM1 - TOP1);
    };
    for (int e = MIN_EXPONENT; e <= 0; e += 2) {
        const double y = yOf(std::pow(10.0L, static_cast<long double>(e)));
        svg.Line(LEFT, y, RIGHT, y, "#dddddd", 1);
        svg.Text(LEFT - 8, y + 5, PowerOfTen(e), 14, "end");
    }
    svg.Text(32, (TOP1 + BOTTOM1) / 2, "probability of a spin (log scale)", 15, "middle", "normal", "#222222", -90);
    struct Range {
        double low, high;  // wins from low to below high times the cost; low 0 and high 0 is a win of 0
        const char* label;
    };
    // Together the ranges cover every possible win once: a lower end belongs to its range, an
    // upper end to the next. The last upper end is simply a number no win can reach.
    const Range ranges[] = {
        {0, 0, "0"},           {0, 1, "below 1x"},         {1, 2, "1x-2x"},
        {2, 5, "2x-5x"},       {5, 10, "5x-10x"},          {10, 25, "10x-25x"},
        {25, 100, "25x-100x"}, {100, 1000, "100x-1,000x"}, {1000, 1e300, "1,000x+"},
    };
    constexpr int RANGES = static_cast<int>(std::size(ranges));
    const double slot = (RIGHT - LEFT) / RANGES;
    // Four fifths of a slot hold the bars, two per bet, and the rest is the gap between ranges.
    // With three bets a slot is 780 / 9 = 86.7 wide and a bar 69.3 / 6 = 11.6.
    const double bar = slot * 0.8 / (2 * engine::MAXBET);
    for (int i = 0; i < RANGES; ++i) {
        const double x = LEFT + i * slot + slot * 0.1;
        for (int bet = 1; bet <= engine::MAXBET; ++bet) {
            for (int c = 0; c < 2; ++c) {
                const SpinFigures& f = FiguresAt(sheet, CHANCES[c], bet);
                const double cost = engine::MACHINE * bet;
                long double p = 0;
                // The bar is the sum over the distribution's totals that fall in the range. A win
                // of 16 at bet 2, a cost of 8, is 2 stakes and so counts in "2x-5x", not in
                // "1x-2x". Testing win > 0 keeps a zero win out of "below 1x", whose lower end is
                // also 0.
                for (const auto& [win, q] : f.distribution) {
                    const double stakes = win / cost;
                    const bool in =
                        ranges[i].high == 0 ? win == 0 : win > 0 && stakes >= ranges[i].low && stakes < ranges[i].high;
                    if (in) p += q;
                }
                // A range that no total reaches gets no bar.
                if (p <= 0) continue;
                const double y = yOf(p);
                // Bars stand in order of bet, and within a bet chance 30 before 60: bet 2 at
                // chance 60 takes place (2 - 1) x 2 + 1 = 3, counted from 0. A tenth of each place
                // is left free, so that neighbours stay apart.
                svg.Rect(x + bar * ((bet - 1) * 2 + c), y, bar * 0.9, BOTTOM1 - y, SERIES[bet - 1], c == 0 ? 1.0 : 0.4);
            }
        }
        svg.Text(LEFT + i * slot + slot / 2, BOTTOM1 + 20, ranges[i].label, 12, "middle");
    }
    svg.Line(LEFT, BOTTOM1, RIGHT, BOTTOM1, "#222222", 1.5);
    svg.Line(LEFT, TOP1, LEFT, BOTTOM1, "#222222", 1.5);
    svg.Text((LEFT + RIGHT) / 2, BOTTOM1 + 46,
             "total win of the spin over its cost (a range ends below the next; 0: no win at all)", 15, "middle");
    for (int bet = 1; bet <= engine::MAXBET; ++bet) {
        const double x = LEFT + 270.0 * (bet - 1), y = 100;
        svg.Rect(x, y - 12, 14, 14, SERIES[bet - 1]);
        svg.Rect(x + 16, y - 12, 14, 14, SERIES[bet - 1], 0.4);
        std::string label;
        Append(label, "bet %d: return %.3Lf / %.3Lf", bet, FiguresAt(sheet, engine::NORMAL_CHANCE, bet).rtp,
               FiguresAt(sheet, engine::LUCKY_CHANCE, bet).rtp);
        svg.Text(x + 38, y, label, 14);
    }
    svg.Text(LEFT, 124, "solid bar: luck chance 30 %, pale bar: luck chance 60 % (the returns above, in that order)",
             14);

    // Panel 2: the share of players still playing after n spins, per bet, with its 95 % band, on a log
    // axis that starts where the first player went broke.
    constexpr double TOP2 = 640, BOTTOM2 = 1040;
    svg.Text(WIDTH / 2.0, 580, "Sessions from 1,000 credits without bonuses", 22, "middle", "bold");
    std::string subtitle;
    Append(
        subtitle,
        "Share of players still able to pay a spin after n spins, with its 95 %% band; simulated, %s players per bet",
        Thousands(o.players).c_str());
    svg.Text(WIDTH / 2.0, 606, subtitle, 15, "middle");
    // Finds the first spin at which a player of any bet went broke. The lists are ascending with
    // the -1s at the end, so the front is the smallest real value, and a front of -1 means nobody
    // of that bet went broke. The horizon stands in when this holds for every bet.
    long long earliest = o.horizon;
    for (const BetPlay& p : sheet.play) {
        if (!p.sessions.brokeAt.empty() && p.sessions.brokeAt.front() >= 0)
            earliest = std::min(earliest, p.sessions.brokeAt.front());
    }
    const double maxExponent = std::log10(static_cast<double>(std::max(o.horizon, 10)));
    // The axis starts at the power of ten at or below the first player broke: 37 spins gives
    // exponent 1. Holding it at least one decade under the maximum keeps the divisor in xOf above
    // zero, even when nobody went broke. Raising earliest to 1 keeps the logarithm defined.
    const double minExponent =
        std::min(std::floor(std::log10(static_cast<double>(std::max(earliest, 1LL)))), maxExponent - 1);
    const auto xOf = [&](double spins) {
        // Linear in the exponent. On an axis from 10 to 10,000 spins, 1,000 lies two thirds along:
        // 110 + 2 / 3 x 780 = 630. Counts below 1 are treated as 1, because the logarithm of 0 is
        // not finite.
        return LEFT + (std::log10(std::max(spins, 1.0)) - minExponent) / (maxExponent - minExponent) * (RIGHT - LEFT);
    };
    const auto yOf2 = [&](double share) { return BOTTOM2 - share * (BOTTOM2 - TOP2); };
    for (int percent = 0; percent <= 100; percent += 20) {
        const double y = yOf2(percent / 100.0);
        svg.Line(LEFT, y, RIGHT, y, "#dddddd", 1);
        svg.Text(LEFT - 8, y + 5, std::to_string(percent) + " %", 14, "end");
    }
    for (int e = static_cast<int>(minExponent); e <= static_cast<int>(maxExponent); ++e) {
        // Marks at 1, 2 and 5 times each power of ten look roughly evenly spaced on a log scale.
        // The values ascend, so the first one past the horizon ends the decade: at a horizon of
        // 10,000 the last decade shows 10,000 and stops at 20,000.
        for (const int m : {1, 2, 5}) {
            const double spins = m * std::pow(10.0, e);
            if (spins > o.horizon) break;
            const double x = xOf(spins);
            svg.Line(x, TOP2, x, BOTTOM2, m == 1 ? "#dddddd" : "#eeeeee", 1);
            svg.Text(x, BOTTOM2 + 20, Thousands(static_cast<long double>(spins)), m == 1 ? 14 : 12, "middle");
        }
    }
    svg.Line(LEFT, BOTTOM2, RIGHT, BOTTOM2, "#222222", 1.5);
    svg.Line(LEFT, TOP2, LEFT, BOTTOM2, "#222222", 1.5);
    svg.Text((LEFT + RIGHT) / 2, BOTTOM2 + 46, "spins played (log scale)", 15, "middle");
    svg.Text(32, (TOP2 + BOTTOM2) / 2, "players still playing", 15, "middle", "normal", "#222222", -90);
    const int hourSpins = SpinsPerHour(o);
    // The hour mark is drawn only when it falls inside the panel: an hour at or past the horizon
    // would collide with the horizon's own line at the right edge, and one at the left edge with
    // the axis.
    if (hourSpins < o.horizon && xOf(hourSpins) > LEFT) {
        const double x = xOf(hourSpins);
        svg.Line(x, TOP2, x, BOTTOM2, "#888888", 1.5, true);
        std::string label;
        Append(label, "an hour: %s spins at %.0f s", Thousands(hourSpins).c_str(), o.secondsPerSpin);
        svg.Text(x + 6, BOTTOM2 - 10, label, 13, "start", "normal", "#555555");
    }
    svg.Line(RIGHT, TOP2, RIGHT, BOTTOM2, "#888888", 1.5, true);
    svg.Text(RIGHT - 6, BOTTOM2 - 10, "horizon: " + Thousands(o.horizon) + " spins", 13, "end", "normal", "#555555");
    for (std::size_t b = 0; b < sheet.play.size(); ++b) {
        const std::vector<long long>& broke = sheet.play[b].sessions.brokeAt;
        const auto n = static_cast<std::uint64_t>(broke.size());
        // The upper string collects the upper edge of the band and is later completed into its
        // outline. The lower edge is kept as points, because the outline has to run through it
        // backwards.
        std::string line, upper;
        std::vector<std::pair<double, double>> lower;
        // Counts the players broke so far and only moves forward: the list is ascending and so are
        // the sampled spins, so one pass over the players serves the whole curve. The first -1
        // stops it, which keeps those who never went broke among the players still in.
        std::size_t gone = 0;
        constexpr int STEPS = 300;
        for (int step = 0; step <= STEPS; ++step) {
            // Samples are even on the log axis, not in spins. From 10 to 10,000 a step multiplies
            // the spins by 10 to the power 3 / 300, about 2.3 % more each time, so the curve is
            // equally fine along its whole width.
            const double spins = std::pow(10.0, minExponent + (maxExponent - minExponent) * step / STEPS);
            while (gone < broke.size() && broke[gone] >= 0 && static_cast<double>(broke[gone]) <= spins) ++gone;
            // A player who goes broke exactly at this spin no longer counts as playing. With 500
            // of 2,000 gone the share is 0.75, drawn at 1040 - 0.75 x 400 = 740, and Proportion
            // adds the Wilson bounds for the band.
            const Estimate share = Proportion(n - gone, n);
            const double x = xOf(spins);
            Append(line, "%s%.1f %.1f ", step == 0 ? "M" : "L", x, yOf2(static_cast<double>(share.value)));
            Append(upper, "%s%.1f %.1f ", step == 0 ? "M" : "L", x, yOf2(static_cast<double>(share.high)));
            lower.emplace_back(x, yOf2(static_cast<double>(share.low)));
        }
        // The band: along its upper edge, back along its lower one.
        for (auto point = lower.rbegin(); point != lower.rend(); ++point)
            Append(upper, "L%.1f %.1f ", point->first, point->second);
        // "Z" joins the end of the lower edge to the start of the upper one. The pale band is
        // drawn before the curve so that the line stays crisp on top of it.
        svg.Area(upper + "Z", SERIES[b], 0.2);
        svg.Path(line, SERIES[b], 2.5);
        // The mark at the horizon: the share still playing there.
        const Estimate still = sheet.play[b].sessions.stillPlaying;
        const double y = yOf2(static_cast<double>(still.value));
        svg.Circle(RIGHT, y, 4.5, SERIES[b]);
        svg.Text(RIGHT + 8, y + 5, Percent(still.value, 0), 13, "start", "bold", SERIES[b]);
        // The legend sits in the lower left corner of the panel, one row of 24 units per bet:
        // baselines at 960, 984 and 1008, above the axis at 1040.
        const double lx = LEFT + 20, ly = BOTTOM2 - 80 + 24 * static_cast<double>(b);
        svg.Line(lx, ly - 5, lx + 24, ly - 5, SERIES[b], 3);
        std::string label;
        Append(label, "bet %d (a spin costs %d)", sheet.play[b].bet, engine::MACHINE * sheet.play[b].bet);
        svg.Text(lx + 32, ly, label, 14);
    }
    // The lines are broken by hand, since SVG text does not wrap by itself. As in the definitions,
    // the rule figures are plain text, and only the seed is filled in from the options.
    const std::string notes[] = {
        "Every player is a first start: 1,000 credits and spin count 0. The first spin starts a lucky streak (7 to 11",
        "spins at chance 60); in the first 50 spins each spin outside a streak starts one with 20 % while the credits",
        "are up to 1,999. Then a streak starts below ten bets of credits, else with 0.5 % up to 1,999 credits, 0.4 %",
        "from 2,000 to 9,999 and 0.3 % from 10,000. Broke: fewer credits than 4 x bet, the bet held fixed. No bonus, "
        "no",
        "restart (the streak timer is not stored). Seed " + std::to_string(o.seed) + ".",
    };
    // Starts 118 units above the lower edge, at 1122, and moves down 20 per line. The five notes
    // end at 1202, inside the height of 1240; further lines need a taller picture or an earlier
    // start.
    double y = HEIGHT - 118;
    for (const std::string& note : notes) {
        svg.Text(WIDTH / 2.0, y, note, 13, "middle", "normal", "#555555");
        y += 20;
    }
    return svg.Finish();
}

}  // namespace zarnavo::math
