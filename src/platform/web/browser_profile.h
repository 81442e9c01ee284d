#pragma once

#include <string>

namespace zarnavo::platform::web {

// The profile folder kept in the browser's IndexedDB (Emscripten's IDBFS): the page's file system
// holds the files while it runs; they are read from the database before the game starts and written
// back after each save. A save counts as done only once the database has taken it.
class BrowserProfile {
public:
    enum class State { Loading, Ready, Failed, HeldByAnotherGame };

    // Takes the browser's lock of the profile, then mounts the database at `dir` (made if missing)
    // and starts reading it.
    explicit BrowserProfile(const std::string& dir);
    BrowserProfile(const BrowserProfile&) = delete;
    BrowserProfile& operator=(const BrowserProfile&) = delete;

    // Ready once the saved files are in place; Failed when the browser keeps no database for the
    // page (the game then plays without keeping anything, and says so); HeldByAnotherGame while
    // another tab or window of the browser plays on the profile (Loading follows once it is gone).
    State Loaded() const;

    // Writes the files to the database unless a write is running (then once it has ended).
    void Store();
    // Writes the files to the database at once, beside a write that is running: for a page being
    // hidden or left, which may run no later frame to start the next write.
    void StoreNow();
    // Takes the answer of the last write; call once per frame.
    void Poll();
    // Why the last write (or the loading) failed; empty after one that succeeded.
    const std::string& Failure() const { return _failure; }

private:
    bool _isWanted = false;
    bool _isRunning = false;
    std::string _failure;
};

}  // namespace zarnavo::platform::web
