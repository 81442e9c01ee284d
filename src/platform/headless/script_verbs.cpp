#include "platform/headless/script_verbs.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace zarnavo::platform::headless {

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
    if (count >= 0) {
        give(std::min(_waiting.size(), static_cast<std::size_t>(count)));
        return;
    }
    // Everything, also what the answers ask for as they are given, in order; then the gate opens.
    while (!_waiting.empty()) give(_waiting.size());
    _isHeld = false;
}

bool IsOptionalCount(std::span<const std::string> args)
{
    if (args.empty()) return true;
    int count = 0;
    const std::string& text = args.front();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc{} && end == text.data() + text.size() && count > 0;
}

bool AnswerGate::RunVerb(std::string_view verb, std::span<const std::string> args)
{
    if (verb == HOLD.verb) {
        Hold();
        return true;
    }
    if (verb == RELEASE.verb) {
        Release(args.empty() ? -1 : std::stoi(args.front()));
        return true;
    }
    return false;
}

}  // namespace zarnavo::platform::headless
