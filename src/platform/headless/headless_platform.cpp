#include "platform/headless/headless_platform.h"

#include <cmath>

namespace zarnavo::platform::headless {

HeadlessPlatform::HeadlessPlatform(UtcTime now, SecurePrefs& prefs, std::uint64_t seed)
    : clock(now), random(seed), services{clock, random, prefs, resources, audio, screen, os, deployment}, _start(now)
{
    audio.SetTimeSource([this] { return runtime.RunningTime(); });
}

void HeadlessPlatform::RunFrame()
{
    ++_frames;
    const double time = static_cast<double>(_frames) * FRAME;
    // The wall clock follows running time in whole seconds, so countdowns tick as they would.
    clock.Set(_start + std::chrono::seconds(static_cast<long long>(std::floor(time + 1e-9))));
    runtime.RunFrame(time);
}

void HeadlessPlatform::SetUtcNow(UtcTime now)
{
    const double time = static_cast<double>(_frames) * FRAME;
    _start = now - std::chrono::seconds(static_cast<long long>(std::floor(time + 1e-9)));
    clock.Set(now);
}

ScriptableFake* HeadlessPlatform::Fake(std::string_view service)
{
    if (service == HeadlessOs::TABLE.service) return &os;
    return nullptr;
}

void HeadlessPlatform::Advance(double seconds)
{
    const auto frames = static_cast<long long>(std::llround(seconds / FRAME));
    for (long long i = 0; i < frames; ++i) RunFrame();
}

}  // namespace zarnavo::platform::headless
