/*
 * Draws a node tree in two steps: a walk records the frame's copies and fills as ops, then the
 * regions that the frame changes report are repainted from those ops. Draw runs both; DrawNode
 * descends the tree, and images and labels end in Put or PutFill. On the software renderer, scaled
 * or tinted pictures are first painted into prepared textures and copied from there. While that
 * happens, _collecting, _isRecording and _bounds steer Put and Copy away from the frame.
 * StartFrame has to set the mapping and bounds before a walk.
 */
#include "platform/sdl/tree_renderer.h"

#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/sdl/label_textures.h"
#include "platform/sdl/resources.h"
#include "platform/sdl/texture_pixels.h"
#include "platform/ui_parts.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace zarnavo::platform::sdl {

namespace {

// Values outside 0 to 1 are clamped before scaling, so 1.5 gives 255 and 0.5 gives 127.5, rounded
// to 128.
Uint8 Channel(float value)
{
    const float clamped = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    return static_cast<Uint8>(std::lround(clamped * 255.0f));
}

// Pixel coordinates are kept far inside the range of int, so that widths and sums of them fit too;
// what lies that far off the output is not drawn anyway.
constexpr float FARTHEST_PIXEL = 1e9f;

// The comparisons are negated so that a NaN takes the first return instead of reaching lround.
// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(float value)
{
    if (!(value > -FARTHEST_PIXEL)) return -static_cast<int>(FARTHEST_PIXEL);
    if (!(value < FARTHEST_PIXEL)) return static_cast<int>(FARTHEST_PIXEL);
    return static_cast<int>(std::lround(value));
}

Color Multiply(Color a, Color b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// A copy cut to the output on whole source pixels may still reach past it by part of one; up to
// this many pixels SDL's scratch surface for that stays small, beyond it the cut copy is
// stretched over just the part inside.
constexpr int MAX_OVERHANG = 64;

// The tint as it goes into a prepared picture's key. Alpha is left out, because it is applied when
// the prepared picture is copied; white gives 0xFFFFFF, which stands for no tint.
std::uint32_t PackRgb(Color color)
{
    return Uint32{Channel(color.r)} << 16 | Uint32{Channel(color.g)} << 8 | Channel(color.b);
}

// What a texture's pixels are, for telling a frame's copies from the last frame's: a texture may be
// made anew at the address of one freed, so the kind, the picture and its version go with it.
constexpr std::uint64_t SPRITE_CONTENT = 1ull << 62;
// The kind fills the top two bits. Below it a sprite has its texture id from bit 32 up and its
// version in the low 32 bits, so an id has to stay below 2^30 to leave the kind alone; labels and
// prepared pictures put a version or a serial there.
constexpr std::uint64_t LABEL_CONTENT = 2ull << 62;
constexpr std::uint64_t PREPARED_CONTENT = 3ull << 62;

// Red goes in the top byte and alpha in the lowest, the order in which Execute takes them apart.
std::uint32_t PackRgba(Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    return Uint32{r} << 24 | Uint32{g} << 16 | Uint32{b} << 8 | a;
}

// The frame around the button the keys have picked.
constexpr Color FOCUS_COLOR{1.0f, 0.84f, 0.0f, 1.0f};

// The four offsets an outline draws its copies at.
constexpr std::array<std::array<float, 2>, 4> OUTLINE_SIGNS{
    {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}}};

// The renderer's own blits reproduce SDL's x86 blitters; elsewhere SDL blits.
#if defined(ZARNAVO_X86_BLITS)
constexpr bool HAS_FRAME_BLITS = true;
#else
// With this false FrameTarget returns an empty target, and Execute sends its ops through SDL.
constexpr bool HAS_FRAME_BLITS = false;
#endif

}  // namespace

// _prepared is built before the body runs, so it asks IsSoftwareRenderer itself; _isSoftware does
// not have its value until the body sets it.
TreeRenderer::TreeRenderer(SDL_Renderer* renderer, DesktopResources& resources)
    : _renderer(renderer),
      _resources(resources),
      _labels(std::make_unique<LabelTextures>(renderer, resources)),
      _prepared(renderer, resources, IsSoftwareRenderer(renderer) && HAS_FRAME_BLITS)
{
    _isSoftware = IsSoftwareRenderer(renderer);
    _hasFrameBlits = _isSoftware && HAS_FRAME_BLITS;
    // The hardware renderers' back buffers hold nothing certain after a present.
    _isRetained = _isSoftware;
    // Repaint clears and refills this list each time, which keeps the room reserved here.
    _repainted.reserve(2 * FrameChanges::MAX_CHANGES);
}

// Defined here, where label_textures.h has made LabelTextures a complete type, as deleting it
// through its pointer requires.
TreeRenderer::~TreeRenderer() = default;

