#pragma once

#include "platform/word_map.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarnavo::platform::headless {

class ScriptableFake;

// One verb a fake service takes from a play script, as `SERVICE VERB ARGS`: its words are checked
// when the script is parsed, before anything runs, so a typo stops the script at its line.
struct ScriptVerb {
    std::string_view verb;
    // What the verb wants, for the error message ("a status: ok, cancelled or failed"); with `words`,
    // what follows the list of them.
    std::string_view usage = {};
    std::size_t minArgs = 0;
    std::size_t maxArgs = 0;
    // The one argument is the rest of the line, spaces and all (a title, a node name).
    bool isRestOfLine = false;
    // A further check of the words; null accepts any.
    bool (*check)(std::span<const std::string> args) = nullptr;
    // Runs the verb on its fake, its words already checked. False, with a message, when the verb is
    // an expectation that does not hold.
    bool (*run)(ScriptableFake& fake, std::span<const std::string> args, std::string& failure) = nullptr;
    // The words the first argument is one of; empty takes any.
    std::span<const std::string_view> words = {};

    // Whether `args` are what the verb wants.
    bool Accepts(std::span<const std::string> args) const;
    // What it wants, for the error message: the words ("a, b or c") then `usage`.
    std::string Usage() const;
};

// The verbs of one fake service, by the name a script calls it.
struct ScriptVerbTable {
    std::string_view service;
    std::span<const ScriptVerb> verbs;

    const ScriptVerb* Find(std::string_view verb) const;
};

// A fake service a play script can drive: it runs the verbs of its table and prints what the game
// asked of it.
class ScriptableFake {
public:
    virtual ~ScriptableFake() = default;

    // The verbs the fake takes.
    virtual const ScriptVerbTable& Table() const = 0;
    // Runs one verb of the fake's table, already checked against it. False, with a message, when
    // the verb is an expectation that does not hold or the table has no such verb.
    bool RunVerb(std::string_view verb, std::span<const std::string> args, std::string& failure);
    // `dump SERVICE`: one JSON object per line for everything the game asked and the fake's state.
    virtual void Dump(std::ostream& out) const = 0;

protected:
    // Why a verb its table lacks does not run, after "SERVICE VERB: ".
    virtual std::string Refusal() const { return "no such verb"; }
};

// The class a pointer to a member belongs to.
template <class Pointer>
struct MemberOf;
template <class Class, class Member>
struct MemberOf<Member Class::*> {
    using Type = Class;
};

// The handler of a verb that a member function of its fake runs: one that takes the verb's words,
// or one that also takes the failure message and says whether the verb held.
template <auto Handler>
bool RunMember(ScriptableFake& fake, std::span<const std::string> args, std::string& failure)
{
    auto& self = static_cast<typename MemberOf<decltype(Handler)>::Type&>(fake);
    if constexpr (std::is_invocable_v<decltype(Handler), decltype(self), std::span<const std::string>, std::string&>) {
        return (self.*Handler)(args, failure);
    } else {
        (self.*Handler)(args);
        return true;
    }
}
// `Verb<&Fake::OnWord>` for a verb table's `run`.
template <auto Handler>
inline constexpr auto* Verb = &RunMember<Handler>;

// A check for verbs that take nothing or one whole number above 0.
bool IsOptionalCount(std::span<const std::string> args);

// How a fake gives its answers: by default at once (the completion queue brings them to the game
// in the next frame); while held, they wait, in order, until released. The fakes' `hold` and
// `release` verbs drive it: `release N` gives the N oldest and goes on holding, even when none is
// left waiting; `release` gives every one and ends the hold.
class AnswerGate {
public:
    // Gives an answer now, or keeps it while held.
    void Answer(std::function<void()> give);
    // From now on answers wait.
    void Hold() { _isHeld = true; }
    // Gives the first `count` waiting answers in the order they were asked for and keeps holding
    // the rest and later ones; a negative count gives them all and opens the gate.
    void Release(int count = -1);
    bool IsHeld() const { return _isHeld; }
    std::size_t Waiting() const { return _waiting.size(); }

private:
    template <auto Gate>
    static AnswerGate& Of(ScriptableFake& fake)
    {
        return static_cast<typename MemberOf<decltype(Gate)>::Type&>(fake).*Gate;
    }
    template <auto Gate>
    static bool RunHold(ScriptableFake& fake, std::span<const std::string> /*args*/, std::string& /*failure*/)
    {
        Of<Gate>(fake).Hold();
        return true;
    }
    template <auto Gate>
    static bool RunRelease(ScriptableFake& fake, std::span<const std::string> args, std::string& /*failure*/)
    {
        Of<Gate>(fake).Release(args.empty() ? -1 : std::stoi(args.front()));
        return true;
    }

public:
    // The `hold` and `release [N]` verbs, for the table of a fake that answers through the gate
    // `Gate` (`&Fake::_gate`).
    template <auto Gate>
    static constexpr ScriptVerb HOLD{"hold", "nothing", 0, 0, false, nullptr, &RunHold<Gate>};
    template <auto Gate>
    static constexpr ScriptVerb RELEASE{"release",        "nothing, or how many answers", 0, 1, false, &IsOptionalCount,
                                        &RunRelease<Gate>};

private:
    std::vector<std::function<void()>> _waiting;
    bool _isHeld = false;
};

}  // namespace zarnavo::platform::headless
