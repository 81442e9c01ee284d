/*
 * Stores sprites, atlases, fonts and clips under their names or paths and answers the game's
 * lookups from those stores. Both manifest loaders go through ReadManifest, which checks the whole
 * file before it hands over a single sprite, so a failed load leaves the stores as they were.
 * Sprites and atlases sit in map nodes and fonts behind owning pointers, so the pointers given out
 * stay valid while more entries are added. Adding a sprite under a known name overwrites it in
 * place, and earlier pointers then show the new one.
 */
#include "platform/headless/headless_resources.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

namespace zarnavo::platform::headless {

namespace {

// Manifests are a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t MAX_MANIFEST_BYTES = 1 << 20;
// The upper bound for positions, sizes and borders alike. The error texts below spell the number
// out, so change them together. It also keeps the sum of two borders far from int overflow.
constexpr int MAX_SIDE = 16384;

// The two manifest layouts: the atlas gives each sprite's rectangle in the texture, the picture
// list only sizes, with the borders optional.
enum class ManifestKind { Atlas, Pictures };

// Splits at runs of blanks; the views point into the caller's text and must not outlive it. A
// carriage return counts as a blank, so files with Windows line ends parse the same: "a  4 5\r"
// gives "a", "4" and "5".
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (true) {
        const std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) break;
        // The last field has no blank after it; the npos is then clamped to the end of the line.
        const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// Accepts a field only when the whole of it is a number from low to MAX_SIDE: "12" passes, while
// "12px", "1.5" and "+5" fail. A refused field may still have changed value, so callers drop the
// sprite on false.
bool ParseNumber(std::string_view field, int low, int& value)
{
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc{} && end == field.data() + field.size() && value >= low && value <= MAX_SIDE;
}

// Parses one manifest line into `sprite`; returns the reason when it is malformed, empty when not.
std::string ParseSprite(const std::vector<std::string_view>& fields, ManifestKind kind, Sprite& sprite)
{
    const bool atlas = kind == ManifestKind::Atlas;
    // An atlas line needs all nine fields. A picture line has its four borders or none of them, so
    // five fields are refused.
    if (atlas ? fields.size() != 9 : fields.size() != 3 && fields.size() != 7) {
        return atlas ? "expected \"name x y width height left bottom right top\""
                     : "expected \"name width height [left bottom right top]\"";
    }
    sprite = Sprite{};
    sprite.name = std::string(fields[0]);
    // Index of the next unread field. In an atlas line the size is at 3 and 4 and the borders at 5
    // to 8; in a picture line the size is at 1 and 2, and next then equals the field count when
    // there are no borders.
    std::size_t next = 1;
    if (atlas && (!ParseNumber(fields[1], 0, sprite.x) || !ParseNumber(fields[2], 0, sprite.y))) {
        return "position of \"" + sprite.name + "\" must be whole numbers from 0 to 16384";
    }
    if (atlas) next = 3;
    if (!ParseNumber(fields[next], 1, sprite.width) || !ParseNumber(fields[next + 1], 1, sprite.height)) {
        return "size of \"" + sprite.name + "\" must be whole numbers from 1 to 16384";
    }
    next += 2;
    if (next < fields.size()) {
        // Must keep the order of the manifest columns: left, bottom, right, top.
        int* const borders[] = {&sprite.borderLeft, &sprite.borderBottom, &sprite.borderRight, &sprite.borderTop};
        for (int* border : borders) {
            if (!ParseNumber(fields[next++], 0, *border)) {
                return "borders of \"" + sprite.name + "\" must be whole numbers from 0 to 16384";
            }
        }
    }
    // Borders may meet but not overlap: on a sprite 10 wide, 5 and 5 pass, 6 and 5 do not.
    if (sprite.borderLeft + sprite.borderRight > sprite.width ||
        sprite.borderBottom + sprite.borderTop > sprite.height) {
        return "borders of \"" + sprite.name + "\" are larger than the sprite";
    }
    return {};
}

// Reads every sprite of a manifest, or none: on the first problem returns false with the reason.
bool ReadManifest(const std::filesystem::path& file, ManifestKind kind, std::vector<Sprite>& sprites,
                  std::string& error)
{
    // The error_code form reports a missing file through error instead of throwing. Asking for the
    // size first also keeps an oversized file from being read into memory.
    std::error_code sizeError;
    const std::uintmax_t bytes = std::filesystem::file_size(file, sizeError);
    if (sizeError) {
        error = file.string() + ": " + sizeError.message();
        return false;
    }
    if (bytes > MAX_MANIFEST_BYTES) {
        error = file.string() + ": too large for a manifest";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        error = file.string() + ": cannot read";
        return false;
    }

    // Collected aside and moved to the caller only at the end, which is what makes the load all or
    // nothing.
    std::vector<Sprite> read;
    std::set<std::string, std::less<>> names;
    std::size_t lineNumber = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line(text.data() + at, end - at);
        // Steps over the newline. After a last line without one, at is one past the size, so the
        // loop tests with less-than; a final newline adds no empty line.
        at = end + 1;
        // Blank and comment lines count too, so the number in an error matches the one an editor
        // shows.
        ++lineNumber;
        // A '#' starts a comment anywhere in the line, so a name cannot contain one.
        line = line.substr(0, std::min(line.find('#'), line.size()));
        const auto fields = SplitFields(line);
        if (fields.empty()) continue;
        Sprite sprite;
        std::string reason = ParseSprite(fields, kind, sprite);
        // The name is entered only for a well-formed line, so a malformed one keeps its own
        // reason.
        if (reason.empty() && !names.insert(sprite.name).second) reason = "\"" + sprite.name + "\" is listed twice";
        if (!reason.empty()) {
            error = file.string() + ":" + std::to_string(lineNumber) + ": " + reason;
            return false;
        }
        read.push_back(std::move(sprite));
    }
    sprites = std::move(read);
    return true;
}

}  // namespace

