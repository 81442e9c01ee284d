#include "ui/widgets/timer.h"

#include "platform/node.h"
#include "ui/text_format.h"

#include <utility>

namespace zarnavo::ui {

using std::chrono::seconds;

namespace {

// The time left as the countdown shows it: whole seconds, a part of one counting as one, so that
// the label reads 00:00:00 only once the time has come.
seconds WholeSeconds(std::chrono::milliseconds left)
{
    return std::chrono::ceil<seconds>(left);
}

}  // namespace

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
    _textNode = text != nullptr ? text->GetNode().Handle() : platform::NodeHandle{};
    _callback = std::move(callback);
    _prefix = std::move(prefix);
    _format = std::move(format);

    const auto left = target - _clock.UtcNow();
    if (left.count() <= 0) {
        _status = REACHED;
        SetUpdateEnabled(false);
        RunCallback();
        return;
    }
    _status = RUNNING;
    SetUpdateEnabled(true);
    Show(WholeSeconds(left));
}

void Timer::Reset(platform::UtcTime target)
{
    if (_status == NEVER_SET) return;
    // The arguments are copies, so SetTimer can overwrite the members they came from.
    SetTimer(target, _textNode ? _text : nullptr, _callback, _prefix, _format);
}

void Timer::Show(seconds left)
{
    _shown = left;
    if (platform::Label* label = Text()) label->text = _prefix + FormatSpan(left, _format);
}

void Timer::Update(float dt)
{
    static_cast<void>(dt);
    if (_status != RUNNING) return;
    // The time is reached at the frame it comes, whatever the clock's resolution; the label changes
    // when the whole seconds it shows do, once per second.
    const auto left = _target - _clock.UtcNow();
    if (left.count() <= 0) {
        if (platform::Label* label = Text()) label->text.clear();
        _status = REACHED;
        SetUpdateEnabled(false);
        RunCallback();
        return;
    }
    if (WholeSeconds(left) != _shown) Show(WholeSeconds(left));
}

}  // namespace zarnavo::ui
