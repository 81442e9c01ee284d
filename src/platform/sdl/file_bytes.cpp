/*
 * Holds a file's bytes either as a memory mapping or as a vector, with a non-null _mapped marking
 * which one is in use. Load drops what was held, tries the mapping where the build allows it, and
 * otherwise reads the file through a stream. Moves hand the mapping over, so one object at a time
 * unmaps it.
 */
#include "platform/sdl/file_bytes.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#if defined(ZARNAVO_MAP_FILES)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarnavo::platform::sdl {

namespace {

bool ReadWhole(const std::filesystem::path& file, std::vector<unsigned char>& data)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    // Read in one piece where the size is known: a font is hundreds of kilobytes.
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) {
        // Without a known size the stream is read byte by byte to its end.
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    }
    data.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Fewer bytes than the size may arrive, if the file shrank meanwhile; the vector is cut to
    // what was read, and that counts as success.
    data.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

}  // namespace

FileBytes::~FileBytes()
{
    Release();
}

// The source is left with a null mapping, so its destructor does not unmap the bytes taken here.
FileBytes::FileBytes(FileBytes&& other) noexcept
    : _mapped(std::exchange(other._mapped, nullptr)),
      _mappedSize(std::exchange(other._mappedSize, 0)),
      _read(std::move(other._read))
{}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept
{
    // Without this test, a self-move would release the very bytes it is meant to keep.
    if (this != &other) {
        Release();
        _mapped = std::exchange(other._mapped, nullptr);
        _mappedSize = std::exchange(other._mappedSize, 0);
        _read = std::move(other._read);
    }
    return *this;
}

void FileBytes::Release()
{
#if defined(ZARNAVO_MAP_FILES)
    if (_mapped != nullptr) munmap(const_cast<unsigned char*>(_mapped), _mappedSize);
#endif
    _mapped = nullptr;
    _mappedSize = 0;
    _read.clear();
}

bool FileBytes::Load(const std::filesystem::path& file)
{
    Release();
#if defined(ZARNAVO_MAP_FILES)
    const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status {};
    // Only a regular file is mapped: its size is what the mapping covers.
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        const auto size = static_cast<std::size_t>(status.st_size);
        void* memory = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (memory != MAP_FAILED) {
            // A mapping outlives its descriptor, so the descriptor can go at once.
            close(descriptor);
            _mapped = static_cast<const unsigned char*>(memory);
            _mappedSize = size;
            return true;
        }
    }
    // Empty files, files that are not regular and failed mappings come here and are read instead;
    // mmap refuses a length of zero.
    close(descriptor);
#endif
    return ReadWhole(file, _read);
}

}  // namespace zarnavo::platform::sdl
