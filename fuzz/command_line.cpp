// The command line. An input is the arguments, one a line. Whatever they are, parsing gives options
// within the bounds the usage promises, or an error that says what is wrong.
#include "fuzz_support.h"

#include "app/options.h"
#include "platform/standin/phone_standins.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zarnavo;

// The test options of the window's and the page's stand-ins.
constexpr auto& TEST_OPTIONS = platform::standin::PhoneStandIns::TEST_OPTIONS;

// Splits the input into arguments, parses them once against TEST_OPTIONS, then checks either the
// error or each option field in turn. A broken property aborts inside fuzz::Require, so later
// checks may rely on earlier ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    std::string_view rest = fuzz::Text(data, size);
    // At most 64 arguments are taken; the rest of a longer input is ignored.
    while (!rest.empty() && args.size() < 64) {
        // With no newline left, find gives npos and min turns it into the rest's length. "a\n\nb"
        // gives "a", "" and "b", while a newline at the very end adds no empty argument.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        args.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    std::string error;
    const auto options = app::ParseOptions(args, TEST_OPTIONS, error);
    if (!options) {
        fuzz::Require(!error.empty(), "a command line that does not parse says why");
        return 0;
    }
    // Zero on both sides stands for no screen given, which is why the range check below lets 0
    // through.
    fuzz::Require((options->screenWidth == 0) == (options->screenHeight == 0), "a screen has both sides or neither");
    fuzz::Require(options->screenWidth >= 0 && options->screenWidth <= 16384 && options->screenHeight >= 0 &&
                      options->screenHeight <= 16384,
                  "a screen side lies within 1 to 16384");
    if (options->safe) {
        // Infinity would pass the size comparison below, so finiteness is checked for itself.
        for (const float part : *options->safe) fuzz::Require(std::isfinite(part), "a safe area is finite");
        fuzz::Require((*options->safe)[2] > 0.0f && (*options->safe)[3] > 0.0f, "a safe area has a size");
    }
    if (options->dpi) fuzz::Require(std::isfinite(*options->dpi) && *options->dpi >= 0.0f, "a dpi is 0 or more");
    fuzz::Require(options->frames >= 0, "a frame count is not negative");
    for (const auto& entry : options->testModes) {
        const auto option = std::find_if(TEST_OPTIONS.begin(), TEST_OPTIONS.end(),
                                         [&entry](const auto* each) { return each->name == entry.first; });
        // Must come before the next check, which dereferences the iterator found here.
        fuzz::Require(option != TEST_OPTIONS.end(), "a test mode is set only for a stand-in that has one");
        fuzz::Require(std::any_of((*option)->modes.begin(), (*option)->modes.end(),
                                  [&entry](const auto& each) { return each.word == entry.second; }),
                      "a test mode is one of its option's modes");
    }
    // Together with the check below, a script leaves exactly one of the two: headless, or a
    // screenshot.
    fuzz::Require(options->script.empty() || options->headless || !options->screenshot.empty(),
                  "a script runs only headless or for a screenshot");
    fuzz::Require(!(options->headless && !options->screenshot.empty()), "a screenshot is never headless");
    return 0;
}
