#pragma once

#include "platform/behaviour.h"
#include "platform/color.h"
#include "platform/geometry.h"
#include "platform/resources.h"

#include <functional>
#include <string>
#include <vector>

namespace zarnavo::platform {

// Told when a press begins on its node and when it ends; a click is a press that ends over the node
// it began on. Behaviours that take taps implement it.
class PointerHandler {
public:
    virtual void OnPointerDown() {}
    virtual void OnPointerUp() {}
    virtual void OnPointerClick() {}

protected:
    ~PointerHandler() = default;
};

// Marks the parts of a node that a tap can land on: the topmost such part under the finger takes the
// tap, whether or not anything handles it, so an overlay swallows taps aimed beneath it.
class Graphic : public Behaviour {
public:
    Color color = WHITE;
    bool raycastTarget = true;
};

enum class ImageType { Simple, Sliced, Tiled };

// A sprite drawn over the node's rectangle, tinted by its colour; without a sprite, a plain rectangle
// in its colour.
class Image final : public Graphic {
public:
    const Sprite* sprite = nullptr;
    ImageType type = ImageType::Simple;

    // Gives the node its sprite's size in pixels, one design unit a pixel; nothing without a sprite.
    void SetNativeSize();

    std::unique_ptr<Behaviour> Clone() const override { return std::make_unique<Image>(*this); }
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// Text in a box the size of the node's rectangle. With best fit the text is drawn at the largest size
// up to `fontSize` (and not below `minFontSize`) at which it fits. `<i>` ... `</i>` marks italics.
class Label final : public Graphic {
public:
    static constexpr int DEFAULT_FONT_SIZE = 14;
    static constexpr int DEFAULT_MIN_FONT_SIZE = 10;
    static constexpr Vec2 DEFAULT_BOX{160.0f, 30.0f};

    const Font* font = nullptr;
    std::string text;
    int fontSize = DEFAULT_FONT_SIZE;
    int minFontSize = DEFAULT_MIN_FONT_SIZE;
    bool bestFit = false;
    TextAnchor anchor = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;

    std::unique_ptr<Behaviour> Clone() const override { return std::make_unique<Label>(*this); }

protected:
    void Awake() override;
};

// The share of a sliced sprite's border that its frame (a rim, a rounded end) takes: text set on
// the sprite keeps inside it.
inline constexpr float FRAME_SHARE = 1.0f / 3.0f;

// The margins (design units) of the node's frame: a third of its sliced sprite's borders, nothing for
// a node without a sliced sprite. x is each side's, y the top's and bottom's.
Vec2 FrameMargins(const Node& node);

// The box a label's text is fitted to: its node's size, made narrower where the label is a caption on
// its parent's framed sprite (its centre lies on the sprite), so that its text stays inside the frame
// on both sides of where it sits.
Vec2 TextBoxOf(const Node& labelNode);

// An outline of a colour around the node's label or image.
class Outline final : public Behaviour {
public:
    Color color = BLACK;
    Vec2 distance{1.0f, -1.0f};

    std::unique_ptr<Behaviour> Clone() const override { return std::make_unique<Outline>(*this); }
};

// While enabled, clips the node's children to the node's rectangle: what lies outside is neither
// drawn nor tapped.
class RectClip final : public Behaviour {
public:
    std::unique_ptr<Behaviour> Clone() const override { return std::make_unique<RectClip>(*this); }
};

// Makes the node's image clickable. While pressed it shows the pressed sprite (sprite swap) or a
// darker tint (colour tint); while not interactable, the disabled sprite or a faded tint.
class Button final : public Behaviour, public PointerHandler {
public:
    enum class Transition { ColorTint, SpriteSwap };

    // The image the button shows; the node's own image when the button is attached.
    Image* targetGraphic = nullptr;
    Transition transition = Transition::ColorTint;
    const Sprite* pressedSprite = nullptr;
    const Sprite* disabledSprite = nullptr;

    void AddListener(std::function<void()> listener) { _listeners.push_back(std::move(listener)); }
    void RemoveAllListeners() { _listeners.clear(); }

    bool IsInteractable() const { return _isInteractable; }
    void SetInteractable(bool interactable);
    bool IsPressed() const { return _isPressed; }

    // The sprite and tint the renderer shows now.
    const Sprite* ShownSprite() const;
    Color ShownTint() const;

    // Runs the click listeners as a click would.
    void Click();

    void OnPointerDown() override;
    void OnPointerUp() override;
    void OnPointerClick() override;

    // A copy with the same look, state and listeners, not pressed.
    std::unique_ptr<Behaviour> Clone() const override;

protected:
    void Awake() override;

private:
    std::vector<std::function<void()>> _listeners;
    bool _isInteractable = true;
    bool _isPressed = false;
};

}  // namespace zarnavo::platform
