/*
 * Checks that a held AnswerGate queues answers and gives them back in order, by count or all at
 * once, and which arguments pass as a count.
 */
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
    // i is captured by value because these run only after the loop has ended.
    for (int i = 2; i <= 4; ++i) gate.Answer([&given, i] { given.push_back(i); });
    EXPECT_EQ(given.size(), 1u);
    EXPECT_EQ(gate.Waiting(), 3u);

    const std::vector<std::string> one{"1"};
    ASSERT_TRUE(gate.RunVerb("release", one));
    EXPECT_EQ(given, (std::vector<int>{1, 2}));
    EXPECT_TRUE(gate.IsHeld()) << "answers are still waiting";

    // An answer asked for while the others are released waits behind them.
    gate.Answer([&] {
        given.push_back(5);
        // Asked for from inside answer 5 while the release is under way, and given within that
        // same release, after 5.
        gate.Answer([&] { given.push_back(6); });
    });
    ASSERT_TRUE(gate.RunVerb("release", {}));
    EXPECT_EQ(given, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(gate.IsHeld());
    // A verb the gate does not know gives false.
    EXPECT_FALSE(gate.RunVerb("fail", {}));
}

TEST(AnswerGate, ReleaseTakesNothingOrACountAboveZero)
{
    struct Case {
        std::vector<std::string> args;
        bool isOk;
    };
    // The last one is all digits but too large for a 32-bit int.
    for (const Case& c : {Case{{}, true}, Case{{"3"}, true}, Case{{"0"}, false}, Case{{"-1"}, false},
                          Case{{"2x"}, false}, Case{{"99999999999"}, false}}) {
        EXPECT_EQ(IsOptionalCount(c.args), c.isOk) << (c.args.empty() ? "" : c.args[0]);
    }
}
