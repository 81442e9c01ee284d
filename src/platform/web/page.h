#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zarnavo::platform::web {

// What the program and the page's own script (web/shell.html, the page's tests) tell each other.

// Tells the page's script that the first frame is on the screen (its tests and its timer wait for
// it), and stops showing its loading text.
void MarkFirstFrame();

// What the page's script measures of the page (Module.zarnavoMeasurePage): its width and height
// in CSS pixels, its safe-area insets (top, right, bottom, left) and its device pixel ratio; zeros
// and a ratio of 1 when the script has no measure.
std::array<double, 7> MeasurePage();

// Shows a notice on the page in place of the game.
void ShowPageNotice(const std::string& text);

// Calls `changed` at once when the page is hidden (another app, another tab, the screen locked) or
// left, with true, and when it shows again, with false: a hidden page runs no frames that could
// learn of it later.
void WatchPageVisibility(std::function<void(bool hidden)> changed);

// Notes the touches the browser took away (touchcancel: a system gesture, an alert), which SDL
// reports as lifts. A new touch with the same identifier starts afresh.
void WatchTouchCancels();
// Whether the lift of that finger was a cancelled touch; asked once per lift.
bool TakeTouchCancel(std::int64_t finger);

// Tells the page whether the game is in the background, its sounds held (Module.zarnavoInBackground).
void NoteBackground(bool isBackground);

// Keeps the time of the last few thousand frames for the page's benchmark.
void NoteFrameTime(double milliseconds);

// Answers the page's tests' question where a node is (zarnavo_describe_node): `describe` gives the
// JSON answer for a node's name, or an empty text when there is none.
void AnswerNodeQueries(std::function<std::string(std::string_view name)> describe);

}  // namespace zarnavo::platform::web
