#pragma once

#include "platform/resources.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zarnavo::platform::headless {

// Resources without pictures or sound: sprites with sizes only, fonts by path, clips by path. Any
// clip path loads; fonts load unless marked missing; sprites and atlases exist once added.
class HeadlessResources final : public Resources {
public:
    // The atlas the game loads by name; tests and backends add sprites to it.
    SpriteAtlas& Atlas(std::string_view name = "SpriteAtlas");
    void AddSprite(std::string path, int width, int height);
    void MarkFontMissing(std::string path) { _missingFonts.insert(std::move(path)); }

    const SpriteAtlas* LoadAtlas(std::string_view name) override;
    const Sprite* LoadSprite(std::string_view path) override;
    const Font* LoadFont(std::string_view path) override;
    AudioClip LoadClip(std::string_view path) override;
    std::string ClipName(AudioClip clip) const override;

private:
    std::map<std::string, SpriteAtlas, std::less<>> _atlases;
    std::map<std::string, Sprite, std::less<>> _sprites;
    std::map<std::string, std::unique_ptr<Font>, std::less<>> _fonts;
    std::set<std::string, std::less<>> _missingFonts;
    std::vector<std::string> _clips;
};

}  // namespace zarnavo::platform::headless
