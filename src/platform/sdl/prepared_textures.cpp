#include "platform/sdl/prepared_textures.h"

#include "platform/sdl/argb_blit.h"
#include "platform/sdl/resources.h"
#include "platform/sdl/texture_pixels.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

namespace zarnavo::platform::sdl {

namespace {

// Entries of the cache: at most this many, each kept this many frames after its last use: ten
// seconds, so that what a spin shows once (its result banner, the flashing machines) is still
// prepared for the next spin rather than scaled anew each time.
constexpr std::size_t MAX_PREPARED = 512;
constexpr std::uint64_t KEEP_PREPARED_FRAMES = 600;
// All prepared textures together hold at most this many outputs' worth of pixels (the machine
// screen uses about three); beyond that, pictures are drawn as they are.
constexpr std::int64_t PREPARED_OUTPUTS = 6;

// Threads that prepare pictures: the few large ones of a first frame each take a core of those the
// program may run on, beside the render thread's; none when it has only the one core, where they
// would only take turns with the render thread.
std::size_t WorkerCount()
{
    std::size_t cores = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = static_cast<std::size_t>(CPU_COUNT(&allowed));
#endif
    return std::min<std::size_t>(cores > 1 ? cores - 1 : 0, 4);
}

// Makes one copy into `target` as the software renderer makes it into a texture: unscaled copies
// are blits; scaled ones (from a texture that scales smoothly) are stretched, and when the copy
// tints, fades or blends they are stretched first into a scratch surface that is then blitted with
// those.
// An unscaled blit as SDL_BlitSurface makes it, through the renderer's own blits where they give
// SDL's pixels (ARGB8888 into ARGB8888, without blending or with alpha blending).
void BlitLikeSdl(SDL_Surface* source, const SDL_Rect& from, SDL_Surface* target, const SDL_Rect& to, std::uint32_t rgba,
                 SDL_BlendMode blend, bool hasFrameBlits)
{
    if (hasFrameBlits && source->format->format == SDL_PIXELFORMAT_ARGB8888 &&
        target->format->format == SDL_PIXELFORMAT_ARGB8888 &&
        (blend == SDL_BLENDMODE_NONE || blend == SDL_BLENDMODE_BLEND)) {
        const SDL_Rect& clip = target->clip_rect;
        BlitUnscaled({static_cast<const std::uint32_t*>(source->pixels), source->pitch, source->w, source->h},
                              {from.x, from.y, from.w, from.h},
                              {static_cast<std::uint32_t*>(target->pixels), target->pitch, target->w, target->h, true},
                              to.x, to.y, {clip.x, clip.y, clip.w, clip.h}, rgba, blend == SDL_BLENDMODE_BLEND);
        return;
    }
    SDL_SetSurfaceColorMod(source, static_cast<Uint8>(rgba >> 24), static_cast<Uint8>(rgba >> 16),
                           static_cast<Uint8>(rgba >> 8));
    SDL_SetSurfaceAlphaMod(source, static_cast<Uint8>(rgba));
    SDL_SetSurfaceBlendMode(source, blend);
    SDL_Rect sourceRect = from;
    SDL_Rect targetRect = to;
    SDL_BlitSurface(source, &sourceRect, target, &targetRect);
}

void PaintCopyLikeRenderer(SDL_Surface* source, SDL_Surface* target, const SDL_Rect& from, const SDL_Rect& to,
                           std::uint32_t rgba, SDL_BlendMode blend, bool hasFrameBlits)
{
    const auto r = static_cast<Uint8>(rgba >> 24);
    const auto g = static_cast<Uint8>(rgba >> 16);
    const auto b = static_cast<Uint8>(rgba >> 8);
    const auto a = static_cast<Uint8>(rgba);
    if (from.w == to.w && from.h == to.h) {
        BlitLikeSdl(source, from, target, to, rgba, blend, hasFrameBlits);
        return;
    }
    SDL_SetSurfaceColorMod(source, r, g, b);
    SDL_SetSurfaceAlphaMod(source, a);
    SDL_SetSurfaceBlendMode(source, blend);
    SDL_Rect sourceRect = from;
    SDL_Rect targetRect = to;
    const bool modulated = (r & g & b) != 0xFF || a != 0xFF || blend != SDL_BLENDMODE_NONE;
    if (!modulated) {
        SDL_SoftStretchLinear(source, &sourceRect, target, &targetRect);
        return;
    }
    const SurfacePtr scaled(SDL_CreateRGBSurfaceWithFormat(0, to.w, to.h, 32, source->format->format));
    if (scaled == nullptr) return;
    SDL_SoftStretchLinear(source, &sourceRect, scaled.get(), nullptr);
    BlitLikeSdl(scaled.get(), SDL_Rect{0, 0, to.w, to.h}, target, to, rgba, blend, hasFrameBlits);
}

// The surfaces behind a list of handles, for a worker that reads them while the handles stay here.
std::vector<SDL_Surface*> Borrowed(const std::vector<SurfacePtr>& surfaces)
{
    std::vector<SDL_Surface*> borrowed;
    borrowed.reserve(surfaces.size());
    for (const SurfacePtr& surface : surfaces) borrowed.push_back(surface.get());
    return borrowed;
}

}  // namespace

// Runs the painting of prepared textures; the threads start with the first job and end when the
// cache waits for all of them.
class PreparedTextures::PaintWorkers {
public:
    explicit PaintWorkers(std::size_t count) : _count(count) {}
    ~PaintWorkers() { Wait(); }

