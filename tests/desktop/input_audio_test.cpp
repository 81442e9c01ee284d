#include "platform/node.h"
#include "platform/runtime.h"
#include "platform/sdl/audio_device.h"
#include "platform/sdl/input.h"
#include "platform/sdl/resources.h"
#include "platform/ui_parts.h"

#include "desktop_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace zarnavo::platform;
using namespace zarnavo::platform::sdl;
using zarnavo::desktop_test::TempDir;
using zarnavo::desktop_test::WriteWav;

// A 100 x 50 button at the centre of a 640 x 1136 view shown in a 320 x 568 window, under a label
// that lets taps through.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Node& node = runtime.Root().CreateChild("Spin Button");
        node.SetSize({100.0f, 50.0f});
        node.AddBehaviour<Image>();
        button = &node.AddBehaviour<Button>();
        button->AddListener([this] { ++clicks; });
        Node& caption = node.CreateChild("Caption");
        caption.SetSize({100.0f, 50.0f});
        caption.AddBehaviour<Label>().raycastTarget = false;
        input.SetView({640.0f, 1136.0f});
    }

    void Mouse(Uint32 type, int x, int y, Uint8 which = SDL_BUTTON_LEFT, Uint32 device = 0)
    {
        SDL_Event event{};
        event.type = type;
        event.button.button = which;
        event.button.which = device;
        event.button.x = x;
        event.button.y = y;
        input.Handle(event, 320, 568);
    }
    void Finger(Uint32 type, SDL_FingerID finger, float x, float y)
    {
        SDL_Event event{};
        event.type = type;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        input.Handle(event, 320, 568);
    }

    Runtime runtime;
    DesktopInput input{runtime.Root()};
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(InputTest, MouseClicksTheButtonUnderTheCaption)
{
    Mouse(SDL_MOUSEBUTTONDOWN, 160, 284);
    EXPECT_TRUE(button->IsPressed());
    EXPECT_FLOAT_EQ(input.LastPoint().x, 0.0f);
    EXPECT_FLOAT_EQ(input.LastPoint().y, 0.0f);
    Mouse(SDL_MOUSEBUTTONUP, 170, 290);  // still on the button: 20 x 12 design units off centre
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(clicks, 1);
    // Released elsewhere: no click.
    Mouse(SDL_MOUSEBUTTONDOWN, 160, 284);
    Mouse(SDL_MOUSEBUTTONUP, 10, 10);
    EXPECT_EQ(clicks, 1);
    // Other buttons of the mouse do nothing.
    Mouse(SDL_MOUSEBUTTONDOWN, 160, 284, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(button->IsPressed());
}

TEST_F(InputTest, TouchPressesWithTheFirstFingerOnly)
{
    Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
    EXPECT_TRUE(button->IsPressed());
    Finger(SDL_FINGERDOWN, 8, 0.0f, 0.0f);                               // a second finger is ignored
    Mouse(SDL_MOUSEBUTTONUP, 0, 0, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);  // as are mouse events made from touch
    Finger(SDL_FINGERUP, 8, 0.0f, 0.0f);
    EXPECT_TRUE(button->IsPressed());
    Finger(SDL_FINGERUP, 7, 0.5f, 0.5f);
    EXPECT_EQ(clicks, 1);
}

// A lift that the system reports for a touch it took away presses nothing; the next touch of the
// same finger is the player's again.
TEST_F(InputTest, ACancelledTouchLetsGoWithoutAClick)
{
    SDL_FingerID cancelled = -1;
    input.SetFingerCancelled([&cancelled](std::int64_t finger) { return finger == cancelled; });
    Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
    cancelled = 7;
    Finger(SDL_FINGERUP, 7, 0.5f, 0.5f);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(clicks, 0);
    cancelled = -1;
    Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
    Finger(SDL_FINGERUP, 7, 0.5f, 0.5f);
    EXPECT_EQ(clicks, 1);
}

// Shortcuts name their keys as SDL does; a name SDL does not know presses nothing, not even for a
// key SDL itself does not know.
TEST_F(InputTest, ShortcutsPressTheirButtonByTheKeysName)
{
    KeyMap keys;
    keys.shortcuts = {{"Keypad Enter", "Spin Button"}, {"No Such Key", "Spin Button"}};
    input.SetKeys(keys);
    const auto tap = [this](SDL_Keycode code) {
        for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event key{};
            key.type = type;
            key.key.keysym.sym = code;
            key.key.keysym.scancode = SDL_GetScancodeFromKey(code);
            input.Handle(key, 320, 568);
        }
    };
    tap(SDLK_UNKNOWN);
    tap(SDLK_RETURN);
    EXPECT_EQ(clicks, 0);
    tap(SDLK_KP_ENTER);
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, LosingTheWindowLetsGoWithoutAClickAndClosingQuits)
{
    Mouse(SDL_MOUSEBUTTONDOWN, 160, 284);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    input.Handle(focus, 320, 568);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(input.QuitRequested());
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    input.Handle(key, 320, 568);
    EXPECT_TRUE(input.QuitRequested());
    DesktopInput other(runtime.Root());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    other.Handle(quit, 320, 568);
    EXPECT_TRUE(other.QuitRequested());
}

