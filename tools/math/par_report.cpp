/*
 * Turns a finished ParSheet into a plain-text report, a JSON document and an SVG picture. Nothing
 * is simulated here: the figures are taken from the sheet, and only small derivations are added,
 * such as a standard deviation from a variance or the sum of a range of wins. Each of the three
 * functions builds its output from top to bottom in one string, directly or through a writer
 * object, so the order of the statements is the order of the output. Small helpers shared between
 * them decide how odds, shares and unreached spin counts look. Several places pair arrays by
 * index, so the sheet must keep the order chance 30 before 60 and bets ascending.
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
    // Rounds to the nearest whole number first. The value must not be negative, since the unsigned
    // cast would turn -1 into a number of twenty digits; SpinsText therefore handles its negative
    // marker before calling.
    const auto whole = static_cast<unsigned long long>(std::llround(value));
    std::string digits = std::to_string(whole);
    // Works from the right so that the positions still to come are not shifted by commas already
    // set. 1234567 has 7 digits: i = 4 gives "1234,567", then i = 1 gives "1,234,567". Stopping at
    // i > 0 keeps "123" free of a leading comma.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

// A probability as odds, "1 in 1,234", or "never" for 0.
std::string OneIn(long double p)
{
    // Also keeps the division below from dividing by zero.
    if (p <= 0) return "never";
    const long double n = 1 / p;
    // Short odds keep two decimals, because rounding would distort them: 0.3 reads "1 in 3.33".
    // From 100 on whole numbers are enough: 0.0005 reads "1 in 2,000".
    if (n < 100) {
        std::string out;
        Append(out, "1 in %.2Lf", n);
        return out;
    }
    return "1 in " + Thousands(n);
}

// Takes a fraction, not a percentage: 0.125 gives "12.50 %". The precision is passed through the *
// of the format, and the L is needed because the argument is a long double.
std::string Percent(long double p, int digits = 2)
{
    std::string out;
    Append(out, "%.*Lf %%", digits, 100 * p);
    return out;
}

// The same scaling for an estimate, with its interval in brackets: 0.5 with 0.48 to 0.52 gives
// "50.00 % (48.00 to 52.00)".
std::string PercentRange(const Estimate& e, int digits = 2)
{
    std::string out;
    Append(out, "%.*Lf %% (%.*Lf to %.*Lf)", digits, 100 * e.value, digits, 100 * e.low, digits, 100 * e.high);
    return out;
}

// A negative count is the marker for "not reached within the horizon", so -1 with a horizon of
// 10000 reads "> 10,000".
std::string SpinsText(long long spins, int horizon)
{
    if (spins < 0) return "> " + Thousands(horizon);
    return Thousands(static_cast<long double>(spins));
}

// Linear search by chance and bet. Without a match it falls back to the first entry, so the sheet
// must hold at least one. The result refers into the sheet and is valid only as long as the sheet
// is.
const SpinFigures& FiguresAt(const ParSheet& sheet, int chance, int bet)
{
    for (const SpinFigures& f : sheet.spins) {
        if (f.chance == chance && f.bet == bet) return f;
    }
    return sheet.spins.front();
}

// The order matters: the index picks the colour, the place of the bar within its range and the
// legend row in the picture.
constexpr int CHANCES[2] = {engine::NORMAL_CHANCE, engine::LUCKY_CHANCE};

// Writes a value only, so the caller must have written the key just before.
void EstimateJson(JsonWriter& json, const Estimate& e)
{
    json.BeginObject().Key("value").Number(e.value).Key("low95").Number(e.low).Key("high95").Number(e.high).EndObject();
}

// Writes null for a negative count, so that a reader of the JSON cannot take the marker -1 for a
// spin number. Like EstimateJson it needs its key written first.
void SpinsJson(JsonWriter& json, long long spins)
{
    if (spins < 0) {
        json.Null();
    } else {
        json.Int(spins);
    }
}

}  // namespace

// Writes four numbered sections. The tables are aligned by field widths alone, so a width changed
// in a heading has to be changed in its rows too.
std::string ParText(const ParSheet& sheet)
{
    const ParOptions& o = sheet.options;
    std::string out;
    out +=
        "PAR sheet: four slot machines of three reels and one payline, bet 1 to 3 credits a machine, a\n"
        "spin of all four costs 4 x bet. \"Computed\": follows exactly from the strips, the stop draw and\n"
        "the pay table (in extended precision). \"Simulated\": seeded play of the game's own rules, with\n"
        "95 % confidence intervals in brackets.\n";

    out += "\n1. One spin at a fixed luck chance (computed)\n";
    // The first column is 7 wide plus a space, 8 characters; the rows reach the same 8 with "%3d",
    // the percent sign and the blanks around it.
    Append(out, "%-7s %-4s %-10s %-9s %-10s %-10s %-8s %-8s %s\n", "chance", "bet", "return", "hit rate", "mean win",
           "SD of win", "VI 90%", "VI 95%", "top win");
    for (const SpinFigures& f : sheet.spins) {
        // The strings made by the helpers live until the end of the full statement, which is what
        // makes passing their c_str() here valid.
        Append(out, "%3d %%   %-4d %-10.6Lf %-9s %-10.4Lf %-10.3Lf %-8.3Lf %-8.3Lf %s\n", f.chance, f.bet, f.rtp,
               Percent(f.hitRate, 2).c_str(), f.meanWin, std::sqrt(f.variance), f.vi90, f.vi95,
               Thousands(f.topWin).c_str());
    }
    out +=
        "  return: credits won per credit bet; hit rate: spins that win anything; mean win and SD: the\n"
        "  total win of a spin in credits, identical-line bonus included (variance = SD^2); VI: volatility\n"
        "  index, z x the standard deviation of one spin's return per credit bet (z = 1.645, 1.960).\n";
    // The table above has room for the SD only; the variance follows in a list of its own with
    // more decimals.
    for (const SpinFigures& f : sheet.spins) {
        Append(out, "  variance at chance %d %%, bet %d: %.6Lf credits^2\n", f.chance, f.bet, f.variance);
    }

    out += "\n  Return after n spins at a fixed luck chance: 90 % and 95 % bands (RTP +- z x SD / sqrt(n))\n";
    Append(out, "  %-7s %-4s", "chance", "bet");
    // One heading per band length, 31 characters wide like the cells below. The rows line up
    // because the bands array is sized by BAND_SPINS.
    for (const std::uint64_t n : BAND_SPINS)
        Append(out, " %-31s", (Thousands(static_cast<long double>(n)) + " spins: 90 % / 95 %").c_str());
    out += "\n";
    for (const SpinFigures& f : sheet.spins) {
        Append(out, "  %3d %%   %-4d", f.chance, f.bet);
        for (const Band& b : f.bands) {
            // The four limits are joined in a string first, so that the padding applies to the
            // cell as a whole and not to each number.
            std::string cell;
            Append(cell, "%.3Lf-%.3Lf / %.3Lf-%.3Lf", b.low90, b.high90, b.low95, b.high95);
            Append(out, " %-31s", cell.c_str());
        }
        out += "\n";
    }
    out += "\n  Big wins: a spin pays at least 10, 100 or 1,000 times its cost\n";
    for (const SpinFigures& f : sheet.spins) {
        Append(out, "  %3d %%   bet %d   x10 %-16s x100 %-16s x1,000 %s\n", f.chance, f.bet,
               OneIn(f.bigWins[0]).c_str(), OneIn(f.bigWins[1]).c_str(), OneIn(f.bigWins[2]).c_str());
    }

    out += "\n2. Odds of the awards (computed; the same at every bet)\n";
    Append(out, "%-16s %-22s %-22s %-22s %s\n", "win type", "one machine, 30 %", "any of four, 30 %",
           "one machine, 60 %", "any of four, 60 %");
    // Stops before the last entry of WIN_TYPES, as ParJson does, so both outputs list the same
    // types. The columns read awards[0] as chance 30 and awards[1] as chance 60; both entries must
    // exist in that order.
    for (std::size_t t = 0; t + 1 < WIN_TYPES.size(); ++t) {
        Append(out, "%-16s %-22s %-22s %-22s %s\n", engine::WinTypeName(WIN_TYPES[t]),
               OneIn(sheet.awards[0].oneMachine[t]).c_str(), OneIn(sheet.awards[0].anyMachine[t]).c_str(),
               OneIn(sheet.awards[1].oneMachine[t]).c_str(), OneIn(sheet.awards[1].anyMachine[t]).c_str());
    }
    out += "Identical winning lines in a spin (paid x2, x3, x4 on each machine of the group):\n";
    // The odds of two pairs stand in brackets because such spins are already counted among the
    // twins, which mean at least one group of two.
    for (const AwardOdds& a : sheet.awards) {
        Append(out, "  chance %d %%: twins %s (two pairs %s), triplets %s, quadruplets %s\n", a.chance,
               OneIn(a.twins).c_str(), OneIn(a.twoTwins).c_str(), OneIn(a.triplets).c_str(),
               OneIn(a.quadruplets).c_str());
    }

    Append(out,
           "\n3. The luck control in play (simulated: %s players from a first start per bet and kind, up to %s spins "
           "each)\n",
           Thousands(o.players).c_str(), Thousands(o.horizon).c_str());
    Append(out, "%-4s %-24s %-28s %s\n", "bet", "player", "spins at chance 60", "return");
    for (const BetPlay& p : sheet.play) {
        // The two arrays are paired by index: the name at k labels the player at k.
        const PlayerMix* kinds[2] = {&p.neverCollects, &p.collectsBonuses};
        const char* names[2] = {"never collects a bonus", "collects every bonus"};
        for (int k = 0; k < 2; ++k) {
            // The return is given as a ratio with four decimals, unlike the lucky share beside it,
            // which is a percentage.
            std::string rtp;
            Append(rtp, "%.4Lf (%.4Lf to %.4Lf)", kinds[k]->rtp.value, kinds[k]->rtp.low, kinds[k]->rtp.high);
            Append(out, "%-4d %-24s %-28s %s\n", p.bet, names[k], PercentRange(kinds[k]->luckyShare).c_str(),
                   rtp.c_str());
        }
    }
    Append(out,
           "  A first start: 1,000 credits, no spin played. The collector plays a spin every %.1f s, takes the\n"
           "  hourly bonus (100) and the daily one (1,000) the moment each is ready (first after 10 and 60\n"
           "  minutes, then every hour and every day) and, broke, waits for the next. The other plays until\n"
           "  broke. Lucky streaks come from the first spin, from credits below ten bets and from the rare draws.\n",
           o.secondsPerSpin);

    Append(out, "\n4. Sessions from 1,000 credits without bonuses (simulated: %s players per bet, up to %s spins)\n",
           Thousands(o.players).c_str(), Thousands(o.horizon).c_str());
    Append(out, "%-4s %-26s %-26s %-26s\n", "bet", "spins until broke: 10 %", "median", "90 %");
    for (const BetPlay& p : sheet.play) {
        Append(out, "%-4d", p.bet);
        // The upper limit may lie beyond the horizon even when the quantile does not. With a
        // horizon of 10000, a value of 9500, a low of 9000 and a high of -1 give "9,500 (9,000 to
        // > 10,000)".
        for (const Quantile& q : p.sessions.quantiles) {
            // A quantile beyond the horizon has no interval to show.
            const std::string cell = q.value < 0 ? SpinsText(q.value, o.horizon)
                                                 : SpinsText(q.value, o.horizon) + " (" + SpinsText(q.low, o.horizon) +
                                                       " to " + SpinsText(q.high, o.horizon) + ")";
            Append(out, " %-26s", cell.c_str());
        }
        out += "\n";
    }
    // The limits in these headings are fixed text and must agree with BROKE_WITHIN, whose order
    // the brokeWithin estimates follow.
    Append(out, "%-4s %-26s %-26s %-26s %s\n", "bet", "broke within 100 spins", "within 500", "within 1,000",
           ("still playing after " + Thousands(o.horizon)).c_str());
    for (const BetPlay& p : sheet.play) {
        Append(out, "%-4d", p.bet);
        for (const Estimate& e : p.sessions.brokeWithin) Append(out, " %-26s", PercentRange(e, 1).c_str());
        Append(out, " %s\n", PercentRange(p.sessions.stillPlaying, 1).c_str());
    }
    // The cast makes the seed match %llu on platforms where std::uint64_t is unsigned long.
    Append(out, "  \"> %s\": beyond the horizon of the simulation. Seed %llu.\n", Thousands(o.horizon).c_str(),
           static_cast<unsigned long long>(o.seed));
    return out;
}

// Builds one object through chained writer calls. Every Begin needs its End in the right place,
// and many chains close one container and open the next key in the same statement, so lines cannot
// be moved singly. Shares and probabilities are written as fractions, not percentages.
std::string ParJson(const ParSheet& sheet)
{
    // Of the options only the thread count is not written; the sheet does not depend on it.
    const ParOptions& o = sheet.options;
    JsonWriter json;
    json.BeginObject().Key("command").String("par");
    json.Key("seed").UInt(o.seed).Key("players").Int(o.players).Key("horizon").Int(o.horizon);
    json.Key("secondsPerSpin").Number(o.secondsPerSpin);
    json.Key("spins").BeginArray();
    for (const SpinFigures& f : sheet.spins) {
        json.BeginObject().Key("chance").Int(f.chance).Key("bet").Int(f.bet).Key("method").String("computed");
        json.Key("rtp").Number(f.rtp).Key("hitRate").Number(f.hitRate).Key("meanWin").Number(f.meanWin);
        // The sheet holds the variance of the win in credits; its root is taken here. It differs
        // from returnSd, which is per credit bet.
        json.Key("variance").Number(f.variance).Key("sd").Number(std::sqrt(f.variance));
        json.Key("returnSd").Number(f.returnSd).Key("vi90").Number(f.vi90).Key("vi95").Number(f.vi95);
        json.Key("topWin").Int(f.topWin);
        json.Key("bands").BeginArray();
        for (const Band& b : f.bands) {
            json.BeginObject().Key("spins").UInt(b.spins).Key("low90").Number(b.low90).Key("high90").Number(b.high90);
            json.Key("low95").Number(b.low95).Key("high95").Number(b.high95).EndObject();
        }
        json.EndArray().Key("bigWins").BeginObject();
        json.Key("x10").Number(f.bigWins[0]).Key("x100").Number(f.bigWins[1]).Key("x1000").Number(f.bigWins[2]);
        json.EndObject().Key("distribution").BeginArray();
        // Each total becomes a pair, [win, probability], in the ascending order of the
        // distribution.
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
        json.EndArray().Key("twins").Number(a.twins).Key("twoTwins").Number(a.twoTwins);
        json.Key("triplets").Number(a.triplets).Key("quadruplets").Number(a.quadruplets).EndObject();
    }
    json.EndArray().Key("play").BeginArray();
    for (const BetPlay& p : sheet.play) {
        json.BeginObject().Key("bet").Int(p.bet).Key("method").String("simulated");
        const PlayerMix* kinds[2] = {&p.neverCollects, &p.collectsBonuses};
        const char* names[2] = {"neverCollects", "collectsBonuses"};
        for (int k = 0; k < 2; ++k) {
            // The names serve as JSON keys here, so changing one changes the format for its
            // readers.
            json.Key(names[k]).BeginObject().Key("spins").UInt(kinds[k]->spins).Key("luckyShare");
            EstimateJson(json, kinds[k]->luckyShare);
            json.Key("rtp");
            EstimateJson(json, kinds[k]->rtp);
            json.EndObject();
        }
        json.Key("sessions").BeginObject().Key("quantiles").BeginArray();
        for (const Quantile& q : p.sessions.quantiles) {
            // The three keys are present for every quantile; a count beyond the horizon shows as
            // null, not as a missing key.
            json.BeginObject().Key("q").Number(q.q).Key("spins");
            SpinsJson(json, q.value);
            json.Key("low95");
            SpinsJson(json, q.low);
            json.Key("high95");
            SpinsJson(json, q.high);
            json.EndObject();
        }
        json.EndArray().Key("brokeWithin").BeginArray();
        // Takes the limits from BROKE_WITHIN itself, so each share carries the number of spins it
        // belongs to.
        for (std::size_t i = 0; i < BROKE_WITHIN.size(); ++i) {
            json.BeginObject().Key("spins").Int(BROKE_WITHIN[i]).Key("share");
            EstimateJson(json, p.sessions.brokeWithin[i]);
            json.EndObject();
        }
        json.EndArray().Key("stillPlaying");
        EstimateJson(json, p.sessions.stillPlaying);
        json.EndObject().EndObject();
    }
    json.EndArray().EndObject();
    return json.Text() + "\n";
}

namespace {

// The SVG picture's pieces.
class Svg {
public:
    // Opens the root element and paints a white ground. The viewBox equals the size, so one unit
    // is one pixel, with y growing downwards. Later pieces are drawn over earlier ones, so the
    // order of the calls decides what stays visible.
    Svg(int width, int height)
    {
        Append(_out,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
               "font-family=\"DejaVu Sans, sans-serif\">\n<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
               width, height, width, height, width, height);
    }

    // The text goes into the markup as it is, so it must not contain "<" or "&". y is the baseline
    // of the letters, which is why callers add a few units to centre a label on a grid line.
    void Text(double x, double y, const std::string& text, int size, const char* anchor = "start",
              const char* weight = "normal", const char* colour = "#222222", double rotate = 0)
    {
        Append(_out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%d\" text-anchor=\"%s\" font-weight=\"%s\" fill=\"%s\"",
               x, y, size, anchor, weight, colour);
        // Turns about the text's own anchor point, so a rotated axis title stays where x and y put
        // it.
        if (rotate != 0) Append(_out, " transform=\"rotate(%.0f %.1f %.1f)\"", rotate, x, y);
        _out += ">" + text + "</text>\n";
    }

    void Line(double x1, double y1, double x2, double y2, const char* colour, double width, bool dashed = false)
    {
        Append(_out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"%.1f\"%s/>\n",
               x1, y1, x2, y2, colour, width, dashed ? " stroke-dasharray=\"4 4\"" : "");
    }

    // x and y are the top left corner. The height must not be negative; the bars keep to this
    // because yOf never returns a point below the axis.
    void Rect(double x, double y, double w, double h, const char* colour)
    {
        Append(_out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n", x, y, w, h, colour);
    }

    // The fill has to be switched off, since SVG would otherwise fill the area under an open curve
    // with black.
    void Path(const std::string& d, const char* colour, double width)
    {
        _out += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"";
        Append(_out, "%.1f\" stroke-linejoin=\"round\"/>\n", width);
    }

    // Returns a closed copy and leaves the collected pieces without the end tag.
    std::string Finish() { return _out + "</svg>\n"; }

private:
    std::string _out;
};

// Used by chance in the first panel and by bet in the second, so the sheet may hold at most three
// bets.
constexpr const char* SERIES[3] = {"#1f77b4", "#ff7f0e", "#2ca02c"};

// "10⁻³" for a power of ten.
std::string PowerOfTen(int exponent)
{
    if (exponent == 0) return "1";
    // Strings and not characters, because each superscript digit takes several bytes in UTF-8.
    constexpr const char* DIGITS[10] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string out = "10";
    if (exponent < 0) out += "⁻";
    // The sign is already written, so only the digits of the absolute value are left: -12 becomes
    // "10⁻¹²".
    const std::string digits = std::to_string(std::abs(exponent));
    for (const char d : digits) out += DIGITS[d - '0'];
    return out;
}

}  // namespace

// Draws two panels one below the other with a common left and right edge. Within a panel the grid
// comes first, then the data and the legend, so that the grid lines stay behind.
std::string ParSvg(const ParSheet& sheet)
{
    constexpr int WIDTH = 960;
    constexpr int HEIGHT = 1160;
    Svg svg(WIDTH, HEIGHT);
    const ParOptions& o = sheet.options;

    // Panel 1: the distribution of the total win of a spin at bet 3, in ranges, on a log scale.
    const int bet = engine::MAXBET;
    svg.Text(WIDTH / 2.0, 40, "Total win of one spin at bet 3 (a spin of four machines costs 12 credits)", 22, "middle",
             "bold");
    svg.Text(WIDTH / 2.0, 66,
             "Probability that a spin's win lands in each range, identical-line bonus included; computed exactly", 15,
             "middle");
    constexpr double LEFT = 110, RIGHT = 920, TOP1 = 110, BOTTOM1 = 470;
    constexpr int MIN_EXPONENT = -12;
    // Maps a probability to a height on the log scale, 10⁻¹² at the bottom and 1 at the top. For
    // 0.001 the exponent is -3, so the point lies 9/12 of 360 units above 470, at y = 200. Smaller
    // values are held at the bottom; this also catches 0, whose logarithm is minus infinity.
    const auto yOf = [&](long double p) {
        const double e = std::max(static_cast<double>(std::log10(p)), static_cast<double>(MIN_EXPONENT));
        return BOTTOM1 - (e - MIN_EXPONENT) / -MIN_EXPONENT * (BOTTOM1 - TOP1);
    };
    for (int e = MIN_EXPONENT; e <= 0; ++e) {
        const double y = yOf(std::pow(10.0L, static_cast<long double>(e)));
        svg.Line(LEFT, y, RIGHT, y, "#dddddd", 1);
        svg.Text(LEFT - 8, y + 5, PowerOfTen(e), 14, "end");
    }
    svg.Text(32, (TOP1 + BOTTOM1) / 2, "probability of a spin (log scale)", 15, "middle", "normal", "#222222", -90);
    struct Range {
        int low, high;  // totals low to high - 1 credits
        const char* label;
    };
    // Half-open and without gaps, so a total is counted in one range only: 9 belongs to "1-9" and
    // 10 to "10-24". The last upper end merely stands for "no limit".
    const Range ranges[] = {
        {0, 1, "0"},
        {1, 10, "1-9"},
        {10, 25, "10-24"},
        {25, 50, "25-49"},
        {50, 100, "50-99"},
        {100, 250, "100-249"},
        {250, 500, "250-499"},
        {500, 1000, "500-999"},
        {1000, 2500, "1k-2.5k"},
        {2500, 5000, "2.5k-5k"},
        {5000, 20000, "5k-20k"},
        {20000, 1 << 30, "20k+"},
    };
    // Taken from the table, so an added range narrows the slots by itself. Twelve ranges share 810
    // units, 67.5 each.
    constexpr int RANGES = static_cast<int>(std::size(ranges));
    const double slot = (RIGHT - LEFT) / RANGES;
    for (int i = 0; i < RANGES; ++i) {
        const double x = LEFT + i * slot;
        for (int c = 0; c < 2; ++c) {
            // Adds up the probabilities of the totals in this range, going through the whole
            // distribution each time.
            long double p = 0;
            for (const auto& [win, q] : FiguresAt(sheet, CHANCES[c], bet).distribution) {
                if (win >= ranges[i].low && win < ranges[i].high) p += q;
            }
            // No total of this range can happen at this chance, so there is no bar to draw.
            if (p <= 0) continue;
            const double y = yOf(p);
            // Two bars share a slot: the first covers 0.12 to 0.48 of its width, the second 0.50
            // to 0.86. They grow from the axis up to the height of the probability.
            svg.Rect(x + slot * (0.12 + 0.38 * c), y, slot * 0.36, BOTTOM1 - y, SERIES[c]);
        }
        svg.Text(x + slot / 2, BOTTOM1 + 20, ranges[i].label, 12, "middle");
    }
    // The axes come after the bars so that their feet do not cover the line.
    svg.Line(LEFT, BOTTOM1, RIGHT, BOTTOM1, "#222222", 1.5);
    svg.Line(LEFT, TOP1, LEFT, BOTTOM1, "#222222", 1.5);
    svg.Text((LEFT + RIGHT) / 2, BOTTOM1 + 46,
             "total win of the spin (credits; k = 1,000, a range ends below the next)", 15, "middle");
    // The legend uses the same index c for its colour as the bars do.
    for (int c = 0; c < 2; ++c) {
        const SpinFigures& f = FiguresAt(sheet, CHANCES[c], bet);
        const double x = RIGHT - 400, y = TOP1 + 14 + 24 * c;
        svg.Rect(x, y - 12, 16, 16, SERIES[c]);
        std::string label;
        Append(label, "luck chance %d %%: return %.3Lf, SD %.1Lf credits", CHANCES[c], f.rtp, std::sqrt(f.variance));
        svg.Text(x + 24, y + 1, label, 14);
    }

    // Panel 2: the share of players still playing after n spins, per bet.
    constexpr double TOP2 = 640, BOTTOM2 = 1040;
    svg.Text(WIDTH / 2.0, 580, "Sessions from 1,000 credits without bonuses", 22, "middle", "bold");
    std::string subtitle;
    Append(subtitle,
           "Share of players still able to pay a spin after n spins; simulated, %s players per bet from a first start",
           Thousands(o.players).c_str());
    svg.Text(WIDTH / 2.0, 606, subtitle, 15, "middle");
    // At least 10, so the exponent is never below 1: a horizon of 1 would give log10(1) = 0 and
    // xOf would divide by zero.
    const double maxExponent = std::log10(static_cast<double>(std::max(o.horizon, 10)));
    // Places a spin count on the log axis. With a horizon of 10000, 100 spins lie at 2/4 of the
    // width, x = 515. Counts below 1 are drawn at 1, as 0 has no finite logarithm.
    const auto xOf = [&](double spins) {
        return LEFT + std::log10(std::max(spins, 1.0)) / maxExponent * (RIGHT - LEFT);
    };
    // The share is linear: 0.5 lies halfway, at y = 840.
    const auto yOf2 = [&](double share) { return BOTTOM2 - share * (BOTTOM2 - TOP2); };
    for (int percent = 0; percent <= 100; percent += 20) {
        const double y = yOf2(percent / 100.0);
        svg.Line(LEFT, y, RIGHT, y, "#dddddd", 1);
        svg.Text(LEFT - 8, y + 5, std::to_string(percent) + " %", 14, "end");
    }
    // The cast cuts off the fraction, so only powers of ten within the horizon get a line: 5000
    // gives 1, 10, 100 and 1,000.
    for (int e = 0; e <= static_cast<int>(maxExponent); ++e) {
        const double x = xOf(std::pow(10.0, e));
        svg.Line(x, TOP2, x, BOTTOM2, "#dddddd", 1);
        svg.Text(x, BOTTOM2 + 20, Thousands(std::pow(10.0L, static_cast<long double>(e))), 14, "middle");
    }
    svg.Line(LEFT, BOTTOM2, RIGHT, BOTTOM2, "#222222", 1.5);
    svg.Line(LEFT, TOP2, LEFT, BOTTOM2, "#222222", 1.5);
    svg.Text((LEFT + RIGHT) / 2, BOTTOM2 + 46, "spins played (log scale)", 15, "middle");
    svg.Text(32, (TOP2 + BOTTOM2) / 2, "players still playing", 15, "middle", "normal", "#222222", -90);
    for (std::size_t b = 0; b < sheet.play.size(); ++b) {
        // The curve relies on the order of this list: ascending, with the -1s of the players who
        // never went broke at the end.
        const std::vector<long long>& broke = sheet.play[b].sessions.brokeAt;
        // Divides the share below, so each bet needs at least one player.
        const auto n = static_cast<double>(broke.size());
        std::string d;
        // Kept across the steps. Spins and list both ascend, so one pass serves the whole curve,
        // and the first -1 ends the count for good.
        std::size_t gone = 0;
        for (int step = 0; step <= 300; ++step) {
            // The 301 points are evenly spaced on the log axis: with a horizon of 10000, step 0 is
            // 1 spin, step 150 is 100 and step 300 is the horizon.
            const double spins = std::pow(10.0, maxExponent * step / 300.0);
            while (gone < broke.size() && broke[gone] >= 0 && static_cast<double>(broke[gone]) <= spins) ++gone;
            // The first point moves the pen, the others draw to it. With 2000 players and 500 of
            // them broke by then, the share is 0.75 and y = 740.
            Append(d, "%s%.1f %.1f ", step == 0 ? "M" : "L", xOf(spins), yOf2((n - static_cast<double>(gone)) / n));
        }
        svg.Path(d, SERIES[b], 2.5);
        // The legend sits in the lower right of the panel, one row of 24 units per bet, in the
        // colour of its curve.
        const double x = RIGHT - 250, y = TOP2 + 300 + 24 * static_cast<double>(b);
        svg.Line(x, y - 5, x + 24, y - 5, SERIES[b], 3);
        std::string label;
        Append(label, "bet %d (a spin costs %d)", sheet.play[b].bet, engine::MACHINE * sheet.play[b].bet);
        svg.Text(x + 32, y, label, 14);
    }
    std::string note;
    Append(note,
           "Lucky streaks (chance 60) start at the first spin and when the credits fall below ten bets. Seed %llu.",
           static_cast<unsigned long long>(o.seed));
    svg.Text(WIDTH / 2.0, HEIGHT - 40, note, 13, "middle", "normal", "#555555");
    return svg.Finish();
}

}  // namespace zarnavo::math
