#include "ui/widgets/effect.h"

#include "platform/node.h"

#include <algorithm>
#include <cmath>

namespace zarnavo::ui {

namespace {

constexpr float MIN_ALPHA = 0.1f;

}  // namespace

void Effect::RunEffect(std::string_view file, std::int32_t repeat)
{
    auto overlay = _factory.CreateImage("Effect", file, {0.0f, 0.0f}, platform::WHITE, platform::ImageType::Simple);
    overlay->SetPosition({0.0f, 0.0f});
    auto* image = overlay->GetBehaviour<platform::Image>();
    // The flash is only a look and takes no taps.
    if (image != nullptr) image->raycastTarget = false;
    _coverNode = GetNode().AddChild(std::move(overlay)).Handle();
    cover = image;
    timer = 0.0f;
    isRunningEffect = true;
    times = repeat;
    SetUpdateEnabled(true);
}

void Effect::StopEffect()
{
    // Each child goes at once; in a running frame its memory is kept until the frame ends, so a
    // caller below one of them can still return.
    platform::Node& node = GetNode();
    for (std::size_t i = node.ChildCount(); i-- > 0;) {
        if (platform::Node* child = node.ChildAt(i)) child->DestroyNow();
    }
    cover = nullptr;
    _coverNode = {};
    timer = 0.0f;
    isRunningEffect = false;
    SetUpdateEnabled(false);
}

void Effect::Update(float dt)
{
    if (timer > period * static_cast<float>(times)) {
        StopEffect();
        return;
    }
    timer += dt;
    float alpha = MIN_ALPHA;
    if (period > 0.0f) {
        const float x = std::clamp(timer - period * std::floor(timer / period), 0.0f, period);
        const float half = period * 0.5f;
        alpha = std::max((half - std::abs(x - half)) / period, MIN_ALPHA);
    }
    if (cover != nullptr && _coverNode) cover->color = {1.0f, 1.0f, 1.0f, alpha};
}

}  // namespace zarnavo::ui
