#pragma once

#include "platform/color.h"
#include "platform/geometry.h"
#include "platform/node_handle.h"
#include "platform/sdl/argb_blit.h"
#include "platform/sdl/frame_changes.h"
#include "platform/sdl/prepared_textures.h"
#include "platform/sdl/view_mapping.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Texture;

namespace zarnavo::platform {
class Node;
class Image;
class Label;
struct Sprite;
}  // namespace zarnavo::platform

namespace zarnavo::platform::sdl {

class DesktopResources;
class LabelTextures;

// Draws the node tree with an SDL renderer: images (simple, sliced and tiled sprites, or plain
// rectangles in their colour), labels and outlines, children in sibling order over their parent,
// clipped to the view and to the rectangles of clipping ancestors. A button's image shows the button's current
// sprite and tint. Nodes that are inactive, or whose rectangle lies wholly outside the clip or the
// output, are not drawn. The program's renderer phase calls Draw once per frame.
//
// However large a node is drawn, what the renderer allocates stays within what the output needs:
// a prepared texture is never larger than the output and all of them together hold a few outputs'
// worth of pixels; a copy that reaches past the output is cut to the part inside first (SDL's
// software renderer would scale the whole of it through a scratch surface); a label's texture is
// never larger than the output (a text too large for it is drawn from a coarser one).
//
// On the software renderer the output keeps its pixels from one frame to the next, so a frame
// repaints only what changed: the tree is first walked into a list of the copies and fills it needs,
// which is set against the last frame's list; the rectangles of the copies that came, went or moved
// in the drawing order are repainted, everything in them drawn anew from the background up, and
// the rest of the output is left as it is. A stretched copy is always drawn whole (cut by a clip it
// could sample its source differently), so a changed rectangle grows to take in every one it
// touches. What a frame shows is the same as a whole redraw of the tree would show.
//
// A first frame (or one at a new size) prepares every picture it shows at once. Those scaled from a
// picture whose decoded pixels are still at hand are scaled on worker threads (given more than one
// core), the same blits the software renderer would make, while the tree is walked on; the frame
// waits for them before it paints. PrepareAhead starts that work before the first frame, so that it overlaps what the
// program does until then.
class TreeRenderer {
public:
    struct Counts {
        int drawn = 0;               // images and labels drawn in the last frame
        int culled = 0;              // skipped as wholly clipped away or off the output
        int labelRenders = 0;        // label textures made anew in the last frame
        int prepared = 0;            // pictures copied from prepared textures (software renderer)
        int preparedAside = 0;       // prepared textures painted by the renderer's own copies, not SDL's
                                     // render target: on worker threads for the frame (by it or by
                                     // PrepareAhead before it), or on the render thread when it has none
        int covered = 0;             // images drawn only around an opaque child that covers part of them
        std::int64_t repainted = 0;  // output pixels painted anew (the whole output when drawn whole)
    };

    TreeRenderer(SDL_Renderer* renderer, DesktopResources& resources);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // The design-unit rectangle, centred on the root's origin, that fills the output (the game's
    // window size in design units).
    void SetView(Vec2 designSize) { _view = designSize; }
    Vec2 View() const { return _view; }
    // The colour the output is cleared to before the tree is drawn; it stays on the bars beside or
    // above and below the view when the output's proportions differ from the view's.
    void SetBackground(Color color) { _background = color; }
    // The node the keyboard has picked, drawn with a frame over everything; an empty handle for none.
    void SetFocus(NodeHandle node) { _focus = std::move(node); }

    // Draws the tree under `root` over the background: where the output's pixels still show the last
    // frame, only what changed since.
    void Draw(const Node& root);
    // Starts preparing the pictures that the tree under `root` shows at the output's present size,
    // as the next frame would at once, and makes the label textures it needs; the scaling goes on
    // on worker threads after this returns, and the next Draw waits for what is left of it. Called
    // once the tree is built, before the first frame is drawn. The resources keep their decoded
    // pictures until that frame.
    void PrepareAhead(const Node& root);
    // Draws the next frame whole: the output lost its pixels or shows something else (a resize, an
    // expose of the window, a picture drawn over it by someone else).
    void RedrawAll() { _redrawAll = true; }
    // Whether frames repaint only what changed (the default on the software renderer, whose output
    // keeps its pixels); without, every frame is drawn whole, as the hardware renderers always do.
    void SetRetained(bool retained) { _isRetained = retained && _isSoftware; }
    bool IsRetained() const { return _isRetained; }

    // How many worker threads prepare pictures: by default one fewer than the cores the program
    // may run on, at most four; with none, the render thread prepares every picture.
    void SetWorkerCount(std::size_t count) { _prepared.SetWorkerCount(count); }
    // Whether pictures may be prepared by the renderer's own copies (on workers, or on the render
    // thread where the renderer has its own blits); false leaves them all to SDL's render target.
    void SetPaintsOwnCopies(bool paints) { _prepared.SetPaintsOwnCopies(paints); }

    // The output rectangles the last Draw painted anew (the whole output when it drew whole; none when
    // nothing changed): all that a present of that frame has to show.
    std::span<const ViewMapping::PixelBox> Repainted() const { return _repainted; }

