#pragma once

#include "platform/behaviour.h"
#include "platform/ui_parts.h"

#include <cstdint>
#include <functional>

namespace zarnavo::ui {

// A counter label (credits, winnings): shows a whole number with thousands separators and counts up
// to a new value in steps that shrink as it nears it, one step every sixth fixed step (30 ms), so the
// pace does not depend on the frame rate. Attach it to a node that already carries its label.
class Number final : public platform::Behaviour {
public:
    Number();

    // Shows `number` at once; a count in progress ends there and its callback runs, as on arrival. The
    // stored callback and tick sound stay.
    void SetNumber(std::int64_t number);
    // Counts up to `number` when it is above the shown value: `callback` (null included) replaces the
    // stored one and runs when the count arrives, and `audio`, when not null, replaces the tick sound
    // run on every step. A value not above the shown one is shown at once and `callback` runs before
    // this returns, without either being stored.
    void SetNumberWithAnimation(std::int64_t number, std::function<void()> callback, std::function<void()> audio);
    // The tick sound run on every step of a count.
    void SetAudio(std::function<void()> audio);

    // The value shown and the value being counted to.
    std::int64_t Current() const { return _current; }
    std::int64_t Target() const { return _number; }
    bool IsCounting() const { return _current < _number; }

    // The fixed-step counter, 0 to 5; a count advances when it comes round to 0.
    std::int32_t timer = 0;

protected:
    void Awake() override;
    void FixedUpdate(float dt) override;

private:
    void Show();

    std::int64_t _number = 0;
    std::int64_t _current = 0;
    platform::Label* _text = nullptr;
    std::function<void()> _callback;
    std::function<void()> _audio;
};

}  // namespace zarnavo::ui
