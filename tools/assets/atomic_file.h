#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace zarnavo::assets {

// Writes a build output through a temporary file renamed over it, so that a failed run never leaves
// a half-written file for the next build step to take; false with `error` set on failure.
inline bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes, std::string& error)
{
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        stream.close();
        if (!stream) {
            error = temporary.string() + ": cannot write";
            return false;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, file, renamed);
    if (renamed) {
        error = file.string() + ": " + renamed.message();
        return false;
    }
    return true;
}

}  // namespace zarnavo::assets
