/*
 * Turns the options into an emulated phone screen and ties a desktop window, its input and the
 * runtime together with callbacks. The input handler polls events and may mark everything for
 * redrawing; the render handler draws the tree and presents what that drawing repainted. Both
 * callbacks hold references, so the window, the input and the runtime must live for as long as the
 * runtime may call them.
 */
#include "app/desktop_setup.h"

#include "app/desktop_keys.h"
#include "app/profile.h"

namespace zarnavo::app {

platform::Screen ScreenFrom(const Options& options)
{
    // Each side falls back to its default alone, so a width without a height still gives a usable
    // screen.
    const int width = options.screenWidth > 0 ? options.screenWidth : DEFAULT_SCREEN_WIDTH;
    const int height = options.screenHeight > 0 ? options.screenHeight : DEFAULT_SCREEN_HEIGHT;
    platform::Screen screen = platform::Screen::Full(width, height, options.dpi.value_or(0.0f));
    if (options.safe) {
        screen.safeX = (*options.safe)[0];
        screen.safeY = (*options.safe)[1];
        screen.safeWidth = (*options.safe)[2];
        screen.safeHeight = (*options.safe)[3];
    }
    return screen;
}

void ConnectInput(platform::sdl::WindowParts& window, platform::Runtime& runtime, platform::sdl::DesktopInput& input,
                  platform::Vec2 view)
{
    window.renderer.SetView(view);
    input.SetView(view);
    input.SetKeys(GameKeys());
    runtime.SetInputHandler([&window, &input] {
        platform::sdl::DesktopVideo& video = window.Video();
        input.Poll(video.WindowWidth(), video.WindowHeight());
        if (input.TakeFullscreenToggle()) video.ToggleFullscreen();
        // The software renderer's output keeps the last frame, unless the window lost it.
        if (input.TakeRedraw()) window.renderer.RedrawAll();
    });
}

void ConnectRenderer(platform::sdl::WindowParts& window, platform::Runtime& runtime, platform::sdl::DesktopInput& input,
                     std::function<void()> presented)
{
    runtime.SetRenderer([&window, &runtime, &input, presented = std::move(presented)] {
        window.renderer.SetFocus(input.Focus());
        window.renderer.Draw(runtime.Root());
        // Present comes after Draw because Repainted() tells what that drawing changed.
        window.Video().Present(window.renderer.Repainted());
        if (presented) presented();
    });
}

// Does nothing while the two paused states agree, so calling it again and again switches the audio
// and logs once per change.
void HoldSoundsInBackground(platform::sdl::WindowParts& window, const platform::Runtime& runtime)
{
    if (runtime.IsApplicationPaused() == window.audio.IsPaused()) return;
    window.audio.SetPaused(runtime.IsApplicationPaused());
    window.log.Info(window.audio.IsPaused() ? "in the background: the sounds hold"
                                            : "in the foreground: the sounds go on");
}

}  // namespace zarnavo::app
