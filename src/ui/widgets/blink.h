#pragma once

#include "platform/behaviour.h"
#include "platform/node_handle.h"
#include "platform/ui_parts.h"
#include "ui/factory.h"

#include <string_view>

namespace zarnavo::ui {

// A glow that pulses over a button (the free-credits button): an overlay child whose opacity rises
// and falls once a second in step with the running time, so every glow on screen pulses together.
// The glow hides while a finger is on the button.
class Blink final : public platform::Behaviour, public platform::PointerHandler {
public:
    // The glow is made by `factory`, which must outlive the blink (the game's lives as long as the game).
    explicit Blink(const Factory& factory) : _factory(factory) {}

    // Makes the glow overlay from an atlas sprite and starts the pulse; nothing if already blinking.
    void StartBlink(std::string_view sprite);
    // Holds the pulse with the overlay invisible.
    void PauseBlink();
    // Lets the pulse go on from the next frame.
    void ResumeBlink();

    // A press on the button hides the glow until the press ends.
    void OnPointerDown() override { PauseBlink(); }
    void OnPointerUp() override { ResumeBlink(); }

    // The overlay, a child of the blink's node.
    platform::NodeHandle cover;
    bool isBlinking = false;
    bool isPaused = false;

protected:
    void Update(float dt) override;

private:
    const Factory& _factory;
    // The overlay's image, or null once the overlay has gone.
    platform::Image* CoverImage() const { return cover ? _coverImage : nullptr; }

    platform::Image* _coverImage = nullptr;
};

}  // namespace zarnavo::ui
