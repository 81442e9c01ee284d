#pragma once

#include "platform/geometry.h"
#include "platform/node_handle.h"
#include "platform/pointer_input.h"
#include "platform/sdl/view_mapping.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

union SDL_Event;
struct SDL_KeyboardEvent;

namespace zarnavo::platform {
class Node;
class Runtime;
}  // namespace zarnavo::platform

namespace zarnavo::platform::sdl {

// What the keys press, by the names of the buttons' nodes. A name matches a node called so, or one
// whose name ends in "/" and the name (a stand-in screen's "StandIn/Interstitial/Close" is a
// "Close").
struct KeyMap {
    struct Shortcut {
        std::string key;  // the key's name as SDL names it ("Space", "Return", "Keypad Enter", "B")
        std::string button;
    };
    // On the screen under every overlay, each key presses its button.
    std::vector<Shortcut> shortcuts;
    // The root's children that hold the overlays, the one drawn on top first. An overlay is a child
    // of one of them that takes the taps over the whole view (a popup's or dialog's dimmed backdrop,
    // a stand-in screen); the newest is on top.
    std::vector<std::string> overlayLayers;
    // Escape in an overlay presses the first of these it has; with none of them, its only button
    // when that is one of `mainButtons` (an alert's).
    std::vector<std::string> closeButtons;
    // Enter in an overlay presses the button picked with Tab or the arrows, else the first of these
    // the overlay has. Space presses the picked button only.
    std::vector<std::string> mainButtons;
};

// Turns the window's events into the game's input: the left mouse button and the first finger on
// a touch screen press and release on the tree (through PointerInput); closing the window asks to
// quit; minimising, hiding or leaving the window sends the app to the background, and restoring,
// showing or returning to it brings it back (the runtime tells the game). The runtime's input phase
// calls Poll.
//
// Keys press buttons as a click does, through the same pointer press at the button's centre and
// its release when the key comes up, so that the button shows its pressed look, plays its sound and
// clicks only if a click there would reach it: a button that is covered, inactive, off the view or
// not interactable ignores its key. One press at a time: a key does nothing while the mouse or a
// finger is down, and the mouse nothing while a key is. A held key's repeats press nothing.
//   - On the screen under the overlays, the shortcuts of the key map; Escape asks to quit.
//   - In the top overlay, Escape presses its close or cancel button and never quits; Tab and
//     Shift+Tab or the arrow keys pick one of its buttons in reading order, framed on screen; Enter
//     presses the picked one or else its main button, Space the picked one. Other keys do nothing.
//   - F11 asks to switch between the window and fullscreen.
// Keys held with Ctrl, Alt or the logo key are the desktop's, not the game's.
class DesktopInput {
public:
    // `root` is the root of the runtime's tree.
    explicit DesktopInput(Node& root);

    // The design-unit rectangle the window shows (the renderer's view).
    void SetView(Vec2 view) { _view = view; }
    // A shortcut whose key name SDL does not know presses nothing.
    void SetKeys(KeyMap keys);
    // Tells whether a finger's lift was the system taking the touch away (a browser's touchcancel,
    // which SDL reports as a lift where the finger was): such a touch presses nothing. Without it,
    // every lift is the player's.
    void SetFingerCancelled(std::function<bool(std::int64_t finger)> isCancelled)
    {
        _isFingerCancelled = std::move(isCancelled);
    }

    // Takes every pending event; `windowWidth` and `windowHeight` are the window's size in the
    // units of its pointer events.
    void Poll(int windowWidth, int windowHeight);
    // Handles one event.
    void Handle(const SDL_Event& event, int windowWidth, int windowHeight);

    bool QuitRequested() const { return _quit; }
    // Whether F11 asked to switch fullscreen since the last call.
    bool TakeFullscreenToggle();
    // Whether the window showed again, was exposed or changed size since the last call: what it
    // shows must be drawn whole.
    bool TakeRedraw();
    bool IsPressed() const { return _pointer.IsPressed(); }
    // Where the last press or release landed, in design units.
    Vec2 LastPoint() const { return _lastPoint; }

    // The overlay on top, or null when the screen below has the keys.
    Node* TopOverlay() const;
    // The button picked in the top overlay; empty when there is none, or the overlay it was picked
    // in is no longer on top, or it can no longer be pressed.
    NodeHandle Focus();

private:
    void Press(Vec2 point);
    void Release(Vec2 point);
    void OnKeyDown(const SDL_KeyboardEvent& key);
    void OnKeyUp(const SDL_KeyboardEvent& key);
    // Presses a button with the key of that scan code, if a click could reach it now.
    void PressWithKey(int scancode, Node* button);
    // Whether a press at the button's centre reaches it.
    bool IsReachable(Node& button) const;
    // The overlay's buttons a key could press, in reading order: top to bottom, left to right.
    std::vector<Node*> PressableButtons(Node& overlay) const;
    void MoveFocus(Node& overlay, int step);
    Node* CloseButton(Node& overlay) const;
    Node* MainButton(Node& overlay) const;
    void LetGo();

    Node& _root;
    PointerInput _pointer;
    Runtime* _runtime;
    KeyMap _keys;
    // The SDL key code of each of the key map's shortcuts, in their order.
    std::vector<std::int32_t> _shortcutKeys;
    Vec2 _view{640.0f, 1136.0f};
    Vec2 _lastPoint;
    std::int64_t _finger = 0;
    bool _isFingerDown = false;
    std::function<bool(std::int64_t)> _isFingerCancelled;
    // The scan code of the key holding the press, or -1; the press is at _keyPoint.
    int _heldKey = -1;
    Vec2 _keyPoint;
    NodeHandle _focus;
    NodeHandle _focusOverlay;
    int _fullscreenToggles = 0;
    bool _quit = false;
    bool _redraw = false;
};

}  // namespace zarnavo::platform::sdl
