#pragma once

#include "platform/resources.h"

#include <filesystem>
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

    // Reads the atlas manifest the asset build writes (SpriteAtlas.atlas: "name x y width height
    // border-left border-bottom border-right border-top" per line, '#' comments) into
    // Atlas("SpriteAtlas"), so that the headless game knows each sprite's native size and rectangle.
    // The game's start-up calls it. A missing file or a malformed line gives false with
    // "file:line: reason" in `error` and adds nothing.
    bool LoadAtlasManifest(const std::filesystem::path& file, std::string& error);
    // Reads a list of separate pictures ("name width height [border-left border-bottom border-right
    // border-top]" per line, as in assets/art/pictures.txt) and adds each as a sprite loaded by its
    // name. Same errors as LoadAtlasManifest, and again nothing is added on an error.
    bool LoadPictureManifest(const std::filesystem::path& file, std::string& error);

    const SpriteAtlas* LoadAtlas(std::string_view name) override;
    const Sprite* LoadSprite(std::string_view path) override;
    const Font* LoadFont(std::string_view path) override;
    AudioClip LoadClip(std::string_view path) override;
    // Keeps the picture's size only.
    const Sprite* AddPicture(std::string_view name, const Picture& picture) override;
    std::string ClipName(AudioClip clip) const override;

private:
    std::map<std::string, SpriteAtlas, std::less<>> _atlases;
    std::map<std::string, Sprite, std::less<>> _sprites;
    std::map<std::string, std::unique_ptr<Font>, std::less<>> _fonts;
    std::set<std::string, std::less<>> _missingFonts;
    std::vector<std::string> _clips;
};

}  // namespace zarnavo::platform::headless
