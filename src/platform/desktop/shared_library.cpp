#include "platform/desktop/shared_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace zarnavo::platform::desktop {

void* OpenLibrary(const std::string& file)
{
    // Every symbol bound now, as the program's own libraries are (-z now); its symbols kept to
    // itself, so that they meet nothing else of the program's.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        std::fprintf(stderr, "zarnavo: %s cannot be loaded: %s\n", file.c_str(), error != nullptr ? error : "?");
    }
    return handle;
}

void* LibrarySymbols::Find(const char* name)
{
    ::dlerror();
    void* symbol = ::dlsym(_handle, name);
    if (symbol == nullptr && _missing.empty()) {
        _missing = name;
        std::fprintf(stderr, "zarnavo: %s has no %s: it is not used\n", _file.c_str(), name);
    }
    return symbol;
}

}  // namespace zarnavo::platform::desktop