// Hands a copy to Put, cutting it to _bounds first when it is scaled, reaches outside and the
// renderer is the software one. There SDL would scale an uncut copy by way of a scratch surface,
// which grows with the part that is not even seen.
void TreeRenderer::Copy(SDL_Texture* texture, std::uint64_t content, const SDL_Rect* source, const SDL_Rect& target)
{
    const Clip& bounds = _bounds;
    const bool inside = target.x >= bounds.x0 && target.y >= bounds.y0 && target.x + target.w <= bounds.x1 &&
                        target.y + target.h <= bounds.y1;
    if (!_isSoftware || inside) {
        Put(texture, content, source, target);
        return;
    }
    SDL_Rect from{0, 0, 0, 0};
    if (source != nullptr) {
        from = *source;
    } else {
        SDL_QueryTexture(texture, nullptr, nullptr, &from.w, &from.h);
    }
    // An unscaled copy is cut by SDL itself, without a scratch surface.
    if (from.w == target.w && from.h == target.h) {
        Put(texture, content, &from, target);
        return;
    }
    const int x0 = std::max(target.x, bounds.x0);
    const int y0 = std::max(target.y, bounds.y0);
    const int x1 = std::min(target.x + target.w, bounds.x1);
    const int y1 = std::min(target.y + target.h, bounds.y1);
    if (x1 <= x0 || y1 <= y0 || from.w <= 0 || from.h <= 0) return;
    // The source pixels that land inside, and exactly where they land.
    const double perX = static_cast<double>(target.w) / from.w;
    const double perY = static_cast<double>(target.h) / from.h;
    // Floor at the near edge and ceil at the far one keep source pixels that show only in part. A
    // source 10 wide, stretched to 100 at x -25 with bounds from 0 to 50, has perX 10: the near
    // edge is 25 / 10 = 2.5, so sx0 is 2, and the far edge is 75 / 10 = 7.5, so sx1 is 8.
    const int sx0 = std::clamp(static_cast<int>(std::floor((x0 - target.x) / perX)), 0, from.w);
    const int sx1 = std::clamp(static_cast<int>(std::ceil((x1 - target.x) / perX)), 0, from.w);
    const int sy0 = std::clamp(static_cast<int>(std::floor((y0 - target.y) / perY)), 0, from.h);
    const int sy1 = std::clamp(static_cast<int>(std::ceil((y1 - target.y) / perY)), 0, from.h);
    if (sx1 <= sx0 || sy1 <= sy0) return;
    const SDL_Rect cutSource{from.x + sx0, from.y + sy0, sx1 - sx0, sy1 - sy0};
    const auto at = [](int origin, double per, int pixel) {
        return origin + static_cast<int>(std::lround(per * pixel));
    };
    // Both ends are rounded as positions within the whole copy, and the size is their difference,
    // so the cut part keeps the place it has in the uncut picture. In the example above it runs
    // from -25 + 20 = -5 to -25 + 80 = 55, five pixels past the bounds on each side.
    SDL_Rect cutTarget{at(target.x, perX, sx0), at(target.y, perY, sy0), 0, 0};
    cutTarget.w = at(target.x, perX, sx1) - cutTarget.x;
    cutTarget.h = at(target.y, perY, sy1) - cutTarget.y;
    if (cutTarget.x < bounds.x0 - MAX_OVERHANG || cutTarget.y < bounds.y0 - MAX_OVERHANG ||
        cutTarget.x + cutTarget.w > bounds.x1 + MAX_OVERHANG || cutTarget.y + cutTarget.h > bounds.y1 + MAX_OVERHANG) {
        // Reached when single source pixels are very large: one pixel stretched over 0 to 1000
        // with bounds from 0 to 100 cannot be cut any finer, so it is stretched over 0 to 100
        // instead.
        cutTarget = {x0, y0, x1 - x0, y1 - y0};
    }
    Put(texture, content, &cutSource, cutTarget);
}

namespace {

// Fills a record of a copy (a frame's or a prepared picture's) with the texture's part (all of it
// for a null source), the place it goes and the texture's colour, alpha and blend mode.
template <class CopyRecord>
void ReadCopy(CopyRecord& record, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect& target)
{
    record.texture = texture;
    if (source != nullptr) {
        record.sourceX = source->x;
        record.sourceY = source->y;
        record.sourceWidth = source->w;
        record.sourceHeight = source->h;
    } else {
        SDL_QueryTexture(texture, nullptr, nullptr, &record.sourceWidth, &record.sourceHeight);
    }
    record.targetX = target.x;
    record.targetY = target.y;
    record.targetWidth = target.w;
    record.targetHeight = target.h;
    // The colour, alpha and blend mode are read now because the same texture may be set otherwise
    // for its next copy before this record is carried out. The values of 255 stand if SDL cannot
    // answer.
    Uint8 r = 255;
    Uint8 g = 255;
    Uint8 b = 255;
    Uint8 a = 255;
    SDL_GetTextureColorMod(texture, &r, &g, &b);
    SDL_GetTextureAlphaMod(texture, &a);
    record.rgba = PackRgba(r, g, b, a);
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(texture, &blend);
    record.blend = static_cast<int>(blend);
}

}  // namespace

// The one way out for texture copies, with three destinations: the list of a prepared picture
// being collected, SDL at once when nothing is recorded, or else the frame's ops together with the
// clip in force. The collecting list is tested first.
void TreeRenderer::Put(SDL_Texture* texture, std::uint64_t content, const SDL_Rect* source, const SDL_Rect& target)
{
    if (_collecting != nullptr) {
        PaintCopy copy;
        ReadCopy(copy, texture, source, target);
        SDL_ScaleMode scale = SDL_ScaleModeNearest;
        SDL_GetTextureScaleMode(texture, &scale);
        // Scale modes other than nearest count as linear.
        copy.linear = scale != SDL_ScaleModeNearest;
        _collecting->push_back(copy);
        return;
    }
    if (!_isRecording) {
        SDL_RenderCopy(_renderer, texture, source, &target);
        return;
    }
    Op op;
    op.content = content;
    ReadCopy(op, texture, source, target);
    // Execute may blit an unscaled copy itself; one of another size goes to SDL.
    op.exact = op.sourceWidth == op.targetWidth && op.sourceHeight == op.targetHeight;
    _changes.Record(op, _clip);
}

