/*
 * Turns SDL events into presses and releases on the node tree, and into requests the caller
 * collects later. Poll drains the queue into Handle, which maps window points to the view and
 * sends mouse, finger and key presses through the one _pointer; _isFingerDown and _heldKey record
 * which of them holds it. Keys look for a button in the top overlay, or through the shortcuts when
 * there is none, and press it at its centre. Mapping, overlay and reach checks all use _view, so
 * SetView has to be kept up to date.
 */
#include "platform/sdl/input.h"

#include "platform/node.h"
#include "platform/runtime.h"
#include "platform/ui_parts.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace zarnavo::platform::sdl {

namespace {

// Where a press is let go when the window loses the pointer: far from every node, so no click.
constexpr Vec2 NOWHERE{1e9f, 1e9f};

// How far inside the view's corners an overlay must reach to count as covering it.
constexpr float COVER_INSET = 1.0f;

bool IsNamed(const Node& node, std::string_view name)
{
    const std::string& own = node.Name();
    if (own == name) return true;
    // The size test comes first so that the index cannot run below zero. For "Close" in "A/Close"
    // it is 7 - 5 - 1 = 1, the slash; "PreClose" has an "e" there and fails.
    return own.size() > name.size() && own.ends_with(name) && own[own.size() - name.size() - 1] == '/';
}

// The first node of the subtree, in drawing order, with an enabled button and that name.
Node* FindButton(Node& node, std::string_view name)
{
    if (!node.IsActive()) return nullptr;
    if (const auto* button = node.GetBehaviour<Button>();
        button != nullptr && button->IsEnabled() && IsNamed(node, name)) {
        return &node;
    }
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        if (Node* found = FindButton(*node.ChildAt(i), name)) return found;
    }
    return nullptr;
}

// Appends parents before their children and skips inactive subtrees whole. Buttons that are not
// interactable are included, so callers that need pressable ones filter the result.
void CollectButtons(Node& node, std::vector<Node*>& buttons)
{
    if (!node.IsActive()) return;
    if (const auto* button = node.GetBehaviour<Button>(); button != nullptr && button->IsEnabled()) {
        buttons.push_back(&node);
    }
    for (std::size_t i = 0; i < node.ChildCount(); ++i) CollectButtons(*node.ChildAt(i), buttons);
}

// Whether a layer's child is an overlay: it takes taps all over the view, so nothing below it can
// be reached.
bool IsOverlay(const Node& node, Vec2 view)
{
    if (!node.IsActive() || node.IsDestroyQueued() || !IsTapTarget(node)) return false;
    // The view is centred on the origin: 640 by 1136 gives corners at 319 and 567 either way, so
    // an overlay that ends up to a unit short still counts.
    const float x = view.x * 0.5f - COVER_INSET;
    const float y = view.y * 0.5f - COVER_INSET;
    const std::array<Vec2, 4> corners{{{-x, -y}, {x, -y}, {-x, y}, {x, y}}};
    return std::all_of(corners.begin(), corners.end(), [&](Vec2 corner) { return Contains(node, corner); });
}

bool IsModifierHeld(const SDL_KeyboardEvent& key)
{
    // Shift is left out because Shift+Tab moves the focus backwards.
    return (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
}

}  // namespace

DesktopInput::DesktopInput(Node& root) : _root(root), _pointer(root), _runtime(root.GetRuntime()) {}

void DesktopInput::SetKeys(KeyMap keys)
{
    _keys = std::move(keys);
    _shortcutKeys.clear();
    for (const KeyMap::Shortcut& shortcut : _keys.shortcuts) {
        // An unknown name yields SDLK_UNKNOWN and is still added, so that both lists keep the same
        // indices; OnKeyDown passes over such entries.
        _shortcutKeys.push_back(SDL_GetKeyFromName(shortcut.key.c_str()));
    }
}

void DesktopInput::Poll(int windowWidth, int windowHeight)
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) Handle(event, windowWidth, windowHeight);
}

bool DesktopInput::TakeRedraw()
{
    return std::exchange(_redraw, false);
}

bool DesktopInput::TakeFullscreenToggle()
{
    // Only the parity counts: two presses of F11 between calls cancel out, three make one switch.
    const bool toggle = _fullscreenToggles % 2 != 0;
    _fullscreenToggles = 0;
    return toggle;
}

void DesktopInput::Press(Vec2 point)
{
    // Keeps the real point even when the press itself is sent to NOWHERE.
    _lastPoint = point;
    // A press on the bars around the view lands on nothing.
    _pointer.Press(ViewMapping::IsOnView(point, _view) ? point : NOWHERE);
}

void DesktopInput::Release(Vec2 point)
{
    _lastPoint = point;
    _pointer.Release(ViewMapping::IsOnView(point, _view) ? point : NOWHERE);
}

