#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace zarnavo::math {

// The usage text of zarnavo-math.
std::string_view Usage();

// Runs zarnavo-math on its arguments (without the program name), called by main: writes the report
// to `out`, and a problem with the arguments followed by the usage to `err`. Returns the exit code:
// 0 on success (a simulation that ran out of credits included), 2 for bad arguments.
int RunMathTool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace zarnavo::math
