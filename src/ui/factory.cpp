/*
 * Builds image, label and button nodes and returns each through a unique_ptr, not yet attached to
 * a parent. The CreateImage overloads funnel into the last one, which takes a sprite pointer and a
 * colour; the others look a name up in the atlas or fill in white. Both CreateLabel overloads
 * share AddLabel. A lookup that gives null does not stop the work: the node is still made, with a
 * null sprite or font.
 */
#include "ui/factory.h"

namespace zarnavo::ui {

using platform::ImageType;
using platform::Node;
using platform::Vec2;

namespace {

// Tests the squared length, so both sides must be close to zero: {0, 0} counts as no size, while
// {0, 55} gives 3025 and stays an explicit size.
bool IsZero(Vec2 size)
{
    return size.x * size.x + size.y * size.y < 1e-10f;
}

std::unique_ptr<Node> NewNode(std::string_view name)
{
    // An empty name leaves the node the platform's default one.
    return name.empty() ? std::make_unique<Node>() : std::make_unique<Node>(std::string(name));
}

}  // namespace

const platform::Sprite* Factory::FindSprite(std::string_view file) const
{
    if (file.empty() || _atlas == nullptr) return nullptr;
    return _atlas->Find(file);
}

const platform::Font* Factory::LoadFont(std::string_view path) const
{
    return _resources != nullptr ? _resources->LoadFont(path) : nullptr;
}

const platform::Sprite* Factory::LoadPicture(std::string_view path) const
{
    return _resources != nullptr ? _resources->LoadSprite(path) : nullptr;
}

std::unique_ptr<Node> Factory::CreateImage(std::string_view name, std::string_view file, Vec2 size,
                                           ImageType type) const
{
    return CreateImage(name, file, size, platform::WHITE, type);
}

std::unique_ptr<Node> Factory::CreateImage(std::string_view name, std::string_view file, Vec2 size,
                                           platform::Color color, ImageType type) const
{
    return CreateImage(name, FindSprite(file), size, color, type);
}

std::unique_ptr<Node> Factory::CreateImage(std::string_view name, const platform::Sprite* sprite, Vec2 size,
                                           ImageType type) const
{
    return CreateImage(name, sprite, size, platform::WHITE, type);
}

std::unique_ptr<Node> Factory::CreateImage(std::string_view name, const platform::Sprite* sprite, Vec2 size,
                                           platform::Color color, ImageType type) const
{
    auto node = NewNode(name);
    auto& image = node->AddBehaviour<platform::Image>();
    // The sprite goes in before the size is settled, because SetNativeSize works from it.
    image.sprite = sprite;
    // The native-size branch ignores `type`: a caller passing {0, 0} with Sliced gets the type a
    // new image starts with.
    if (IsZero(size)) {
        image.SetNativeSize();
    } else {
        node->SetSize(size);
        image.type = type;
    }
    image.color = color;
    return node;
}

namespace {

// Sets what both kinds of label have in common and returns the new behaviour, so that each
// CreateLabel can still decide bestFit.
platform::Label& AddLabel(Node& node, const platform::Font* font, std::string_view label, int fontSize,
                          platform::Color color, platform::TextAnchor anchor, float lineSpace)
{
    auto& text = node.AddBehaviour<platform::Label>();
    text.font = font;
    text.text = std::string(label);
    if (fontSize > 0) text.fontSize = fontSize;
    text.color = color;
    text.anchor = anchor;
    text.lineSpacing = lineSpace;
    // A caption over a button lets the tap through to the button.
    text.raycastTarget = false;
    return text;
}

}  // namespace

// A braced pair such as {40, 100} as the sixth argument selects this overload, a bool the one
// below.
std::unique_ptr<Node> Factory::CreateLabel(std::string_view name, std::string_view font, std::string_view label,
                                           int font_size, platform::Color color, Vec2 label_size,
                                           platform::TextAnchor anchor, float line_space) const
{
    auto node = NewNode(name);
    auto& text = AddLabel(*node, LoadFont(font), label, font_size, color, anchor, line_space);
    text.bestFit = true;
    node->SetSize(label_size);
    return node;
}

std::unique_ptr<Node> Factory::CreateLabel(std::string_view name, std::string_view font, std::string_view label,
                                           int font_size, platform::Color color, bool bestFit,
                                           platform::TextAnchor anchor, float line_space) const
{
    auto node = NewNode(name);
    auto& text = AddLabel(*node, LoadFont(font), label, font_size, color, anchor, line_space);
    // A label without a font size fits its text whatever the caller asked: size 0 with false turns
    // bestFit on, size 25 with false leaves it off.
    text.bestFit = bestFit || font_size <= 0;
    return node;
}

std::unique_ptr<Node> Factory::CreateButton(std::string_view name, std::string_view file, Vec2 size,
                                            std::function<void()> callback, std::string_view pressed,
                                            std::string_view disabled) const
{
    auto node = NewNode(name);
    auto& image = node->AddBehaviour<platform::Image>();
    image.sprite = FindSprite(file);
    if (IsZero(size)) {
        image.SetNativeSize();
    } else {
        node->SetSize(size);
        image.type = ImageType::Sliced;
    }
    auto& button = node->AddBehaviour<platform::Button>();
    // An empty std::function is not added, since calling one would throw.
    if (callback) button.AddListener(std::move(callback));
    // One name is enough to switch the transition. FindSprite gives null for an empty name, so
    // "bt_spin_on" with "" looks up a pressed sprite and sets the disabled one to null.
    if (!pressed.empty() || !disabled.empty()) {
        button.transition = platform::Button::Transition::SpriteSwap;
        button.pressedSprite = FindSprite(pressed);
        button.disabledSprite = FindSprite(disabled);
    }
    return node;
}

}  // namespace zarnavo::ui