// Records a fill as an op without a texture, by which Execute tells it from a copy. Unlike Put it
// pays no heed to _collecting or _isRecording, so it must not be called while a prepared picture
// is being painted.
void TreeRenderer::PutFill(const SDL_Rect& rect, bool blend, Color color)
{
    Op op;
    op.targetX = rect.x;
    op.targetY = rect.y;
    op.targetWidth = rect.w;
    op.targetHeight = rect.h;
    op.rgba = PackRgba(Channel(color.r), Channel(color.g), Channel(color.b), Channel(color.a));
    op.blend = static_cast<int>(blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    _changes.Record(op, _clip);
}

// Finds the prepared picture for a key or has `paint` make it. Callers have to be ready for null,
// which they get on renderers other than the software one, and then draw from the original
// texture.
template <class Paint>
const TreeRenderer::Prepared* TreeRenderer::PreparedTexture(const PreparedKey& key, Paint&& paint)
{
    if (!_isSoftware) return nullptr;
    if (const Prepared* prepared = _prepared.Find(key)) return prepared;
    return _prepared.Make(key, [&](std::vector<PaintCopy>* copies) {
        // The copies go into the prepared texture's own bounds, collected or painted at once.
        _bounds = Clip{0, 0, key.width, key.height};
        // `paint` draws by way of Put, which would otherwise add the copies to the frame's ops.
        // This can run in the middle of a frame's walk, so the recording flag is put back as it
        // was found.
        const bool recording = _isRecording;
        _isRecording = false;
        // With a list, Put gathers the copies in it; with null, Put draws them with SDL at once.
        _collecting = copies;
        paint();
        _collecting = nullptr;
        _isRecording = recording;
        _bounds = _output;
    });
}

// Copies a prepared picture to its place. The tint is in its pixels already, so the colour is
// reset to white and only the alpha is applied. Blending is left out just when the picture is
// opaque and the alpha is full, since either one short of that lets the background show.
void TreeRenderer::Blit(const Prepared& prepared, int x0, int y0, int x1, int y1, float alpha, bool opaque)
{
    SDL_Texture* texture = prepared.texture.get();
    SDL_SetTextureBlendMode(texture, opaque && alpha >= 1.0f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, Channel(alpha));
    const SDL_Rect target{x0, y0, x1 - x0, y1 - y0};
    Copy(texture, PREPARED_CONTENT | prepared.serial, nullptr, target);
}

// Reads the output size anew for each walk, so a resized window takes effect at the next one.
// Rectangles, culling and the cutting in Copy rely on what is set here.
void TreeRenderer::StartFrame()
{
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(_renderer, &width, &height);
    _mapping = ViewMapping::Fit(static_cast<float>(width), static_cast<float>(height), _view);
    _output = {0, 0, width, height};
    _bounds = _output;
}

// Walks the tree as Draw does so that the pictures it needs get prepared, but paints nothing on
// the output. It neither advances _frame nor clears _redrawAll, so the next Draw still repaints in
// full if it was going to; that Draw also calls FinishPreparing.
void TreeRenderer::PrepareAhead(const Node& root)
{
    if (!_isSoftware) return;
    StartFrame();
    const ViewMapping::PixelBox view = _mapping.ViewPixels(_view);
    const Clip viewClip{std::max(0, view.x0), std::max(0, view.y0), std::min(_output.x1, view.x1),
                        std::min(_output.y1, view.y1)};
    if (viewClip.IsEmpty()) return;
    // The walk of a frame that prepares at once, whose copies are dropped: the next frame makes its own.
    _prepared.StartFrame(_frame, _output.x1, _output.y1, true);
    _resources.KeepPixels(true);
    _changes.StartFrame(_output);
    _isRecording = true;
    _clip = _output;
    DrawNode(root, Vec2{}, root.Scale(), viewClip);
    _isRecording = false;
    _changes.DropFrame();
    // The decoded pictures stay at hand for what the first frame prepares on top; it lets them go.
}

// Records the tree, waits for the prepared pictures, then paints. The order matters: the ops refer
// to prepared textures, so these have to be complete before Repaint copies from them.
void TreeRenderer::Draw(const Node& root)
{
    ++_frame;
    _counts = Counts{};
    StartFrame();
    const int width = _output.x1;
    const int height = _output.y1;
    // Nothing of the tree reaches the bars around the view, which keep the background colour.
    const ViewMapping::PixelBox view = _mapping.ViewPixels(_view);
    const Clip viewClip{std::max(0, view.x0), std::max(0, view.y0), std::min(width, view.x1),
                        std::min(height, view.y1)};
    const bool isSameOutput = _changes.HadLastFrameAt(_output);
    // The full repaint is needed where the last frame's pixels cannot be relied on, when one was
    // asked for, at a new output size, and when the background changed.
    const bool whole = !_isRetained || _redrawAll || !isSameOutput || !(_background == _lastBackground);
    // A first frame, or one at a new size, shows the screen's still parts at sizes not seen before:
    // preparing them at once spares the next frame doing it.
    const bool isPreparingAtOnce = _redrawAll || !isSameOutput;
    _prepared.StartFrame(_frame, width, height, isPreparingAtOnce);
    _redrawAll = false;
    _lastBackground = _background;
    // The decoded pictures stay at hand for the workers while pictures are prepared at once.
    if (isPreparingAtOnce) _resources.KeepPixels(true);
    _changes.StartFrame(_output);
    _isRecording = true;
    _clip = _output;
    const Color background{_background.r, _background.g, _background.b, 1.0f};
    // The background is the first op and covers the whole output without blending, so each
    // repainted region has something to start from.
    PutFill(SDL_Rect{0, 0, width, height}, false, background);
    if (!viewClip.IsEmpty()) {
        // The walk starts at the origin with the root's scale; the root's own position is not
        // used.
        DrawNode(root, Vec2{}, root.Scale(), viewClip);
        // Recorded after the tree so that the frame lies on top of it, and skipped when the
        // focused node is gone or inactive.
        if (const Node* focus = _focus.Get(); focus != nullptr && focus->IsActiveInHierarchy()) {
            DrawFocus(*focus, viewClip);
        }
    }
    _isRecording = false;
    _prepared.FinishPreparing();
    _resources.KeepPixels(false);
    _counts.preparedAside = _prepared.TakePreparedAside();
    Repaint(whole);
    _changes.EndFrame();
    // Swept after the painting, because the recorded ops point at textures without owning them.
    _labels->Sweep(_frame);
    _prepared.Sweep();
}

// Paints the changed regions one after another, running the ops that touch each in the order they
// were recorded, so that later ones lie over earlier ones.
void TreeRenderer::Repaint(bool whole)
{
    const std::span<const Clip> changes = _changes.Find(whole);
    const std::span<const Op> ops = _changes.Ops();
    // An empty clip, which Execute never applies, so the first op that paints is sure to set SDL's
    // clip.
    _appliedClip = Clip{-1, -1, -1, -1};
    _frameTarget = FrameTarget();
    // SDL may still hold commands from before this call, such as those that painted prepared
    // pictures, so the first direct blit has to flush.
    _isSdlQueued = true;
    _repainted.clear();
    for (const Clip& region : changes) {
        _repainted.push_back({region.x0, region.y0, region.x1, region.y1});
        // Widened to 64 bits before multiplying, so that the area cannot overflow an int.
        _counts.repainted += std::int64_t{region.x1 - region.x0} * (region.y1 - region.y0);
        // A copy or fill that replaces every pixel of the region hides all drawn before it there.
        std::size_t first = 0;
        // Searched from the last op backwards, since the latest op that hides the rest saves the
        // most work. When none covers the region, `first` stays 0 and the ops are tried from the
        // start.
        for (std::size_t i = ops.size(); i-- > 0;) {
            const Op& op = ops[i];
            if (op.blend == static_cast<int>(SDL_BLENDMODE_NONE) && op.bounds.x0 <= region.x0 &&
                op.bounds.y0 <= region.y0 && region.x1 <= op.bounds.x1 && region.y1 <= op.bounds.y1) {
                first = i;
                break;
            }
        }
        for (std::size_t i = first; i < ops.size(); ++i) {
            const Op& op = ops[i];
            // The far edges are exclusive, so rectangles that merely touch do not overlap.
            if (op.bounds.x0 < region.x1 && region.x0 < op.bounds.x1 && op.bounds.y0 < region.y1 &&
                region.y0 < op.bounds.y1) {
                Execute(op, region);
            }
        }
    }
    // The clip is lifted so that it does not cut what is drawn with this renderer afterwards.
    SDL_RenderSetClipRect(_renderer, nullptr);
}

// Paints one op inside one region, either by a direct blit into the window's pixels or through
// SDL. Direct blits land at once while SDL queues its commands, so _isSdlQueued keeps track of
// when a flush is due to keep the two in order.
void TreeRenderer::Execute(const Op& op, const Clip& region)
{
    const Clip clip{std::max(op.clip.x0, region.x0), std::max(op.clip.y0, region.y0), std::min(op.clip.x1, region.x1),
                    std::min(op.clip.y1, region.y1)};
    if (clip.IsEmpty()) return;
    // SDL's clip is changed only when it differs from the one last applied, as neighbouring ops
    // often share theirs.
    if (!(clip == _appliedClip)) {
        _appliedClip = clip;
        if (clip == _output) {
            SDL_RenderSetClipRect(_renderer, nullptr);
        } else {
            const SDL_Rect rect{clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0};
            SDL_RenderSetClipRect(_renderer, &rect);
        }
    }
    const auto r = static_cast<Uint8>(op.rgba >> 24);
    const auto g = static_cast<Uint8>(op.rgba >> 16);
    const auto b = static_cast<Uint8>(op.rgba >> 8);
    const auto a = static_cast<Uint8>(op.rgba);
    const SDL_Rect target{op.targetX, op.targetY, op.targetWidth, op.targetHeight};
    if (op.texture == nullptr) {
        _isSdlQueued = true;
        SDL_SetRenderDrawBlendMode(_renderer, static_cast<SDL_BlendMode>(op.blend));
        SDL_SetRenderDrawColor(_renderer, r, g, b, a);
        SDL_RenderFillRect(_renderer, &target);
        return;
    }
    // The direct blit handles unscaled copies that replace or alpha-blend. Other blend modes, and
    // textures whose pixels cannot be reached, fall through to SDL.
    if (_frameTarget.pixels != nullptr && op.exact &&
        (op.blend == static_cast<int>(SDL_BLENDMODE_NONE) || op.blend == static_cast<int>(SDL_BLENDMODE_BLEND))) {
        BlitSource pixels;
        if (TexturePixels(op.texture, pixels)) {
            // What SDL was given before must land first.
            if (_isSdlQueued) SDL_RenderFlush(_renderer);
            // A run of direct blits needs one flush at most; the next op given to SDL sets the
            // flag again.
            _isSdlQueued = false;
            BlitUnscaled(pixels, {op.sourceX, op.sourceY, op.sourceWidth, op.sourceHeight}, _frameTarget, op.targetX,
                         op.targetY, {clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0}, op.rgba,
                         op.blend == static_cast<int>(SDL_BLENDMODE_BLEND));
            return;
        }
    }
    _isSdlQueued = true;
    // Set from the op each time, because the texture may carry the state of a later copy that was
    // recorded after this one.
    SDL_SetTextureBlendMode(op.texture, static_cast<SDL_BlendMode>(op.blend));
    SDL_SetTextureColorMod(op.texture, r, g, b);
    SDL_SetTextureAlphaMod(op.texture, a);
    const SDL_Rect source{op.sourceX, op.sourceY, op.sourceWidth, op.sourceHeight};
    SDL_RenderCopy(_renderer, op.texture, &source, &target);
}

// The window surface's pixels as a target for direct blits, or an empty target, with which Execute
// uses SDL for everything. It is empty while a texture is the render target, since the blits would
// then land in the window instead.
BlitTarget TreeRenderer::FrameTarget() const
{
    if (!_hasFrameBlits || SDL_GetRenderTarget(_renderer) != nullptr) return {};
    SDL_Window* window = SDL_RenderGetWindow(_renderer);
    SDL_Surface* frame = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    // The ops are laid out for the output's size, so a surface of another size cannot take them
    // pixel for pixel.
    if (frame == nullptr || frame->w != _output.x1 || frame->h != _output.y1) return {};
    const Uint32 format = frame->format->format;
    // Both formats have 32 bits a pixel with red, green and blue in the same places, which the
    // cast below depends on; they differ in whether the top byte is alpha.
    if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) return {};
    return {static_cast<std::uint32_t*>(frame->pixels), frame->pitch, frame->w, frame->h,
            format == SDL_PIXELFORMAT_ARGB8888};
}

