#include "engine/item.h"

#include "platform/node.h"

#include <cmath>
#include <string>

namespace zarnavo::engine {

namespace {

// The overlays of a highlight are the cell's children of this name.
constexpr std::string_view OVERLAY_NAME = "Effect";

}  // namespace

void Item::SetItem(int index, int type)
{
    _index = index;
    _type = type;
}

void Item::RunEffect()
{
    // A restart comes mid-pulse: the scale then is not the one to come back to.
    if (!isRunningEffect) _restScale = GetNode().Scale();
    const std::string sprite = "item_" + std::to_string(_type) + "_on";
    auto overlay = _factory.CreateImage(OVERLAY_NAME, sprite, {0.0f, 0.0f}, platform::ImageType::Sliced);
    _coverImage = overlay->GetBehaviour<platform::Image>();
    if (_coverImage != nullptr) {
        _coverImage->color = {1.0f, 1.0f, 1.0f, 0.0f};
    }
    platform::Node& added = GetNode().AddChild(std::move(overlay));
    // First among the children: in front of the cell's own sprite, behind the overlays made earlier.
    added.SendToBack();
    cover = added.Handle();

    timerEffect = 0.0f;
    isRunningEffect = true;
    isStopRequested = false;
    SetUpdateEnabled(true);
}

void Item::StopEffect()
{
    if (!isRunningEffect) {
        return;
    }
    if (!isStopRequested) {
        isStopRequested = true;
        return;
    }
    platform::Node& node = GetNode();
    for (std::size_t i = node.ChildCount(); i-- > 0;) {
        platform::Node* child = node.ChildAt(i);
        if (child != nullptr && child->Name() == OVERLAY_NAME) {
            child->DestroyNow();
        }
    }
    cover = {};
    _coverImage = nullptr;
    node.SetScale(_restScale);
    timerEffect = 0.0f;
    isRunningEffect = false;
    SetUpdateEnabled(false);
}

void Item::Update(float dt)
{
    if (!isRunningEffect) {
        return;
    }
    if (isStopRequested && timerEffect > STOP_TIME) {
        StopEffect();
        return;
    }
    timerEffect += dt;
    // A triangle wave: up from 0 to 1 in one half-period, back to 0 in the next.
    const float x = timerEffect / HALF_PERIOD;
    const float v = 1.0f - std::fabs(std::fmod(x, 2.0f) - 1.0f);
    const float grow = 1.0f + PULSE_SCALE * v;
    GetNode().SetScale({_restScale.x * grow, _restScale.y * grow});
    if (_coverImage != nullptr && cover.IsAlive()) {
        _coverImage->color = {1.0f, 1.0f, 1.0f, v};
    }
}

}  // namespace zarnavo::engine