    // The mapping of the last Draw.
    const ViewMapping& Mapping() const { return _mapping; }
    const Counts& LastCounts() const { return _counts; }

private:
    struct PixelRect {
        float x0 = 0.0f;
        float y0 = 0.0f;
        float x1 = 0.0f;
        float y1 = 0.0f;
    };
    using Clip = FrameChanges::Clip;
    using Op = FrameChanges::Op;
    using PreparedKey = sdl::PreparedKey;
    using Prepared = sdl::Prepared;
    using PaintCopy = sdl::PaintCopy;
    // Copies a source rectangle of a texture (null: all of it) to a target rectangle of the current
    // render target, cut to the part inside the target's bounds on the software renderer. `content`
    // tells which pixels the texture holds.
    void Copy(SDL_Texture* texture, std::uint64_t content, const SDL_Rect* source, const SDL_Rect& target);
    // The copy itself: into the frame's list while the tree is walked, at once into a texture being
    // prepared.
    void Put(SDL_Texture* texture, std::uint64_t content, const SDL_Rect* source, const SDL_Rect& target);
    void PutFill(const SDL_Rect& rect, bool blend, Color color);
    // Paints the frame's list over the changed parts of the output (all of it when `whole`).
    void Repaint(bool whole);
    void Execute(const Op& op, const Clip& region);
    // The output's pixels for the renderer's own blits: the window's framebuffer of the software
    // renderer, when it is drawn into; none otherwise.
    BlitTarget FrameTarget() const;

    void DrawNode(const Node& node, Vec2 position, Vec2 scale, const Clip& clip);
    PixelRect PixelRectOf(const Node& node, Vec2 position, Vec2 scale) const;
    // The largest rectangle, inside `childClip`, that one of the node's children paints over with
    // opaque pixels whatever lies below; empty when none does. What the node itself draws there
    // would never show, so its image leaves that rectangle out.
    Clip CoverOf(const Node& node, Vec2 position, Vec2 scale, const Clip& childClip);
    // Calls `draw` with the clip set to the parts of `clip` outside `cover` (at most four bands).
    template <class Paint>
    void AroundCover(const Clip& clip, const Clip& cover, Paint&& draw);
    void DrawFocus(const Node& node, const Clip& clip);
    void DrawImage(const Node& node, const Image& image, const PixelRect& rect, Vec2 scale, const Clip& clip,
                   const Clip& cover);
    void DrawLabel(const Node& node, const Label& label, const PixelRect& rect, Vec2 scale, const Clip& clip);
    // Draws a sprite or a plain rectangle over a pixel rectangle, offset by (dx, dy) pixels, clipped
    // to `clip`. Where it is drawn by exact copies, the `cover` rectangle is left out.
    void DrawSprite(const Sprite* sprite, int type, Color color, const PixelRect& rect, Vec2 scale, float dx, float dy,
                    const Clip& clip, const Clip& cover);
    // Draws the sprite's texture over a pixel rectangle as it is, without preparing it.
    void DrawSpriteDirect(SDL_Texture* texture, std::uint64_t content, const Sprite& sprite, int type, Color color,
                          int x0, int y0, int x1, int y1, float pixelsPerUnitX, float pixelsPerUnitY, bool opaque);
    // The prepared texture for a key, made by `paint` into a blank texture of the key's size once the
    // key has been asked for in two frames running (sizes that keep changing are not prepared); null
    // until then, or on the hardware renderers, which need none.
    template <class Paint>
    const Prepared* PreparedTexture(const PreparedKey& key, Paint&& paint);
    // The mapping, output and bounds of a frame at the output's present size.
    void StartFrame();
    // Copies a texture to a pixel rectangle with an alpha, blending unless it is opaque.
    void Blit(const Prepared& prepared, int x0, int y0, int x1, int y1, float alpha, bool opaque);
    void UseClip(const Clip& clip);
    bool IsCulled(const PixelRect& rect, const Clip& clip) const;

    SDL_Renderer* _renderer;
    DesktopResources& _resources;
    std::unique_ptr<LabelTextures> _labels;
    ViewMapping _mapping;
    Vec2 _view{640.0f, 1136.0f};
    Color _background = BLACK;
    NodeHandle _focus;
    Clip _output;
    // The rectangle of the render target drawn into: the output, or a texture being prepared.
    Clip _bounds;
    // The clip of what is drawn next into the output.
    Clip _clip;
    // The clip last set on the SDL renderer while painting the output.
    Clip _appliedClip;
    Counts _counts;
    std::uint64_t _frame = 0;
    bool _isSoftware = false;
    // Whether copies into the output go through the renderer's own blits where they can.
    bool _hasFrameBlits = false;
    BlitTarget _frameTarget;
    // Whether SDL may hold drawing not yet done, which must land before the renderer's own blits.
    bool _isSdlQueued = true;
    bool _isRetained = false;
    bool _redrawAll = true;
    // Whether the tree is being walked into the frame's list (false while a texture is being prepared).
    bool _isRecording = false;
    // Where the copies of a picture being prepared go instead of the renderer; null for none.
    std::vector<PaintCopy>* _collecting = nullptr;
    Color _lastBackground = BLACK;
    // This frame's copies and fills and the last frame's, and what changed between them.
    FrameChanges _changes;
    std::vector<ViewMapping::PixelBox> _repainted;
    // Last, so that it goes first: its workers are done before anything else of the renderer goes.
    sdl::PreparedTextures _prepared;
};

}  // namespace zarnavo::platform::sdl
