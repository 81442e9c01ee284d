#pragma once

#include "engine/slot_rules.h"

namespace zarnavo::engine {

// A readable name of a symbol code, for tools and logs.
constexpr const char* SymbolName(int code)
{
    constexpr const char* NAMES[SYMBOL_COUNT] = {"blank",      "wild",       "seven", "triple-bar",
                                                 "double-bar", "single-bar", "six"};
    return code >= 0 && code < SYMBOL_COUNT ? NAMES[code] : "?";
}

// A readable name of a win type, for tools and logs.
constexpr const char* WinTypeName(int type)
{
    switch (type) {
    case WIN_THREE_WILDS: return "three wilds";
    case WIN_SEVENS: return "sevens";
    case WIN_TRIPLE_BARS: return "triple bars";
    case WIN_DOUBLE_BARS: return "double bars";
    case WIN_SINGLE_BARS: return "single bars";
    case WIN_SYMBOL_6: return "three sixes";
    case WIN_MIXED_BARS: return "mixed bars";
    case WIN_TWO_SYMBOL_6: return "two sixes";
    case WIN_ONE_SYMBOL_6: return "one six";
    default: return "no win";
    }
}

}  // namespace zarnavo::engine
