#pragma once

#include "platform/resources.h"
#include "platform/sdl/file_bytes.h"
#include "platform/sdl/handles.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace zarnavo::platform::sdl {

// Decodes a picture file on a thread of its own, so that the decoding overlaps what the program does
// meanwhile (opening the display, for one); the resources' first load of that file takes the
// pixels instead of decoding it again. Several files may wait at once; a second call for the same
// file replaces the first.
void StartDecoding(const std::filesystem::path& file);

// SDL works out the processor's features, by which its blitters and sound converters choose their
// code, on first use and without a lock; a thread that meets it half way can leave the sound
// without converters for the whole run. Called before any other thread uses SDL.
void DetectCpuFeaturesBeforeThreads();

// Where the loaded sound clips go: the desktop audio decodes them for its mixer.
class ClipStore {
public:
    virtual void LoadClipFile(AudioClip clip, const std::filesystem::path& file) = 0;

protected:
    ~ClipStore() = default;
};

// Reports one line about a problem with the assets; the program prints it.
using Warn = std::function<void(const std::string&)>;

// The game's resources from the asset directory:
//   SpriteAtlas.png + SpriteAtlas.atlas   the atlas (lines "name x y width height bl bb br bt")
//   Pictures/<name>.png                    sprites loaded by path ("bg", "txt_super", ...)
//   Fonts/<name>.ttf                       fonts by path ("Fonts/Rambla-Bold")
//   Sounds/<name>.wav                      clips by path ("Sounds/reel_1")
// Pictures are decoded at load and become textures of the attached renderer when first drawn. A
// missing or damaged file gives one warning and an empty result, so the game draws plain
// rectangles, no text or no sound in its place.
class DesktopResources final : public Resources {
public:
    explicit DesktopResources(std::filesystem::path assetDir, Warn warn = {});
    ~DesktopResources() override;
    DesktopResources(const DesktopResources&) = delete;
    DesktopResources& operator=(const DesktopResources&) = delete;

    const std::filesystem::path& AssetDir() const { return _assetDir; }

    // The renderer whose textures the pictures become; set before the first frame is drawn.
    void AttachRenderer(SDL_Renderer* renderer) { _renderer = renderer; }
    // Where clips are decoded; without one, clips get ids and names only (silent backends).
    void SetClipStore(ClipStore* store) { _clipStore = store; }

    const SpriteAtlas* LoadAtlas(std::string_view name) override;
    const Sprite* LoadSprite(std::string_view path) override;
    const Font* LoadFont(std::string_view path) override;
    AudioClip LoadClip(std::string_view path) override;
    std::string ClipName(AudioClip clip) const override;
    const Sprite* AddPicture(std::string_view name, const platform::Picture& picture) override;

    // The texture of a sprite's texture id, made on first use; null when it has none.
    SDL_Texture* Texture(int id);
    // While kept, a picture's decoded pixels stay beside its texture once that is made, so that
    // scaled copies of it can be made on other threads; letting go frees those not shared.
    void KeepPixels(bool keep);
    // The decoded pixels behind a texture that Texture made, in the texture's own format, with a
    // reference taken: the handle gives it back when it goes, on this thread, and the pixels may be
    // read on any thread meanwhile (through a surface of its own over them: blits change the
    // surface they read). Null when they are gone or the texture is not a picture's.
    sdl::SurfacePtr SharePixels(SDL_Texture* texture);
    // Counts the pictures put behind a texture id: it changes when AddPicture replaces one, so that
    // what was drawn from the old picture is not reused.
    std::uint32_t TextureVersion(int id) const;
    // Whether every pixel of the sprite's rectangle is opaque, so it may be drawn without blending.
    bool IsOpaque(const Sprite& sprite) const;
    // The narrow face of a font, shipped beside it as Fonts/NAME-Narrow: labels whose text the font
    // sets too wide take it (see RasterizeLabel). Null, without a warning, when there is none.
    const Font* NarrowFont(const Font& font);
    // The font at a pixel size, upright or italic; null when it cannot be. Each style of a font is
    // one face, opened on first use and set to the size asked for (a new FreeType face per size
    // would load the font's tables and shaping data anew each time); set to a size, it measures and
    // draws as a face opened at that size. The face given is at that size only until the next call
    // for the same font and style.
    TTF_Font* FontAt(const Font& font, int pixelSize, bool italic);
    // Loads the next font in the asset directory's Fonts/ that is not loaded yet and readies it for
    // text, as time spent waiting allows: the first text of a font loads its tables and plans its
    // shaping, costs its first label would bear. A font that cannot be read is left for LoadFont
    // to warn about. False when no font is left.
    bool ReadyNextFont();

    // The warnings given so far.
    const std::vector<std::string>& Warnings() const { return _warnings; }

private:
    struct Picture {
        std::string path;
        sdl::SurfacePtr pixels;  // until the texture is made
        sdl::TexturePtr texture;
        bool failed = false;
        std::uint32_t version = 0;
    };
    struct FontFile {
        struct Face {
            sdl::FontPtr font;
            int pixelSize = 0;  // the size it is set to; 0 while not open or after a size failed
        };

        Font font;
        FileBytes data;
        Face faces[2];  // upright (the face the font was checked with when loaded) and italic
        std::set<std::pair<int, bool>> failedSizes;  // sizes and styles that did not open or set
    };

    void WarnOnce(const std::string& key, const std::string& message);
    // The font file opened and checked as a font (its probe face); null when it cannot be.
    std::unique_ptr<FontFile> OpenFontFile(std::string_view path, const std::filesystem::path& file);
    // Decodes a PNG into a picture slot; -1 (with a warning) when it cannot be read.
    int LoadPicture(const std::filesystem::path& file);
    void NoteOpacity(const Sprite& sprite);
    std::filesystem::path Find(std::string_view path, std::initializer_list<std::string_view> extensions) const;

    std::filesystem::path _assetDir;
    Warn _warn;
    SDL_Renderer* _renderer = nullptr;
    ClipStore* _clipStore = nullptr;
    std::vector<Picture> _pictures;
    std::map<std::string, SpriteAtlas, std::less<>> _atlases;
    std::set<std::string, std::less<>> _missingAtlases;
    std::map<std::string, Sprite, std::less<>> _sprites;
    std::set<std::string, std::less<>> _missingSprites;
    std::map<std::string, std::unique_ptr<FontFile>, std::less<>> _fonts;
    std::set<std::string, std::less<>> _missingFonts;
    std::vector<std::string> _clips;
    std::unordered_map<const Sprite*, bool> _opaque;
    std::set<std::string, std::less<>> _warned;
    std::vector<std::string> _warnings;
    bool _ttfReady = false;
    bool _fontsListed = false;
    std::vector<std::string> _fontsToReady;  // the last first
    bool _isKeepingPixels = false;
};

}  // namespace zarnavo::platform::sdl
