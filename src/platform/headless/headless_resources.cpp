#include "platform/headless/headless_resources.h"

#include <algorithm>

namespace zarnavo::platform::headless {

SpriteAtlas& HeadlessResources::Atlas(std::string_view name)
{
    auto it = _atlases.find(name);
    if (it == _atlases.end()) it = _atlases.emplace(std::string(name), SpriteAtlas{}).first;
    return it->second;
}

void HeadlessResources::AddSprite(std::string path, int width, int height)
{
    Sprite sprite;
    sprite.name = path;
    sprite.width = width;
    sprite.height = height;
    _sprites.insert_or_assign(std::move(path), std::move(sprite));
}

const SpriteAtlas* HeadlessResources::LoadAtlas(std::string_view name)
{
    const auto it = _atlases.find(name);
    return it != _atlases.end() ? &it->second : nullptr;
}

const Sprite* HeadlessResources::LoadSprite(std::string_view path)
{
    const auto it = _sprites.find(path);
    return it != _sprites.end() ? &it->second : nullptr;
}

const Font* HeadlessResources::LoadFont(std::string_view path)
{
    if (_missingFonts.contains(path)) return nullptr;
    auto it = _fonts.find(path);
    if (it == _fonts.end()) {
        auto font = std::make_unique<Font>(Font{std::string(path), static_cast<int>(_fonts.size())});
        it = _fonts.emplace(std::string(path), std::move(font)).first;
    }
    return it->second.get();
}

AudioClip HeadlessResources::LoadClip(std::string_view path)
{
    const auto it = std::find(_clips.begin(), _clips.end(), path);
    if (it != _clips.end()) return {static_cast<int>(it - _clips.begin())};
    _clips.emplace_back(path);
    return {static_cast<int>(_clips.size() - 1)};
}

std::string HeadlessResources::ClipName(AudioClip clip) const
{
    return clip.id >= 0 && clip.id < static_cast<int>(_clips.size()) ? _clips[static_cast<std::size_t>(clip.id)] : "";
}

}  // namespace zarnavo::platform::headless
