#include "ui/widgets/number.h"

#include "platform/node.h"
#include "ui/text_format.h"

#include <utility>

namespace zarnavo::ui {

namespace {

// The size of the next counting step for a distance still to go; none of them overshoots.
std::int64_t StepFor(std::uint64_t distance)
{
    if (distance > 1000) return 321;
    if (distance > 300) return 123;
    if (distance > 100) return 31;
    if (distance > 30) return 13;
    if (distance >= 11) return 3;
    return 1;
}

}  // namespace

Number::Number()
{
    // The step counter runs on every fixed step, counting or not.
    SetFixedUpdateEnabled(true);
}

void Number::Awake()
{
    _text = GetNode().GetBehaviour<platform::Label>();
}

void Number::Show()
{
    if (_text != nullptr) _text->text = FormatN0(_current);
}

void Number::SetNumber(std::int64_t number)
{
    // A count cut short still arrives: whoever waits for its end (the spin's settlement) hears it,
    // with the new number shown.
    const bool wasCounting = IsCounting();
    _current = number;
    _number = number;
    Show();
    if (wasCounting && _callback) {
        const auto callback = _callback;
        callback();
    }
}

void Number::SetNumberWithAnimation(std::int64_t number, std::function<void()> callback, std::function<void()> audio)
{
    _number = number;
    if (_current < number) {
        _callback = std::move(callback);
        if (audio) _audio = std::move(audio);
        return;
    }
    _current = number;
    Show();
    // Last thing here: the callback may set this widget again or destroy its node.
    if (callback) callback();
}

void Number::SetAudio(std::function<void()> audio)
{
    _audio = std::move(audio);
}

void Number::FixedUpdate(float dt)
{
    static_cast<void>(dt);
    timer = (timer + 1) % 6;
    if (timer != 0 || _current >= _number) return;

    // The difference of two signed values in unsigned arithmetic cannot overflow.
    const auto distance = static_cast<std::uint64_t>(_number) - static_cast<std::uint64_t>(_current);
    _current += StepFor(distance);
    Show();

    // The sound and the callback may set this widget again (or replace themselves): each runs from a
    // copy, and the arrival check reads the state as the sound left it.
    if (_audio) {
        const auto audio = _audio;
        audio();
    }
    if (_number == _current && _callback) {
        const auto callback = _callback;
        callback();
    }
}

}  // namespace zarnavo::ui
