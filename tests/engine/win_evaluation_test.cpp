/*
 * Checks the slot rules as pure functions, with no game or platform behind them. A table of lines
 * drives EvaluateLine, and two tests then feed whole windows to GetWin to show which row counts
 * and that its output arrays are overwritten. The last test holds the reel strips to their layout
 * and ReelWindow to its wrap-around.
 */
#include "engine/slot_rules.h"

#include <gtest/gtest.h>

using namespace zarnavo::engine;

namespace {

// One row of the pay table: the three symbols from left to right and the bet go in; the type, the
// marked reels and the credits won are expected back.
struct LineCase {
    std::array<int, 3> line;
    int bet;
    int type;
    Marks marks;
    int win;
};

// GoogleTest finds this overload by argument lookup and prints a failing case as its symbols and
// bet, not as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.line[0] << "," << c.line[1] << "," << c.line[2] << " bet " << c.bet;
}

class PayTable : public ::testing::TestWithParam<LineCase> {};

constexpr Marks ALL{1, 1, 1};
constexpr Marks NONE{0, 0, 0};

}  // namespace

TEST_P(PayTable, LinePaysItsTypeMarksAndWin)
{
    const auto& c = GetParam();
    const LineWin result = EvaluateLine(c.line[0], c.line[1], c.line[2], c.bet);
    EXPECT_EQ(result.type, c.type);
    EXPECT_EQ(result.marks, c.marks);
    EXPECT_EQ(result.win, c.win);
}

// Wins outside the three-wild line grow with the bet and triple per wild: 1,1,2 at bet 3 pays 80 x
// 3 x 3 x 3 = 2160, and 0,1,6 at bet 1 pays 2 x 3 = 6. A wild completes a line but earns nothing
// alone, so 1,1,0 pays 0.
INSTANTIATE_TEST_SUITE_P(
    EveryTypeAndTheListedExamples, PayTable,
    ::testing::Values(
        // Three wilds do not scale linearly with the bet.
        LineCase{{1, 1, 1}, 1, 1, ALL, 1000}, LineCase{{1, 1, 1}, 2, 1, ALL, 2500},
        LineCase{{1, 1, 1}, 3, 1, ALL, 5000},
        // Three of a kind, each wild tripling.
        LineCase{{2, 2, 2}, 1, 2, ALL, 80}, LineCase{{1, 2, 2}, 1, 2, ALL, 240}, LineCase{{1, 1, 2}, 1, 2, ALL, 720},
        LineCase{{1, 1, 2}, 3, 2, ALL, 2160}, LineCase{{2, 1, 2}, 2, 2, ALL, 480}, LineCase{{3, 3, 3}, 1, 3, ALL, 40},
        LineCase{{3, 1, 3}, 1, 3, ALL, 120}, LineCase{{1, 1, 3}, 2, 3, ALL, 720}, LineCase{{4, 4, 4}, 1, 4, ALL, 25},
        LineCase{{4, 4, 1}, 3, 4, ALL, 225}, LineCase{{1, 4, 1}, 1, 4, ALL, 225}, LineCase{{5, 5, 5}, 1, 5, ALL, 10},
        LineCase{{1, 5, 5}, 1, 5, ALL, 30}, LineCase{{5, 1, 1}, 1, 5, ALL, 90}, LineCase{{6, 6, 6}, 1, 6, ALL, 10},
        LineCase{{6, 1, 6}, 3, 6, ALL, 90}, LineCase{{1, 6, 1}, 1, 6, ALL, 90},
        // Mixed bars.
        LineCase{{3, 4, 5}, 1, 7, ALL, 5}, LineCase{{3, 4, 5}, 3, 7, ALL, 15}, LineCase{{1, 3, 4}, 1, 7, ALL, 15},
        LineCase{{5, 5, 3}, 2, 7, ALL, 10},
        // Symbol 6 singly and in pairs.
        LineCase{{6, 6, 0}, 1, 8, {1, 1, 0}, 5}, LineCase{{6, 6, 4}, 3, 8, {1, 1, 0}, 15},
        LineCase{{2, 6, 6}, 1, 8, {0, 1, 1}, 5}, LineCase{{0, 1, 6}, 1, 9, {0, 1, 1}, 6},
        LineCase{{1, 6, 2}, 3, 9, {1, 1, 0}, 18}, LineCase{{0, 6, 0}, 1, 9, {0, 1, 0}, 2},
        LineCase{{3, 2, 6}, 2, 9, {0, 0, 1}, 4},
        // Nothing.
        LineCase{{1, 1, 0}, 1, 100, NONE, 0}, LineCase{{2, 2, 3}, 1, 100, NONE, 0},
        LineCase{{2, 1, 5}, 3, 100, NONE, 0}, LineCase{{0, 0, 0}, 1, 100, NONE, 0},
        LineCase{{2, 2, 0}, 1, 100, NONE, 0}, LineCase{{1, 0, 1}, 2, 100, NONE, 0},
        LineCase{{3, 3, 0}, 1, 100, NONE, 0}));

// The window's first index is the reel and the second the row. The centre row therefore reads
// 2,2,1, two sevens and a wild, which pays 80 x 3 = 240; reading the first index as the row would
// give 1,2,1 and 720.
TEST(GetWin, EvaluatesTheCentreRowOfTheWindow)
{
    // Rows 0 and 2 hold wilds that must not count: only the centre row is the payline.
    const Window window{{{1, 2, 1}, {1, 2, 1}, {1, 1, 1}}};
    std::array<Marks, PAYLINES> marks{};
    std::array<int, PAYLINES> types{};
    EXPECT_EQ(GetWin(window, marks, types, PAYLINES, 1), 240);
    EXPECT_EQ(types[0], WIN_SEVENS);
    EXPECT_EQ(marks[0], ALL);
}

TEST(GetWin, ReplacesEarlierResults)
{
    // The outputs start out holding a win, so a losing spin passes only if GetWin writes them even
    // when nothing is won.
    std::array<Marks, PAYLINES> marks{ALL};
    std::array<int, PAYLINES> types{WIN_SEVENS};
    const Window window{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
    EXPECT_EQ(GetWin(window, marks, types, PAYLINES, 3), 0);
    EXPECT_EQ(types[0], NO_WIN);
    EXPECT_EQ(marks[0], NONE);
}

// Row 1 of a reel's window is the stop position itself, row 0 the position before it and row 2 the
// one after. At stop 0 the row before comes from the far end of the strip.
TEST(Strips, EveryOddPositionIsBlankAndTheWildOnlyAtZero)
{
    for (const auto& strip : REEL) {
        EXPECT_EQ(strip[0], WILD);
        for (int l = 1; l < STRIP_LENGTH; ++l) {
            if (l % 2 == 1)
                EXPECT_EQ(strip[l], BLANK) << l;
            else
                EXPECT_NE(strip[l], WILD) << l;
        }
    }
    // The default stops 10|0|6 show seven, wild, symbol 6 on the payline.
    EXPECT_EQ(ReelWindow(0, 10)[1], SEVEN);
    EXPECT_EQ(ReelWindow(1, 0)[1], WILD);
    EXPECT_EQ(ReelWindow(2, 6)[1], SYMBOL_6);
    // Rows wrap around the strip: position 29 below position 0.
    EXPECT_EQ(ReelWindow(0, 0), (std::array<int, 3>{REEL[0][29], 1, REEL[0][1]}));
}
