#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zarnavo::platform::desktop {

// Libraries the game opens when it first needs them rather than at its start. The program is linked
// with -z now, so the loader binds every symbol of every linked library before main; curl and
// libnotify alone bring some eighty libraries (TLS, Kerberos, LDAP, GLib, GIO, ...) that nothing
// before the first frame uses.
//
// A library is opened once for the whole process and stays to its end: GLib and the TLS libraries
// under curl are not made to be unloaded, and the functions taken from it stay valid for good.

// What the program uses of one library: Bind sets each function of a table, typed as its
// declaration in the library's header, from the library's symbol of that name.
class LibrarySymbols {
public:
    LibrarySymbols(void* handle, std::string_view file) : _handle(handle), _file(file) {}

    template <class Function>
    void Bind(const char* name, Function*& function)
    {
        // dlsym gives an object pointer; POSIX guarantees it converts to the function's type.
        function = reinterpret_cast<Function*>(Find(name));
    }

    // Whether every function was found; the first one missing is said on stderr.
    bool IsComplete() const { return _missing.empty(); }

private:
    void* Find(const char* name);

    void* _handle;
    std::string _file;
    std::string _missing;
};

// The handle of the shared library `file` (a name such as "libcurl.so.4", found as the loader finds
// the program's own libraries), opened on the first call for it; nullptr if it cannot be opened,
// which is said on stderr.
void* OpenLibrary(const std::string& file);

// The table of functions `bind` takes from the library `file`, made on the first call for that file
// and kept for the rest of the process; nullptr, on this call and every later one, when the library
// cannot be opened or lacks one of the functions. Safe from any thread.
template <class Table>
const Table* LoadLibraryFunctions(const std::string& file, void (*bind)(LibrarySymbols&, Table&))
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<const Table>, std::less<>> loaded;
    const std::lock_guard lock(mutex);
    if (const auto found = loaded.find(file); found != loaded.end()) return found->second.get();
    std::unique_ptr<Table> table;
    if (void* handle = OpenLibrary(file)) {
        LibrarySymbols symbols(handle, file);
        table = std::make_unique<Table>();
        bind(symbols, *table);
        // The library stays open even so: what it started when it was opened may not be undone.
        if (!symbols.IsComplete()) table.reset();
    }
    return loaded.emplace(file, std::move(table)).first->second.get();
}

}  // namespace zarnavo::platform::desktop
