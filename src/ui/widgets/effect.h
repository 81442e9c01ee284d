#pragma once

#include "platform/behaviour.h"
#include "platform/node_handle.h"
#include "platform/ui_parts.h"
#include "ui/factory.h"

#include <cstdint>
#include <string_view>

namespace zarnavo::ui {

// A flashing overlay on a machine cover when the machine wins: each flash rises from faint to half
// opacity at mid-period and falls back; after `period` × `times` seconds the effect removes itself.
class Effect final : public platform::Behaviour {
public:
    // The overlays are made by `factory`, which must outlive the effect (the game's lives as long as
    // the game).
    explicit Effect(const Factory& factory) : _factory(factory) {}

    // Lays an overlay of an atlas sprite over the node and starts `repeat` flashes from the
    // beginning. An overlay of an earlier start stays, at its last opacity, until the effect stops.
    void RunEffect(std::string_view file, std::int32_t repeat);
    // Destroys every child of the node at once, so that no overlay stays on screen, and stops.
    void StopEffect();

    // The current overlay's image; null while stopped.
    platform::Image* cover = nullptr;
    // Seconds since the effect started.
    float timer = 0.0f;
    // Length of one flash in seconds.
    float period = 1.0f;
    // Number of flashes; replaced by each start.
    std::int32_t times = 2;
    bool isRunningEffect = false;

protected:
    void Update(float dt) override;

private:
    const Factory& _factory;
    platform::NodeHandle _coverNode;
};

}  // namespace zarnavo::ui
