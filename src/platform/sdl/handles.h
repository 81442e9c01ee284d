#pragma once

#include <cstdint>
#include <memory>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;
typedef struct _TTF_Font TTF_Font;

namespace zarnavo::platform::sdl {

// Owning handles for what SDL and its font library hand out: each gives its object back the one way
// SDL wants it given back, once, when the handle goes, on every path out of the code that holds it.
// The deleters are defined beside SDL's headers, so a header that keeps a handle includes none of
// them. A handle is destroyed on the thread that uses the object, as SDL asks; a texture's before
// its renderer's, a renderer's before its window's.
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const;
};
struct SurfaceDeleter {
    // Drops one reference: a surface shared by raising its reference count goes with the last.
    void operator()(SDL_Surface* surface) const;
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const;
};
struct WindowDeleter {
    void operator()(SDL_Window* window) const;
};
struct FontDeleter {
    // Before the font library is shut down.
    void operator()(TTF_Font* font) const;
};
struct WavDeleter {
    void operator()(std::uint8_t* samples) const;
};

using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;
// The samples of a sound file as SDL_LoadWAV gives them.
using WavBuffer = std::unique_ptr<std::uint8_t, WavDeleter>;

}  // namespace zarnavo::platform::sdl
