// The texts the game keeps in a profile and reads back at every start: reel stops ("a|b|c"), switches
// ("True"/"False"), instants (ISO 8601 UTC, and the regional form earlier versions wrote) and whole
// numbers. Whatever a text holds, what reads from it is in range and writes out as a text that reads
// back the same.
#include "fuzz_support.h"

#include "engine/game.h"
#include "platform/clock.h"
#include "platform/secure_prefs.h"

#include <cstdint>
#include <limits>
#include <string>

using namespace zarnavo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::Text(data, size);

    if (const auto stops = engine::ParseReelText(text)) {
        for (const int stop : *stops) fuzz::Require(stop >= 0 && stop < engine::STRIP_LENGTH, "a stop is on the strip");
        fuzz::Require(engine::ParseReelText(engine::ReelText(*stops)) == stops, "reel stops read back the same");
    }

    if (const auto on = engine::ParseBoolText(text)) {
        fuzz::Require(engine::ParseBoolText(engine::BoolText(*on)) == on, "a switch reads back the same");
    }

    if (const auto instant = platform::ParseIsoUtc(text)) {
        const std::string written = platform::IsoUtcText(*instant);
        fuzz::Require(platform::ParseIsoUtc(written) == instant, "an instant reads back the same");
    }

    static const platform::RegionalDateTimeFormat regional("C");
    if (const auto instant = regional.Parse(text)) {
        fuzz::Require(regional.Parse(regional.Format(*instant)) == instant, "a regional instant reads back the same");
    }

    constexpr std::int64_t LOWEST = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t HIGHEST = std::numeric_limits<std::int64_t>::max();
    for (const auto& [low, high] : {std::pair{LOWEST, HIGHEST}, std::pair{std::int64_t{0}, std::int64_t{29}}}) {
        if (const auto value = platform::ParseDecimal(text, low, high)) {
            fuzz::Require(*value >= low && *value <= high, "a number is in its range");
            fuzz::Require(platform::ParseDecimal(std::to_string(*value), low, high) == value,
                          "a number reads back the same");
        }
    }

    // The typed reads of a stored value never fail, whatever the text: a default stands in.
    platform::MemoryPrefs prefs;
    prefs.SetString("key", text);
    const int asInt = prefs.GetInt("key", -7);
    const std::int64_t asLong = prefs.GetLong("key", -7);
    fuzz::Require(asInt == -7 || platform::ParseDecimal(text, std::numeric_limits<int>::min(),
                                                        std::numeric_limits<int>::max()) == asInt,
                  "an int read is the text's number or the default");
    fuzz::Require(asLong == -7 || platform::ParseDecimal(text, LOWEST, HIGHEST) == asLong,
                  "a long read is the text's number or the default");
    return 0;
}
