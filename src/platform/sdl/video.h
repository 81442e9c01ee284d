#pragma once

#include "platform/sdl/handles.h"
#include "platform/sdl/view_mapping.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct SDL_Renderer;
struct SDL_Window;

namespace zarnavo::platform::sdl {

// The window as the player left it: its size while neither maximised nor fullscreen (in the units
// of the window system, which on a high-density display are not pixels) and whether it was
// maximised or fullscreen. The next start opens it so again.
struct WindowPlacement {
    int width = 0;
    int height = 0;
    bool maximised = false;
    bool fullscreen = false;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The smallest window, and the largest size a remembered one may claim.
inline constexpr int MIN_WINDOW_SIZE = 200;
inline constexpr int MAX_WINDOW_SIZE = 16384;

// A remembered size made to fit a display's usable area: no larger than the area (when known) and
// no smaller than MIN_WINDOW_SIZE.
WindowPlacement FitPlacement(WindowPlacement placement, int usableWidth, int usableHeight);

// The size of a window that shows a phone screen on a display: the phone's pixels, shrunk evenly
// to fit the display's usable area (never enlarged).
struct WindowFit {
    int width = 0;
    int height = 0;
    float scale = 1.0f;  // window pixels per phone pixel
};
WindowFit FitWindow(int phoneWidth, int phoneHeight, int usableWidth, int usableHeight);

// How a window shows its frames. Accelerated: SDL's renderer on the graphics card (through GL),
// every frame drawn whole. Software: SDL's software renderer drawing into the window's own
// framebuffer, which keeps its pixels, so a frame repaints and shows only what changed. Auto
// measures: the software path where no graphics device exists or where GL itself renders on the
// processor (Mesa's llvmpipe or softpipe, say), the accelerated one on a real graphics card.
enum class DisplayPath { Auto, Software, Accelerated };

// "auto", "software" or "accelerated"; nothing for any other text.
std::optional<DisplayPath> ParseDisplayPath(std::string_view text);

// Whether a GL renderer string names a rasteriser that runs on the processor: drawing through it
// costs more than SDL's own software renderer, and redraws the whole window every frame.
bool IsSoftwareRasteriser(std::string_view glRenderer);

// The monotonic clock in seconds (SDL's performance counter), for the frame loop.
double MonotonicSeconds();

// The SDL window and its renderer. On a display, a window shows the phone screen fitted to the
// display, with a hardware renderer where one exists; the player may resize, maximise and
// fullscreen it, and the renderer draws at the window's own pixel size (on a high-density display,
// more pixels than the window's size says). Offscreen, SDL's offscreen video driver and the software
// renderer give an invisible output of exactly the phone's pixels, which screenshots read; no
// display is needed.
class DesktopVideo {
public:
    enum class Mode { Window, Offscreen };

    struct Settings {
        Mode mode = Mode::Window;
        int phoneWidth = 640;
        int phoneHeight = 1136;
        std::string title = "Zarnavo";
        // The window system's name of the application (X11's window class, Wayland's app id), which
        // ties the window to its desktop entry; empty keeps SDL's own.
        std::string windowClass;
        // How the window was last left: its size, fitted to the display, and whether it was maximised
        // or fullscreen. None opens the phone screen shrunk to fit the display.
        std::optional<WindowPlacement> placement;
        // How the window shows its frames (offscreen output is always drawn by the software
        // renderer).
        DisplayPath display = DisplayPath::Auto;
        // SDL's video drivers to try, in its hint's form ("x11,KMSDRM"); empty takes those whose
        // display the environment names. A driver named in SDL_VIDEODRIVER wins over either.
        std::string drivers;
        // Whether the window is fitted to the display and the player may resize it; without, it
        // opens at the phone's pixels and only SetPixelSize changes them (a page's canvas, which the
        // page sizes).
        bool fitsDisplay = true;
    };

    // Opens the video; null with the reason in `error` when it cannot (no display, for instance).
    static std::unique_ptr<DesktopVideo> Open(const Settings& settings, std::string& error);
    ~DesktopVideo();
    DesktopVideo(const DesktopVideo&) = delete;
    DesktopVideo& operator=(const DesktopVideo&) = delete;

    SDL_Renderer* Renderer() const { return _renderer.get(); }
    SDL_Window* Window() const { return _window.get(); }
    Mode GetMode() const { return _mode; }
    // The window's size in the units of pointer events.
    int WindowWidth() const;
    int WindowHeight() const;
    // The output's size in pixels, which the renderer draws at.
    int PixelWidth() const;
    int PixelHeight() const;

    // Gives the window the picture of a PNG file as its icon; a missing or unreadable file leaves
    // the window system's own.
    void SetIcon(const std::filesystem::path& file);
    // Gives the output this many pixels; the page's canvas follows the page's size this way, one
    // window pixel to a canvas pixel. Nothing happens for a size it has already, or an empty one.
    void SetPixelSize(int width, int height);
    // Switches between the window and fullscreen on its display.
    void ToggleFullscreen();
    bool IsFullscreen() const;
    bool IsMaximised() const;
    // Notes the window's size while it is neither maximised nor fullscreen; the frame loop calls it
    // each frame, so that Placement gives the size to go back to.
    void NoteWindowSize();
    // The window as it is now, for the next start.
    WindowPlacement Placement() const;
    // The name of the renderer in use ("software", "opengl", ...).
    std::string RendererName() const;
    // Which display path the window took and why, in a sentence for the debug log and the README.
    const std::string& DisplayReason() const { return _displayReason; }
    // Whether a present shows only the rectangles it is given: the software renderer drawing into
    // the window's own framebuffer, or into the offscreen output.
    bool PresentsChanges() const { return _presentsChanges; }

    // For a program about to exit, after its last frame: the window, its renderer and the video are
    // left for the process's end to take (the window system drops them with the connection), not
    // torn down one round trip at a time. Nothing may be drawn after this.
    void LeaveForExit() { _isLeft = true; }

    // Shows what was drawn since the last present.
    void Present();
    // Shows what was drawn since the last present where only the `changed` pixel rectangles differ
    // from what the window shows: on the software path just those go to the display; elsewhere
    // the whole frame does.
    void Present(std::span<const ViewMapping::PixelBox> changed);
    // Writes the output as drawn so far to an opaque RGB PNG file; false with the reason otherwise.
    bool SaveScreenshot(const std::filesystem::path& file, std::string& error) const;

private:
    DesktopVideo() = default;

    sdl::WindowPtr _window;
    sdl::RendererPtr _renderer;
    Mode _mode = Mode::Window;
    int _normalWidth = 0;
    int _normalHeight = 0;
    bool _presentsChanges = false;
    bool _isLeft = false;
    std::string _displayReason;
};

}  // namespace zarnavo::platform::sdl
