#pragma once

#include <array>
#include <cstdint>
#include <span>

// The fixed rules of the slot machines: constants, strips, payline and symbol codes, and the pay
// table. Everything here is pure so that the game and zarnavo-math share one definition.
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
constexpr int PositionInRow(int stop, int row) { return (stop + row - 1 + STRIP_LENGTH) % STRIP_LENGTH; }

// The three symbols reel `reel` shows when it stops at strip position `stop`.
constexpr std::array<int, ROWS> ReelWindow(int reel, int stop)
{
    const Strip& strip = REEL[reel];
    return {strip[PositionInRow(stop, 0)], strip[stop],
            strip[PositionInRow(stop, 2)]};
}

// The result of one payline.
struct LineWin {
    int type = NO_WIN;
    Marks marks{};
    int win = 0;
};

// Names the combination of three payline symbols (reels 0, 1, 2) and computes its pay for `bet`.
LineWin EvaluateLine(int s0, int s1, int s2, int bet);

// Evaluates the first `payline` paylines of a machine's window for `bet`: entry p of `win_type` and
// row p of `payline_win` are replaced with payline p's type and marks. Returns the sum of the wins.
int GetWin(const Window& reel_item, std::span<Marks> payline_win, std::span<int> win_type, int payline, int bet);

}  // namespace zarnavo::engine