    void Submit(std::function<void()> job)
    {
        {
            const std::lock_guard lock(_mutex);
            _jobs.push_back(std::move(job));
        }
        _wake.notify_one();
        if (_threads.size() < _count) {
            DetectCpuFeaturesBeforeThreads();
            _threads.emplace_back([this] { Run(); });
        }
    }

    // Returns once every job submitted is done.
    void Wait()
    {
        {
            const std::lock_guard lock(_mutex);
            _isStopping = true;
        }
        _wake.notify_all();
        for (auto& thread : _threads) thread.join();
        _threads.clear();
        _isStopping = false;
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [this] { return !_jobs.empty() || _isStopping; });
                if (_jobs.empty()) break;
                job = std::move(_jobs.front());
                _jobs.pop_front();
            }
            job();
        }
        // SDL keeps an error text per thread; this thread's goes with it.
        SDL_TLSCleanup();
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    std::size_t _count;
    bool _isStopping = false;
};

std::size_t PreparedKeyHash::operator()(const PreparedKey& key) const
{
    std::size_t hash = std::hash<const void*>{}(key.source);
    for (const int part :
         {static_cast<int>(key.version), key.sourceX, key.sourceY, key.sourceWidth, key.sourceHeight, key.type,
          key.width, key.height, static_cast<int>(key.rgb), key.pixelsPerUnitX, key.pixelsPerUnitY}) {
        hash = hash * 1000003u ^ static_cast<std::size_t>(static_cast<unsigned>(part));
    }
    return hash;
}

PreparedTextures::PreparedTextures(SDL_Renderer* renderer, DesktopResources& resources, bool hasFrameBlits)
    : _renderer(renderer),
      _resources(resources),
      _hasFrameBlits(hasFrameBlits),
      _workerCount(WorkerCount())
{}

PreparedTextures::~PreparedTextures()
{
    // No worker may be painting a texture as it goes.
    FinishPreparing();
}

void PreparedTextures::SetWorkerCount(std::size_t count)
{
    FinishPreparing();
    _workers.reset();
    _workerCount = count;
}

void PreparedTextures::StartFrame(std::uint64_t frame, int outputWidth, int outputHeight, bool isPreparingAtOnce)
{
    _frame = frame;
    _outputWidth = outputWidth;
    _outputHeight = outputHeight;
    _isPreparingAtOnce = isPreparingAtOnce;
}

bool PreparedTextures::IsWithinOutput(const PreparedKey& key) const
{
    // A picture larger than the output is drawn as it is, cut to the output.
    return key.width > 0 && key.height > 0 && key.width <= _outputWidth && key.height <= _outputHeight;
}