// Ends a press whose release may never arrive. The finger and key marks are cleared, so a lift or
// key-up that does come later finds no press of its own and releases nothing.
void DesktopInput::LetGo()
{
    if (!_pointer.IsPressed()) return;
    _isFingerDown = false;
    _heldKey = -1;
    _lastPoint = NOWHERE;
    _pointer.Release(NOWHERE);
}

Node* DesktopInput::TopOverlay() const
{
    for (const std::string& name : _keys.overlayLayers) {
        const Node* layer = _root.FindChild(name);
        if (layer == nullptr || !layer->IsActive()) continue;
        // Later children are drawn on top, so the walk runs from the last to the first. The test
        // reads i before lowering it, so a layer without children is passed over.
        for (std::size_t i = layer->ChildCount(); i-- > 0;) {
            Node* child = layer->ChildAt(i);
            if (IsOverlay(*child, _view)) return child;
        }
    }
    return nullptr;
}

bool DesktopInput::IsReachable(Node& button) const
{
    // The hit test has to return this very node: anything that takes the tap at its centre makes
    // it unreachable, even if its edges are free.
    const Vec2 centre = WorldTransformOf(button).position;
    return ViewMapping::IsOnView(centre, _view) && PressTarget(_root, centre) == &button;
}

std::vector<Node*> DesktopInput::PressableButtons(Node& overlay) const
{
    std::vector<Node*> buttons;
    CollectButtons(overlay, buttons);
    // CollectButtons adds only nodes with a Button, so the behaviour is not null here.
    std::erase_if(
        buttons, [this](Node* node) { return !node->GetBehaviour<Button>()->IsInteractable() || !IsReachable(*node); });
    std::stable_sort(buttons.begin(), buttons.end(), [](const Node* a, const Node* b) {
        const Vec2 pa = WorldTransformOf(*a).position;
        const Vec2 pb = WorldTransformOf(*b).position;
        // Y grows upwards, so the larger y comes first: (0, 100), then (-50, 20), then (50, 20).
        // Buttons at the same spot keep their tree order.
        if (pa.y != pb.y) return pa.y > pb.y;
        return pa.x < pb.x;
    });
    return buttons;
}

// Checks the pick anew at each call, as the tree may have changed since. A stale pick clears both
// handles, so it does not come back when its overlay is on top again.
NodeHandle DesktopInput::Focus()
{
    Node* focus = _focus.Get();
    Node* overlay = _focusOverlay.Get();
    const auto* button = focus != nullptr ? focus->GetBehaviour<Button>() : nullptr;
    if (focus == nullptr || overlay == nullptr || overlay != TopOverlay() || !focus->IsActiveInHierarchy() ||
        button == nullptr || !button->IsEnabled() || !button->IsInteractable()) {
        _focus = {};
        _focusOverlay = {};
    }
    return _focus;
}

void DesktopInput::MoveFocus(Node& overlay, int step)
{
    const std::vector<Node*> buttons = PressableButtons(overlay);
    if (buttons.empty()) return;
    const Node* current = Focus().Get();
    const auto at = std::find(buttons.begin(), buttons.end(), current);
    const auto count = static_cast<std::ptrdiff_t>(buttons.size());
    std::ptrdiff_t index = 0;
    if (at == buttons.end()) {
        // With no pick among the pressable buttons, a forward step starts at the first and a
        // backward one at the last.
        index = step > 0 ? 0 : count - 1;
    } else {
        // Adding count keeps the sum from going negative: of 3 buttons, a step of -1 from 0 gives
        // (0 - 1 + 3) % 3 = 2, and a step of 1 from 2 wraps to 0.
        index = ((at - buttons.begin()) + step % count + count) % count;
    }
    _focus = buttons[static_cast<std::size_t>(index)]->Handle();
    _focusOverlay = overlay.Handle();
}

Node* DesktopInput::CloseButton(Node& overlay) const
{
    for (const std::string& name : _keys.closeButtons) {
        if (Node* button = FindButton(overlay, name)) return button;
    }
    std::vector<Node*> buttons;
    CollectButtons(overlay, buttons);
    // With several buttons and no close button among them, no choice is made and Escape does
    // nothing.
    if (buttons.size() != 1) return nullptr;
    for (const std::string& name : _keys.mainButtons) {
        if (IsNamed(*buttons[0], name)) return buttons[0];
    }
    return nullptr;
}

Node* DesktopInput::MainButton(Node& overlay) const
{
    // The order of the names decides, not the place in the tree: a button with the first name wins
    // over one drawn earlier with the second.
    for (const std::string& name : _keys.mainButtons) {
        if (Node* button = FindButton(overlay, name)) return button;
    }
    return nullptr;
}

