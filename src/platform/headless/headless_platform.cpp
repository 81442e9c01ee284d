/*
 * Steps the headless game by whole frames and derives its time from the frame count. RunFrame
 * raises `_frames`, sets the clock from `_start` plus Elapsed, then runs the runtime, so that
 * frame already sees the new time. Advance repeats this, while SetUtcNow moves `_start` only.
 */
#include "platform/headless/headless_platform.h"

#include <cmath>

namespace zarnavo::platform::headless {

HeadlessPlatform::HeadlessPlatform(UtcTime now, SecurePrefs& prefs, std::uint64_t seed,
                                   const ReplacedServices& replaced)
    : _replaced(replaced), _prefs(prefs), clock(now), random(seed), _start(now)
{
    audio.SetTimeSource([this] { return runtime.RunningTime(); });
}

std::chrono::milliseconds HeadlessPlatform::Elapsed() const
{
    // Counted from the frames, so that 60 of them make exactly one second.
    const auto frames = static_cast<std::int64_t>(_frames);
    // Adding 30, half the divisor, rounds to the nearest millisecond: 1 frame gives 17, 2 give 33,
    // 3 give 50.
    return std::chrono::milliseconds{(frames * 1000 + 30) / 60};
}

void HeadlessPlatform::RunFrame()
{
    ++_frames;
    // The wall clock follows running time, so countdowns tick as they would.
    clock.Set(_start + Elapsed());
    runtime.RunFrame(Time());
}

void HeadlessPlatform::SetUtcNow(UtcTime now)
{
    // Without taking off the time already run, the next frame would add it to `now` a second time.
    _start = now - Elapsed();
    clock.Set(now);
}

void HeadlessPlatform::Advance(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0.0) return;
    const auto frames = static_cast<long long>(std::llround(seconds / FRAME));
    for (long long i = 0; i < frames; ++i) RunFrame();
}

ScriptableFake* HeadlessPlatform::Fake(std::string_view service)
{
    for (const FakeEntry& entry : FAKES) {
        if (entry.table->service != service) continue;
        if (entry.isReplaced != nullptr && entry.isReplaced(_replaced)) return nullptr;
        return &entry.fake(*this);
    }
    return nullptr;
}

}  // namespace zarnavo::platform::headless
