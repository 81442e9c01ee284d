#pragma once

#include <array>
#include <cstdint>
#include <span>

// The fixed rules of the slot machines: constants, strips, payline and symbol codes, and the pay
// table. Everything here is pure and constexpr so that the game and zarnavo-math share one
// definition and a spin inlines it.
namespace zarnavo::engine {

inline constexpr std::int64_t CREDITS = 1000;
inline constexpr int HOURLY_REWARD = 100;
inline constexpr int DAILY_REWARD = 1000;
inline constexpr int AD_REWARD = 150;
inline constexpr int MACHINE = 4;
inline constexpr int REEL_COUNT = 3;
inline constexpr int PAYLINES = 1;
inline constexpr int MAXBET = 3;
inline constexpr int MULTIPLE = 3;
inline constexpr int STRIP_LENGTH = 30;
inline constexpr int ROWS = 3;
inline constexpr const char* PROJECT_VERSION = "1.1.1";
inline constexpr const char* PROJECT_NAME = "Zarnavo";
inline constexpr const char* PROJECT_ID = "zarnavo";

// Symbol codes; the sprite of code n is "item_n".
enum Symbol : int { BLANK = 0, WILD = 1, SEVEN = 2, TRIPLE_BAR = 3, DOUBLE_BAR = 4, SINGLE_BAR = 5, SYMBOL_6 = 6 };
inline constexpr int SYMBOL_COUNT = 7;

// Win types of one payline, tested in this order; NO_WIN pays nothing.
enum WinType : int {
    WIN_THREE_WILDS = 1,
    WIN_SEVENS = 2,
    WIN_TRIPLE_BARS = 3,
    WIN_DOUBLE_BARS = 4,
    WIN_SINGLE_BARS = 5,
    WIN_SYMBOL_6 = 6,
    WIN_MIXED_BARS = 7,
    WIN_TWO_SYMBOL_6 = 8,
    WIN_ONE_SYMBOL_6 = 9,
    NO_WIN = 100,
};

using Strip = std::array<int, STRIP_LENGTH>;

// The three strips, shared by all four machines; position 0 holds each strip's only wild.
inline constexpr std::array<Strip, REEL_COUNT> REEL = {{
    {1, 0, 6, 0, 4, 0, 5, 0, 3, 0, 2, 0, 5, 0, 2, 0, 3, 0, 4, 0, 5, 0, 3, 0, 2, 0, 4, 0, 6, 0},
    {1, 0, 5, 0, 3, 0, 4, 0, 2, 0, 6, 0, 4, 0, 5, 0, 3, 0, 2, 0, 4, 0, 2, 0, 3, 0, 6, 0, 5, 0},
    {1, 0, 4, 0, 2, 0, 6, 0, 3, 0, 5, 0, 3, 0, 4, 0, 2, 0, 5, 0, 6, 0, 3, 0, 5, 0, 4, 0, 2, 0},
}};

// Row numbers of each payline, one per reel: row 0 is below the centre, 1 the centre, 2 above.
inline constexpr std::array<std::array<int, REEL_COUNT>, PAYLINES> PAYLINE = {{{1, 1, 1}}};

// One machine's window: Window[k][r] is the symbol in row r of reel k.
using Window = std::array<std::array<int, ROWS>, REEL_COUNT>;
// Per reel, 1 when that reel's payline symbol takes part in the win.
using Marks = std::array<int, REEL_COUNT>;

// The strip position shown in row `row` of a reel stopped at `stop` (the centre row shows `stop`).
constexpr int PositionInRow(int stop, int row)
{
    return (stop + row - 1 + STRIP_LENGTH) % STRIP_LENGTH;
}

// The result of one payline.
struct LineWin {
    int type = NO_WIN;
    Marks marks{};
    int win = 0;
};

// Names the combination of three payline symbols (reels 0, 1, 2) and computes its pay for `bet`.
constexpr LineWin EvaluateLine(int s0, int s1, int s2, int bet)
{
    const int line[3] = {s0, s1, s2};
    int wilds = 0;
    int sixes = 0;
    bool onlyBarsAndWilds = true;
    for (const int s : line) {
        wilds += s == WILD ? 1 : 0;
        sixes += s == SYMBOL_6 ? 1 : 0;
        if (s != WILD && s != TRIPLE_BAR && s != DOUBLE_BAR && s != SINGLE_BAR) onlyBarsAndWilds = false;
    }
    constexpr Marks ALL_MARKED{1, 1, 1};
    if (wilds == 3) return {WIN_THREE_WILDS, ALL_MARKED, bet == 3 ? 5000 : bet == 2 ? 2500 : 1000};

    int factor = bet;
    for (int i = 0; i < wilds; ++i) factor *= MULTIPLE;

    // Three of a kind, the wild standing in for any of them: symbol, type, pay per bet.
    constexpr int THREE_OF_A_KIND[5][3] = {
        {SEVEN, WIN_SEVENS, 80},           {TRIPLE_BAR, WIN_TRIPLE_BARS, 40}, {DOUBLE_BAR, WIN_DOUBLE_BARS, 25},
        {SINGLE_BAR, WIN_SINGLE_BARS, 10}, {SYMBOL_6, WIN_SYMBOL_6, 10},
    };
    for (const auto& kind : THREE_OF_A_KIND) {
        bool fits = true;
        for (const int s : line) fits = fits && (s == kind[0] || s == WILD);
        if (fits) return {kind[1], ALL_MARKED, kind[2] * factor};
    }
    if (onlyBarsAndWilds) return {WIN_MIXED_BARS, ALL_MARKED, 5 * factor};

    if (sixes == 2 && wilds == 0) {
        return {WIN_TWO_SYMBOL_6, {s0 == SYMBOL_6, s1 == SYMBOL_6, s2 == SYMBOL_6}, 5 * bet};
    }
    if (sixes == 1) {
        // The wild multiplies a single symbol 6 but does not stand in for a second one.
        return {WIN_ONE_SYMBOL_6,
                {s0 == SYMBOL_6 || s0 == WILD, s1 == SYMBOL_6 || s1 == WILD, s2 == SYMBOL_6 || s2 == WILD},
                2 * factor};
    }
    return {};
}

namespace detail {

// Every line's result for every bet, worked out at compile time so that a spin only looks it up.
struct LineTable {
    LineWin wins[MAXBET][SYMBOL_COUNT * SYMBOL_COUNT * SYMBOL_COUNT];
};

constexpr LineTable MakeLineTable()
{
    LineTable table{};
    for (int bet = 1; bet <= MAXBET; ++bet) {
        for (int i = 0; i < SYMBOL_COUNT * SYMBOL_COUNT * SYMBOL_COUNT; ++i) {
            table.wins[bet - 1][i] = EvaluateLine(i / 49, i / 7 % 7, i % 7, bet);
        }
    }
    return table;
}

inline constexpr LineTable LINE_TABLE = MakeLineTable();

// Every reel's window at every stop.
using WindowTable = std::array<std::array<std::array<int, ROWS>, STRIP_LENGTH>, REEL_COUNT>;

constexpr WindowTable MakeWindowTable()
{
    WindowTable table{};
    for (int k = 0; k < REEL_COUNT; ++k) {
        for (int l = 0; l < STRIP_LENGTH; ++l) {
            for (int r = 0; r < ROWS; ++r) table[k][l][r] = REEL[k][PositionInRow(l, r)];
        }
    }
    return table;
}

inline constexpr WindowTable WINDOW_TABLE = MakeWindowTable();

constexpr bool IsSymbol(int s)
{
    return s >= 0 && s < SYMBOL_COUNT;
}

}  // namespace detail

// The result of one payline, from the precomputed table where the inputs allow.
constexpr LineWin LineResult(int s0, int s1, int s2, int bet)
{
    if (bet >= 1 && bet <= MAXBET && detail::IsSymbol(s0) && detail::IsSymbol(s1) && detail::IsSymbol(s2)) {
        return detail::LINE_TABLE.wins[bet - 1][s0 * 49 + s1 * 7 + s2];
    }
    return EvaluateLine(s0, s1, s2, bet);
}

// The three symbols reel `reel` shows (rows 0, 1, 2) when it stops at strip position `stop`.
constexpr const std::array<int, ROWS>& ReelWindow(int reel, int stop)
{
    return detail::WINDOW_TABLE[reel][stop];
}

// Evaluates the first `payline` paylines of a machine's window for `bet`: entry p of `win_type` and
// row p of `payline_win` are replaced with payline p's type and marks. Returns the sum of the wins.
constexpr int GetWin(const Window& reel_item, std::span<Marks> payline_win, std::span<int> win_type, int payline,
                     int bet)
{
    int total = 0;
    for (int p = 0; p < payline; ++p) {
        const auto& rows = PAYLINE[p];
        const LineWin& line = LineResult(reel_item[0][rows[0]], reel_item[1][rows[1]], reel_item[2][rows[2]], bet);
        win_type[p] = line.type;
        payline_win[p] = line.marks;
        total += line.win;
    }
    return total;
}

}  // namespace zarnavo::engine
