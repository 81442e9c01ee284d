/*
 * Counts down by comparing the target with the clock, not by summing frame times. SetTimer stores
 * the target and enables updates; Update then rewrites the label until no time is left, switches
 * itself off and runs the callback.
 */
#include "ui/widgets/timer.h"

#include "platform/node.h"
#include "ui/text_format.h"

#include <utility>

namespace zarnavo::ui {

Timer::Timer(const platform::Clock& clock) : _clock(clock) {}

void Timer::RunCallback() const
{
    // From a copy: the callback may set this timer again, replacing the stored one.
    if (_callback) {
        const auto callback = _callback;
        callback();
    }
}

void Timer::SetTimer(platform::UtcTime target, platform::Label* text, std::function<void()> callback,
                     std::string prefix, std::string format)
{
    _target = target;
    _text = text;
    // The handle later tells whether the label's node still exists, which the raw pointer cannot.
    _textNode = text != nullptr ? text->GetNode().Handle() : platform::NodeHandle{};
    _callback = std::move(callback);
    _prefix = std::move(prefix);
    _format = std::move(format);

    const platform::UtcTime now = _clock.UtcNow();
    const auto left = target - now;
    if (left.count() <= 0) {
        _status = REACHED;
        SetUpdateEnabled(false);
        RunCallback();
        return;
    }
    _ticks = now;
    _status = RUNNING;
    SetUpdateEnabled(true);
    if (platform::Label* label = Text()) label->text = _prefix + FormatSpan(left, _format);
}

void Timer::Reset(platform::UtcTime target)
{
    if (_status == NEVER_SET) return;
    // The arguments are copies, so SetTimer can overwrite the members they came from.
    SetTimer(target, _textNode ? _text : nullptr, _callback, _prefix, _format);
}

void Timer::Update(float dt)
{
    static_cast<void>(dt);
    if (_status != RUNNING) return;
    // The label changes at most once per clock second.
    if (_ticks >= _clock.UtcNow()) return;

    _ticks = _clock.UtcNow();
    // For a target of 12:00:10, a late frame at 12:00:12 gives -2 seconds, which also counts as
    // reached.
    const auto left = _target - _ticks;
    if (left.count() <= 0) {
        if (platform::Label* label = Text()) label->text.clear();
        // The state settles before the callback, which may call SetTimer; changed afterwards, it
        // would stop the new countdown.
        _status = REACHED;
        SetUpdateEnabled(false);
        RunCallback();
        return;
    }
    if (platform::Label* label = Text()) label->text = _prefix + FormatSpan(left, _format);
}

}  // namespace zarnavo::ui
