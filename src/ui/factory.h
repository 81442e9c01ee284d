#pragma once

#include "platform/color.h"
#include "platform/geometry.h"
#include "platform/node.h"
#include "platform/resources.h"
#include "platform/ui_parts.h"

#include <functional>
#include <memory>
#include <string_view>

namespace zarnavo::ui {

// The colours the game's screens share: the yellow of captions and body texts, the dimming behind
// every popup and dialog, and the faded white of the countdowns.
inline constexpr platform::Color TEXT_COLOR{1.0f, 1.0f, 0.5f, 1.0f};
inline constexpr platform::Color OVERLAY_COLOR{0.0f, 0.0f, 0.0f, 0.5f};
inline constexpr platform::Color FADE_COLOR{1.0f, 1.0f, 1.0f, 0.5f};

// The element factory: makes unattached nodes (images, labels, buttons) from the sprites of one
// atlas and the fonts of one set of resources. The game owns the one it builds its screens with and
// hands it to the widgets, reels and cells that make nodes of their own later. A factory without an
// atlas makes images without sprites; one without resources makes labels without fonts.
class Factory {
public:
    // A factory with neither atlas nor resources.
    Factory() = default;
    // A factory over `resources` (fonts and separate pictures) and `atlas` (sprites by name); either
    // may be null.
    Factory(platform::Resources* resources, const platform::SpriteAtlas* atlas) : _resources(resources), _atlas(atlas)
    {}

    // An image of the atlas sprite `file` (none for an empty or unknown name). A size of zero takes
    // the sprite's native size as a simple image; any other size is kept with the given type.
    std::unique_ptr<platform::Node> CreateImage(std::string_view name, std::string_view file, platform::Vec2 size,
                                                platform::ImageType type) const;
    std::unique_ptr<platform::Node> CreateImage(std::string_view name, std::string_view file, platform::Vec2 size,
                                                platform::Color color, platform::ImageType type) const;
    std::unique_ptr<platform::Node> CreateImage(std::string_view name, const platform::Sprite* sprite,
                                                platform::Vec2 size, platform::ImageType type) const;
    std::unique_ptr<platform::Node> CreateImage(std::string_view name, const platform::Sprite* sprite,
                                                platform::Vec2 size, platform::Color color,
                                                platform::ImageType type) const;
    // A label that fits its text into a box of `label_size`; a font size of zero or less keeps the
    // label's default size. Labels never take taps.
    std::unique_ptr<platform::Node> CreateLabel(std::string_view name, std::string_view font, std::string_view label,
                                                int font_size, platform::Color color, platform::Vec2 label_size,
                                                platform::TextAnchor anchor, float line_space) const;
    // A label in the default box, fitting its text when asked or when it has no font size.
    std::unique_ptr<platform::Node> CreateLabel(std::string_view name, std::string_view font, std::string_view label,
                                                int font_size, platform::Color color, bool bestFit,
                                                platform::TextAnchor anchor, float line_space) const;
    // A button on the atlas sprite `file`, sized as CreateImage sizes but sliced, running `callback`
    // when tapped. A pressed or disabled sprite name switches it to swapping sprites.
    std::unique_ptr<platform::Node> CreateButton(std::string_view name, std::string_view file, platform::Vec2 size,
                                                 std::function<void()> callback, std::string_view pressed,
                                                 std::string_view disabled) const;

    // The atlas sprite of that name, or null.
    const platform::Sprite* FindSprite(std::string_view file) const;
    // The font at a resource path, or null.
    const platform::Font* LoadFont(std::string_view path) const;
    // A separate picture (not in the atlas) at a resource path, or null.
    const platform::Sprite* LoadPicture(std::string_view path) const;

    const platform::SpriteAtlas* Atlas() const { return _atlas; }

private:
    platform::Resources* _resources = nullptr;
    const platform::SpriteAtlas* _atlas = nullptr;
};

// Attaches a node made by the factory at a local position under `parent` and hands it back.
inline platform::Node& Place(platform::Node& parent, std::unique_ptr<platform::Node> node, platform::Vec2 position)
{
    node->SetPosition(position);
    return parent.AddChild(std::move(node));
}

}  // namespace zarnavo::ui
