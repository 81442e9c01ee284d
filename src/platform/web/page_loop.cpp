#include "platform/web/page_loop.h"

#include <emscripten.h>

#include <utility>

namespace zarnavo::platform::web {

namespace {

void RunFrame(void* context)
{
    const auto& frame = *static_cast<std::function<bool()>*>(context);
    if (!frame()) emscripten_cancel_main_loop();
}

}  // namespace

void RunPageLoop(std::function<bool()> frame)
{
    // The loop lives as long as the page: the browser ends it, not this program.
    auto* kept = new std::function<bool()>(std::move(frame));
    emscripten_set_main_loop_arg(RunFrame, kept, 0, false);
}

void FollowAnimationFrames()
{
    emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

}  // namespace zarnavo::platform::web
