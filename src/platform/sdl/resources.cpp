/*
 * Loads pictures, sprite atlases, fonts and sound clips from the asset directory when first asked
 * for and keeps them, remembering names that failed so the disk is not searched again. Pictures
 * sit in a list whose index is the texture id that sprites carry. Their pixels come from a
 * decoding thread begun by StartDecoding, or are decoded on the spot, and become an SDL texture
 * when Texture is first asked for that id. The pixels may be freed from then on, so a sprite's
 * opacity is worked out before. Fonts keep their file's bytes and resize one upright and one
 * italic face on demand.
 */
#include "platform/sdl/resources.h"

#include "platform/sdl/texture_pixels.h"

#include "platform/sdl/png_surface.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <vector>

namespace zarnavo::platform::sdl {

namespace {

// The size the font is opened at to check that the file is a font at all.
constexpr int PROBE_SIZE = 16;

std::string PathText(const std::filesystem::path& path)
{
    return path.string();
}

// A picture as the resources keep it: ARGB8888 pixels; null when it cannot be read.
sdl::SurfacePtr DecodePicture(const std::filesystem::path& file)
{
    // The error text is dropped here: LoadPicture decodes a failed file again on its own thread
    // and reports the reason from there.
    std::string ignored;
    return LoadPngSurface(file, ignored);
}

// The pictures being decoded ahead, each on a thread of its own, freed at exit when nobody took them.
class PendingDecode {
public:
    void Start(const std::filesystem::path& file)
    {
        // SDL caches the CPU features without a lock, so they are detected here, before the
        // decoding thread could be the first to ask.
        DetectCpuFeaturesBeforeThreads();
        const std::lock_guard lock(_mutex);
        // An earlier decoding of the same file is waited for and its pixels freed, so the list
        // holds at most one entry per file and Take cannot return the older one.
        Forget(file);
        _waiting.push_back({file, std::async(std::launch::async, [file] {
                                sdl::SurfacePtr pixels = DecodePicture(file);
                                // SDL keeps an error text per thread; this thread's goes with it.
                                SDL_TLSCleanup();
                                return pixels;
                            })});
    }

    // Whether `file` is waiting and its decoding not done yet.
    bool IsDecoding(const std::filesystem::path& file)
    {
        const std::lock_guard lock(_mutex);
        // Waiting zero seconds just looks at the state. The decoding was launched with
        // std::launch::async, so it is either running or ready, not deferred.
        return std::any_of(_waiting.begin(), _waiting.end(), [&](const Waiting& waiting) {
            return waiting.file == file &&
                   waiting.pixels.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        });
    }

    // The decoded pixels of `file`; null when it is not waiting or could not be decoded.
    sdl::SurfacePtr Take(const std::filesystem::path& file)
    {
        const std::lock_guard lock(_mutex);
        const auto found = std::find_if(_waiting.begin(), _waiting.end(),
                                        [&](const Waiting& waiting) { return waiting.file == file; });
        // Null here means the file was not started; null from the get below means its decoding
        // failed. LoadPicture treats both alike and decodes the file itself.
        if (found == _waiting.end()) return nullptr;
        // The future is moved out before its entry is erased, since erasing an unfinished one
        // would wait for it and lose the pixels. The get then blocks until the decoding is done,
        // with the lock still held.
        std::future<sdl::SurfacePtr> pixels = std::move(found->pixels);
        _waiting.erase(found);
        return pixels.get();
    }

private:
    struct Waiting {
        std::filesystem::path file;
        std::future<sdl::SurfacePtr> pixels;
    };

    // Waits for a decoding whose pixels nobody takes, and frees them.
    static void Drop(std::future<sdl::SurfacePtr>& pixels)
    {
        // get both waits for the thread and hands over the surface, which is freed at once as the
        // unused result goes away.
        if (pixels.valid()) pixels.get();
    }

