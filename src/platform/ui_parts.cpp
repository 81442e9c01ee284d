/*
 * Sizes UI nodes, fits captions inside their parent's frame, and keeps a button's press state and
 * look. TextBoxOf narrows a label's box by the FrameMargins of its parent. The pointer calls set
 * the button's state, which ShownSprite and ShownTint turn into a look; OnPointerUp only ends the
 * press, and OnPointerClick runs the listeners.
 */
#include "platform/ui_parts.h"

#include "platform/node.h"

#include <cmath>

namespace zarnavo::platform {

void Image::SetNativeSize()
{
    if (sprite != nullptr) {
        GetNode().SetSize({static_cast<float>(sprite->width), static_cast<float>(sprite->height)});
    }
}

Vec2 FrameMargins(const Node& node)
{
    const auto* image = node.GetBehaviour<Image>();
    if (image == nullptr || image->type != ImageType::Sliced || image->sprite == nullptr) return {};
    const Sprite& sprite = *image->sprite;
    // The borders keep their size but shrink together where the rectangle is too small for them.
    const auto side = [](int a, int b, float size) {
        const auto sum = static_cast<float>(a + b);
        // Borders 30 and 60 on a width of 45 shrink by 45 / 90 = 0.5; the larger, now 30, gives
        // both sides a margin of 10.
        const float shrink = sum > size && sum > 0.0f ? size / sum : 1.0f;
        return static_cast<float>(a > b ? a : b) * shrink * FRAME_SHARE;
    };
    const Vec2 size = node.Size();
    return {side(sprite.borderLeft, sprite.borderRight, size.x), side(sprite.borderBottom, sprite.borderTop, size.y)};
}

Vec2 TextBoxOf(const Node& labelNode)
{
    Vec2 box = labelNode.Size();
    const Node* parent = labelNode.Parent();
    if (parent == nullptr) return box;
    const Vec2 margins = FrameMargins(*parent);
    if (margins == Vec2{}) return box;
    const Vec2 half{parent->Size().x * 0.5f, parent->Size().y * 0.5f};
    const Vec2 at = labelNode.Position();
    const float scale = labelNode.Scale().x != 0.0f ? std::abs(labelNode.Scale().x) : 1.0f;
    if (std::abs(at.x) >= half.x || std::abs(at.y) >= half.y) return box;
    // The text is centred on the label, so the nearer side limits both halves; dividing by the
    // scale gives the label's own units. A parent 200 wide with margins of 10 and a label at x 20,
    // scale 2, leaves 2 * (100 - 10 - 20) / 2 = 70.
    const float room = 2.0f * (half.x - margins.x - std::abs(at.x)) / scale;
    if (room > 0.0f && room < box.x) box.x = room;
    return box;
}

void Label::Awake()
{
    if (GetNode().Size() == Vec2{}) GetNode().SetSize(DEFAULT_BOX);
}

void Button::Awake()
{
    // A cloned button still points at the original's image, so a target on another node is swapped
    // for this node's own.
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
        // Calling an empty std::function would throw.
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
    // Click itself checks nothing, so a disabled button is stopped here.
    if (_isInteractable && IsEnabled()) Click();
}

}  // namespace zarnavo::platform
