#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarnavo::ui {

// A whole number with thousands separators and no decimals: 88888 gives "88,888".
std::string FormatN0(std::int64_t value);

// The time-span formats of the countdowns.
inline constexpr std::string_view SPAN_HH_MM_SS = "hh\\:mm\\:ss";
inline constexpr std::string_view SPAN_MM_SS = "mm\\:ss";

// A positive time span in one of the countdown formats: "hh\:mm\:ss" shows the hours, minutes and
// seconds components (whole days are dropped), "mm\:ss" the minutes and seconds components. Any other
// format falls back to "hh\:mm\:ss".
std::string FormatSpan(std::chrono::seconds span, std::string_view format);

}  // namespace zarnavo::ui