TEST_F(InputTest, MinimisingAndLeavingTheWindowSendTheGameToTheBackgroundAndBack)
{
    struct Case {
        Uint8 event;
        bool isPaused;
    };
    for (const Case c : {Case{SDL_WINDOWEVENT_MINIMIZED, true}, Case{SDL_WINDOWEVENT_RESTORED, false},
                         Case{SDL_WINDOWEVENT_FOCUS_LOST, true}, Case{SDL_WINDOWEVENT_FOCUS_GAINED, false},
                         Case{SDL_WINDOWEVENT_HIDDEN, true}, Case{SDL_WINDOWEVENT_SHOWN, false}}) {
        SDL_Event window{};
        window.type = SDL_WINDOWEVENT;
        window.window.event = c.event;
        input.Handle(window, 320, 568);
        // The runtime hears of it in its next frame.
        runtime.RunFrame(static_cast<double>(runtime.FrameIndex() + 1) / 60.0);
        EXPECT_EQ(runtime.IsApplicationPaused(), c.isPaused) << int{c.event};
    }
}

TEST_F(InputTest, AWindowShownAgainExposedOrResizedAsksForAWholeFrameOnce)
{
    EXPECT_FALSE(input.TakeRedraw());
    for (const Uint8 event : {SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SIZE_CHANGED,
                              SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_MAXIMIZED, SDL_WINDOWEVENT_RESTORED}) {
        SDL_Event window{};
        window.type = SDL_WINDOWEVENT;
        window.window.event = event;
        input.Handle(window, 320, 568);
        EXPECT_TRUE(input.TakeRedraw()) << int{event};
        EXPECT_FALSE(input.TakeRedraw()) << int{event};
    }
    SDL_Event moved{};
    moved.type = SDL_WINDOWEVENT;
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    input.Handle(moved, 320, 568);
    EXPECT_FALSE(input.TakeRedraw());
}

// A window wider or taller than the phone screen shows bars beside or above it; a click on a bar
// reaches nothing, even a node that reaches past the view, and clicks on the view land as drawn.
TEST_F(InputTest, ClicksOnTheBarsReachNothing)
{
    Node& wide = runtime.Root().CreateChild("Wide");
    wide.SetSize({4000.0f, 4000.0f});
    wide.SetPosition({0.0f, 2100.0f});  // from a little above the view's centre upwards, and far to the sides
    wide.AddBehaviour<Image>();
    int wideClicks = 0;
    wide.AddBehaviour<Button>().AddListener([&] { ++wideClicks; });
    const auto click = [&](int width, int height, int x, int y) {
        for (const Uint32 type : {Uint32{SDL_MOUSEBUTTONDOWN}, Uint32{SDL_MOUSEBUTTONUP}}) {
            SDL_Event event{};
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = x;
            event.button.y = y;
            input.Handle(event, width, height);
        }
    };
    click(1000, 568, 100, 100);  // the bar left of a 320-wide view
    click(320, 900, 160, 50);    // the bar above a 568-high view
    EXPECT_EQ(wideClicks, 0);
    click(1000, 568, 400, 100);  // on the view, above the centre line
    EXPECT_EQ(wideClicks, 1);
    click(1000, 568, 500, 284);  // the spin button at the centre of the view
    EXPECT_EQ(clicks, 1);
}