void TreeRenderer::DrawFocus(const Node& node, const Clip& clip)
{
    const WorldTransform world = WorldTransformOf(node);
    const float halfWidth = std::abs(node.Size().x * world.scale.x) * 0.5f;
    const float halfHeight = std::abs(node.Size().y * world.scale.y) * 0.5f;
    // A yellow frame around the node, edged in black on both sides so that it shows on light and dark
    // art alike: three design units of yellow and one of black each side, at least a pixel each.
    const int edge = std::max(1, Round(_mapping.scale));
    const int band = std::max(1, Round(3.0f * _mapping.scale));
    // Starts as the outermost edge, and each ring moves it inwards by its thickness. At scale 0.5
    // an edge is 1 pixel and the band Round(1.5) = 2, so the frame begins 4 pixels outside the
    // node and its last ring ends right at the node's rectangle.
    int x0 = Round(_mapping.PixelX(world.position.x - halfWidth)) - band - 2 * edge;
    int y0 = Round(_mapping.PixelY(world.position.y + halfHeight)) - band - 2 * edge;
    int x1 = Round(_mapping.PixelX(world.position.x + halfWidth)) + band + 2 * edge;
    int y1 = Round(_mapping.PixelY(world.position.y - halfHeight)) + band + 2 * edge;
    UseClip(clip);
    for (const auto& [thickness, colour] :
         {std::pair{edge, BLACK}, std::pair{band, FOCUS_COLOR}, std::pair{edge, BLACK}}) {
        const std::array<SDL_Rect, 4> sides{{{x0, y0, x1 - x0, thickness},
                                             {x0, y1 - thickness, x1 - x0, thickness},
                                             {x0, y0, thickness, y1 - y0},
                                             {x1 - thickness, y0, thickness, y1 - y0}}};
        for (const SDL_Rect& side : sides) PutFill(side, false, Color{colour.r, colour.g, colour.b, 1.0f});
        x0 += thickness;
        y0 += thickness;
        x1 -= thickness;
        y1 -= thickness;
    }
}

