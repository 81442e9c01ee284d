// The games server's pure parts: the score rule, the names, the score buckets and the JSON reader.
#include "games_server/rules.h"
#include "games_server/store.h"
#include "platform/json_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

using namespace zarnavo;
using namespace zarnavo::games;

namespace {

TEST(GamesRules, OneSpinPaysAtMostFourMachinesOfThreeWildsAtMaxBetEachTimesFour)
{
    EXPECT_EQ(MAX_SPIN_WIN, 5000 * 4 * 4);
}

TEST(GamesRules, JudgeTakesGrowthWithinWhatTheSpinsPay)
{
    // The largest total serves as both credits and spins, so a bound worked out as spins times
    // MAX_SPIN_WIN would overflow.
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    struct Case {
        Progress held, reported;
        Verdict verdict;
    };
    // One spin allows 80000 credits: 80000 is taken and 80001 is too large. In the last two rows,
    // MAX / 80000 spins fall 55807 credits short of MAX because the division rounds down, and one
    // more spin covers the remainder.
    const Case cases[] = {
        {{0, 0}, {0, 0}, Verdict::Same},
        {{0, 0}, {MAX_SPIN_WIN, 1}, Verdict::Taken},
        {{0, 0}, {MAX_SPIN_WIN + 1, 1}, Verdict::TooLarge},
        {{100, 5}, {100, 9}, Verdict::Taken},  // losing spins
        {{100, 5}, {101, 5}, Verdict::TooLarge},
        {{100, 5}, {99, 6}, Verdict::Shrinks},
        {{100, 5}, {200, 4}, Verdict::SpinsBack},
        {{100, 5}, {-1, 6}, Verdict::Negative},
        {{100, 5}, {200, -6}, Verdict::Negative},
        {{0, 0}, {MAX, MAX}, Verdict::Taken},  // no overflow in the bound
        {{0, 0}, {MAX, MAX / MAX_SPIN_WIN}, Verdict::TooLarge},
        {{0, 0}, {MAX, MAX / MAX_SPIN_WIN + 1}, Verdict::Taken},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Judge(c.held, c.reported), c.verdict) << c.reported.total << " after " << c.reported.spins;
        // Only a refusal carries a reason; the text is empty for both Taken and Same.
        EXPECT_EQ(VerdictReason(c.verdict).empty(), c.verdict == Verdict::Taken || c.verdict == Verdict::Same);
    }
}

TEST(GamesRules, NamesAreShortVisibleUtf8)
{
    // The last name has 24 letters, the longest accepted here; its 25-letter neighbour is in the
    // bad list below.
    for (const char* good :
         {"A", "Ann Lee", "Zo\u00eb", "\u5f20\u4f1f", "\U0001F3B0 lucky", "abcdefghijklmnopqrstuvwx"}) {
        EXPECT_EQ(NameProblem(good), std::nullopt) << good;
    }
    // Covers empty names, spaces at either end, control and invisible characters, and malformed
    // UTF-8. Two literals are split because a hex escape takes in every hex digit after it, so the
    // "e" of "evil" would join the escape.
    for (const char* bad : {"", " ", " Ann", "Ann ", "a\tb", "a\x7f", "a\xc2\x85",
                            "\xe2\x80\xae"
                            "evil",
                            "zero\xe2\x80\x8bwidth",
                            "\xef\xbb\xbf"
                            "bom",
                            "\xc0\xaf", "\xed\xa0\x80", "\xff", "abcdefghijklmnopqrstuvwxy"}) {
        EXPECT_NE(NameProblem(bad), std::nullopt) << bad;
    }
    // A UTF-8 character takes at most four bytes, so 24 characters fit in 96; this name is one
    // byte past that.
    EXPECT_NE(NameProblem(std::string(97, 'a')), std::nullopt);
}

TEST(GamesRules, IdsAndTokensAreLowercaseHexOfTheirLength)
{
    EXPECT_TRUE(IsPlayerId(std::string(32, 'a')));
    EXPECT_FALSE(IsPlayerId(std::string(32, 'A')));
    EXPECT_FALSE(IsPlayerId(std::string(31, 'a')));
    EXPECT_TRUE(IsToken(std::string(64, '0')));
    // The length is right at 64, so the "g", one past the last hex digit, must cause the refusal.
    EXPECT_FALSE(IsToken(std::string(63, '0') + "g"));
    EXPECT_TRUE(IsAchievement("achievement_quadruplets"));
    EXPECT_FALSE(IsAchievement("leaderboard_total_wins"));
}

