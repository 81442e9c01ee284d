#pragma once

#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_clock.h"
#include "platform/headless/headless_os.h"
#include "platform/headless/headless_resources.h"
#include "platform/runtime.h"
#include "platform/services.h"

namespace zarnavo::platform::headless {

// The whole headless backend in one place: a runtime stepped exactly, a settable clock, a seeded
// generator, and recording audio and resources. Prefs are the caller's (memory or a profile).
class HeadlessPlatform {
public:
    static constexpr double FRAME = 1.0 / 60.0;

    HeadlessPlatform(UtcTime now, SecurePrefs& prefs, std::uint64_t seed = 1);

    // Runs one frame of 1/60 s, the clock moving along by whole seconds as running time passes.
    void RunFrame();
    // Runs frames of 1/60 s until `seconds` of running time have passed.
    void Advance(double seconds);
    // Sets UTC now; the clock goes on from there as running time passes.
    void SetUtcNow(UtcTime now);
    // The fake a play script names ("os", ...), or null.
    ScriptableFake* Fake(std::string_view service);

    Runtime runtime;
    HeadlessClock clock;
    PlatformRandom random;
    HeadlessResources resources;
    HeadlessAudio audio;
    Screen screen;
    HeadlessOs os;
    DeploymentSettings deployment;
    Services services;

private:
    UtcTime _start;
    std::uint64_t _frames = 0;
};

}  // namespace zarnavo::platform::headless
