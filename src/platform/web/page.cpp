/*
 * Carries calls between the C++ program and the page's JavaScript. Outgoing calls run EM_JS
 * bodies, several of which look for an optional hook on Module and do nothing, or use defaults,
 * when the page has not set it. Incoming calls enter through the two exported C functions at the
 * end, which pass them to handlers kept in function-local statics. WatchPageVisibility and
 * AnswerNodeQueries fill those handlers; until then an incoming call has no effect or gets an
 * empty answer.
 */
#include "platform/web/page.h"

#include <emscripten.h>

#include <utility>

namespace zarnavo::platform::web {

namespace {

// clang-format off
EM_JS(void, MarkFirstFrameOnPage, (), {
    if (typeof Module.onFirstFrame === "function") Module.onFirstFrame();
});

// `values` is a byte address and HEAPF64 is indexed in doubles of 8 bytes, hence the shift:
// address 4096 is index 512. The caller must provide room for seven doubles, in the order of
// `read`.
EM_JS(void, MeasurePageInto, (double* values), {
    const page = typeof Module.zarnavoMeasurePage === "function" ? Module.zarnavoMeasurePage() : null;
    const read = page ? [page.width, page.height, page.top, page.right, page.bottom, page.left, page.ratio]
                      : [0, 0, 0, 0, 0, 0, 1];
    for (let i = 0; i < 7; i++) HEAPF64[(values >> 3) + i] = Number(read[i]);
});

EM_JS(void, ShowNoticeOnPage, (const char* text), {
    if (typeof Module.zarnavoNotice === "function") Module.zarnavoNotice(UTF8ToString(text));
});

// An exception from the program's handler is logged here and does not leave the listener.
// "pageshow" also fires on a first load, so only a page restored from the browser's cache
// (`persisted`) counts as shown again. Leaving a page can report hidden twice, so the handler must
// bear repeats.
EM_JS(void, ListenToPageVisibility, (), {
    const tell = (hidden) => { try { _zarnavo_page_hidden(hidden ? 1 : 0); } catch (e) { console.warn(e); } };
    document.addEventListener("visibilitychange", () => tell(document.visibilityState === "hidden"));
    window.addEventListener("pagehide", () => tell(true));
    window.addEventListener("pageshow", (event) => { if (event.persisted) tell(false); });
});

// The capturing listener hears of a cancel before SDL does.
EM_JS(void, ListenToTouchCancels, (), {
    const cancelled = Module.zarnavoCancelledTouches = new Set();
    document.addEventListener("touchcancel", (event) => {
        for (const touch of event.changedTouches) cancelled.add(touch.identifier);
    }, true);
    document.addEventListener("touchstart", (event) => {
        for (const touch of event.changedTouches) cancelled.delete(touch.identifier);
    }, true);
});

// Set.delete returns true only when the identifier was present, so asking also uses up the note: a
// second call for the same lift gives 0.
EM_JS(int, TakeCancelledTouch, (double finger), {
    const cancelled = Module.zarnavoCancelledTouches;
    return cancelled && cancelled.delete(finger) ? 1 : 0;
});

EM_JS(void, NoteBackgroundOnPage, (int isBackground), {
    Module.zarnavoInBackground = isBackground !== 0;
});

// At 4096 entries the oldest 2048 are dropped in one go, which bounds the array without shifting
// it on each frame.
EM_JS(void, NoteFrameTimeOnPage, (double milliseconds), {
    const times = Module.zarnavoFrameTimes || (Module.zarnavoFrameTimes = []);
    if (times.length >= 4096) times.splice(0, 2048);
    times.push(milliseconds);
});
// clang-format on

std::function<void(bool)>& VisibilityChanged()
{
    static std::function<void(bool)> changed;
    return changed;
}

std::function<std::string(std::string_view)>& DescribeNode()
{
    static std::function<std::string(std::string_view)> describe;
    return describe;
}

}  // namespace

void MarkFirstFrame()
{
    MarkFirstFrameOnPage();
}

std::array<double, 7> MeasurePage()
{
    std::array<double, 7> values{};
    MeasurePageInto(values.data());
    return values;
}

void ShowPageNotice(const std::string& text)
{
    ShowNoticeOnPage(text.c_str());
}

void WatchPageVisibility(std::function<void(bool hidden)> changed)
{
    // The handler is stored before the listeners are added, so their first event already finds it.
    VisibilityChanged() = std::move(changed);
    ListenToPageVisibility();
}

void WatchTouchCancels()
{
    ListenToTouchCancels();
}

bool TakeTouchCancel(std::int64_t finger)
{
    // The page keeps touch identifiers as JavaScript numbers, so the finger must cross as a double
    // to match one in the set.
    return TakeCancelledTouch(static_cast<double>(finger)) != 0;
}

void NoteBackground(bool isBackground)
{
    NoteBackgroundOnPage(isBackground ? 1 : 0);
}

void NoteFrameTime(double milliseconds)
{
    NoteFrameTimeOnPage(milliseconds);
}

void AnswerNodeQueries(std::function<std::string(std::string_view name)> describe)
{
    DescribeNode() = std::move(describe);
}

}  // namespace zarnavo::platform::web

// For the page's tests: the answer of AnswerNodeQueries for a node's name, valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zarnavo_describe_node(const char* name);

const char* zarnavo_describe_node(const char* name)
{
    // Static, because the page reads the returned pointer after this function has ended.
    static std::string answer;
    answer.clear();
    const auto& describe = zarnavo::platform::web::DescribeNode();
    if (describe && name != nullptr) answer = describe(name);
    return answer.c_str();
}

// The page's visibility callback (ListenToPageVisibility); `hidden` is 1 when the page went out of
// sight or is being left, 0 when it shows again.
extern "C" EMSCRIPTEN_KEEPALIVE void zarnavo_page_hidden(int hidden);

void zarnavo_page_hidden(int hidden)
{
    const auto& changed = zarnavo::platform::web::VisibilityChanged();
    if (changed) changed(hidden != 0);
}
