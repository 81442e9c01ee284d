#include "app/desktop_keys.h"
#include "app/scene.h"
#include "desktop_fixture.h"
#include "engine/game.h"
#include "platform/desktop/offscreen_platform.h"
#include "platform/node.h"
#include "platform/sdl/input.h"
#include "platform/standin/standin_screen.h"
#include "platform/ui_parts.h"
#include "support/scene_fixture.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The game's keys on the offscreen backend: the real scene with the build's pictures, and key
// events handed to the desktop input as the window would.
namespace {

using namespace zarnavo;
using platform::Button;
using platform::Node;
using platform::sdl::DesktopInput;

// The sandbox ad network serves the ads, as in the window; offline by default, so that neither its
// consent form nor its ads come between the keys and the game.
class KeyedGame {
public:
    explicit KeyedGame(platform::standin::SandboxMode ads = platform::standin::SandboxMode::Offline)
    {
        std::string error;
        EXPECT_TRUE(offscreen.OpenVideo(error)) << error;
        offscreen.sandbox.SetMode(ads);
        game = &app::BuildScene(runtime, offscreen.headless.services);
        input.SetView(game->WIN_SIZE);
        input.SetKeys(app::GameKeys());
        Frames(5);
        // The first start asks for the notification permission; the player allows.
        if (Node* allow = Find("StandIn/Permission/Allow")) allow->GetBehaviour<Button>()->Click();
        Frames(2);
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) offscreen.headless.RunFrame();
    }
    void Key(SDL_Keycode key, bool down, bool repeat = false, Uint16 mod = KMOD_NONE)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        event.key.keysym.mod = mod;
        input.Handle(event, 320, 568);
        Frames(1);
    }
    // A key pressed and let go.
    void Tap(SDL_Keycode key, Uint16 mod = KMOD_NONE)
    {
        Key(key, true, false, mod);
        Key(key, false, false, mod);
        Frames(2);
    }
    void Mouse(Uint32 type, platform::Vec2 at)
    {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = static_cast<Sint32>(160.0f + at.x * 0.5f);
        event.button.y = static_cast<Sint32>(284.0f - at.y * 0.5f);
        input.Handle(event, 320, 568);
        Frames(1);
    }

    Node* Find(std::string_view name) const { return runtime.Root().FindDescendant(name); }
    Button& ButtonOf(std::string_view name) const
    {
        Node* node = Find(name);
        EXPECT_NE(node, nullptr) << name;
        return *node->GetBehaviour<Button>();
    }
    // Whether a popup's panel is open, as opposed to gone or closing.
    bool IsOpen(std::string_view popup) const
    {
        const Node* bg = Find(popup);
        const Node* panel = bg != nullptr ? bg->FindChild("Popup") : nullptr;
        return panel != nullptr && !panel->IsDestroyQueued();
    }
    int ButtonSounds() const { return offscreen.headless.audio.CountPlays(game->buttonSound); }

    platform::MemoryPrefs prefs;
    platform::desktop::OffscreenPlatform offscreen{zarnavo::testing::SCENE_START, prefs, ZARNAVO_ASSETS, 5};
    platform::Runtime& runtime = offscreen.headless.runtime;
    DesktopInput input{runtime.Root()};
    engine::Game* game = nullptr;
};

// Space goes through the spin button's own press: it shows its pressed sprite while the key is
// down, and the spin starts, once, when the key comes up, however long the key repeats meanwhile.
TEST(Keys, SpaceSpinsOnceEvenWhenHeldWithKeyRepeat)
{
    KeyedGame play;
    const auto credit = play.game->_credit;
    const int bet = play.game->_bet;
    Button& spin = play.ButtonOf("Spin Button");
    play.Key(SDLK_SPACE, true);
    EXPECT_TRUE(spin.IsPressed());
    EXPECT_EQ(spin.ShownSprite(), spin.pressedSprite);
    for (int i = 0; i < 20; ++i) play.Key(SDLK_SPACE, true, true);
    EXPECT_FALSE(play.game->isSpinning);
    play.Key(SDLK_SPACE, false);
    EXPECT_FALSE(spin.IsPressed());
    EXPECT_TRUE(play.game->isSpinning);
    EXPECT_EQ(play.game->_credit, credit - bet * engine::MACHINE);
    EXPECT_EQ(play.ButtonSounds(), 1);
    // More repeats after the release start nothing.
    for (int i = 0; i < 5; ++i) play.Key(SDLK_SPACE, true, true);
    play.Frames(60 * 20);
    EXPECT_FALSE(play.game->isSpinning);
    EXPECT_EQ(play.game->_credit - play.game->_win, credit - bet * engine::MACHINE);
}

