/*
 * Creates textures whose pixels stay within reach on SDL's software renderer, and hands those
 * pixels out. The creating functions pick streaming access there, and TexturePixels later
 * recognises such a texture by its access and its ARGB8888 format. A caller that gets false from
 * it has to draw through SDL instead.
 */
#include "platform/sdl/texture_pixels.h"

#include <SDL.h>

namespace zarnavo::platform::sdl {

bool IsSoftwareRenderer(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    return renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0 &&
           (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

sdl::TexturePtr CreatePixelTexture(SDL_Renderer* renderer, int width, int height)
{
    const int access = IsSoftwareRenderer(renderer) ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC;
    return sdl::TexturePtr(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, width, height));
}

sdl::TexturePtr CreateTextureOf(SDL_Renderer* renderer, SDL_Surface* surface)
{
    // A surface in another format is left to SDL, which converts it as it sees fit; the upload
    // below copies rows as they are and so needs the formats to match.
    if (surface == nullptr || surface->format->format != SDL_PIXELFORMAT_ARGB8888 || !IsSoftwareRenderer(renderer)) {
        return sdl::TexturePtr(SDL_CreateTextureFromSurface(renderer, surface));
    }
    sdl::TexturePtr texture(
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, surface->w, surface->h));
    if (texture == nullptr) return nullptr;
    // When the upload fails the handle destroys the new texture on return, so a caller gets a
    // filled texture or null.
    if (SDL_UpdateTexture(texture.get(), nullptr, surface->pixels, surface->pitch) != 0) return nullptr;
    return texture;
}

bool TexturePixels(SDL_Texture* texture, BlitSource& pixels)
{
    Uint32 format = 0;
    int access = 0;
    int width = 0;
    int height = 0;
    if (texture == nullptr || SDL_QueryTexture(texture, &format, &access, &width, &height) != 0 ||
        format != SDL_PIXELFORMAT_ARGB8888 || access != SDL_TEXTUREACCESS_STREAMING) {
        return false;
    }
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &locked, &pitch) != 0) return false;
    // The software renderer's lock hands out the texture's surface itself and its unlock copies
    // nothing back.
    SDL_UnlockTexture(texture);
    pixels = {static_cast<const std::uint32_t*>(locked), pitch, width, height};
    return true;
}

}  // namespace zarnavo::platform::sdl
