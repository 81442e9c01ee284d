/*
 * Checks how script verbs reach a fake and how an answer gate holds and releases what the fake
 * would say. A verb passes through RunVerb, which finds it in the fake's table; hold and release
 * then act on the gate. While held, the gate queues answers in the order they were given, and
 * otherwise it runs them at once. The last two tests cover which arguments a verb accepts.
 */
#include "platform/headless/script_verbs.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using zarnavo::platform::headless::AnswerGate;
using zarnavo::platform::headless::IsOptionalCount;
using zarnavo::platform::headless::ScriptableFake;
using zarnavo::platform::headless::ScriptVerb;
using zarnavo::platform::headless::ScriptVerbTable;

namespace {

// A fake that answers through a gate, driven by the verbs of its table as a script drives it.
class GatedFake final : public ScriptableFake {
public:
    const ScriptVerbTable& Table() const override { return TABLE; }
    void Dump(std::ostream& out) const override { out << gate.Waiting() << '\n'; }

    // Runs a verb as a script line does, failing the test when it does not run.
    void Run(std::string_view verb, std::vector<std::string> args = {})
    {
        // ASSERT_TRUE leaves only this function, so after a refused verb the test goes on, marked
        // as failed.
        std::string failure;
        ASSERT_TRUE(RunVerb(verb, args, failure)) << failure;
    }

    AnswerGate gate;
    static const ScriptVerb VERBS[];
    static const ScriptVerbTable TABLE;
};

// The verbs are templates over a pointer to the gate member, so they work on the gate of the fake
// they are run on. constinit has both tables built at compile time, which rules out any trouble
// with the order of static initialisation.
constinit const ScriptVerb GatedFake::VERBS[]{AnswerGate::HOLD<&GatedFake::gate>,
                                              AnswerGate::RELEASE<&GatedFake::gate>};
constinit const ScriptVerbTable GatedFake::TABLE{"gated", VERBS};

}  // namespace

TEST(AnswerGate, HeldAnswersWaitInOrderUntilReleased)
{
    GatedFake fake;
    AnswerGate& gate = fake.gate;
    std::vector<int> given;
    gate.Answer([&] { given.push_back(1); });
    EXPECT_EQ(given, (std::vector<int>{1})) << "an open gate answers at once";

    fake.Run("hold");
    // `i` is captured by value because the answer runs after the loop has ended.
    for (int i = 2; i <= 4; ++i) gate.Answer([&given, i] { given.push_back(i); });
    EXPECT_EQ(given.size(), 1u);
    EXPECT_EQ(gate.Waiting(), 3u);

    fake.Run("release", {"1"});
    EXPECT_EQ(given, (std::vector<int>{1, 2}));
    EXPECT_TRUE(gate.IsHeld()) << "answers are still waiting";
    fake.Run("release", {"2"});
    EXPECT_EQ(given, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(gate.IsHeld()) << "a counted release goes on holding even when it took the last answer";
    gate.Answer([&] { given.push_back(5); });
    // The fifth answer waits although the queue was empty, since the gate is still held.
    EXPECT_EQ(given.size(), 4u);

    // An answer asked for while the others are released waits behind them, also when the release
    // of them all opens the gate.
    gate.Answer([&] {
        given.push_back(6);
        gate.Answer([&] { given.push_back(8); });
    });
    gate.Answer([&] { given.push_back(7); });
    // Waiting now are 5, 6 and 7. Running 6 adds 8, which goes behind 7, and this same release
    // gives it too before the gate opens.
    fake.Run("release");
    EXPECT_EQ(given, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(gate.IsHeld()) << "a release of them all ends the hold";
    gate.Answer([&] { given.push_back(9); });
    EXPECT_EQ(given.back(), 9) << "an open gate answers at once again";

    std::string failure;
    EXPECT_FALSE(fake.RunVerb("fail", {}, failure)) << "a verb the table lacks does not run";
    // The text names the fake by its table, then the verb, then the reason.
    EXPECT_EQ(failure, "gated fail: no such verb");
}

TEST(AnswerGate, ReleaseTakesNothingOrACountAboveZero)
{
    struct Case {
        std::vector<std::string> args;
        bool isOk;
    };
    // The whole word has to be a number, so "2x" is refused, and 99999999999, which does not fit
    // 32 bits, is refused and not wrapped round to some other count.
    for (const Case& c : {Case{{}, true}, Case{{"3"}, true}, Case{{"0"}, false}, Case{{"-1"}, false},
                          Case{{"2x"}, false}, Case{{"99999999999"}, false}}) {
        EXPECT_EQ(IsOptionalCount(c.args), c.isOk) << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(ScriptVerb, OneWordOfAListIsCheckedAndNamedFromTheList)
{
    static constexpr std::array<std::string_view, 3> WORDS{"slow", "fast", "off"};
    // The first word has to be in `words`, and `check` is asked on top of that. As the second
    // argument is optional, `check` looks at the size before it reads args[1].
    const ScriptVerb verb{.verb = "speed",
                          .usage = ", and a count for how long",
                          .minArgs = 1,
                          .maxArgs = 2,
                          .check = [](std::span<const std::string> args) { return args.size() < 2 || args[1] != "0"; },
                          .words = WORDS};
    // The list is joined with commas and a final "or", and `usage` follows directly, which is why
    // it brings its own comma.
    EXPECT_EQ(verb.Usage(), "slow, fast or off, and a count for how long");
    struct Case {
        std::vector<std::string> args;
        bool isOk;
    };
    // The further check still applies: "0" is no count.
    for (const Case& c : {Case{{"fast"}, true}, Case{{"off"}, true}, Case{{"Fast"}, false}, Case{{"2"}, false},
                          Case{{}, false}, Case{{"slow", "0"}, false}, Case{{"slow", "fast", "off"}, false}}) {
        std::string args;
        for (const auto& word : c.args) args += word + " ";
        // "Fast" fails because case counts, the empty list is under minArgs, and three words are
        // over maxArgs although each of them is in the list.
        EXPECT_EQ(verb.Accepts(c.args), c.isOk) << args;
    }
}
