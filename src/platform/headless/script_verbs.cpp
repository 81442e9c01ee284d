/*
 * Checks and dispatches the verbs of play scripts, and holds back answers until a script releases
 * them. RunVerb looks a verb up in the fake's own table and calls its handler, which reports
 * through `failure`. AnswerGate either gives an answer at once or queues it for Release.
 */
#include "platform/headless/script_verbs.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace zarnavo::platform::headless {

bool ScriptVerb::Accepts(std::span<const std::string> args) const
{
    if (args.size() < minArgs || args.size() > maxArgs) return false;
    if (!words.empty() && (args.empty() || std::find(words.begin(), words.end(), args.front()) == words.end()))
        return false;
    return check == nullptr || check(args);
}

std::string ScriptVerb::Usage() const
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Three words read "allow, deny or wait"; the row's own usage text follows directly, so it
        // brings its own punctuation.
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + std::string(words[i]);
    }
    return text + std::string(usage);
}

bool ScriptableFake::RunVerb(std::string_view verb, std::span<const std::string> args, std::string& failure)
{
    const ScriptVerb* found = Table().Find(verb);
    if (found == nullptr || found->run == nullptr) {
        failure = std::string(Table().service) + " " + std::string(verb) + ": " + Refusal();
        return false;
    }
    // Arguments are passed on unchecked, so a handler that reads args[0] relies on Accepts having
    // passed beforehand.
    return found->run(*this, args, failure);
}

const ScriptVerb* ScriptVerbTable::Find(std::string_view verb) const
{
    const auto found = std::find_if(verbs.begin(), verbs.end(), [verb](const ScriptVerb& v) { return v.verb == verb; });
    return found != verbs.end() ? &*found : nullptr;
}

void AnswerGate::Answer(std::function<void()> give)
{
    if (!give) return;
    if (_isHeld) {
        _waiting.push_back(std::move(give));
    } else {
        give();
    }
}

void AnswerGate::Release(int count)
{
    // Taken out first: an answer may ask again, and that one waits behind the rest.
    const auto give = [this](std::size_t n) {
        std::vector<std::function<void()>> given(
            std::make_move_iterator(_waiting.begin()),
            std::make_move_iterator(_waiting.begin() + static_cast<std::ptrdiff_t>(n)));
        _waiting.erase(_waiting.begin(), _waiting.begin() + static_cast<std::ptrdiff_t>(n));
        for (const auto& answer : given) answer();
    };
    // A count from zero up gives at most that many answers and leaves the gate held; a negative
    // one empties the queue and opens it.
    if (count >= 0) {
        give(std::min(_waiting.size(), static_cast<std::size_t>(count)));
        return;
    }
    // Everything, also what the answers ask for as they are given, in order; then the gate opens.
    while (!_waiting.empty()) give(_waiting.size());
    // Cleared only after the loop: were the gate open earlier, an answer asked for meanwhile would
    // run at once, ahead of those still waiting.
    _isHeld = false;
}

bool IsOptionalCount(std::span<const std::string> args)
{
    if (args.empty()) return true;
    int count = 0;
    const std::string& text = args.front();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be a positive int: "5x" stops short of the end, "0" is not above zero,
    // and an overflow sets `error`.
    return error == std::errc{} && end == text.data() + text.size() && count > 0;
}

}  // namespace zarnavo::platform::headless
