#pragma once

#include "platform/desktop/view_mapping.h"
#include "platform/geometry.h"
#include "platform/pointer_input.h"

#include <cstdint>

union SDL_Event;

namespace zarnavo::platform {
class Node;
class Runtime;
}  // namespace zarnavo::platform

namespace zarnavo::platform::desktop {

// Turns the window's events into the game's input: the left mouse button and the first finger on
// a touch screen press and release on the tree (through PointerInput); closing the window or the
// Escape key asks to quit; minimising, hiding or leaving the window sends the app to the
// background, and restoring, showing or returning to it brings it back (the runtime tells the
// game). The runtime's input phase calls Poll.
class DesktopInput {
public:
    // `root` is the root of the runtime's tree.
    explicit DesktopInput(Node& root);

    // The design-unit rectangle the window shows (the renderer's view).
    void SetView(Vec2 view) { _view = view; }

    // Takes every pending event; `windowWidth` and `windowHeight` are the window's size in the
    // units of its pointer events.
    void Poll(int windowWidth, int windowHeight);
    // Handles one event.
    void Handle(const SDL_Event& event, int windowWidth, int windowHeight);

    bool QuitRequested() const { return _quit; }
    bool IsPressed() const { return _pointer.IsPressed(); }
    // Where the last press or release landed, in design units.
    Vec2 LastPoint() const { return _lastPoint; }

private:
    void Press(Vec2 point);
    void Release(Vec2 point);

    PointerInput _pointer;
    Runtime* _runtime;
    Vec2 _view{640.0f, 1136.0f};
    Vec2 _lastPoint;
    std::int64_t _finger = 0;
    bool _isFingerDown = false;
    bool _quit = false;
};

}  // namespace zarnavo::platform::desktop
