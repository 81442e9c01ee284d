#pragma once

#include "platform/behaviour.h"
#include "platform/clock.h"
#include "platform/node_handle.h"
#include "platform/ui_parts.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zarnavo::ui {

// A countdown label (the bonus timers): shows the time left until a UTC date-time in whole seconds
// (a part of one shown as one), rewriting the label only when that changes, and reports once, at
// the frame the time is reached.
// Attach it to the node of the label it writes.
class Timer final : public platform::Behaviour {
public:
    static constexpr std::int32_t NEVER_SET = 0;
    static constexpr std::int32_t RUNNING = 1;
    static constexpr std::int32_t REACHED = -1;

    explicit Timer(const platform::Clock& clock);

    // Starts a countdown to `target`, written into `text` (may be null) as `prefix` followed by the
    // time left in `format` ("hh\:mm\:ss" or "mm\:ss"). A target not in the future counts as reached
    // at once: `callback` runs inside this call and the label is left as it is.
    void SetTimer(platform::UtcTime target, platform::Label* text, std::function<void()> callback, std::string prefix,
                  std::string format);
    // Starts the countdown again towards a new target with the label, callback, prefix and format
    // already stored; a timer that was never set ignores it.
    void Reset(platform::UtcTime target);

    std::int32_t Status() const { return _status; }
    platform::UtcTime Target() const { return _target; }

protected:
    void Update(float dt) override;

private:
    // The label to write, or null when there is none or its node has gone.
    platform::Label* Text() const { return _textNode ? _text : nullptr; }
    void RunCallback() const;
    void Show(std::chrono::seconds left);

    const platform::Clock& _clock;
    platform::UtcTime _target{};
    platform::Label* _text = nullptr;
    platform::NodeHandle _textNode;
    std::int32_t _status = NEVER_SET;
    // The seconds left that the label shows.
    std::chrono::seconds _shown{};
    std::string _prefix;
    std::string _format;
    std::function<void()> _callback;
};

}  // namespace zarnavo::ui
