/*
 * Drains SDL's event queue and passes presses and releases to the node tree, from the mouse or
 * from one finger at a time. Window positions are converted to design units with the current view
 * before they reach the pointer. Quitting is only recorded as a flag for the caller to read, while
 * changes of focus and visibility go to the runtime as pause and resume.
 */
#include "platform/desktop/desktop_input.h"

#include "platform/node.h"
#include "platform/runtime.h"

#include <SDL.h>

namespace zarnavo::platform::desktop {

namespace {

// Where a press is let go when the window loses the pointer: far from every node, so no click.
constexpr Vec2 NOWHERE{1e9f, 1e9f};

}  // namespace

DesktopInput::DesktopInput(Node& root) : _pointer(root), _runtime(root.GetRuntime()) {}

void DesktopInput::Poll(int windowWidth, int windowHeight)
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) Handle(event, windowWidth, windowHeight);
}

void DesktopInput::Press(Vec2 point)
{
    _lastPoint = point;
    _pointer.Press(point);
}

void DesktopInput::Release(Vec2 point)
{
    _lastPoint = point;
    _pointer.Release(point);
}

void DesktopInput::Handle(const SDL_Event& event, int windowWidth, int windowHeight)
{
    // Worked out afresh for each event, so a new window size or view counts from the next event
    // on.
    const ViewMapping mapping =
        ViewMapping::Fit(static_cast<float>(windowWidth), static_cast<float>(windowHeight), _view);
    switch (event.type) {
    case SDL_QUIT: _quit = true; break;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) _quit = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL can also report a touch as mouse events, marked SDL_TOUCH_MOUSEID; taking them as
        // well would press twice for one finger.
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID && !_isFingerDown) {
            Press(mapping.ToDesign(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID && !_isFingerDown) {
            Release(mapping.ToDesign(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        }
        break;
    case SDL_FINGERDOWN:
        // A second finger, or one that lands during a mouse press, is ignored for its whole touch.
        if (!_isFingerDown && !_pointer.IsPressed()) {
            _isFingerDown = true;
            _finger = event.tfinger.fingerId;
            // Finger positions run from 0 to 1 across the window: 0.5 in a window 800 wide is 400.
            Press(mapping.ToDesign(event.tfinger.x * static_cast<float>(windowWidth),
                                   event.tfinger.y * static_cast<float>(windowHeight)));
        }
        break;
    case SDL_FINGERUP:
        if (_isFingerDown && event.tfinger.fingerId == _finger) {
            _isFingerDown = false;
            Release(mapping.ToDesign(event.tfinger.x * static_cast<float>(windowWidth),
                                     event.tfinger.y * static_cast<float>(windowHeight)));
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && _pointer.IsPressed()) {
            // The finger is forgotten too, so lifting it later releases nothing more and the next
            // touch can press.
            _isFingerDown = false;
            Release(NOWHERE);
        }
        if (_runtime != nullptr) {
            switch (event.window.event) {
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_FOCUS_LOST: _runtime->SetApplicationPaused(true); break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_FOCUS_GAINED: _runtime->SetApplicationPaused(false); break;
            default: break;
            }
        }
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        if (_runtime != nullptr) _runtime->SetApplicationPaused(true);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        if (_runtime != nullptr) _runtime->SetApplicationPaused(false);
        break;
    default: break;
    }
}

}  // namespace zarnavo::platform::desktop
