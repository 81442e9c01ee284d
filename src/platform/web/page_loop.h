#pragma once

#include <functional>

namespace zarnavo::platform::web {

// Hands the page's frames to `frame`, one per animation frame of the browser, until it returns
// false. Returns at once: the browser runs the loop, and the page keeps it until it is closed.
void RunPageLoop(std::function<bool()> frame);

// Times the loop's frames by the browser's animation frames again; inside the loop, after the
// canvas is opened, since SDL's renderer sets the loop's timing as its swap interval says.
void FollowAnimationFrames();

}  // namespace zarnavo::platform::web
