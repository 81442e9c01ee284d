#include "platform/web/browser_profile.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

namespace zarnavo::platform::web {

namespace {

// The state the browser's callbacks leave in Module.zarnavoProfile: "load" is 0 while running, 1
// when done, 2 when failed (with "error") and 3 while another game holds the profile; "store" is 0
// while running, 1 when done, 2 when failed; "taken" marks a store answer already read.
//
// One game at a time plays on the profile, as on the desktop: the page takes the browser's lock of
// the profile's name (Web Locks) before it reads anything, and holds it for as long as it lives. A
// closed or crashed tab lets go of it with its page. A page that finds it taken waits for it, and
// reads the profile only once it has it, so that it never saves over the other game. A browser
// without Web Locks (a page not served over HTTPS or from localhost) plays without the guard.
// clang-format off
EM_JS(void, MountProfile, (const char* dir), {
    const path = UTF8ToString(dir);
    const profile = Module.zarnavoProfile = {load: 0, store: 1, taken: true, error: ""};
    const fail = (e) => { profile.load = 2; profile.error = String(e && e.message || e); };
    const mount = () => {
        try {
            FS.mkdirTree(path);
            // Without a database the folder stays in the page's memory (IDBFS would stop the program).
            if (typeof indexedDB === "undefined" || !indexedDB) throw new Error("no IndexedDB");
            FS.mount(IDBFS, {}, path);
            FS.syncfs(true, (e) => { if (e) fail(e); else profile.load = 1; });
        } catch (e) {
            fail(e);
        }
    };
    const locks = typeof navigator !== "undefined" ? navigator.locks : undefined;
    if (!locks || typeof locks.request !== "function") {
        mount();
        return;
    }
    const name = "zarnavo-profile:" + path;
    const holdForever = () => new Promise(() => {});
    locks.request(name, {ifAvailable: true}, (lock) => {
        if (lock) {
            mount();
            return holdForever();
        }
        profile.load = 3;
        locks.request(name, () => {
            profile.load = 0;
            mount();
            return holdForever();
        }).catch(fail);
        return undefined;
    }).catch(fail);
});

EM_JS(int, LoadState, (), { return Module.zarnavoProfile.load; });

EM_JS(void, StartStore, (), {
    const profile = Module.zarnavoProfile;
    profile.store = 0;
    profile.taken = false;
    try {
        FS.syncfs(false, (e) => {
            profile.store = e ? 2 : 1;
            profile.error = e ? String(e && e.message || e) : "";
        });
    } catch (e) {
        profile.store = 2;
        profile.error = String(e && e.message || e);
    }
});

// A write beside the one running, whose answer nothing waits for.
EM_JS(void, StartExtraStore, (), {
    try {
        FS.syncfs(false, () => {});
    } catch (e) {
    }
});

// 0 while running or when the answer was taken already, else the answer (1 or 2), once.
EM_JS(int, TakeStoreAnswer, (), {
    const profile = Module.zarnavoProfile;
    if (profile.store === 0 || profile.taken) return 0;
    profile.taken = true;
    return profile.store;
});

EM_JS(char*, ProfileError, (), {
    const text = Module.zarnavoProfile.error || "unknown error";
    const size = lengthBytesUTF8(text) + 1;
    const copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
});
// clang-format on

std::string ErrorText()
{
    const std::unique_ptr<char, decltype(&std::free)> text(ProfileError(), &std::free);
    return text != nullptr ? std::string(text.get()) : std::string("unknown error");
}

}  // namespace

BrowserProfile::BrowserProfile(const std::string& dir)
{
    MountProfile(dir.c_str());
}

BrowserProfile::State BrowserProfile::Loaded() const
{
    switch (LoadState()) {
    case 0: return State::Loading;
    case 1: return State::Ready;
    case 3: return State::HeldByAnotherGame;
    default: return State::Failed;
    }
}

void BrowserProfile::Store()
{
    _isWanted = true;
    if (_isRunning || LoadState() != 1) return;
    _isWanted = false;
    _isRunning = true;
    StartStore();
}

void BrowserProfile::StoreNow()
{
    if (_isRunning && LoadState() == 1) {
        StartExtraStore();
        return;
    }
    Store();
}

void BrowserProfile::Poll()
{
    if (LoadState() == 2) {
        // Without a database nothing is ever stored.
        if (_failure.empty()) _failure = "the browser keeps no storage for this page (" + ErrorText() + ")";
        return;
    }
    if (!_isRunning) return;
    const int answer = TakeStoreAnswer();
    if (answer == 0) return;
    _isRunning = false;
    _failure = answer == 1 ? std::string() : "the browser's storage refused it (" + ErrorText() + ")";
    if (_isWanted) Store();
}

}  // namespace zarnavo::platform::web
