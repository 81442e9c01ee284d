#pragma once

#include "platform/sdl/function_ref.h"
#include "platform/sdl/handles.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace zarnavo::platform::sdl {

class DesktopResources;

// A picture drawn at one pixel size and tint, made once into a texture of that size: the software
// renderer scales and tints slowly, but copies quickly.
struct PreparedKey {
    const void* source = nullptr;
    std::uint32_t version = 0;
    int sourceX = 0;
    int sourceY = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int type = 0;
    int width = 0;
    int height = 0;
    std::uint32_t rgb = 0;
    int pixelsPerUnitX = 0;  // in 1/1024 pixels, for the borders of sliced sprites
    int pixelsPerUnitY = 0;
    friend bool operator==(const PreparedKey&, const PreparedKey&) = default;
};
struct PreparedKeyHash {
    std::size_t operator()(const PreparedKey& key) const;
};

// A prepared texture: null while it is not made (yet).
struct Prepared {
    TexturePtr texture;
    std::uint64_t lastFrame = 0;
    std::uint64_t serial = 0;  // tells the texture's pixels apart from every other's
};

// One copy of a picture being prepared, as the renderer would be given it. The texture is borrowed
// for the frame.
struct PaintCopy {
    SDL_Texture* texture = nullptr;
    int sourceX = 0;
    int sourceY = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int targetX = 0;
    int targetY = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    std::uint32_t rgba = 0;  // the texture's colour and alpha mod
    int blend = 0;
    bool linear = false;  // the texture's scale mode
};

// The renderer's prepared textures (software renderer only): a picture asked for at the same key in
// two frames running is made once into a texture of the key's size, which later frames copy. A frame
// that prepares at once (a first frame, or one at a new size) makes them the first time it asks, and
// where it can hands the painting to worker threads. Entries not asked for in ten seconds are
// swept; all of them together hold at most a few outputs' worth of pixels.
class PreparedTextures {
public:
    // Paints a texture being prepared, as the renderer draws the picture into a target of the key's
    // size: its copies go into `copies` when given, else straight into the renderer's current render
    // target.
    using Paint = FunctionRef<void(std::vector<PaintCopy>* copies)>;

    // `hasFrameBlits`: the renderer's own blits reproduce SDL's here, so that a texture may be
    // painted by them on the render thread.
    PreparedTextures(SDL_Renderer* renderer, DesktopResources& resources, bool hasFrameBlits);
    ~PreparedTextures();
    PreparedTextures(const PreparedTextures&) = delete;
    PreparedTextures& operator=(const PreparedTextures&) = delete;

    // How many worker threads paint prepared textures: by default one fewer than the cores the
    // program may run on, at most four; with none, the render thread paints every one.
    void SetWorkerCount(std::size_t count);
    // Whether textures may be painted by the renderer's own copies (on workers, or on the render
    // thread where the renderer has its own blits); false leaves them all to SDL's render target.
    void SetPaintsOwnCopies(bool paints) { _paintsOwnCopies = paints; }

    // A frame begins (or PrepareAhead's walk): its number, the output's size, and whether it
    // prepares at once.
    void StartFrame(std::uint64_t frame, int outputWidth, int outputHeight, bool isPreparingAtOnce);

    // The prepared texture for `key`, noted as used in this frame; null when it has none. Allocates
    // nothing: every frame asks for each picture it draws.
    const Prepared* Find(const PreparedKey& key);
    // For a key that Find has none for: notes that it was asked for in this frame and, once it has
    // been in two frames running (or the frame prepares at once), makes its texture by `paint`.
    // Null when it is not made: not yet, larger than the output, or beyond the cache's room.
    const Prepared* Make(const PreparedKey& key, Paint paint);

    // Waits for the workers' textures and unlocks them for drawing; the frame calls it before it
    // paints.
    void FinishPreparing();
    // How many textures were painted by the renderer's own copies since the last call.
    int TakePreparedAside();
    // Drops the textures not asked for in a while; called once a frame.
    void Sweep();

private:
    // A prepared texture being painted on a worker: locked until its copies are done.
    struct PendingPaint {
        SDL_Texture* texture = nullptr;   // the prepared texture's
        std::vector<SurfacePtr> sources;  // shared pixels, given back when done
    };
    class PaintWorkers;

    bool IsWithinOutput(const PreparedKey& key) const;
    // Frees the entry's texture, and its pixels from the cache's count.
    void Release(Prepared& prepared);
    // Paints a prepared texture with the renderer's own copies when every copy `paint` makes reads
    // pixels at hand and stays inside them and the texture; false when it cannot. A frame that
    // prepares at once hands it to a worker thread when there is one; else it is painted here.
    bool PrepareAside(Prepared& prepared, const PreparedKey& key, Paint paint);
    // Moves a prepared texture just painted as the render target into a streaming one, whose pixels
    // the renderer's own blits can read.
    void KeepPixelsAtHand(Prepared& prepared, int width, int height);
    // The painting of a prepared texture: the copies, each from its source pixels, into the locked
    // pixels of a prepared texture.
    static void PaintCopies(const std::vector<PaintCopy>& copies, std::span<SDL_Surface* const> sources, void* pixels,
                            int pitch, int width, int height, bool hasFrameBlits);

    SDL_Renderer* _renderer;
    DesktopResources& _resources;
    bool _hasFrameBlits;
    bool _paintsOwnCopies = true;
    std::size_t _workerCount = 0;
    std::uint64_t _frame = 0;
    int _outputWidth = 0;
    int _outputHeight = 0;
    // Whether pictures are prepared the first time they are asked for, not the second frame running.
    bool _isPreparingAtOnce = false;
    std::uint64_t _nextSerial = 1;
    std::unordered_map<PreparedKey, Prepared, PreparedKeyHash> _prepared;
    // The pixels of every prepared texture together.
    std::int64_t _preparedPixels = 0;
    // The copies of the texture being painted, kept so that their room is reused.
    std::vector<PaintCopy> _paintCopies;
    std::vector<PendingPaint> _pendingPaints;
    int _preparedAside = 0;
    std::unique_ptr<PaintWorkers> _workers;
};

}  // namespace zarnavo::platform::sdl