void DesktopInput::PressWithKey(int scancode, Node* button)
{
    // Null is allowed, so callers can pass on a lookup that found nothing.
    if (button == nullptr || _pointer.IsPressed() || !IsReachable(*button)) return;
    _heldKey = scancode;
    // Kept for OnKeyUp, so that the release lands where the press did even if the button moves
    // meanwhile.
    _keyPoint = WorldTransformOf(*button).position;
    Press(_keyPoint);
}

void DesktopInput::OnKeyDown(const SDL_KeyboardEvent& key)
{
    // Without this, holding F11 would count a switch for each repeat.
    if (key.repeat != 0) return;
    const SDL_Keycode code = key.keysym.sym;
    // Comes before the modifier and overlay checks, so F11 works under both.
    if (code == SDLK_F11) {
        ++_fullscreenToggles;
        return;
    }
    if (IsModifierHeld(key)) return;
    const int scancode = key.keysym.scancode;
    Node* overlay = TopOverlay();
    if (overlay == nullptr) {
        if (code == SDLK_ESCAPE) {
            _quit = true;
            return;
        }
        for (std::size_t i = 0; i < _shortcutKeys.size(); ++i) {
            // The SDLK_UNKNOWN test keeps a key SDL cannot name from setting off shortcuts whose
            // names it did not know.
            if (_shortcutKeys[i] == code && code != SDLK_UNKNOWN)
                PressWithKey(scancode, FindButton(_root, _keys.shortcuts[i].button));
        }
        return;
    }
    const bool back = (key.keysym.mod & KMOD_SHIFT) != 0;
    switch (code) {
    case SDLK_ESCAPE: PressWithKey(scancode, CloseButton(*overlay)); break;
    case SDLK_TAB: MoveFocus(*overlay, back ? -1 : 1); break;
    case SDLK_DOWN:
    case SDLK_RIGHT: MoveFocus(*overlay, 1); break;
    case SDLK_UP:
    case SDLK_LEFT: MoveFocus(*overlay, -1); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: {
        Node* focus = Focus().Get();
        PressWithKey(scancode, focus != nullptr ? focus : MainButton(*overlay));
        break;
    }
    case SDLK_SPACE: PressWithKey(scancode, Focus().Get()); break;
    default: break;
    }
}

void DesktopInput::OnKeyUp(const SDL_KeyboardEvent& key)
{
    // Compares the physical key, because its key code can change while it is held, as when the
    // layout is switched.
    if (_heldKey < 0 || key.keysym.scancode != _heldKey) return;
    _heldKey = -1;
    Release(_keyPoint);
}

void DesktopInput::Handle(const SDL_Event& event, int windowWidth, int windowHeight)
{
    const ViewMapping mapping =
        ViewMapping::Fit(static_cast<float>(windowWidth), static_cast<float>(windowHeight), _view);
    // Holds back mouse releases as well as presses; otherwise a mouse-up would end the press of a
    // finger or key.
    const bool isMouseFree = !_isFingerDown && _heldKey < 0;
    switch (event.type) {
    case SDL_QUIT: _quit = true; break;
    case SDL_KEYDOWN: OnKeyDown(event.key); break;
    case SDL_KEYUP: OnKeyUp(event.key); break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL also reports touches as mouse events under SDL_TOUCH_MOUSEID; taking those would
        // handle one touch twice.
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID && isMouseFree) {
            Press(mapping.ToDesign(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID && isMouseFree) {
            Release(mapping.ToDesign(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        }
        break;
    case SDL_FINGERDOWN:
        if (!_isFingerDown && !_pointer.IsPressed()) {
            _isFingerDown = true;
            _finger = event.tfinger.fingerId;
            // SDL gives finger positions as fractions of the window: 0.5 in a window 800 wide is
            // 400.
            Press(mapping.ToDesign(event.tfinger.x * static_cast<float>(windowWidth),
                                   event.tfinger.y * static_cast<float>(windowHeight)));
        }
        break;
    case SDL_FINGERUP:
        if (_isFingerDown && event.tfinger.fingerId == _finger) {
            _isFingerDown = false;
            // An empty std::function throws when called, so it is tested first.
            if (_isFingerCancelled && _isFingerCancelled(_finger)) {
                _lastPoint = NOWHERE;
                _pointer.Release(NOWHERE);
                break;
            }
            Release(mapping.ToDesign(event.tfinger.x * static_cast<float>(windowWidth),
                                     event.tfinger.y * static_cast<float>(windowHeight)));
        }
        break;
    case SDL_WINDOWEVENT:
        // The release may go to another window once the focus is gone, so the press is ended here.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) LetGo();
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: _redraw = true; break;
        default: break;
        }
        // The redraw request above needs no runtime; pausing and resuming do, and the root may
        // have none.
        if (_runtime != nullptr) {
            switch (event.window.event) {
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_FOCUS_LOST: _runtime->SetApplicationPaused(true); break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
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

}  // namespace zarnavo::platform::sdl
