#include "ui/widgets/blink.h"

#include "platform/node.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cmath>

namespace zarnavo::ui {

namespace {

constexpr platform::Color HIDDEN{1.0f, 1.0f, 1.0f, 0.0f};

}  // namespace

void Blink::StartBlink(std::string_view sprite)
{
    if (isBlinking) return;
    auto overlay = _factory.CreateImage("Blink", sprite, {0.0f, 0.0f}, HIDDEN, platform::ImageType::Simple);
    overlay->SetPosition({0.0f, 0.0f});
    _coverImage = overlay->GetBehaviour<platform::Image>();
    // The glow is only a look: taps beside the button must not press it.
    if (_coverImage != nullptr) _coverImage->raycastTarget = false;
    cover = GetNode().AddChild(std::move(overlay)).Handle();
    isBlinking = true;
    SetUpdateEnabled(!isPaused);
}

void Blink::PauseBlink()
{
    if (isPaused || !isBlinking) return;
    if (platform::Image* image = CoverImage()) image->color = HIDDEN;
    isPaused = true;
    SetUpdateEnabled(false);
}

void Blink::ResumeBlink()
{
    isPaused = false;
    SetUpdateEnabled(isBlinking);
}

void Blink::Update(float dt)
{
    static_cast<void>(dt);
    platform::Image* image = CoverImage();
    const platform::Runtime* runtime = GetRuntime();
    if (image == nullptr) {
        // Someone took the overlay away: nothing is left to pulse.
        SetUpdateEnabled(false);
        return;
    }
    if (runtime == nullptr) return;
    // r climbs from 0 to 2 once a second; the opacity is full at r = 1 and nothing at either end.
    const double t = runtime->RunningTime();
    const double r = std::clamp(2.0 * t - 2.0 * std::floor(2.0 * t * 0.5), 0.0, 2.0);
    image->color = {1.0f, 1.0f, 1.0f, static_cast<float>(1.0 - std::abs(r - 1.0))};
}

}  // namespace zarnavo::ui
