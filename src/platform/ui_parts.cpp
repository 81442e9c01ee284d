/*
 * Sizes images and labels, and turns a button's pointer events into a look and a click. A press
 * sets a flag that the shown sprite and tint are chosen from, and a release clears it. A click
 * runs the listeners only while the button is both interactable and enabled.
 */
#include "platform/ui_parts.h"

#include "platform/node.h"

namespace zarnavo::platform {

void Image::SetNativeSize()
{
    if (sprite != nullptr) {
        GetNode().SetSize({static_cast<float>(sprite->width), static_cast<float>(sprite->height)});
    }
}

void Label::Awake()
{
    // Only a size of exactly zero counts as unset, so a box chosen earlier is kept.
    if (GetNode().Size() == Vec2{}) GetNode().SetSize(DEFAULT_BOX);
}

void Button::Awake()
{
    // A copied button still points at the image of the node it was copied from; an image on
    // another node is replaced by this node's own, or by null if it has none.
    if (targetGraphic == nullptr || &targetGraphic->GetNode() != &GetNode())
        targetGraphic = GetNode().GetBehaviour<Image>();
}

std::unique_ptr<Behaviour> Button::Clone() const
{
    // The press belongs to the pointer on the original; the copy would never see its release.
    auto copy = std::make_unique<Button>(*this);
    copy->_isPressed = false;
    return copy;
}

void Button::SetInteractable(bool interactable)
{
    _isInteractable = interactable;
    // OnPointerDown ignores a disabled button, so clearing the flag here means disabled and
    // pressed never hold together.
    if (!interactable) _isPressed = false;
}

const Sprite* Button::ShownSprite() const
{
    const Sprite* normal = targetGraphic != nullptr ? targetGraphic->sprite : nullptr;
    if (transition != Transition::SpriteSwap) return normal;
    if (!_isInteractable && disabledSprite != nullptr) return disabledSprite;
    if (_isPressed && pressedSprite != nullptr) return pressedSprite;
    return normal;
}

Color Button::ShownTint() const
{
    if (transition != Transition::ColorTint) return WHITE;
    if (!_isInteractable) return {0.78f, 0.78f, 0.78f, 0.5f};
    if (_isPressed) return {0.78f, 0.78f, 0.78f, 1.0f};
    return WHITE;
}

void Button::Click()
{
    // A listener may add or remove listeners, or destroy the button: run a copy.
    const auto listeners = _listeners;
    for (const auto& listener : listeners) {
        if (listener) listener();
    }
}

void Button::OnPointerDown()
{
    if (_isInteractable) _isPressed = true;
}

void Button::OnPointerUp()
{
    _isPressed = false;
}

void Button::OnPointerClick()
{
    if (_isInteractable && IsEnabled()) Click();
}

}  // namespace zarnavo::platform
