#pragma once

#include "math/fraction.h"
#include "math/rtp.h"
#include "math/simulate.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The math tool's reports, as readable text or as one JSON document.
namespace zarnavo::math {

// Appends printf-style text (at most 511 characters per call).
__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...);

// Builds one compact JSON document; the caller opens and closes every object and array it starts.
class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view value);
    JsonWriter& Int(std::int64_t value);
    JsonWriter& UInt(std::uint64_t value);
    JsonWriter& Number(long double value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // An exact fraction as {"exact": "num/den", "value": decimal}.
    JsonWriter& Odds(const Fraction& value);
    const std::string& Text() const { return _out; }

private:
    void BeforeValue();

    std::string _out;
    std::vector<bool> _hasItems;
    bool _afterKey = false;
};

// One cell of the pay table: the lines of one win type with the same number of wilds.
struct PayCell {
    int lines = 0;                 // how many of the 343 lines fall in the cell
    int pay = 0;                   // what each pays (all lines of a cell pay the same)
    bool uniform = true;           // false if two lines of the cell paid differently
    std::array<int, 3> example{};  // the first such line in code order
};

// The pay table at `bet`, from EvaluateLine on every line: cells[WinTypeSlot(type)][wilds].
using PayTable = std::array<std::array<PayCell, 4>, WIN_TYPES.size()>;
PayTable BuildPayTable(int bet);

// The result of one luck chance and bet for the rtp command.
struct RtpRun {
    int chance = 0;
    RtpFigures figures;
};

std::string EvalText(const std::array<int, 3>& line, std::span<const int> bets);
std::string EvalJson(const std::array<int, 3>& line, std::span<const int> bets);
std::string PayTableText(std::span<const int> bets);
std::string PayTableJson(std::span<const int> bets);
std::string RtpText(std::span<const RtpRun> runs);
std::string RtpJson(std::span<const RtpRun> runs);
// `seedGiven` tells whether the seed came from the command line or was drawn for this run.
std::string SimulationText(const SimulationReport& report, bool seedGiven);
std::string SimulationJson(const SimulationReport& report, bool seedGiven);

}  // namespace zarnavo::math