// Creates an empty atlas on first use, after which LoadAtlas finds that name; LoadAtlas itself
// creates nothing.
SpriteAtlas& HeadlessResources::Atlas(std::string_view name)
{
    auto it = _atlases.find(name);
    if (it == _atlases.end()) it = _atlases.emplace(std::string(name), SpriteAtlas{}).first;
    return it->second;
}

void HeadlessResources::AddSprite(std::string path, int width, int height)
{
    Sprite sprite;
    // Copied before path is moved into the map as the key.
    sprite.name = path;
    sprite.width = width;
    sprite.height = height;
    _sprites.insert_or_assign(std::move(path), std::move(sprite));
}

bool HeadlessResources::LoadAtlasManifest(const std::filesystem::path& file, std::string& error)
{
    std::vector<Sprite> sprites;
    if (!ReadManifest(file, ManifestKind::Atlas, sprites, error)) return false;
    // Asked for only after a successful read, so a failed load does not even create the atlas.
    SpriteAtlas& atlas = Atlas("SpriteAtlas");
    for (Sprite& sprite : sprites) atlas.Add(std::move(sprite));
    return true;
}

bool HeadlessResources::LoadPictureManifest(const std::filesystem::path& file, std::string& error)
{
    std::vector<Sprite> sprites;
    if (!ReadManifest(file, ManifestKind::Pictures, sprites, error)) return false;
    for (Sprite& sprite : sprites) {
        // The key needs its own copy, because the sprite is moved into the map, name included.
        std::string name = sprite.name;
        _sprites.insert_or_assign(std::move(name), std::move(sprite));
    }
    return true;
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
    // Tested before the cache, so marking a font missing also works after it has been loaded.
    if (_missingFonts.contains(path)) return nullptr;
    auto it = _fonts.find(path);
    if (it == _fonts.end()) {
        // A font's number is the count of fonts loaded before it: 0, then 1. Fonts marked missing
        // use up none.
        auto font = std::make_unique<Font>(Font{std::string(path), static_cast<int>(_fonts.size())});
        it = _fonts.emplace(std::string(path), std::move(font)).first;
    }
    return it->second.get();
}

const Sprite* HeadlessResources::AddPicture(std::string_view name, const Picture& picture)
{
    // An invalid picture leaves a sprite already held under this name untouched.
    if (!picture.IsValid()) return nullptr;
    auto it = _sprites.find(name);
    if (it == _sprites.end()) it = _sprites.emplace(std::string(name), Sprite{}).first;
    // Starts from a blank sprite, so borders or a position from an earlier one do not carry over.
    it->second = Sprite{};
    it->second.name = std::string(name);
    it->second.width = picture.width;
    it->second.height = picture.height;
    return &it->second;
}

AudioClip HeadlessResources::LoadClip(std::string_view path)
{
    const auto it = std::find(_clips.begin(), _clips.end(), path);
    // The id is the position in the list, which only grows, so a path keeps its id and ClipName
    // can turn it back. The first path loaded gets 0.
    if (it != _clips.end()) return {static_cast<int>(it - _clips.begin())};
    _clips.emplace_back(path);
    return {static_cast<int>(_clips.size() - 1)};
}

std::string HeadlessResources::ClipName(AudioClip clip) const
{
    // An id that LoadClip never gave, negative or past the end, yields an empty name.
    return clip.id >= 0 && clip.id < static_cast<int>(_clips.size()) ? _clips[static_cast<std::size_t>(clip.id)] : "";
}

}  // namespace zarnavo::platform::headless