// Buckets are in the order of the totals, and each covers the totals up to its top and no more.
TEST(GamesRules, ScoreBucketsFollowTheTotalsAndTheirTopsAreExact)
{
    // The fixed seed gives the same totals on every run, so a failure can be repeated.
    std::mt19937_64 random(3);
    std::vector<std::int64_t> totals = {1, 2, 254, 255, 256, 257, 511, 512, std::numeric_limits<std::int64_t>::max()};
    // The varying shift spreads the totals over small and large magnitudes alike; adding 1 lifts a
    // zero to 1.
    for (int i = 0; i < 20000; ++i) totals.push_back(static_cast<std::int64_t>(random() >> (1 + random() % 62)) + 1);
    for (const std::int64_t total : totals) {
        const std::int64_t bucket = GamesStore::Bucket(total);
        ASSERT_LE(total, GamesStore::BucketTop(bucket)) << total;
        // A total must lie above the top of the bucket below its own, which with the check before
        // pins it to exactly one bucket. Bucket 1 is left out, so no top is asked for bucket 0.
        if (bucket > 1) {
            ASSERT_LT(GamesStore::BucketTop(bucket - 1), total) << total;
        }
        if (total > 1) {
            ASSERT_LE(GamesStore::Bucket(total - 1), bucket) << total;
        }
    }
    // The last bucket must end at the largest 64-bit total itself, without wrapping past it.
    EXPECT_EQ(GamesStore::BucketTop(GamesStore::Bucket(std::numeric_limits<std::int64_t>::max())),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_LT(GamesStore::Bucket(std::numeric_limits<std::int64_t>::max()), 8000);
}

TEST(JsonReader, ReadsDocumentsAndRefusesWhatIsNotJson)
{
    // In a raw string the escapes reach the reader undecoded, so it must join the surrogate pair
    // into one character itself.
    const auto value = platform::ParseJson(R"( {"a": [1, -2, 3.5, "x\u00e9\ud83c\udfb0", true, null], "b": {}} )");
    ASSERT_TRUE(value);
    const auto& a = value->Find("a")->Elements();
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[1].Integer(), -2);
    EXPECT_EQ(a[2].GetKind(), platform::JsonValue::Kind::Number);
    // 3.5 is a valid number, yet it has no integer value; it is not rounded.
    EXPECT_EQ(a[2].Integer(), std::nullopt);
    EXPECT_EQ(a[3].Text(), "x\u00e9\U0001F3B0");
    EXPECT_EQ(a[4].Bool(), true);
    EXPECT_EQ(platform::ParseJson("9223372036854775807")->Integer(), std::numeric_limits<std::int64_t>::max());
    // One past the 64-bit maximum still parses as a document, but gives no integer instead of a
    // wrapped one.
    EXPECT_EQ(platform::ParseJson("9223372036854775808")->Integer(), std::nullopt);

    // Arrays may nest 16 deep, as the last check shows, and 17 is refused. The 100000 case makes
    // sure the refusal comes before deep recursion could exhaust the stack.
    const std::string deep = std::string(17, '[') + std::string(17, ']');
    const std::string deepest = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& bad :
         {std::string(""), std::string("{"), std::string("{\"a\":1,}"), std::string("[1 2]"), std::string("01"),
          std::string("1."), std::string("-"), std::string("\"\\ud800\""), std::string("\"\\udc00\""),
          std::string("\"\\x\""), std::string("\"a\nb\""), std::string("\"\xc3\""), std::string("{\"a\":1,\"a\":2}"),
          std::string("nul"), std::string("1e999"), std::string("{} {}"), deep, deepest}) {
        // Fresh for each input, so a reason left by an earlier one cannot satisfy the check below.
        std::string why;
        EXPECT_FALSE(platform::ParseJson(bad, &why)) << bad.substr(0, 20);
        EXPECT_FALSE(why.empty());
    }
    EXPECT_TRUE(platform::ParseJson(std::string(16, '[') + std::string(16, ']')));
}

}  // namespace