// Compares the rounded edges, the ones that drawing uses. A rectangle that rounds to nothing is
// culled as well: 10.2 to 10.4 becomes 10 to 10.
bool TreeRenderer::IsCulled(const PixelRect& rect, const Clip& clip) const
{
    return Round(rect.x1) <= clip.x0 || Round(rect.x0) >= clip.x1 || Round(rect.y1) <= clip.y0 ||
           Round(rect.y0) >= clip.y1 || Round(rect.x1) <= Round(rect.x0) || Round(rect.y1) <= Round(rect.y0);
}

// Sets the clip stored with the ops recorded from here on; SDL's own clip is left to Execute.
void TreeRenderer::UseClip(const Clip& clip)
{
    _clip = clip;
}

// The position is the node's centre, and y grows upwards in the tree but downwards in pixels, so
// the top edge comes from y plus half the height. A negative scale counts by its size, so that the
// edges stay in order.
TreeRenderer::PixelRect TreeRenderer::PixelRectOf(const Node& node, Vec2 position, Vec2 scale) const
{
    const Vec2 size = node.Size();
    const float halfWidth = std::abs(size.x * scale.x) * 0.5f;
    const float halfHeight = std::abs(size.y * scale.y) * 0.5f;
    return {_mapping.PixelX(position.x - halfWidth), _mapping.PixelY(position.y + halfHeight),
            _mapping.PixelX(position.x + halfWidth), _mapping.PixelY(position.y - halfHeight)};
}

// Finds the largest area that a single opaque child image will paint over, so that the parent's
// image need not be drawn beneath it. Only direct children are considered and their areas are not
// joined. Without a suitable child the result is empty and the parent is drawn in full. A child
// accepted here must really paint each pixel of the area, or a hole would show.
TreeRenderer::Clip TreeRenderer::CoverOf(const Node& node, Vec2 position, Vec2 scale, const Clip& childClip)
{
    Clip best{};
    std::int64_t bestArea = 0;
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        const Node& child = *node.ChildAt(i);
        if (!child.IsActive()) continue;
        const auto* image = child.GetBehaviour<Image>();
        if (image == nullptr || !image->IsEnabled() || image->color.a < 1.0f || image->sprite == nullptr) continue;
        // A button may show another sprite or tint than its image's.
        if (child.GetBehaviour<Button>() != nullptr) continue;
        const Sprite& sprite = *image->sprite;
        if (!_resources.IsOpaque(sprite) || _resources.Texture(sprite.texture) == nullptr) continue;
        // A sliced sprite without a middle leaves the middle of its rectangle undrawn.
        if (image->type == ImageType::Sliced && (sprite.width <= sprite.borderLeft + sprite.borderRight ||
                                                 sprite.height <= sprite.borderTop + sprite.borderBottom)) {
            continue;
        }
        const Vec2 local = child.Position();
        const Vec2 childPosition{position.x + local.x * scale.x, position.y + local.y * scale.y};
        const Vec2 childScale{scale.x * child.Scale().x, scale.y * child.Scale().y};
        const PixelRect rect = PixelRectOf(child, childPosition, childScale);
        // A pixel in from each side: the edges of stretched copies round either way.
        const Clip cover{std::max(childClip.x0, Round(rect.x0) + 1), std::max(childClip.y0, Round(rect.y0) + 1),
                         std::min(childClip.x1, Round(rect.x1) - 1), std::min(childClip.y1, Round(rect.y1) - 1)};
        if (cover.IsEmpty()) continue;
        const std::int64_t area = std::int64_t{cover.x1 - cover.x0} * (cover.y1 - cover.y0);
        if (area > bestArea) {
            best = cover;
            bestArea = area;
        }
    }
    return best;
}

// Runs `draw` with the clip set to the parts of `clip` outside the cover. With a clip of 0 to 100
// both ways and a cover of x 20 to 60 and y 30 to 70, the bands are the full width above 30 and
// below 70, then x 0 to 20 and 60 to 100 between them. The bands do not overlap, so blended pixels
// are painted once. `draw` may run up to four times and has to give the same picture each time.
template <class Paint>
void TreeRenderer::AroundCover(const Clip& clip, const Clip& coverRect, Paint&& draw)
{
    const Clip cover{std::max(clip.x0, coverRect.x0), std::max(clip.y0, coverRect.y0), std::min(clip.x1, coverRect.x1),
                     std::min(clip.y1, coverRect.y1)};
    if (cover.IsEmpty()) {
        UseClip(clip);
        draw();
        return;
    }
    ++_counts.covered;
    const std::array<Clip, 4> bands{{{clip.x0, clip.y0, clip.x1, cover.y0},
                                     {clip.x0, cover.y1, clip.x1, clip.y1},
                                     {clip.x0, cover.y0, cover.x0, cover.y1},
                                     {cover.x1, cover.y0, clip.x1, cover.y1}}};
    for (const Clip& band : bands) {
        if (band.IsEmpty()) continue;
        UseClip(band);
        draw();
    }
    // The last band's clip must not stay in force for what the caller records next.
    UseClip(clip);
}

