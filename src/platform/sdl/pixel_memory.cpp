#include "platform/sdl/pixel_memory.h"

#include <SDL.h>

#if defined(ZARNAVO_LARGE_PAGES)
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unordered_map>
#endif

namespace zarnavo::platform::sdl {

#if defined(ZARNAVO_LARGE_PAGES)

namespace {

constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t PAGE = 4096;

// The blocks mapped here, by their start, which is always on a large page: any other address is
// SDL's own allocator's without a lookup.
class LargeBlocks {
public:
    struct Block {
        std::size_t size = 0;    // as asked for
        std::size_t length = 0;  // as mapped
    };

    void* Map(std::size_t size)
    {
        if (size > SIZE_MAX - LARGE_PAGE - PAGE) return nullptr;
        const std::size_t length = (size + PAGE - 1) / PAGE * PAGE;
        // A large page more than needed, so that the block can start on one; the rest is given back.
        const std::size_t mapped = length + LARGE_PAGE;
        void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t block = (start + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
        if (block > start) munmap(raw, block - start);
        const std::uintptr_t end = start + mapped;
        if (end > block + length) munmap(reinterpret_cast<void*>(block + length), end - block - length);
        void* memory = reinterpret_cast<void*>(block);
        // Without large pages (switched off, or no kernel support) the block keeps small ones.
        madvise(memory, length, MADV_HUGEPAGE);
        try {
            const std::lock_guard lock(_mutex);
            _blocks.emplace(memory, Block{size, length});
        } catch (...) {
            munmap(memory, length);
            return nullptr;
        }
        return memory;
    }

    // The block that starts at `memory`, if it was mapped here; its size is 0 otherwise.
    Block Find(void* memory)
    {
        if (!MayBeMapped(memory)) return {};
        const std::lock_guard lock(_mutex);
        const auto found = _blocks.find(memory);
        return found != _blocks.end() ? found->second : Block{};
    }

    // Unmaps the block that starts at `memory`; false when it was not mapped here.
    bool Unmap(void* memory)
    {
        if (!MayBeMapped(memory)) return false;
        std::size_t length = 0;
        {
            const std::lock_guard lock(_mutex);
            const auto found = _blocks.find(memory);
            if (found == _blocks.end()) return false;
            length = found->second.length;
            _blocks.erase(found);
        }
        munmap(memory, length);
        return true;
    }

private:
    static bool MayBeMapped(void* memory)
    {
        return memory != nullptr && reinterpret_cast<std::uintptr_t>(memory) % LARGE_PAGE == 0;
    }

    std::mutex _mutex;
    std::unordered_map<void*, Block> _blocks;
};

LargeBlocks& Blocks()
{
    static LargeBlocks blocks;
    return blocks;
}

// SDL's allocator from before, which every other block comes from and goes back to.
struct Fallback {
    SDL_malloc_func malloc = nullptr;
    SDL_calloc_func calloc = nullptr;
    SDL_realloc_func realloc = nullptr;
    SDL_free_func free = nullptr;
};

Fallback& Original()
{
    static Fallback original;
    return original;
}

void* Allocate(std::size_t size)
{
    if (size >= LARGE_PAGE) {
        if (void* memory = Blocks().Map(size)) return memory;
    }
    return Original().malloc(size);
}

void* AllocateZeroed(std::size_t count, std::size_t size)
{
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    // A fresh mapping reads as zeros already.
    if (count * size >= LARGE_PAGE) {
        if (void* memory = Blocks().Map(count * size)) return memory;
    }
    return Original().calloc(count, size);
}

void Release(void* memory)
{
    if (Blocks().Unmap(memory)) return;
    Original().free(memory);
}

void* Resize(void* memory, std::size_t size)
{
    const LargeBlocks::Block block = Blocks().Find(memory);
    if (block.length == 0) {
        // SDL's own block, grown past a large page: moved into a mapping only when it is new.
        return memory == nullptr ? Allocate(size) : Original().realloc(memory, size);
    }
    void* moved = Allocate(size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, memory, block.size < size ? block.size : size);
    Blocks().Unmap(memory);
    return moved;
}

}  // namespace

void UseLargePagesForPixels()
{
    static const bool installed = [] {
        Fallback& original = Original();
        SDL_GetMemoryFunctions(&original.malloc, &original.calloc, &original.realloc, &original.free);
        Blocks();
        return SDL_SetMemoryFunctions(Allocate, AllocateZeroed, Resize, Release) == 0;
    }();
    static_cast<void>(installed);
}

#else

void UseLargePagesForPixels() {}

#endif

}  // namespace zarnavo::platform::sdl
