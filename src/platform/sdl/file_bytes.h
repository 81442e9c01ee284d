#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace zarnavo::platform::sdl {

// A whole file's bytes, read-only, for as long as this lives. Mapped from the file where the system
// can, so that only the parts read are ever loaded (FreeType reads a font's tables and the glyphs
// drawn, a small part of a large font); read into memory otherwise. Installed assets are replaced
// by a new file, never rewritten in place, so a mapping keeps the bytes it had.
class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes();
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // False, with nothing held, when the file cannot be opened or read.
    bool Load(const std::filesystem::path& file);

    const unsigned char* Data() const { return _mapped != nullptr ? _mapped : _read.data(); }
    std::size_t Size() const { return _mapped != nullptr ? _mappedSize : _read.size(); }

private:
    void Release();

    const unsigned char* _mapped = nullptr;
    std::size_t _mappedSize = 0;
    std::vector<unsigned char> _read;
};

}  // namespace zarnavo::platform::sdl
