/*
 * Works out what a payline of three symbols pays. GetWin takes the symbols off a machine's window,
 * hands them to EvaluateLine and adds up the wins. EvaluateLine returns at the first rule that
 * fits, so the order of its tests decides which of several fitting combinations pays.
 */
#include "engine/slot_rules.h"

namespace zarnavo::engine {

namespace {

constexpr Marks ALL_MARKED{1, 1, 1};

int PowMultiple(int wilds)
{
    int factor = 1;
    for (int i = 0; i < wilds; ++i) factor *= MULTIPLE;
    return factor;
}

bool IsBar(int s) { return s == TRIPLE_BAR || s == DOUBLE_BAR || s == SINGLE_BAR; }

// True when every symbol is `symbol` or a wild (the caller ensures at least one is not a wild).
bool OnlyWith(const std::array<int, 3>& line, int symbol)
{
    for (const int s : line) {
        if (s != symbol && s != WILD) return false;
    }
    return true;
}

}  // namespace

LineWin EvaluateLine(int s0, int s1, int s2, int bet)
{
    const std::array<int, 3> line{s0, s1, s2};
    int wilds = 0;
    int sixes = 0;
    bool onlyBarsAndWilds = true;
    for (const int s : line) {
        wilds += s == WILD ? 1 : 0;
        sixes += s == SYMBOL_6 ? 1 : 0;
        if (s != WILD && !IsBar(s)) onlyBarsAndWilds = false;
    }

    // Fixed amounts that skip the wild multiplier; returning here also means the tests below see
    // at least one symbol that is not a wild.
    if (wilds == 3) return {WIN_THREE_WILDS, ALL_MARKED, bet == 3 ? 5000 : bet == 2 ? 2500 : 1000};

    // Two wilds at bet 2 give 2 * 9 = 18, so with a seven the line pays 80 * 18 = 1440.
    const int factor = bet * PowMultiple(wilds);
    struct ThreeOfAKind {
        int symbol;
        int type;
        int pay;
    };
    static constexpr ThreeOfAKind THREE_OF_A_KIND[] = {
        {SEVEN, WIN_SEVENS, 80},          {TRIPLE_BAR, WIN_TRIPLE_BARS, 40}, {DOUBLE_BAR, WIN_DOUBLE_BARS, 25},
        {SINGLE_BAR, WIN_SINGLE_BARS, 10}, {SYMBOL_6, WIN_SYMBOL_6, 10},
    };
    for (const auto& kind : THREE_OF_A_KIND) {
        if (OnlyWith(line, kind.symbol)) return {kind.type, ALL_MARKED, kind.pay * factor};
    }
    if (onlyBarsAndWilds) return {WIN_MIXED_BARS, ALL_MARKED, 5 * factor};

    // Two sixes and a wild have already paid as three of a kind.
    if (sixes == 2 && wilds == 0) {
        return {WIN_TWO_SYMBOL_6, {s0 == SYMBOL_6, s1 == SYMBOL_6, s2 == SYMBOL_6}, 5 * bet};
    }
    // A six, a wild and a blank at bet 3 pay 2 * 9 = 18, with the first two reels marked.
    if (sixes == 1) {
        // The wild multiplies a single symbol 6 but does not stand in for a second one.
        return {WIN_ONE_SYMBOL_6,
                {s0 == SYMBOL_6 || s0 == WILD, s1 == SYMBOL_6 || s1 == WILD, s2 == SYMBOL_6 || s2 == WILD},
                2 * factor};
    }
    return {};
}

int GetWin(const Window& reel_item, std::span<Marks> payline_win, std::span<int> win_type, int payline, int bet)
{
    int total = 0;
    // Both spans need at least payline entries, and payline may not exceed PAYLINES.
    for (int p = 0; p < payline; ++p) {
        const auto& rows = PAYLINE[p];
        const LineWin line = EvaluateLine(reel_item[0][rows[0]],
                                          reel_item[1][rows[1]],
                                          reel_item[2][rows[2]], bet);
        win_type[p] = line.type;
        payline_win[p] = line.marks;
        total += line.win;
    }
    return total;
}

}  // namespace zarnavo::engine
