/*
 * Reads PNG files into ARGB8888 surfaces and writes surfaces out as RGB PNGs. Loading takes the
 * whole file into memory, and libpng pulls its bytes from there through a callback while it
 * decodes straight into the surface's rows. An error in libpng jumps out of the decoding, so the
 * surface and the row table hang on a plain struct that the loader cleans up on success and
 * failure alike. Saving goes through libpng's simplified png_image interface and needs none of
 * this.
 */
#include "platform/sdl/png_surface.h"

#include "platform/sdl/file_bytes.h"

#include <SDL.h>
#include <png.h>

#include <csetjmp>
#include <cstring>

namespace zarnavo::platform::sdl {

namespace {

// What libpng reads from, and where its error lands; plain data, as it crosses a longjmp.
struct Decoding {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    // Bytes handed out so far; never above `size`, which the subtraction in ReadBytes relies on.
    std::size_t at = 0;
    SDL_Surface* surface = nullptr;
    png_bytep* rows = nullptr;
    char error[200] = {};
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* decoding = static_cast<Decoding*>(png_get_io_ptr(png));
    // With 100 bytes of which 90 are read, a request for 20 exceeds the 10 left and fails.
    // png_error does not return, so the copy below is not reached.
    if (length > decoding->size - decoding->at) png_error(png, "the file ends early");
    std::memcpy(out, decoding->data + decoding->at, length);
    decoding->at += length;
}

// libpng requires that an error handler never returns: this one keeps the message, cut to the
// buffer, and jumps to the setjmp in DecodeInto.
void OnError(png_structp png, png_const_charp message)
{
    auto* decoding = static_cast<Decoding*>(png_get_error_ptr(png));
    SDL_strlcpy(decoding->error, message != nullptr ? message : "damaged", sizeof decoding->error);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The decoding proper, between setjmp and libpng's errors: nothing here has a destructor, and what
// outlives an error is kept in `decoding`.
bool DecodeInto(png_structp png, png_infop info, Decoding& decoding)
{
    // The jump target is valid only until this function returns, so the libpng calls that read the
    // file all stay in here.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_read_fn(png, &decoding, &ReadBytes);
#ifdef PNG_IGNORE_ADLER32
    // Every chunk's CRC covers the compressed bytes already.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    // The limit also keeps the later casts to int and the size of the row table in range.
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        png_error(png, "the picture's size is out of range");
    // Eight bits for each of four channels, whatever the file holds.
    png_set_expand(png);
    // Keeps the high byte of each 16-bit sample.
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // A tRNS chunk counts as alpha, since png_set_expand turns it into a full channel; a filler is
    // for pictures with neither.
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    // ARGB8888 is B, G, R, A in memory here.
    png_set_bgr(png);
    if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
#else
    // And A, R, G, B here.
    if (!hasAlpha)
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    else
        png_set_swap_alpha(png);
#endif
    // Asked for before the update below, which settles the row layout; png_read_image then runs
    // the passes of an interlaced picture itself.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The rows are written straight into the surface, so a longer one would run past its place: a
    // picture 100 wide must give exactly 400 bytes.
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "unexpected row layout");
    decoding.surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 32,
                                                      SDL_PIXELFORMAT_ARGB8888);
    if (decoding.surface == nullptr) png_error(png, "no memory for the pixels");
    decoding.rows = static_cast<png_bytep*>(SDL_malloc(sizeof(png_bytep) * height));
    if (decoding.rows == nullptr) png_error(png, "no memory for the rows");
    for (png_uint_32 y = 0; y < height; ++y) {
        decoding.rows[y] = static_cast<png_bytep>(decoding.surface->pixels) +
                           std::size_t{y} * static_cast<std::size_t>(decoding.surface->pitch);
    }
    png_read_image(png, decoding.rows);
    // Reads on to the end chunk, so a file cut off after its pixels still fails.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

sdl::SurfacePtr LoadPngSurface(const std::filesystem::path& file, std::string& error)
{
    FileBytes bytes;
    if (!bytes.Load(file)) {
        error = "it cannot be opened";
        return nullptr;
    }
    // The size is tested first, as the comparison reads eight bytes. It consumes nothing: `at`
    // starts at 0 and libpng reads the signature again.
    if (bytes.Size() < 8 || png_sig_cmp(bytes.Data(), 0, 8) != 0) {
        error = "it is not a PNG file";
        return nullptr;
    }
    Decoding decoding;
    decoding.data = bytes.Data();
    decoding.size = bytes.Size();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decoding, &OnError, &OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool started = info != nullptr;
    const bool decoded = started && DecodeInto(png, info, decoding);
    png_destroy_read_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr, nullptr);
    SDL_free(decoding.rows);
    // Takes ownership before the result is looked at, so a half-decoded surface is freed on the
    // way out.
    sdl::SurfacePtr surface(decoding.surface);
    if (!decoded) {
        error = started ? decoding.error : "no memory for the decoder";
        return nullptr;
    }
    return surface;
}

bool SavePngSurface(SDL_Surface& surface, const std::filesystem::path& file, std::string& error)
{
    // A screenshot is read back as RGB already: only another format is converted.
    const bool isRgb = surface.format->format == SDL_PIXELFORMAT_RGB24;
    const sdl::SurfacePtr converted(isRgb ? nullptr : SDL_ConvertSurfaceFormat(&surface, SDL_PIXELFORMAT_RGB24, 0));
    SDL_Surface* rgb = isRgb ? &surface : converted.get();
    if (rgb == nullptr) {
        error = SDL_GetError();
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(rgb->w);
    image.height = static_cast<png_uint_32>(rgb->h);
    image.format = PNG_FORMAT_RGB;
    // The pitch is passed because rows may be padded: five RGB pixels take 15 bytes, but a row may
    // take 16.
    const bool saved = png_image_write_to_file(&image, file.c_str(), 0, rgb->pixels, rgb->pitch, nullptr) != 0;
    if (!saved) error = image.message[0] != '\0' ? image.message : "it cannot be written";
    png_image_free(&image);
    return saved;
}

}  // namespace zarnavo::platform::sdl
