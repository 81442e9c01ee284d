#include "platform/headless/headless_platform.h"

#include <cmath>

namespace zarnavo::platform::headless {

namespace {

// The caller's service where it brings one, else the platform's own.
template <class Service, class Own>
Service& Either(Service* replacement, Own& own)
{
    return replacement != nullptr ? *replacement : own;
}

}  // namespace

HeadlessPlatform::HeadlessPlatform(UtcTime now, SecurePrefs& prefs, std::uint64_t seed,
                                   const ReplacedServices& replaced)
    : clock(now),
      random(seed),
      permissions(runtime.Completions().GetPoster()),
      bridge(deployment),
      http(runtime.Completions().GetPoster()),
      ads(runtime.Completions().GetPoster(), screen),
      notifications(Either(replaced.clock, clock)),
      games(runtime.Completions().GetPoster()),
      services{
          .clock = Either(replaced.clock, clock),
          .random = Either(replaced.random, random),
          .prefs = prefs,
          .resources = Either(replaced.resources, resources),
          .audio = audio,
          .screen = screen,
          .os = os,
          .permissions = Either(replaced.permissions, permissions),
          .javaBridge = Either(replaced.javaBridge, bridge),
          .deployment = deployment,
          .http = http,
          .cache = Either(replaced.cache, cache),
          .mobileAds = Either(replaced.mobileAds, ads),
          .consent = Either(replaced.consent, ads),
          .videoAds = Either(replaced.videoAds, ads),
          .notifications = notifications,
          .games = Either(replaced.games, games),
          .log = log,
      },
      _start(now),
      _replaced(replaced)
{
    audio.SetTimeSource([this] { return runtime.RunningTime(); });
}

std::chrono::milliseconds HeadlessPlatform::Elapsed() const
{
    // Counted from the frames, so that 60 of them make exactly one second.
    const auto frames = static_cast<std::int64_t>(_frames);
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