    void Forget(const std::filesystem::path& file)
    {
        for (auto it = _waiting.begin(); it != _waiting.end();) {
            if (it->file == file) {
                Drop(it->pixels);
                it = _waiting.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex _mutex;
    std::vector<Waiting> _waiting;
};

// Made on first use and destroyed at exit. A future from std::async waits for its thread when
// destroyed, so the program does not end while a decoding still runs.
PendingDecode& Pending()
{
    static PendingDecode pending;
    return pending;
}

}  // namespace

// Call this before starting a thread that may use SDL's pixel code. The answer itself is
// unimportant, as the detection is what the call is for.
void DetectCpuFeaturesBeforeThreads()
{
    // Any of SDL's feature questions makes it detect them all; later ones only read them.
    static_cast<void>(SDL_HasSSE2());
}

// LoadPicture finds the result by comparing paths as written, without normalising them: a file
// started as "a/./b.png" is not found as "a/b.png" and is decoded a second time.
void StartDecoding(const std::filesystem::path& file)
{
    Pending().Start(file);
}

DesktopResources::DesktopResources(std::filesystem::path assetDir, Warn warn)
    : _assetDir(std::move(assetDir)), _warn(std::move(warn))
{
    // A failure here does not stop the program: OpenFontFile then returns null for every font, so
    // labels show no text while pictures and sounds still work.
    _ttfReady = TTF_Init() == 0;
    if (!_ttfReady) WarnOnce("ttf", std::string("text cannot be drawn: ") + TTF_GetError());
}

DesktopResources::~DesktopResources()
{
    // The faces close before the font library goes.
    _fonts.clear();
    if (_ttfReady) TTF_Quit();
}

void DesktopResources::WarnOnce(const std::string& key, const std::string& message)
{
    // The key decides what counts as a repeat, not the message: a second warning with the same key
    // is dropped even when its text differs.
    if (!_warned.insert(key).second) return;
    _warnings.push_back(message);
    if (_warn) {
        _warn(message);
    } else {
        std::fprintf(stderr, "zarnavo: %s\n", message.c_str());
    }
}

// Tries the extensions in the order given, so with {".ttf", ".otf"} the .ttf wins when both exist.
// The extension is appended rather than replaced, so the name "icon.small" becomes
// "icon.small.png". Returns an empty path when no regular file matches; errors from the file
// system count as no match.
std::filesystem::path DesktopResources::Find(std::string_view path,
                                             std::initializer_list<std::string_view> extensions) const
{
    for (const auto extension : extensions) {
        std::filesystem::path file = _assetDir / (std::string(path) + std::string(extension));
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) return file;
    }
    return {};
}

int DesktopResources::LoadPicture(const std::filesystem::path& file)
{
    // Rather than wait for a picture decoded ahead, this thread readies the fonts meanwhile.
    while (Pending().IsDecoding(file) && ReadyNextFont()) {}
    sdl::SurfacePtr pixels = Pending().Take(file);
    // Not decoded ahead, or decoded and failed: decoded here, which tells why it fails.
    if (pixels == nullptr) {
        std::string error;
        pixels = LoadPngSurface(file, error);
        if (pixels == nullptr) {
            WarnOnce(PathText(file), "cannot read the picture " + PathText(file) + ": " + error);
            return -1;
        }
    }
    // Each call appends a new entry, even for a file loaded before; callers keep the sprite or
    // atlas by name to avoid that. Entries are not removed, so an index handed out as a texture id
    // stays good.
    _pictures.push_back({PathText(file), std::move(pixels), nullptr, false});
    return static_cast<int>(_pictures.size() - 1);
}

// Records whether every pixel of the sprite has full alpha. It must run while the picture's pixels
// are still held, and the sprite's rectangle must lie inside the picture, since the loop does not
// check bounds. A sprite without a texture counts as not opaque.
void DesktopResources::NoteOpacity(const Sprite& sprite)
{
    bool opaque = false;
    if (sprite.texture >= 0) {
        const SDL_Surface* pixels = _pictures[static_cast<std::size_t>(sprite.texture)].pixels.get();
        opaque = pixels != nullptr && sprite.width > 0 && sprite.height > 0;
        for (int y = sprite.y; opaque && y < sprite.y + sprite.height; ++y) {
            // The pitch is in bytes and may exceed width times four, so the row is found by bytes
            // first and x is added in whole pixels afterwards.
            const auto* row =
                static_cast<const Uint8*>(pixels->pixels) + static_cast<std::ptrdiff_t>(y) * pixels->pitch;
            const auto* pixel = reinterpret_cast<const Uint32*>(row) + sprite.x;
            for (int x = 0; x < sprite.width; ++x) {
                // In ARGB8888 the alpha is the top byte: 0xFF102030 shifted right by 24 gives 0xFF
                // and passes, 0xFE102030 gives 0xFE and ends the search.
                if ((pixel[x] >> 24) != 0xFFu) {
                    opaque = false;
                    break;
                }
            }
        }
    }
    _opaque[&sprite] = opaque;
}

// A sprite that was never noted counts as not opaque, the answer that still has it blended.
bool DesktopResources::IsOpaque(const Sprite& sprite) const
{
    const auto it = _opaque.find(&sprite);
    return it != _opaque.end() && it->second;
}

// Null is returned just when the list file cannot be opened. When the list is there but its
// picture is not, the atlas still holds the sprites with their sizes and borders, with texture -1.
const SpriteAtlas* DesktopResources::LoadAtlas(std::string_view name)
{
    if (const auto it = _atlases.find(name); it != _atlases.end()) return &it->second;
    if (_missingAtlases.contains(name)) return nullptr;

    const std::filesystem::path listFile = _assetDir / (std::string(name) + ".atlas");
    std::ifstream list(listFile);
    if (!list) {
        _missingAtlases.emplace(name);
        WarnOnce(PathText(listFile),
                 "the sprite atlas " + PathText(listFile) + " is missing: images show as plain rectangles");
        return nullptr;
    }
    const std::filesystem::path pictureFile = _assetDir / (std::string(name) + ".png");
    const int texture = LoadPicture(pictureFile);
    const SDL_Surface* pixels = texture >= 0 ? _pictures[static_cast<std::size_t>(texture)].pixels.get() : nullptr;

    SpriteAtlas& atlas = _atlases.emplace(std::string(name), SpriteAtlas{}).first->second;
    std::string line;
    int badLines = 0;
    for (int number = 1; std::getline(list, line); ++number) {
        if (line.empty() || line.front() == '#' || line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(line);
        Sprite sprite;
        fields >> sprite.name >> sprite.x >> sprite.y >> sprite.width >> sprite.height;
        // Name, position and size are required. A line such as "panel 0 0 32 16" is complete,
        // while "panel 0 0 32" fails to read the height and is counted as bad.
        if (!fields || sprite.width <= 0 || sprite.height <= 0 || sprite.x < 0 || sprite.y < 0) {
            ++badLines;
            continue;
        }
        // The borders are optional and come as left, bottom, right, top. Unless all four can be
        // read they are all zeroed, so "panel 0 0 32 16 4 4" gives a sprite without borders, not
        // one with half of them.
        if (!(fields >> sprite.borderLeft >> sprite.borderBottom >> sprite.borderRight >> sprite.borderTop)) {
            sprite.borderLeft = sprite.borderBottom = sprite.borderRight = sprite.borderTop = 0;
        }
        // In a picture 32 pixels wide, a sprite at x 10 with width 30 ends at 40 and is skipped.
        // Without a picture there is nothing to check against, so the sprite is kept with texture
        // -1.
        const bool inside =
            pixels != nullptr && sprite.x + sprite.width <= pixels->w && sprite.y + sprite.height <= pixels->h;
        if (pixels != nullptr && !inside) {
            ++badLines;
            continue;
        }
        sprite.texture = inside ? texture : -1;
        // Copied before the move below, which may leave the sprite's own name empty.
        const std::string spriteName = sprite.name;
        atlas.Add(std::move(sprite));
        // The atlas keeps its sprites in place, so their opacity can be keyed by address.
        NoteOpacity(*atlas.Find(spriteName));
    }
    if (badLines > 0) {
        WarnOnce(PathText(listFile) + ":lines",
                 PathText(listFile) + ": " + std::to_string(badLines) +
                     " line(s) skipped (not \"name x y width height ...\" or outside the picture)");
    }
    return &atlas;
}

// Looks under the path as given, then under "Pictures/". Sprites made by AddPicture are in the
// same map, so an added picture is returned before any file of that name is looked for.
const Sprite* DesktopResources::LoadSprite(std::string_view path)
{
    if (const auto it = _sprites.find(path); it != _sprites.end()) return &it->second;
    if (_missingSprites.contains(path)) return nullptr;
    std::filesystem::path file = Find(path, {".png"});
    if (file.empty()) file = Find("Pictures/" + std::string(path), {".png"});
    const int texture = file.empty() ? -1 : LoadPicture(file);
    if (texture < 0) {
        _missingSprites.emplace(path);
        // A file that exists but cannot be read was already reported by LoadPicture.
        if (file.empty()) {
            WarnOnce("sprite:" + std::string(path), "the picture " + PathText(_assetDir / "Pictures" / path) +
                                                        ".png is missing: it shows as a plain rectangle");
        }
        return nullptr;
    }
    // Not null here: LoadPicture has just stored these pixels, and they are released no earlier
    // than the making of a texture.
    const SDL_Surface* pixels = _pictures[static_cast<std::size_t>(texture)].pixels.get();
    Sprite sprite;
    sprite.name = std::string(path);
    sprite.width = pixels->w;
    sprite.height = pixels->h;
    sprite.texture = texture;
    const Sprite& stored = _sprites.emplace(std::string(path), std::move(sprite)).first->second;
    NoteOpacity(stored);
    return &stored;
}

std::unique_ptr<DesktopResources::FontFile> DesktopResources::OpenFontFile(std::string_view path,
                                                                           const std::filesystem::path& file)
{
    auto loaded = std::make_unique<FontFile>();
    if (!_ttfReady || file.empty() || !loaded->data.Load(file) || loaded->data.Size() == 0) return nullptr;
    // The file must open as a font; the probe becomes its upright face.
    SDL_RWops* bytes = SDL_RWFromConstMem(loaded->data.Data(), static_cast<int>(loaded->data.Size()));
    sdl::FontPtr probe(bytes != nullptr ? TTF_OpenFontRW(bytes, 1, PROBE_SIZE) : nullptr);
    if (probe == nullptr) return nullptr;
    // The id is the number of fonts held so far. It stays unique because both callers add the
    // result to _fonts before another font is opened.
    loaded->font = Font{std::string(path), static_cast<int>(_fonts.size())};
    loaded->faces[0] = {std::move(probe), PROBE_SIZE};
    return loaded;
}

const Font* DesktopResources::LoadFont(std::string_view path)
{
    if (const auto it = _fonts.find(path); it != _fonts.end()) return &it->second->font;
    if (_missingFonts.contains(path)) return nullptr;
    const std::filesystem::path file = Find(path, {".ttf", ".otf"});
    auto loaded = OpenFontFile(path, file);
    if (loaded == nullptr) {
        _missingFonts.emplace(path);
        const std::string shown = file.empty() ? PathText(_assetDir / path) + ".ttf" : PathText(file);
        WarnOnce("font:" + std::string(path), "the font " + shown + (file.empty() ? " is missing" : " cannot be read") +
                                                  ": its labels show no text");
        return nullptr;
    }
    return &_fonts.emplace(std::string(path), std::move(loaded)).first->second->font;
}

// Finds the font's narrow companion, for example "Fonts/Title-Narrow" for "Fonts/Title". A font
// that is already narrow has none.
const Font* DesktopResources::NarrowFont(const Font& font)
{
    constexpr std::string_view SUFFIX = "-Narrow";
    if (font.path.ends_with(SUFFIX)) return nullptr;
    const std::string path = font.path + std::string(SUFFIX);
    if (const auto it = _fonts.find(path); it != _fonts.end()) return &it->second->font;
    if (_missingFonts.contains(path)) return nullptr;
    // Checked before LoadFont is called because a missing narrow font is normal and should give no
    // warning, which LoadFont would issue.
    if (Find(path, {".ttf", ".otf"}).empty()) {
        _missingFonts.emplace(path);
        return nullptr;
    }
    return LoadFont(path);
}

// Opens at most one font per call, so that LoadPicture can look at its decoding in between. True
// means a name was taken off the list, even if that font was already open or could not be read;
// false means the list is empty.
bool DesktopResources::ReadyNextFont()
{
    if (!_fontsListed) {
        _fontsListed = true;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(_assetDir / "Fonts", error)) {
            const auto extension = entry.path().extension();
            if (extension == ".ttf" || extension == ".otf") {
                // Built exactly as the path that LoadFont is asked for, without extension, or the
                // readied font would not be found. A font present as both .ttf and .otf is listed
                // twice; once the first has opened, the second is passed over.
                _fontsToReady.push_back("Fonts/" + entry.path().stem().string());
            }
        }
        // Sorted backwards because names are taken from the end, which makes the order
        // alphabetical and independent of how the directory lists its files.
        std::sort(_fontsToReady.begin(), _fontsToReady.end(), std::greater<>());
    }
    if (_fontsToReady.empty()) return false;
    const std::string path = std::move(_fontsToReady.back());
    _fontsToReady.pop_back();
    if (_fonts.contains(path) || _missingFonts.contains(path)) return true;
    // A font that cannot be read is left for LoadFont to tell about, should the game ask for it.
    auto loaded = OpenFontFile(path, Find(path, {".ttf", ".otf"}));
    if (loaded == nullptr) return true;
    // Shaping a first text loads the tables and the shaping plan that the face keeps for every size.
    int width = 0;
    TTF_SizeUTF8(loaded->faces[0].font.get(), "0", &width, nullptr);
    _fonts.emplace(path, std::move(loaded));
    return true;
}

// Returns the font's face set to the given size. Both slants have one face each, which is resized
// in place, so a returned pointer has the wanted size just until the next call for the same font
// and slant with another size.
TTF_Font* DesktopResources::FontAt(const Font& font, int pixelSize, bool italic)
{
    const auto it = _fonts.find(font.path);
    if (it == _fonts.end() || pixelSize <= 0) return nullptr;
    FontFile& file = *it->second;
    FontFile::Face& face = file.faces[italic ? 1 : 0];
    if (face.font != nullptr && face.pixelSize == pixelSize) return face.font.get();
    // A size that fails is remembered, so it is not tried every frame.
    if (file.failedSizes.contains(std::pair{pixelSize, italic})) return nullptr;
    // Text is hinted lightly, but for the probe's size upright, which keeps the probe's hinting,
    // FreeType's default.
    const int hinting = pixelSize == PROBE_SIZE && !italic ? TTF_HINTING_NORMAL : TTF_HINTING_LIGHT;
    // The upright face was opened by OpenFontFile, so this opens the italic one on its first use.
    // SDL_ttf makes the slant from the same outlines.
    if (face.font == nullptr) {
        SDL_RWops* bytes = SDL_RWFromConstMem(file.data.Data(), static_cast<int>(file.data.Size()));
        face.font.reset(bytes != nullptr ? TTF_OpenFontRW(bytes, 1, pixelSize) : nullptr);
        if (face.font == nullptr) {
            file.failedSizes.emplace(pixelSize, italic);
            return nullptr;
        }
        face.pixelSize = pixelSize;
        if (italic) TTF_SetFontStyle(face.font.get(), TTF_STYLE_ITALIC);
    }
    // Changing the hinting makes SDL_ttf drop its rendered glyphs, so it is set just when it
    // differs. Going from 16 to 24 upright switches normal to light, and going back to 16 switches
    // it again.
    if (TTF_GetFontHinting(face.font.get()) != hinting) TTF_SetFontHinting(face.font.get(), hinting);
    if (face.pixelSize != pixelSize && TTF_SetFontSize(face.font.get(), pixelSize) != 0) {
        face.pixelSize = 0;  // at no size it can be trusted at
        file.failedSizes.emplace(pixelSize, italic);
        return nullptr;
    }
    face.pixelSize = pixelSize;
    return face.font.get();
}

// The clip's id is its place in _clips. The name is stored before the file is looked for, so a
// missing sound also gets an id, stays silent, and is neither searched nor warned about again.
AudioClip DesktopResources::LoadClip(std::string_view path)
{
    const auto known = std::find(_clips.begin(), _clips.end(), path);
    if (known != _clips.end()) return {static_cast<int>(known - _clips.begin())};
    _clips.emplace_back(path);
    const AudioClip clip{static_cast<int>(_clips.size() - 1)};
    const std::filesystem::path file = Find(path, {".wav", ".ogg"});
    if (file.empty()) {
        WarnOnce("clip:" + std::string(path),
                 "the sound " + PathText(_assetDir / path) + ".wav is missing: it stays silent");
    } else if (_clipStore != nullptr) {
        _clipStore->LoadClipFile(clip, file);
    }
    return clip;
}

std::string DesktopResources::ClipName(AudioClip clip) const
{
    return clip.id >= 0 && clip.id < static_cast<int>(_clips.size()) ? _clips[static_cast<std::size_t>(clip.id)] : "";
}

// Adds a picture from memory under a name, or replaces the one there. On replacement the texture
// id and the sprite's address stay the same, so sprites handed out earlier show the new picture.
const Sprite* DesktopResources::AddPicture(std::string_view name, const platform::Picture& picture)
{
    if (!picture.IsValid()) return nullptr;
    // The picture's own pixels, seen as a surface without a copy: the conversion only reads them.
    const sdl::SurfacePtr rgba(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture.rgba.data()),
                                                                  picture.width, picture.height, 32, picture.width * 4,
                                                                  SDL_PIXELFORMAT_RGBA32));
    if (rgba == nullptr) {
        WarnOnce("picture:" + std::string(name),
                 "cannot hold the picture " + std::string(name) + ": " + SDL_GetError());
        return nullptr;
    }
    // Converted to the layout that NoteOpacity reads and that the texture check below expects.
    // Both failure paths return before anything stored has changed.
    sdl::SurfacePtr pixels(SDL_ConvertSurfaceFormat(rgba.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (pixels == nullptr) {
        WarnOnce("picture:" + std::string(name),
                 "cannot convert the picture " + std::string(name) + ": " + SDL_GetError());
        return nullptr;
    }

    auto it = _sprites.find(name);
    int slot = it != _sprites.end() ? it->second.texture : -1;
    if (slot < 0) {
        _pictures.push_back({"picture:" + std::string(name), nullptr, nullptr, false});
        slot = static_cast<int>(_pictures.size() - 1);
    }
    // Taken after the push_back above, which may move the list's elements and would leave an
    // earlier reference dangling.
    Picture& stored = _pictures[static_cast<std::size_t>(slot)];
    stored.pixels = std::move(pixels);
    // Lets Texture try again, as an earlier failure belonged to the old pixels.
    stored.failed = false;
    // The id does not change with the pixels, so the version is how a caller of TextureVersion can
    // tell that they did.
    ++stored.version;
    // A texture of the same size and layout takes the new pixels in place; another is made anew.
    Uint32 format = 0;
    int width = 0;
    int height = 0;
    const bool isReusable =
        stored.texture != nullptr && SDL_QueryTexture(stored.texture.get(), &format, nullptr, &width, &height) == 0 &&
        format == SDL_PIXELFORMAT_ARGB8888 && width == picture.width && height == picture.height &&
        SDL_UpdateTexture(stored.texture.get(), nullptr, stored.pixels->pixels, stored.pixels->pitch) == 0;
    if (!isReusable) stored.texture.reset();

    if (it == _sprites.end()) it = _sprites.emplace(std::string(name), Sprite{}).first;
    _missingSprites.erase(std::string(name));
    // Overwritten in place, which clears old borders and keeps the address that _opaque is keyed
    // by.
    it->second = Sprite{};
    it->second.name = std::string(name);
    it->second.width = picture.width;
    it->second.height = picture.height;
    it->second.texture = slot;
    NoteOpacity(it->second);
    // The texture holds the pixels from here on, as Texture leaves it.
    if (stored.texture != nullptr) stored.pixels.reset();
    return &it->second;
}

std::uint32_t DesktopResources::TextureVersion(int id) const
{
    return id >= 0 && id < static_cast<int>(_pictures.size()) ? _pictures[static_cast<std::size_t>(id)].version : 0;
}

// Makes the texture on first use. A failure is remembered and gives null from then on, while a
// call made with no renderer set is not, so a later call can still succeed.
SDL_Texture* DesktopResources::Texture(int id)
{
    if (id < 0 || id >= static_cast<int>(_pictures.size())) return nullptr;
    Picture& picture = _pictures[static_cast<std::size_t>(id)];
    if (picture.texture != nullptr || picture.failed || _renderer == nullptr) return picture.texture.get();
    picture.texture = CreateTextureOf(_renderer, picture.pixels.get());
    if (picture.texture == nullptr) {
        picture.failed = true;
        WarnOnce("texture:" + picture.path, "cannot make a texture of " + picture.path + ": " + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(picture.texture.get(), SDL_BLENDMODE_BLEND);
    // The texture holds the pixels from here on.
    if (!_isKeepingPixels) picture.pixels.reset();
    return picture.texture.get();
}

// Turning this off frees just the pixels that already have a texture; the others are still needed
// to make one. Turning it on does not bring back pixels freed before.
void DesktopResources::KeepPixels(bool keep)
{
    _isKeepingPixels = keep;
    if (keep) return;
    for (auto& picture : _pictures) {
        if (picture.texture != nullptr) picture.pixels.reset();
    }
}

sdl::SurfacePtr DesktopResources::SharePixels(SDL_Texture* texture)
{
    // Without this check, null would match the first picture that has no texture yet.
    if (texture == nullptr) return nullptr;
    for (auto& picture : _pictures) {
        if (picture.texture.get() != texture) continue;
        Uint32 format = 0;
        int width = 0;
        int height = 0;
        // The pixels are shared just when they are still held and have the texture's format and
        // size, so that a reader can use the texture's coordinates on them unchanged.
        if (picture.pixels == nullptr || SDL_QueryTexture(texture, &format, nullptr, &width, &height) != 0 ||
            format != picture.pixels->format->format || width != picture.pixels->w || height != picture.pixels->h) {
            return nullptr;
        }
        // SDL frees a surface when its last holder lets go, so the result stays good even if the
        // picture drops its pixels meanwhile. The count is a plain int: two threads must not
        // change it at once.
        ++picture.pixels->refcount;
        return sdl::SurfacePtr(picture.pixels.get());
    }
    return nullptr;
}

}  // namespace zarnavo::platform::sdl
