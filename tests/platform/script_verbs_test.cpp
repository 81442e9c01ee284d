#include "platform/headless/script_verbs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zarnavo::platform::headless::AnswerGate;
using zarnavo::platform::headless::IsOptionalCount;

TEST(AnswerGate, HeldAnswersWaitInOrderUntilReleased)
{
    AnswerGate gate;
    std::vector<int> given;
    gate.Answer([&] { given.push_back(1); });
    EXPECT_EQ(given, (std::vector<int>{1})) << "an open gate answers at once";

    ASSERT_TRUE(gate.RunVerb("hold", {}));
    for (int i = 2; i <= 4; ++i) gate.Answer([&given, i] { given.push_back(i); });
    EXPECT_EQ(given.size(), 1u);
    EXPECT_EQ(gate.Waiting(), 3u);

    const std::vector<std::string> one{"1"};
    ASSERT_TRUE(gate.RunVerb("release", one));
    EXPECT_EQ(given, (std::vector<int>{1, 2}));
    EXPECT_TRUE(gate.IsHeld()) << "answers are still waiting";
    const std::vector<std::string> two{"2"};
    ASSERT_TRUE(gate.RunVerb("release", two));
    EXPECT_EQ(given, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(gate.IsHeld()) << "a counted release goes on holding even when it took the last answer";
    gate.Answer([&] { given.push_back(5); });
    EXPECT_EQ(given.size(), 4u);

    // An answer asked for while the others are released waits behind them, also when the release
    // of them all opens the gate.
    gate.Answer([&] {
        given.push_back(6);
        gate.Answer([&] { given.push_back(8); });
    });
    gate.Answer([&] { given.push_back(7); });
    ASSERT_TRUE(gate.RunVerb("release", {}));
    EXPECT_EQ(given, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(gate.IsHeld()) << "a release of them all ends the hold";
    gate.Answer([&] { given.push_back(9); });
    EXPECT_EQ(given.back(), 9) << "an open gate answers at once again";
    EXPECT_FALSE(gate.RunVerb("fail", {}));
}

TEST(AnswerGate, ReleaseTakesNothingOrACountAboveZero)
{
    struct Case {
        std::vector<std::string> args;
        bool isOk;
    };
    for (const Case& c : {Case{{}, true}, Case{{"3"}, true}, Case{{"0"}, false}, Case{{"-1"}, false},
                          Case{{"2x"}, false}, Case{{"99999999999"}, false}}) {
        EXPECT_EQ(IsOptionalCount(c.args), c.isOk) << (c.args.empty() ? "" : c.args[0]);
    }
}