const Prepared* PreparedTextures::Find(const PreparedKey& key)
{
    if (!IsWithinOutput(key)) return nullptr;
    const auto found = _prepared.find(key);
    if (found == _prepared.end() || found->second.texture == nullptr) return nullptr;
    found->second.lastFrame = _frame;
    return &found->second;
}

const Prepared* PreparedTextures::Make(const PreparedKey& key, Paint paint)
{
    if (!IsWithinOutput(key)) return nullptr;
    auto found = _prepared.find(key);
    if (found == _prepared.end()) {
        if (_prepared.size() >= MAX_PREPARED) return nullptr;
        found = _prepared.emplace(key, Prepared{nullptr, _frame}).first;
        if (!_isPreparingAtOnce) return nullptr;
    }
    Prepared& prepared = found->second;
    const std::uint64_t last = prepared.lastFrame;
    prepared.lastFrame = _frame;
    if (prepared.texture != nullptr) return &prepared;
    if (last + 1 != _frame && !_isPreparingAtOnce) return nullptr;
    const std::int64_t pixels = std::int64_t{key.width} * key.height;
    if (_preparedPixels + pixels > PREPARED_OUTPUTS * _outputWidth * std::int64_t{_outputHeight}) return nullptr;
    // A frame that prepares many pictures at once has them scaled side by side.
    if (PrepareAside(prepared, key, paint)) return &prepared;

    prepared.texture.reset(
        SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, key.width, key.height));
    prepared.serial = _nextSerial++;
    if (prepared.texture != nullptr) _preparedPixels += pixels;
    if (prepared.texture == nullptr || SDL_SetRenderTarget(_renderer, prepared.texture.get()) != 0) {
        Release(prepared);
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 0);
    SDL_RenderClear(_renderer);
    // Painted at once, before the output's copies of it.
    paint(nullptr);
    KeepPixelsAtHand(prepared, key.width, key.height);
    SDL_SetRenderTarget(_renderer, nullptr);
    SDL_SetTextureBlendMode(prepared.texture.get(), SDL_BLENDMODE_BLEND);
    return &prepared;
}

void PreparedTextures::Release(Prepared& prepared)
{
    if (prepared.texture == nullptr) return;
    int width = 0;
    int height = 0;
    SDL_QueryTexture(prepared.texture.get(), nullptr, nullptr, &width, &height);
    _preparedPixels -= std::int64_t{width} * height;
    prepared.texture.reset();
}

void PreparedTextures::KeepPixelsAtHand(Prepared& prepared, int width, int height)
{
    if (!_hasFrameBlits) return;
    // The painted pixels move to a streaming texture, whose pixels the renderer's own blits can
    // read; a render target's cannot be reached.
    TexturePtr streaming(
        SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height));
    void* pixels = nullptr;
    int pitch = 0;
    if (streaming == nullptr || SDL_LockTexture(streaming.get(), nullptr, &pixels, &pitch) != 0) return;
    const bool read = SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) == 0;
    SDL_UnlockTexture(streaming.get());
    if (read) prepared.texture = std::move(streaming);
}

