#pragma once

#include "platform/behaviour.h"
#include "platform/color.h"
#include "platform/geometry.h"
#include "platform/node_handle.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zarnavo::platform {
class Runtime;
class Resources;
struct Font;
}  // namespace zarnavo::platform

// The kit the desktop stand-ins for the phone services (test ads, the consent form, the sign-in
// prompt, ...) draw their own screens with, over the game, as the real services do on a phone in
// test mode. Everything is plain nodes of the tree, so the headless backend runs the screens just as
// the desktop draws them: play scripts tap their buttons by name and `dump tree` lists them.
//
// The look is deliberately plain and unlike the game's: flat grey and white, blue buttons, black
// text in DejaVu Sans, and a "TEST MODE" badge on every screen and strip.
//
// Node names: every node the kit makes is called "StandIn/<screen>" or "StandIn/<screen>/<part>";
// a button is "StandIn/<screen>/<button>", e.g. "StandIn/Consent/Accept", for `tap` lines.
namespace zarnavo::platform::standin {

// The name of the root's child that holds every stand-in screen and strip.
inline constexpr std::string_view LAYER_NAME = "StandInView";
// The start of every node name the kit gives.
inline constexpr std::string_view NAME_PREFIX = "StandIn/";
// The stand-ins' own fonts (DejaVu Sans and Sans Bold), never the game's.
inline constexpr std::string_view FONT = "Fonts/StandIn";
inline constexpr std::string_view BOLD_FONT = "Fonts/StandIn-Bold";
// The words on the badge of every screen and strip.
inline constexpr std::string_view TEST_MODE = "TEST MODE";

inline constexpr Color DIM_COLOR{0.2f, 0.2f, 0.2f, 0.7f};
inline constexpr Color PAGE_COLOR{0.93f, 0.93f, 0.93f, 1.0f};
inline constexpr Color PANEL_COLOR{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color STRIP_COLOR{0.85f, 0.85f, 0.85f, 1.0f};
inline constexpr Color BADGE_COLOR{0.26f, 0.26f, 0.26f, 1.0f};
inline constexpr Color BUTTON_COLOR{0.1f, 0.45f, 0.91f, 1.0f};
inline constexpr Color TEXT_COLOR{0.0f, 0.0f, 0.0f, 1.0f};

class Screen;

// Runs `work` once `seconds` of the runtime's running time have passed, in the completions phase of
// a later frame (never inside this call): the stand-ins' answers take a moment, as a network's do.
// Nothing runs once the runtime is gone.
void RunAfter(Runtime& runtime, double seconds, std::function<void()> work);

// The layer the stand-ins draw on: the root's last child, made by the scene builder after all of
// the game's nodes, so that it is drawn over the game's whole tree and hit-tested before any of it.
// Empty, it takes no taps. Screens stack on it, the newest on top; strips lie below the screens.
class Layer final : public Behaviour {
    struct Key {
        explicit Key() = default;
    };

public:
    // Makes the layer as the root's last child, the size of the window in design units (a size that
    // is not positive and finite counts as the design screen, 640 x 1136). A runtime that has a
    // layer keeps it and hands it back.
    static Layer& Create(Runtime& runtime, Resources& resources, Vec2 windowSize);
    // The layer of a runtime's tree, or null before the scene is built.
    static Layer* Find(const Runtime& runtime);

    Layer(Key, Resources& resources);

    // The window in design units: every screen's backdrop covers it.
    Vec2 Size() const;
    // The stand-ins' fonts, loaded when first asked for; null when the backend has none (the labels
    // then show no text).
    const Font* TextFont();
    const Font* BoldFont();

    // The screens open now, and the newest of them (the one on top), or null.
    std::size_t ScreenCount() const;
    Screen* TopScreen() const;

private:
    Resources& _resources;
    const Font* _textFont = nullptr;
    const Font* _boldFont = nullptr;
    bool _areFontsLoaded = false;
};

// How a screen hides the game: dimmed behind a dialog, or behind an opaque page (a full-screen
// test ad).
enum class Backdrop { Dim, Opaque };

// Whether a screen carries the "TEST MODE" badge: every stand-in's does; a real service drawn with
// the kit (the games server's client) says nothing of the kind.
enum class Badge { TestMode, None };

// One stand-in screen, modal: a backdrop over the whole window that swallows every tap not taken by
// one of its buttons, and a white panel at the centre holding the "TEST MODE" badge and, below it,
// the rows added in turn (title, text, countdowns, buttons). The panel grows with its rows and
// shrinks to fit the window. A service opens one, fills it, and keeps its Handle across frames;
// the screen lives until a button is clicked or it is closed.
//
//   Screen& consent = Screen::Open(*Layer::Find(runtime), "Consent");
//   consent.Title("Your privacy").Text("May we show you personalised ads?");
//   consent.AddButton("Accept", [this] { ... });   // the node "StandIn/Consent/Accept"
class Screen final : public Behaviour {
    struct Key {
        explicit Key() = default;
    };

public:
    // Opens a screen over the layer's others. Its node is "StandIn/<name>" (an empty name counts as
    // "Screen"; a name already open gets " 2", " 3", ...).
    static Screen& Open(Layer& layer, std::string_view name, Backdrop backdrop = Backdrop::Dim,
                        Badge badge = Badge::TestMode);
    // The screen of a handle taken from Handle, or null once it has closed.
    static Screen* From(const NodeHandle& handle);

    Screen(Key, Layer& layer, Backdrop backdrop, Badge badge = Badge::TestMode);

    // A heading row in the bold font.
    Screen& Title(std::string_view text);
    // A row of body text, wrapped to the panel's width ('\n' starts a line); a long text is set
    // smaller to fit.
    Screen& Text(std::string_view text);
    // A blue button row showing `caption` (the name when empty). Its node is
    // "StandIn/<screen>/<name>" (a name already on the screen gets " 2", ...). A click closes the
    // screen and then runs `onClick` once, which may open the next screen.
    Screen& AddButton(std::string_view name, std::function<void()> onClick, std::string_view caption = {});
    // A row reading "<caption> N" that counts down the whole seconds of the game's running time from
    // `seconds` (less than 0 counts as 0). In the frame in which they have passed the row leaves the
    // screen and `onZero` runs (never inside this call); it may close the screen or add rows.
    Screen& AddCountdown(std::string_view caption, int seconds, std::function<void()> onZero);
    // A row that plays like a video for `seconds` of running time: a dark picture with a light block
    // swinging across it and a bar filling below, so a test video reads as one. It only shows.
    Screen& AddPlayback(float seconds);

    // Closes the screen at once: its nodes leave the tree, taps reach what lies below it again and
    // none of its callbacks runs any more. Safe inside the screen's own callbacks; a second call
    // does nothing.
    void Close();

    // The node's name, "StandIn/<screen>".
    const std::string& Name() const;
    // A weak handle to the screen, for keeping it across frames (see From).
    NodeHandle Handle() const;
    Backdrop GetBackdrop() const { return _backdrop; }
    // The panel: its children are the badge and the rows, from the top.
    Node& Panel() const { return *_panel; }

protected:
    void Awake() override;

private:
    friend class Countdown;

    Node& AddRow(std::string_view part, float height);
    // Stacks the rows from the top of the panel, sizes the panel to them and shrinks it to fit the
    // window; runs after every row that comes or goes.
    void Layout();

    Layer* _layer;
    Node* _panel = nullptr;
    Backdrop _backdrop;
    Badge _badge;
    bool _isClosed = false;
};

// A thin strip across the bottom of the window for a test banner ad: not modal, it takes only the
// taps that land on it and lets every other tap through to the game. It shows the "TEST MODE"
// badge and a line of text; its node is "StandIn/<name>". Strips lie below every screen, so a
// full-screen ad covers the banner as it does on a phone.
class Strip final : public Behaviour {
    struct Key {
        explicit Key() = default;
    };

public:
    // Opens a strip `height` design units tall (clamped to the window; a height that is not positive
    // and finite counts as 100) reading `text`; each tap on it runs `onClick` when given.
    static Strip& Open(Layer& layer, std::string_view name, float height, std::string_view text,
                       std::function<void()> onClick = {});
    static Strip* From(const NodeHandle& handle);

    Strip(Key, Layer& layer, float height, std::string text, std::function<void()> onClick);

    // Takes the strip away at once; safe inside its own callback.
    void Close();
    // Puts the strip over the strips opened after it (still below every screen).
    void RaiseOverStrips();
    const std::string& Name() const;
    NodeHandle Handle() const;

protected:
    void Awake() override;

private:
    Layer* _layer;
    float _height;
    std::string _text;
    std::function<void()> _onClick;
};

// The behaviour of a countdown row (Screen::AddCountdown): rewrites its label as the whole seconds
// left change, and at zero takes the row off its screen and calls back.
// What moves in a playback row: the block swings once a second, the bar fills over the seconds.
class Playback final : public Behaviour {
public:
    explicit Playback(float seconds);

protected:
    void Awake() override;
    void Update(float dt) override;

private:
    float _seconds;
    double _start = -1.0;
    Node* _block = nullptr;
    Node* _bar = nullptr;
};

class Countdown final : public Behaviour {
public:
    Countdown(std::string caption, int seconds, std::function<void()> onZero);

    // The whole seconds left, as the label shows them.
    int SecondsLeft() const { return _shown; }

protected:
    void Awake() override;
    void Start() override;
    // Every frame until zero; dt is unused: the seconds left are read off the runtime's running
    // time, so no rounding of frame sums adds up.
    void Update(float dt) override;

private:
    void Show(int seconds);

    std::string _caption;
    int _seconds;
    std::function<void()> _onZero;
    double _deadline = 0.0;
    bool _hasDeadline = false;
    int _shown = -1;
};

}  // namespace zarnavo::platform::standin