// Records a node's image, then its label, then its children in order, so that children lie over
// their parent and later siblings over earlier ones. An inactive node takes its whole subtree with
// it.
void TreeRenderer::DrawNode(const Node& node, Vec2 position, Vec2 scale, const Clip& clip)
{
    if (!node.IsActive()) return;
    const PixelRect rect = PixelRectOf(node, position, scale);

    // A RectClip narrows the clip for the children alone; the node's own image and label keep the
    // clip they were given.
    Clip childClip = clip;
    const auto* clipper = node.GetBehaviour<RectClip>();
    if (clipper != nullptr && clipper->IsEnabled()) {
        childClip.x0 = std::max(clip.x0, Round(rect.x0));
        childClip.y0 = std::max(clip.y0, Round(rect.y0));
        childClip.x1 = std::min(clip.x1, Round(rect.x1));
        childClip.y1 = std::min(clip.y1, Round(rect.y1));
    }
    if (const auto* image = node.GetBehaviour<Image>(); image != nullptr && image->IsEnabled()) {
        // The cover is sought within the children's clip, since a child paints nothing outside it.
        const Clip cover =
            node.ChildCount() != 0 && !childClip.IsEmpty() ? CoverOf(node, position, scale, childClip) : Clip{};
        DrawImage(node, *image, rect, scale, clip, cover);
    }
    if (const auto* label = node.GetBehaviour<Label>(); label != nullptr && label->IsEnabled()) {
        DrawLabel(node, *label, rect, scale, clip);
    }
    // Nothing of the children can show.
    if (node.ChildCount() == 0 || childClip.IsEmpty()) return;
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        const Node& child = *node.ChildAt(i);
        const Vec2 local = child.Position();
        // The child's offset is stretched by the parent's scale, and the scales multiply: a parent
        // at x 100 with scale 2 puts a child at offset 10 and scale 0.5 at x 120 with scale 1.
        const Vec2 childPosition{position.x + local.x * scale.x, position.y + local.y * scale.y};
        const Vec2 childScale{scale.x * child.Scale().x, scale.y * child.Scale().y};
        DrawNode(child, childPosition, childScale, childClip);
    }
}

void TreeRenderer::DrawImage(const Node& node, const Image& image, const PixelRect& rect, Vec2 scale, const Clip& clip,
                             const Clip& cover)
{
    const Sprite* sprite = image.sprite;
    Color color = image.color;
    // An enabled button that targets this image decides which sprite shows and adds its tint to
    // the image's colour.
    if (const auto* button = node.GetBehaviour<Button>();
        button != nullptr && button->IsEnabled() && button->targetGraphic == &image) {
        sprite = button->ShownSprite();
        color = Multiply(color, button->ShownTint());
    }
    if (color.a <= 0.0f) return;
    if (IsCulled(rect, clip)) {
        ++_counts.culled;
        return;
    }
    UseClip(clip);
    const auto type = static_cast<int>(image.type);
    if (const auto* outline = node.GetBehaviour<Outline>(); outline != nullptr && outline->IsEnabled()) {
        // The outline's alpha is multiplied by the image's, so that both fade together: 0.5 and
        // 0.5 give 0.25. Its four copies are recorded before the image, which then lies on top.
        const Color shade{outline->color.r, outline->color.g, outline->color.b, outline->color.a * color.a};
        const float dx = outline->distance.x * std::abs(scale.x) * _mapping.scale;
        const float dy = outline->distance.y * std::abs(scale.y) * _mapping.scale;
        for (const auto& sign : OUTLINE_SIGNS) {
            DrawSprite(sprite, type, shade, rect, scale, dx * sign[0], dy * sign[1], clip, cover);
        }
    }
    DrawSprite(sprite, type, color, rect, scale, 0.0f, 0.0f, clip, cover);
    ++_counts.drawn;
}

// Chooses how a sprite gets drawn. Without a texture it is a plain rectangle; unscaled and
// untinted it is copied from its own texture; otherwise it comes from a prepared picture, or
// straight from the texture when there is none to be had.
void TreeRenderer::DrawSprite(const Sprite* sprite, int type, Color color, const PixelRect& rect, Vec2 scale, float dx,
                              float dy, const Clip& clip, const Clip& cover)
{
    // The offset is added before rounding, so an outline's copy can differ in size from the image
    // by a pixel.
    const int x0 = Round(rect.x0 + dx);
    const int y0 = Round(rect.y0 + dy);
    const int x1 = Round(rect.x1 + dx);
    const int y1 = Round(rect.y1 + dy);
    SDL_Texture* texture = sprite != nullptr ? _resources.Texture(sprite->texture) : nullptr;
    if (texture == nullptr) {
        const SDL_Rect fill{x0, y0, x1 - x0, y1 - y0};
        AroundCover(clip, cover, [&] { PutFill(fill, color.a < 1.0f, color); });
        return;
    }
    const std::uint64_t content = SPRITE_CONTENT | std::uint64_t{static_cast<std::uint32_t>(sprite->texture)} << 32 |
                                  _resources.TextureVersion(sprite->texture);
    const bool opaque = _resources.IsOpaque(*sprite);
    const float pixelsPerUnitX = std::abs(scale.x) * _mapping.scale;
    const float pixelsPerUnitY = std::abs(scale.y) * _mapping.scale;
    const int width = x1 - x0;
    const int height = y1 - y0;
    const std::uint32_t rgb = PackRgb(color);
    // Alpha plays no part in this test, since a plain copy can apply it without a prepared
    // picture.
    const bool asItIs = static_cast<ImageType>(type) == ImageType::Simple && width == sprite->width &&
                        height == sprite->height && rgb == 0xFFFFFFu;
    if (!asItIs) {
        // What the prepared pixels depend on. Alpha is missing on purpose, so that a fading sprite
        // keeps using one picture. The scales count beside the size because borders and tiles are
        // sized by them; they are held in steps of 1/1024, so 1.5 becomes 1536.
        const PreparedKey key{texture,
                              _resources.TextureVersion(sprite->texture),
                              sprite->x,
                              sprite->y,
                              sprite->width,
                              sprite->height,
                              type,
                              width,
                              height,
                              rgb,
                              Round(pixelsPerUnitX * 1024.0f),
                              Round(pixelsPerUnitY * 1024.0f)};
        // Painted at full alpha and without blending, so that the sprite's own transparency is
        // carried over into the prepared picture; Blit applies the colour's alpha later.
        const Color tint{color.r, color.g, color.b, 1.0f};
        if (const Prepared* prepared = PreparedTexture(key, [&] {
                DrawSpriteDirect(texture, content, *sprite, type, tint, 0, 0, width, height, pixelsPerUnitX,
                                 pixelsPerUnitY, true);
            })) {
            ++_counts.prepared;
            AroundCover(clip, cover, [&] { Blit(*prepared, x0, y0, x1, y1, color.a, opaque); });
            return;
        }
    } else {
        // An unscaled copy lands on the same pixels however it is clipped.
        AroundCover(clip, cover, [&] {
            DrawSpriteDirect(texture, content, *sprite, type, color, x0, y0, x1, y1, pixelsPerUnitX, pixelsPerUnitY,
                             opaque && color.a >= 1.0f);
        });
        return;
    }
    // Stretched copies are drawn whole: cut by a clip, they could sample their source differently.
    DrawSpriteDirect(texture, content, *sprite, type, color, x0, y0, x1, y1, pixelsPerUnitX, pixelsPerUnitY,
                     opaque && color.a >= 1.0f);
}