TEST(Keys, EachShortcutPressesItsButton)
{
    struct Case {
        SDL_Keycode key;
        bool (*done)(const KeyedGame&);
    };
    for (const Case c : {
             Case{SDLK_RETURN, [](const KeyedGame& play) { return play.game->isSpinning; }},
             Case{SDLK_KP_ENTER, [](const KeyedGame& play) { return play.game->isSpinning; }},
             Case{SDLK_b, [](const KeyedGame& play) { return play.game->_bet == 1; }},   // 3 goes round to 1
             Case{SDLK_m, [](const KeyedGame& play) { return play.game->isSpinning; }},  // spins at the most
             Case{SDLK_f, [](const KeyedGame& play) { return play.IsOpen("FreeView"); }},
             Case{SDLK_s, [](const KeyedGame& play) { return play.IsOpen("InfoView"); }},
         }) {
        KeyedGame play;
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        ASSERT_FALSE(c.done(play));
        play.Tap(c.key);
        EXPECT_TRUE(c.done(play));
        EXPECT_FALSE(play.input.QuitRequested());
        // Held with Ctrl, Alt or the logo key, the key is the desktop's.
        KeyedGame other;
        for (const Uint16 mod : {KMOD_LCTRL, KMOD_RALT, KMOD_LGUI}) other.Tap(c.key, mod);
        EXPECT_FALSE(c.done(other));
    }
}

// A key reaches its button only where a click would: not through a popup over it, not while the
// button is not interactable, and not while the mouse holds a press (nor the mouse while a key does).
TEST(Keys, AKeyCannotDoWhatItsButtonCannot)
{
    KeyedGame play;
    Button& spin = play.ButtonOf("Spin Button");
    spin.SetInteractable(false);
    play.Tap(SDLK_SPACE);
    EXPECT_FALSE(play.game->isSpinning);
    EXPECT_EQ(play.ButtonSounds(), 0);
    spin.SetInteractable(true);

    play.Tap(SDLK_s);
    ASSERT_TRUE(play.IsOpen("InfoView"));
    const int bet = play.game->_bet;
    for (const SDL_Keycode key : {SDLK_SPACE, SDLK_RETURN, SDLK_b, SDLK_m, SDLK_f}) play.Tap(key);
    EXPECT_FALSE(play.game->isSpinning);
    EXPECT_EQ(play.game->_bet, bet);
    EXPECT_FALSE(play.IsOpen("FreeView"));
    play.Tap(SDLK_ESCAPE);
    ASSERT_FALSE(play.IsOpen("InfoView"));
    while (play.input.TopOverlay() != nullptr) play.Tap(SDLK_ESCAPE);  // what followed the popup

    const platform::Vec2 betButton = platform::WorldTransformOf(*play.Find("Bet Button")).position;
    play.Mouse(SDL_MOUSEBUTTONDOWN, betButton);
    play.Tap(SDLK_SPACE);
    EXPECT_FALSE(play.game->isSpinning);
    play.Mouse(SDL_MOUSEBUTTONUP, betButton);
    EXPECT_EQ(play.game->_bet, bet % engine::MAXBET + 1);
    play.Key(SDLK_m, true);
    play.Mouse(SDL_MOUSEBUTTONDOWN, betButton);
    play.Mouse(SDL_MOUSEBUTTONUP, betButton);
    EXPECT_EQ(play.game->_bet, bet % engine::MAXBET + 1);
    play.Key(SDLK_m, false);
    EXPECT_TRUE(play.game->isSpinning);
    EXPECT_EQ(play.game->_bet, engine::MAXBET);
}

// Escape presses the close button of the popup or dialog on top and nothing below it, and never
// quits while one is open; with nothing open it quits.
TEST(Keys, EscapeClosesTheTopPopupOnly)
{
    KeyedGame play;
    play.Tap(SDLK_f);
    ASSERT_TRUE(play.IsOpen("FreeView"));
    bool alertAnswered = false;
    play.game->ShowAlert(
        "Not Ready", "Try later.", "OK", [&] { alertAnswered = true; }, true, "");
    play.Frames(1);
    const int sounds = play.ButtonSounds();
    play.Tap(SDLK_ESCAPE);
    EXPECT_TRUE(alertAnswered);  // an alert's only button is its close
    EXPECT_TRUE(play.IsOpen("FreeView"));
    EXPECT_FALSE(play.input.QuitRequested());

    play.Key(SDLK_ESCAPE, true);
    EXPECT_TRUE(play.ButtonOf("Close").IsPressed());
    play.Key(SDLK_ESCAPE, false);
    EXPECT_FALSE(play.IsOpen("FreeView"));
    EXPECT_EQ(play.ButtonSounds(), sounds + 1);  // the close button's click
    EXPECT_FALSE(play.input.QuitRequested());
    for (int i = 0; i < 5 && play.input.TopOverlay() != nullptr; ++i) play.Tap(SDLK_ESCAPE);
    ASSERT_EQ(play.input.TopOverlay(), nullptr);
    EXPECT_FALSE(play.input.QuitRequested());
    play.Tap(SDLK_ESCAPE);
    EXPECT_TRUE(play.input.QuitRequested());
}

