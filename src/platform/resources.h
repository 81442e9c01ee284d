#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/audio.h"
#include "platform/picture.h"

namespace zarnavo::platform {

// A picture the renderer can draw: a rectangle of a texture, with its native size in pixels and, for
// sliced drawing, the borders (pixels) that keep their size while the middle stretches.
struct Sprite {
    std::string name;
    int width = 0;
    int height = 0;
    int texture = -1;  // the backend's texture, -1 for none (headless)
    int x = 0;         // the rectangle within the texture
    int y = 0;
    int borderLeft = 0;
    int borderBottom = 0;
    int borderRight = 0;
    int borderTop = 0;
};

// The sprites of one atlas, by name.
class SpriteAtlas {
public:
    void Add(Sprite sprite) { _sprites.insert_or_assign(sprite.name, std::move(sprite)); }
    // The sprite of that name, or null when the atlas has none.
    const Sprite* Find(std::string_view name) const
    {
        const auto it = _sprites.find(name);
        return it != _sprites.end() ? &it->second : nullptr;
    }
    std::size_t Size() const { return _sprites.size(); }

private:
    std::map<std::string, Sprite, std::less<>> _sprites;
};

// A font loaded from a resource path; labels keep a pointer to it.
struct Font {
    std::string path;
    int id = -1;
};

// The game's resources by name or path, as the backend supplies them. What a backend does not have
// comes back empty: no atlas, no sprite, no font, an invalid clip.
class Resources {
public:
    virtual ~Resources() = default;

    virtual const SpriteAtlas* LoadAtlas(std::string_view name) = 0;
    virtual const Sprite* LoadSprite(std::string_view path) = 0;
    virtual const Font* LoadFont(std::string_view path) = 0;
    virtual AudioClip LoadClip(std::string_view path) = 0;
    // A sprite of the whole of a decoded picture (a downloaded image), drawn one pixel a design unit
    // at its native size. The same name again puts the new picture behind the same sprite, whose
    // address stays valid as long as the resources; null for an invalid picture.
    virtual const Sprite* AddPicture(std::string_view name, const Picture& picture) = 0;
    // The path a clip was loaded from, for logs and play scripts.
    virtual std::string ClipName(AudioClip clip) const = 0;
};

}  // namespace zarnavo::platform