bool PreparedTextures::PrepareAside(Prepared& prepared, const PreparedKey& key, Paint paint)
{
    const bool onWorker = _isPreparingAtOnce && _workerCount > 0;
    // Painted here only where the copies' blits are the renderer's own: SDL's scalar ones are what
    // painting through its render target costs.
    if (!_paintsOwnCopies || (!onWorker && !_hasFrameBlits)) return false;
    // The copies the painting would make, and the pixels they read.
    _paintCopies.clear();
    paint(&_paintCopies);
    if (_paintCopies.empty()) return false;
    // The shared pixels go back with `pending` on every way out.
    PendingPaint pending;
    for (const PaintCopy& copy : _paintCopies) {
        SurfacePtr shared = _resources.SharePixels(copy.texture);
        // Painted at once, the copies may also read a streaming texture's own pixels, which a worker
        // could see change under it.
        BlitSource own;
        if (shared == nullptr && !onWorker && TexturePixels(copy.texture, own)) {
            shared.reset(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(own.pixels), own.width,
                                                            own.height, 32, own.pitch, SDL_PIXELFORMAT_ARGB8888));
        }
        const SDL_Surface* source = shared.get();
        if (shared != nullptr) pending.sources.push_back(std::move(shared));
        // SDL would cut a copy reaching past either surface, or scale it through a scratch surface;
        // the workers scale smoothly only, as the game's textures do.
        const bool scaled = copy.sourceWidth != copy.targetWidth || copy.sourceHeight != copy.targetHeight;
        if (source == nullptr || (scaled && !copy.linear) || copy.sourceX < 0 || copy.sourceY < 0 ||
            copy.sourceWidth <= 0 || copy.sourceHeight <= 0 || copy.sourceX + copy.sourceWidth > source->w ||
            copy.sourceY + copy.sourceHeight > source->h || copy.targetX < 0 || copy.targetY < 0 ||
            copy.targetWidth <= 0 || copy.targetHeight <= 0 || copy.targetX + copy.targetWidth > key.width ||
            copy.targetY + copy.targetHeight > key.height) {
            return false;
        }
    }
    TexturePtr made(
        SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, key.width, key.height));
    void* pixels = nullptr;
    int pitch = 0;
    if (made == nullptr || SDL_LockTexture(made.get(), nullptr, &pixels, &pitch) != 0) return false;
    SDL_Texture* texture = made.get();
    prepared.texture = std::move(made);
    prepared.serial = _nextSerial++;
    _preparedPixels += std::int64_t{key.width} * key.height;
    ++_preparedAside;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    if (!onWorker) {
        PaintCopies(_paintCopies, Borrowed(pending.sources), pixels, pitch, key.width, key.height, _hasFrameBlits);
        SDL_UnlockTexture(texture);
        return true;
    }
    pending.texture = texture;
    if (_workers == nullptr) _workers = std::make_unique<PaintWorkers>(_workerCount);
    _workers->Submit([copies = _paintCopies, sources = Borrowed(pending.sources), pixels, pitch, key,
                      hasFrameBlits = _hasFrameBlits] {
        PaintCopies(copies, sources, pixels, pitch, key.width, key.height, hasFrameBlits);
    });
    _pendingPaints.push_back(std::move(pending));
    return true;
}

void PreparedTextures::PaintCopies(const std::vector<PaintCopy>& copies, std::span<SDL_Surface* const> sources,
                                   void* pixels, int pitch, int width, int height, bool hasFrameBlits)
{
    // Surfaces of this thread's own over the shared pixels: a blit changes the surface it reads.
    const SurfacePtr target(
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch, SDL_PIXELFORMAT_ARGB8888));
    if (target == nullptr) return;
    // Blank, as a target texture starts.
    SDL_FillRect(target.get(), nullptr, 0);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const PaintCopy& copy = copies[i];
        const SDL_Surface* shared = sources[i];
        const SurfacePtr source(SDL_CreateRGBSurfaceWithFormatFrom(shared->pixels, shared->w, shared->h, 32,
                                                                   shared->pitch, shared->format->format));
        if (source == nullptr) continue;
        PaintCopyLikeRenderer(source.get(), target.get(),
                              {copy.sourceX, copy.sourceY, copy.sourceWidth, copy.sourceHeight},
                              {copy.targetX, copy.targetY, copy.targetWidth, copy.targetHeight}, copy.rgba,
                              static_cast<SDL_BlendMode>(copy.blend), hasFrameBlits);
    }
}

void PreparedTextures::FinishPreparing()
{
    if (_pendingPaints.empty()) return;
    _workers->Wait();
    for (PendingPaint& pending : _pendingPaints) SDL_UnlockTexture(pending.texture);
    // Gives the shared pixels back.
    _pendingPaints.clear();
}

int PreparedTextures::TakePreparedAside()
{
    return std::exchange(_preparedAside, 0);
}

void PreparedTextures::Sweep()
{
    if (_frame % KEEP_PREPARED_FRAMES != 0) return;
    for (auto it = _prepared.begin(); it != _prepared.end();) {
        if (it->second.lastFrame + KEEP_PREPARED_FRAMES < _frame) {
            Release(it->second);
            it = _prepared.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace zarnavo::platform::sdl