// In a dialog Enter presses the main button and Escape the cancel button; Tab, Shift+Tab and the
// arrows pick its buttons in reading order, left to right, and Space or Enter press the pick.
TEST(Keys, DialogsAnswerToEnterEscapeAndThePickedButton)
{
    struct Case {
        std::vector<SDL_Keycode> keys;
        bool answer;
    };
    for (const Case& c : {Case{{SDLK_RETURN}, true}, Case{{SDLK_ESCAPE}, false}, Case{{SDLK_TAB, SDLK_SPACE}, false},
                          Case{{SDLK_TAB, SDLK_TAB, SDLK_RETURN}, true}, Case{{SDLK_UP, SDLK_RETURN}, true},
                          Case{{SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_SPACE}, false}}) {
        KeyedGame play;
        std::vector<bool> answers;
        play.game->ShowConfirm(
            "Alarm", "Be told?", "TURN ON", "CLOSE", [&](bool yes) { answers.push_back(yes); }, true, "");
        play.Frames(1);
        play.Tap(SDLK_SPACE);  // nothing picked yet: Space presses nothing, and does not spin below
        for (const SDL_Keycode key : c.keys) play.Tap(key);
        EXPECT_EQ(answers, std::vector<bool>{c.answer}) << c.keys.size() << " keys, the last " << c.keys.back();
        EXPECT_EQ(play.input.TopOverlay(), nullptr);
        EXPECT_FALSE(play.game->isSpinning);
    }
}

// The sandbox's stand-in screens lie over everything and take the keys, not the game below: Escape
// presses a "Close" when the screen has one, and otherwise nothing, without quitting; the consent
// form's choice is made only by picking a button and pressing it.
TEST(Keys, StandInScreensOnTopTakeTheKeysButMakeNoChoiceByThemselves)
{
    using platform::standin::Layer;
    KeyedGame play(platform::standin::SandboxMode::Normal);
    const auto topScreen = [&]() -> std::string {
        const auto* screen = Layer::Find(play.runtime)->TopScreen();
        return screen != nullptr ? screen->Name() : "";
    };
    for (int i = 0; i < 60 * 5 && topScreen().empty(); ++i) play.Frames(1);
    ASSERT_EQ(topScreen(), "StandIn/Consent");
    for (const SDL_Keycode key : {SDLK_ESCAPE, SDLK_RETURN, SDLK_KP_ENTER, SDLK_SPACE, SDLK_s, SDLK_f}) play.Tap(key);
    EXPECT_EQ(topScreen(), "StandIn/Consent");
    EXPECT_FALSE(play.input.QuitRequested());
    EXPECT_FALSE(play.game->isSpinning);
    EXPECT_EQ(play.Find("InfoView"), nullptr);

    play.Tap(SDLK_TAB);
    EXPECT_EQ(play.input.Focus().Get(), play.Find("StandIn/Consent/Consent"));
    for (const SDL_Keycode key : {SDLK_DOWN, SDLK_UP, SDLK_UP}) play.Tap(key);
    EXPECT_EQ(play.input.Focus().Get(), play.Find("StandIn/Consent/Manage options"));
    play.Tap(SDLK_TAB);
    play.Tap(SDLK_TAB);
    play.Tap(SDLK_TAB, KMOD_LSHIFT);
    play.Tap(SDLK_TAB);
    EXPECT_EQ(play.input.Focus().Get(), play.Find("StandIn/Consent/Do not consent"));
    play.Tap(SDLK_RETURN);
    EXPECT_EQ(topScreen(), "");
    EXPECT_FALSE(play.input.Focus());  // its screen has gone
    EXPECT_FALSE(play.offscreen.sandbox.HasConsentForAds());

    // Closing the settings shows an interstitial that may be closed after three seconds.
    play.Frames(60 * 2);
    play.Tap(SDLK_s);
    ASSERT_TRUE(play.IsOpen("InfoView"));
    play.Tap(SDLK_ESCAPE);
    ASSERT_EQ(topScreen(), "StandIn/Interstitial");
    play.Tap(SDLK_ESCAPE);
    EXPECT_EQ(topScreen(), "StandIn/Interstitial");
    EXPECT_FALSE(play.input.QuitRequested());
    play.Frames(60 * 3);
    ASSERT_NE(play.Find("StandIn/Interstitial/Close"), nullptr);
    play.Tap(SDLK_ESCAPE);
    EXPECT_EQ(topScreen(), "");
    EXPECT_EQ(play.Find("InfoView"), nullptr);
    EXPECT_FALSE(play.input.QuitRequested());
}

}  // namespace
