/*
 * Forwards each deleter to the SDL or SDL_ttf call that frees its kind of object; unique_ptr calls
 * a deleter only for a non-null pointer, so none of them checks for null.
 */
#include "platform/sdl/handles.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace zarnavo::platform::sdl {

void TextureDeleter::operator()(SDL_Texture* texture) const
{
    SDL_DestroyTexture(texture);
}

void SurfaceDeleter::operator()(SDL_Surface* surface) const
{
    SDL_FreeSurface(surface);
}

void RendererDeleter::operator()(SDL_Renderer* renderer) const
{
    SDL_DestroyRenderer(renderer);
}

void WindowDeleter::operator()(SDL_Window* window) const
{
    SDL_DestroyWindow(window);
}

void FontDeleter::operator()(TTF_Font* font) const
{
    TTF_CloseFont(font);
}

void WavDeleter::operator()(std::uint8_t* samples) const
{
    SDL_FreeWAV(samples);
}

}  // namespace zarnavo::platform::sdl
