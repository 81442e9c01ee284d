#pragma once

#include "platform/behaviour.h"
#include "platform/node_handle.h"
#include "platform/ui_parts.h"
#include "ui/factory.h"

#include <cstdint>

namespace zarnavo::engine {

// One cell of a reel: the image node of one strip position, with the strip position and the symbol
// code it shows. When its machine wins, the cell pulses and lights up through an overlay image
// until a later spin asks it to stop. Its per-frame update runs only while the highlight runs.
class Item final : public platform::Behaviour {
public:
    // Half the period of the pulse, in seconds.
    static constexpr float HALF_PERIOD = 0.3f;
    // A stopped highlight ends once it has run this long: six half-periods.
    static constexpr float STOP_TIME = 1.8000001f;
    // How much the cell grows at the top of the pulse, as a share of its resting scale.
    static constexpr float PULSE_SCALE = 0.05f;

    // The highlight's overlays are made by `factory`, which must outlive the cell (the reel hands
    // on its own).
    explicit Item(const ui::Factory& factory) : _factory(factory) {}

    // The strip position of the cell.
    int Index() const { return _index; }
    // The symbol code the cell shows.
    int Type() const { return _type; }

    // Sets the strip position and symbol code; the reel calls it when it makes the cell.
    void SetItem(int index, int type);

    // Starts the highlight, or restarts it with a new overlay in front of the cell's sprite and
    // behind the earlier overlays, which keep the look they had. Cancels a pending stop. A start
    // from idle takes the cell's scale as the resting scale the pulse grows from.
    void RunEffect();
    // First call while the highlight runs: lets it run on and end by itself once it has run for
    // STOP_TIME. Second call: ends it at once, removing every overlay and putting the cell back at
    // its resting scale. Nothing while idle.
    void StopEffect();

    // Advances the pulse by one frame; called by the runtime while the highlight runs.
    void Update(float dt) override;

    float timerEffect = 0.0f;
    bool isRunningEffect = false;
    bool isStopRequested = false;
    // The overlay of the latest start; it may have been destroyed by someone else.
    platform::NodeHandle cover;

private:
    const ui::Factory& _factory;
    // The image of `cover`, valid only while `cover` is alive.
    platform::Image* _coverImage = nullptr;
    // The cell's scale when the highlight started from idle.
    platform::Vec2 _restScale{1.0f, 1.0f};
    std::int32_t _index = 0;
    std::int32_t _type = 0;
};

}  // namespace zarnavo::engine
