/*
 * Owns the headless platform behind a pointer and exposes its parts as references, forwarding
 * frames and clock changes to it.
 */
#include "support/headless_rig.h"

#include "platform/headless/headless_platform.h"

namespace zarnavo::testing {

static_assert(HeadlessRig::FRAME == platform::headless::HeadlessPlatform::FRAME);

// The header declares `_platform` ahead of the references, so the platform exists before they bind
// to its members.
HeadlessRig::HeadlessRig(platform::UtcTime now, platform::SecurePrefs& prefs, std::uint64_t seed)
    : _platform(std::make_unique<platform::headless::HeadlessPlatform>(now, prefs, seed)),
      runtime(_platform->runtime),
      clock(_platform->clock),
      resources(_platform->resources),
      audio(_platform->audio),
      screen(_platform->screen),
      os(_platform->os),
      deployment(_platform->deployment),
      services(_platform->services)
{}

// Defaulted here because the unique_ptr must see the complete HeadlessPlatform to delete it.
HeadlessRig::~HeadlessRig() = default;

void HeadlessRig::RunFrame()
{
    _platform->RunFrame();
}
void HeadlessRig::Advance(double seconds)
{
    _platform->Advance(seconds);
}
void HeadlessRig::SetUtcNow(platform::UtcTime now)
{
    _platform->SetUtcNow(now);
}

}  // namespace zarnavo::testing
