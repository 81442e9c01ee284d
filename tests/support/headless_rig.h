#pragma once

#include "platform/clock.h"
#include "platform/deployment.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_clock.h"
#include "platform/headless/headless_os.h"
#include "platform/headless/headless_resources.h"
#include "platform/runtime.h"
#include "platform/screen.h"

#include <cstdint>
#include <memory>

namespace zarnavo::platform {
class SecurePrefs;
struct Services;
}
namespace zarnavo::platform::headless {
class HeadlessPlatform;
}

namespace zarnavo::testing {

// The headless platform for a test that reaches only its runtime, clock, pictures, sounds, screen,
// link opener and deployment, and hands the game its services. The platform itself is made in
// headless_rig.cpp, so a test that includes this header sees none of the other fakes and is not
// rebuilt when one of them, or a service they stand for, changes. A test that drives another fake
// holds a HeadlessPlatform instead.
class HeadlessRig {
public:
    static constexpr double FRAME = 1.0 / 60.0;

    HeadlessRig(platform::UtcTime now, platform::SecurePrefs& prefs, std::uint64_t seed = 1);
    ~HeadlessRig();
    HeadlessRig(const HeadlessRig&) = delete;
    HeadlessRig& operator=(const HeadlessRig&) = delete;

    // As HeadlessPlatform's: one frame of 1/60 s, frames for `seconds`, and a new UTC now.
    void RunFrame();
    void Advance(double seconds);
    void SetUtcNow(platform::UtcTime now);

private:
    std::unique_ptr<platform::headless::HeadlessPlatform> _platform;

public:
    platform::Runtime& runtime;
    platform::headless::HeadlessClock& clock;
    platform::headless::HeadlessResources& resources;
    platform::headless::HeadlessAudio& audio;
    platform::Screen& screen;
    platform::headless::HeadlessOs& os;
    platform::DeploymentSettings& deployment;
    // Declared only: a test that reads a service includes services.h and the service's header.
    platform::Services& services;
};

}  // namespace zarnavo::testing