// Draws a sprite from its texture as nine slices, as tiles or as one stretched copy. It serves
// both the frame and the painting of prepared pictures, whose rectangle starts at 0, 0. `opaque`
// turns blending off, so it may be set for a translucent sprite only when its pixels are to
// replace what is there.
void TreeRenderer::DrawSpriteDirect(SDL_Texture* texture, std::uint64_t content, const Sprite& spriteRef, int type,
                                    Color color, int x0, int y0, int x1, int y1, float pixelsPerUnitX,
                                    float pixelsPerUnitY, bool opaque)
{
    const Sprite* sprite = &spriteRef;
    SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(texture, Channel(color.r), Channel(color.g), Channel(color.b));
    SDL_SetTextureAlphaMod(texture, Channel(color.a));

    const auto kind = static_cast<ImageType>(type);
    if (kind == ImageType::Sliced) {
        // Borders keep their size; when the rectangle is too small for them they shrink together.
        float left = static_cast<float>(sprite->borderLeft) * pixelsPerUnitX;
        float right = static_cast<float>(sprite->borderRight) * pixelsPerUnitX;
        float top = static_cast<float>(sprite->borderTop) * pixelsPerUnitY;
        float bottom = static_cast<float>(sprite->borderBottom) * pixelsPerUnitY;
        const auto width = static_cast<float>(x1 - x0);
        const auto height = static_cast<float>(y1 - y0);
        // Borders of 30 and 10 in a width of 20 shrink by 20 / 40 = 0.5 to 15 and 5. Testing the
        // sum against zero keeps the division from dividing by it.
        if (left + right > width && left + right > 0.0f) {
            const float shrink = width / (left + right);
            left *= shrink;
            right *= shrink;
        }
        if (top + bottom > height && top + bottom > 0.0f) {
            const float shrink = height / (top + bottom);
            top *= shrink;
            bottom *= shrink;
        }
        // The four cut lines in each direction, in output pixels here and in texture pixels below;
        // neighbouring slices share a line, so rounding leaves no gap between them.
        const std::array<int, 4> dxs{x0, x0 + Round(left), x1 - Round(right), x1};
        const std::array<int, 4> dys{y0, y0 + Round(top), y1 - Round(bottom), y1};
        const std::array<int, 4> sxs{sprite->x, sprite->x + sprite->borderLeft,
                                     sprite->x + sprite->width - sprite->borderRight, sprite->x + sprite->width};
        const std::array<int, 4> sys{sprite->y, sprite->y + sprite->borderTop,
                                     sprite->y + sprite->height - sprite->borderBottom, sprite->y + sprite->height};
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t column = 0; column < 3; ++column) {
                const SDL_Rect source{sxs[column], sys[row], sxs[column + 1] - sxs[column], sys[row + 1] - sys[row]};
                const SDL_Rect target{dxs[column], dys[row], dxs[column + 1] - dxs[column], dys[row + 1] - dys[row]};
                // Drops slices without area, such as those of a missing border. Rounding can even
                // turn the middle negative: borders of 2.5 each in a width of 5 put its edges at 3
                // and 2.
                if (source.w <= 0 || source.h <= 0 || target.w <= 0 || target.h <= 0) continue;
                Copy(texture, content, &source, target);
            }
        }
        return;
    }
    const float tileWidth = static_cast<float>(sprite->width) * pixelsPerUnitX;
    const float tileHeight = static_cast<float>(sprite->height) * pixelsPerUnitY;
    // Tiles under 2 pixels either way are not repeated; such a sprite is drawn as one stretched
    // copy at the end.
    if (kind == ImageType::Tiled && tileWidth >= 2.0f && tileHeight >= 2.0f) {
        // Whole tiles from the lower-left corner; the last column and row are cut to the rectangle.
        // Only the tiles that reach into the bounds are drawn, counted by number so that a huge
        // rectangle neither takes long nor loses tiles to rounding.
        const double spanX = x1 - x0;
        const double spanY = y1 - y0;
        const double tileX = tileWidth;
        const double tileY = tileHeight;
        const auto firstTile = [](double from) { return std::max(0.0, std::floor(from)); };
        // For tiles 30 wide in a rectangle from -100 to 300 and bounds from 0 to 200, the first
        // column is floor(100 / 30) = 3 and the end is the smaller of ceil(400 / 30) = 14 and
        // ceil(300 / 30) = 10, so columns 3 to 9 are drawn.
        const double firstColumn = firstTile((_bounds.x0 - x0) / tileX);
        const double lastColumn = std::min(std::ceil(spanX / tileX), std::ceil((_bounds.x1 - x0) / tileX));
        // Rows are counted upwards from the bottom edge, so the lower bound gives the first row
        // and the upper bound the last.
        const double firstRow = firstTile((y1 - _bounds.y1) / tileY);
        const double lastRow = std::min(std::ceil(spanY / tileY), std::ceil((y1 - _bounds.y0) / tileY));
        for (double row = firstRow; row < lastRow; ++row) {
            const double up = row * tileY;
            const double rowHeight = std::min(tileY, spanY - up);
            // Edges are rounded from the exact distance, not summed from rounded heights, so that
            // tiles meet without gaps or drift: at 10.4 a tile the edges lie at 10, 21 and 31.
            const int bottomEdge = y1 - static_cast<int>(std::lround(up));
            const int topEdge = y1 - static_cast<int>(std::lround(up + rowHeight));
            // A cut tile takes the same share of its source: 10 pixels left of a 32 pixel tile use
            // 16 * 10 / 32 = 5 rows of a sprite 16 high. At least one row is taken, so that a thin
            // remainder still has a source.
            const int sourceHeight = std::max(1, static_cast<int>(std::lround(sprite->height * rowHeight / tileY)));
            for (double column = firstColumn; column < lastColumn; ++column) {
                const double across = column * tileX;
                const double columnWidth = std::min(tileX, spanX - across);
                const int leftEdge = x0 + static_cast<int>(std::lround(across));
                const int rightEdge = x0 + static_cast<int>(std::lround(across + columnWidth));
                const int sourceWidth = std::max(1, static_cast<int>(std::lround(sprite->width * columnWidth / tileX)));
                // The tile's lower part shows in a cut top row.
                const SDL_Rect source{sprite->x, sprite->y + sprite->height - sourceHeight, sourceWidth, sourceHeight};
                const SDL_Rect target{leftEdge, topEdge, rightEdge - leftEdge, bottomEdge - topEdge};
                if (target.w > 0 && target.h > 0) Copy(texture, content, &source, target);
            }
        }
        return;
    }
    // Simple sprites end here, as do tiled ones whose tiles are too small to repeat.
    const SDL_Rect source{sprite->x, sprite->y, sprite->width, sprite->height};
    const SDL_Rect target{x0, y0, x1 - x0, y1 - y0};
    Copy(texture, content, &source, target);
}

