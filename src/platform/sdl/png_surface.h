#pragma once

#include "platform/sdl/handles.h"

#include <filesystem>
#include <string>

namespace zarnavo::platform::sdl {

// Decodes a PNG file into a new ARGB8888 surface, the format the resources keep pictures in, with
// no conversion pass between: palette, grey and 16-bit pictures are widened and a picture without
// alpha comes out opaque. Each chunk's checksum is checked (a damaged file fails); zlib's own
// checksum of the same bytes is skipped. Null, with the reason in `error`, for a file that cannot
// be read, is no PNG or is damaged.
sdl::SurfacePtr LoadPngSurface(const std::filesystem::path& file, std::string& error);

// Writes a surface of any format SDL converts from as an RGB PNG, dropping alpha; false, with the
// reason in `error`, when the file cannot be written.
bool SavePngSurface(SDL_Surface& surface, const std::filesystem::path& file, std::string& error);

}  // namespace zarnavo::platform::sdl