TEST(DesktopAudio, ChannelClipsLoopAndOneShotsOverlapThem)
{
    TempDir dir;
    WriteWav(dir.Path() / "Sounds" / "reel_1.wav", 2.0);
    WriteWav(dir.Path() / "Sounds" / "button.wav", 1.0);
    DesktopAudio audio;
    ASSERT_TRUE(audio.IsOpen());
    DesktopResources resources(dir.Path());
    resources.SetClipStore(&audio);
    const AudioClip reel = resources.LoadClip("Sounds/reel_1");
    const AudioClip button = resources.LoadClip("Sounds/button");
    ASSERT_TRUE(audio.HasClip(reel));

    std::vector<int> channels;
    for (int i = 0; i < 10; ++i) channels.push_back(audio.CreateChannel());  // past the first reserve
    audio.Play(channels[0], reel, 0.5f, true);
    audio.PlayOneShot(channels[1], button, 1.0f);
    audio.PlayOneShot(channels[1], button, 0.3f);
    EXPECT_TRUE(audio.IsChannelPlaying(channels[0]));
    EXPECT_FALSE(audio.IsChannelPlaying(channels[1]));
    EXPECT_EQ(audio.OneShotsPlaying(), 2);
    audio.Play(channels[9], button, 1.0f, false);
    EXPECT_TRUE(audio.IsChannelPlaying(channels[9]));
    // A new clip on a channel replaces its old one; an invalid one leaves it silent.
    audio.Play(channels[0], AudioClip{}, 1.0f, false);
    EXPECT_FALSE(audio.IsChannelPlaying(channels[0]));
    audio.Stop(channels[9]);
    EXPECT_FALSE(audio.IsChannelPlaying(channels[9]));
    EXPECT_EQ(audio.OneShotsPlaying(), 2);
}

// In the background every sound holds and goes on from where it was on the return; what the game
// starts meanwhile waits with them, except one-shots, which belong to their moment.
TEST(DesktopAudio, PausedSoundsHoldAndGoOnWhenTheGameReturns)
{
    TempDir dir;
    WriteWav(dir.Path() / "Sounds" / "reel_1.wav", 2.0);
    WriteWav(dir.Path() / "Sounds" / "button.wav", 1.0);
    DesktopAudio audio;
    ASSERT_TRUE(audio.IsOpen());
    DesktopResources resources(dir.Path());
    resources.SetClipStore(&audio);
    const AudioClip reel = resources.LoadClip("Sounds/reel_1");
    const AudioClip button = resources.LoadClip("Sounds/button");
    const int spinning = audio.CreateChannel();
    const int later = audio.CreateChannel();
    audio.Play(spinning, reel, 1.0f, true);
    audio.PlayOneShot(spinning, button, 1.0f);

    audio.SetPaused(true);
    EXPECT_TRUE(audio.IsPaused());
    audio.Play(later, button, 1.0f, false);
    audio.PlayOneShot(later, button, 1.0f);
    EXPECT_TRUE(audio.IsChannelPlaying(later));
    EXPECT_EQ(audio.OneShotsPlaying(), 1);  // the click of the moment is not kept for later

    audio.SetPaused(false);
    EXPECT_TRUE(audio.IsChannelPlaying(spinning));
    EXPECT_TRUE(audio.IsChannelPlaying(later));
    audio.PlayOneShot(later, button, 1.0f);
    EXPECT_EQ(audio.OneShotsPlaying(), 2);
}

TEST(DesktopAudio, WithoutADeviceEverythingIsSilent)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::vector<std::string> warnings;
    {
        DesktopAudio audio([&](const std::string& line) { warnings.push_back(line); });
        EXPECT_FALSE(audio.IsOpen());
        const int channel = audio.CreateChannel();
        audio.LoadClipFile(AudioClip{0}, "/nowhere.wav");
        audio.Play(channel, AudioClip{0}, 1.0f, true);
        audio.PlayOneShot(channel, AudioClip{0}, 1.0f);
        audio.Stop(channel);
        EXPECT_FALSE(audio.IsChannelPlaying(channel));
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("no sound"), std::string::npos);
}

}  // namespace
