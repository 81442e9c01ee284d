/*
 * Checks how MemoryPrefs turns stored text into typed values. Numbers are kept as decimal text
 * under a key, so a value written as one type can be read as another, and text that cannot be read
 * as asked gives the caller's default.
 */
#include "platform/secure_prefs.h"

#include <gtest/gtest.h>

using zarnavo::platform::MemoryPrefs;

TEST(SecurePrefsRules, AbsentOrEmptyTextGivesTheDefault)
{
    MemoryPrefs prefs;
    EXPECT_EQ(prefs.GetInt("Bet", 3), 3);
    EXPECT_EQ(prefs.GetLong("Credit", 1000), 1000);
    EXPECT_EQ(prefs.GetString("isSound", "True"), "True");
    prefs.SetString("Bet", "");
    prefs.SetString("isSound", "");
    EXPECT_EQ(prefs.GetInt("Bet", 3), 3);
    EXPECT_EQ(prefs.GetString("isSound", "True"), "True");
}

TEST(SecurePrefsRules, IntAndLongReadTheSameDecimalText)
{
    MemoryPrefs prefs;
    prefs.SetInt("Credit", 1234);
    EXPECT_EQ(prefs.Find("Credit"), "1234");
    EXPECT_EQ(prefs.GetLong("Credit", 0), 1234);
    prefs.SetLong("Credit", -56);
    EXPECT_EQ(prefs.GetInt("Credit", 0), -56);
}

TEST(SecurePrefsRules, TextThatIsNotADecimalThatFitsGivesTheDefault)
{
    // The defaults 9 and 99 match none of the parsed values, so they mark a refusal: 2147483648 is
    // one above the largest 32-bit int and gives 9 as an int, yet it is read in full as a long.
    struct Case {
        const char* text;
        int asInt;
        long long asLong;
    };
    const Case cases[] = {
        {"42", 42, 42},
        {"-7", -7, -7},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 9, 2147483648LL},
        {"-2147483649", 9, -2147483649LL},
        {"9223372036854775807", 9, 9223372036854775807LL},
        {"9223372036854775808", 9, 99},
        {"12abc", 9, 99},
        {" 12", 9, 99},
        {"12 ", 9, 99},
        {"+12", 9, 99},
        {"1.5", 9, 99},
        {"-", 9, 99},
        {"True", 9, 99},
    };
    for (const auto& c : cases) {
        MemoryPrefs prefs;
        prefs.SetString("k", c.text);
        EXPECT_EQ(prefs.GetInt("k", 9), c.asInt) << c.text;
        EXPECT_EQ(prefs.GetLong("k", 99), c.asLong) << c.text;
    }
}
