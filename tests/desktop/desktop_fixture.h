/*
 * Gives tests real files to load and a way to check what was drawn. TempDir supplies a scratch
 * directory, WritePng and WriteWav fill it with generated pictures and tones, creating parent
 * directories as needed, and PixelAt reads a surface back as an Rgba that can be compared and
 * printed. The audio driver is chosen during static initialisation, before any test body runs.
 */
#pragma once

#include "platform/image_codec.h"
#include "platform/picture.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zarnavo::desktop_test {

// Tests never reach a sound card or a display.
inline const bool QUIET_DRIVERS = [] {
    // The last argument replaces a value already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}();

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(Rgba, Rgba) = default;
};

inline std::ostream& operator<<(std::ostream& out, Rgba c)
{
    // Without the int casts the stream would print each std::uint8_t as a character.
    return out << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

// A directory of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarnavo-desktop-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer; if it fails, _path
        // stays empty.
        if (mkdtemp(pattern.data()) != nullptr) _path = pattern;
    }
    ~TempDir()
    {
        std::error_code error;
        // With an error code, a failed removal is ignored rather than thrown as a filesystem_error
        // out of the destructor.
        std::filesystem::remove_all(_path, error);
    }
    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Writes a PNG whose pixel (x, y) (from the top-left) is paint(x, y).
inline void WritePng(const std::filesystem::path& file, int width, int height,
                     const std::function<Rgba(int, int)>& paint)
{
    std::filesystem::create_directories(file.parent_path());
    zarnavo::platform::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = paint(x, y);
            // Rows are packed without padding: at width 10, pixel (3, 2) starts at byte (2 * 10 +
            // 3) * 4 = 92.
            std::uint8_t* pixel = &picture.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                 static_cast<std::size_t>(x)) *
                                                4];
            pixel[0] = c.r;
            pixel[1] = c.g;
            pixel[2] = c.b;
            pixel[3] = c.a;
        }
    }
    const std::vector<std::uint8_t> png = zarnavo::platform::EncodePng(picture);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_FALSE(png.empty());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    ASSERT_TRUE(out.good()) << file;
}

// Writes a mono 16-bit WAV of a tone lasting `seconds`.
inline void WriteWav(const std::filesystem::path& file, double seconds)
{
    std::filesystem::create_directories(file.parent_path());
    const std::uint32_t rate = 22050;
    const auto samples = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::int16_t> data(samples);
    // A square wave that changes sign every 25 samples: a period of 50, or 441 Hz at this rate.
    for (std::uint32_t i = 0; i < samples; ++i) data[i] = static_cast<std::int16_t>((i / 25) % 2 ? 8000 : -8000);
    std::ofstream out(file, std::ios::binary);
    const auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // Counts the bytes after this field, 36 of header plus the samples: one second gives 36 +
    // 44100 = 44136.
    put32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(samples * 2);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(samples * 2));
}

// Reads pixels of a surface in any format.
inline Rgba PixelAt(SDL_Surface* surface, int x, int y)
{
    Uint32 value = 0;
    // Rows are stepped by pitch, which may exceed width times pixel size.
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    const int bytes = surface->format->BytesPerPixel;
    // Copies just this pixel's bytes, so narrower formats don't pick up their neighbour and
    // alignment doesn't matter.
    std::memcpy(&value, row + x * bytes, static_cast<std::size_t>(bytes));
    Rgba c;
    SDL_GetRGBA(value, surface->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

}  // namespace zarnavo::desktop_test