void TreeRenderer::DrawLabel(const Node& node, const Label& label, const PixelRect& rect, Vec2 scale, const Clip& clip)
{
    if (label.color.a <= 0.0f || label.font == nullptr || label.text.empty()) return;
    // A caption's box may be narrower than its node, about the same centre.
    const Vec2 box = TextBoxOf(node);
    bool rendered = false;
    const LabelTextures::Shown& shown =
        _labels->Get(label, box, _mapping.scale, _output.x1, _output.y1, _frame, rendered);
    if (rendered) ++_counts.labelRenders;
    if (shown.texture == nullptr) return;
    const float sx = std::abs(scale.x);
    const float sy = std::abs(scale.y);
    // Centres the text box across the node: a node 100 wide with a box of 60 moves the text in by
    // 20 units, scaled to pixels.
    const float left = rect.x0 + (node.Size().x - box.x) * 0.5f * _mapping.scale * sx;
    // The label was fetched for the mapping's scale, so its offsets and size take just the node's
    // own scale here.
    const PixelRect textRect{left + shown.offsetX * sx, rect.y0 + shown.offsetY * sy,
                             left + (shown.offsetX + static_cast<float>(shown.width) * shown.stretch) * sx,
                             rect.y0 + (shown.offsetY + static_cast<float>(shown.height) * shown.stretch) * sy};
    // Tested with the text's rectangle and not the node's, as the two can differ in place and
    // size.
    if (IsCulled(textRect, clip)) {
        ++_counts.culled;
        return;
    }
    UseClip(clip);
    SDL_Texture* texture = shown.texture.get();
    // Draws the text once in one colour, for the outline's copies and for the label itself. As
    // with sprites, a tinted or scaled text goes through a prepared picture when there is one.
    const auto drawAt = [&](Color color, float dx, float dy) {
        const int x0 = Round(textRect.x0 + dx);
        const int y0 = Round(textRect.y0 + dy);
        const int x1 = Round(textRect.x1 + dx);
        const int y1 = Round(textRect.y1 + dy);
        // The type and the two scales stay 0 because a label is copied whole, without borders or
        // tiles; the version tells apart texts rendered into a texture at the same address.
        const PreparedKey key{texture, shown.version,  0, 0, shown.width, shown.height, 0, x1 - x0,
                              y1 - y0, PackRgb(color), 0, 0};
        const bool asItIs = key.rgb == 0xFFFFFFu && key.width == shown.width && key.height == shown.height;
        if (const Prepared* prepared = asItIs ? nullptr : PreparedTexture(key, [&] {
                // Blending is off so that the glyphs' alpha is copied into the prepared picture as
                // it is.
                SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
                SDL_SetTextureColorMod(texture, Channel(color.r), Channel(color.g), Channel(color.b));
                SDL_SetTextureAlphaMod(texture, 255);
                // Goes to Put directly, because the target fills the prepared picture's bounds
                // exactly and there is nothing to cut.
                Put(texture, LABEL_CONTENT | shown.version, nullptr, SDL_Rect{0, 0, key.width, key.height});
                // Put back because the direct copy below sets the colour and alpha but no blend
                // mode, and text drawn without blending would show its whole rectangle.
                SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            })) {
            ++_counts.prepared;
            Blit(*prepared, x0, y0, x1, y1, color.a, false);
            return;
        }
        SDL_SetTextureColorMod(texture, Channel(color.r), Channel(color.g), Channel(color.b));
        SDL_SetTextureAlphaMod(texture, Channel(color.a));
        const SDL_Rect target{x0, y0, x1 - x0, y1 - y0};
        Copy(texture, LABEL_CONTENT | shown.version, nullptr, target);
    };
    if (const auto* outline = node.GetBehaviour<Outline>(); outline != nullptr && outline->IsEnabled()) {
        // As with images, the outline fades with the text and is recorded beneath it.
        const Color shade{outline->color.r, outline->color.g, outline->color.b, outline->color.a * label.color.a};
        const float dx = outline->distance.x * sx * _mapping.scale;
        const float dy = outline->distance.y * sy * _mapping.scale;
        for (const auto& sign : OUTLINE_SIGNS) drawAt(shade, dx * sign[0], dy * sign[1]);
    }
    drawAt(label.color, 0.0f, 0.0f);
    // Counts the label once, however many copies its outline added.
    ++_counts.drawn;
}

}  // namespace zarnavo::platform::sdl
