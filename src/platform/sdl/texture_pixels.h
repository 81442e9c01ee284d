#pragma once

#include "platform/sdl/argb_blit.h"
#include "platform/sdl/handles.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace zarnavo::platform::sdl {

// On SDL's software renderer a texture is a surface in memory. A streaming texture lets its pixels be
// reached (locking it gives the surface's own pixels, not a copy), so the textures the game draws are
// made streaming there: the renderer then blits from them itself (see argb_blit.h). On the other
// renderers textures stay static, and their pixels are out of reach.

// Whether the renderer is SDL's software renderer.
bool IsSoftwareRenderer(SDL_Renderer* renderer);

// An ARGB8888 texture for pixels uploaded with SDL_UpdateTexture: streaming on the software renderer,
// static elsewhere.
sdl::TexturePtr CreatePixelTexture(SDL_Renderer* renderer, int width, int height);

// A texture of a surface's pixels, as SDL_CreateTextureFromSurface makes it; on the software renderer
// an ARGB8888 surface becomes a streaming texture.
sdl::TexturePtr CreateTextureOf(SDL_Renderer* renderer, SDL_Surface* surface);

// The pixels of a streaming ARGB8888 texture on the software renderer; false for any other texture.
// They stay where they are until the texture is destroyed or updated.
bool TexturePixels(SDL_Texture* texture, BlitSource& pixels);

}  // namespace zarnavo::platform::sdl
