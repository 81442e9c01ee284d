#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform::headless {

// One verb a fake service takes from a play script, as `SERVICE VERB ARGS`: its words are checked
// when the script is parsed, before anything runs, so a typo stops the script at its line.
struct ScriptVerb {
    std::string_view verb;
    // What the verb wants, for the error message ("a status: ok, cancelled or failed").
    std::string_view usage;
    std::size_t minArgs = 0;
    std::size_t maxArgs = 0;
    // The one argument is the rest of the line, spaces and all (a title, a node name).
    bool isRestOfLine = false;
    // A further check of the words; null accepts any.
    bool (*check)(std::span<const std::string> args) = nullptr;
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

    // Runs one verb of the fake's table, already checked against it. False, with a message, when
    // the verb is an expectation that does not hold.
    virtual bool RunVerb(std::string_view verb, std::span<const std::string> args, std::string& failure) = 0;
    // `dump SERVICE`: one JSON object per line for everything the game asked and the fake's state.
    virtual void Dump(std::ostream& out) const = 0;
};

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

    // The `hold` and `release [N]` verbs, for the tables of fakes that answer through a gate.
    static constexpr ScriptVerb HOLD{"hold", "nothing", 0, 0};
    static constexpr ScriptVerb RELEASE{"release", "nothing, or how many answers", 0, 1, false, &IsOptionalCount};
    // Runs `hold` or `release`; false for another verb.
    bool RunVerb(std::string_view verb, std::span<const std::string> args);

private:
    std::vector<std::function<void()>> _waiting;
    bool _isHeld = false;
};

}  // namespace zarnavo::platform::headless
