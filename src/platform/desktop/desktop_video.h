#pragma once

#include <filesystem>
#include <memory>
#include <string>

struct SDL_Renderer;
struct SDL_Window;

namespace zarnavo::platform::desktop {

// The size of a window that shows a phone screen on a display: the phone's pixels, shrunk evenly
// to fit the display's usable area (never enlarged).
struct WindowFit {
    int width = 0;
    int height = 0;
    float scale = 1.0f;  // window pixels per phone pixel
};
WindowFit FitWindow(int phoneWidth, int phoneHeight, int usableWidth, int usableHeight);

// The monotonic clock in seconds (SDL's performance counter), for the frame loop.
double MonotonicSeconds();

// The SDL window and its renderer. On a display, a window shows the phone screen fitted to the
// display, with a hardware renderer where one exists. Offscreen, SDL's offscreen video driver and
// the software renderer give an invisible output of exactly the phone's pixels, which screenshots
// read; no display is needed.
class DesktopVideo {
public:
    enum class Mode { Window, Offscreen };

    struct Settings {
        Mode mode = Mode::Window;
        int phoneWidth = 640;
        int phoneHeight = 1136;
        std::string title = "Zarnavo";
    };

    // Opens the video; null with the reason in `error` when it cannot (no display, for instance).
    static std::unique_ptr<DesktopVideo> Open(const Settings& settings, std::string& error);
    ~DesktopVideo();
    DesktopVideo(const DesktopVideo&) = delete;
    DesktopVideo& operator=(const DesktopVideo&) = delete;

    SDL_Renderer* Renderer() const { return _renderer; }
    SDL_Window* Window() const { return _window; }
    Mode GetMode() const { return _mode; }
    // The window's size in the units of pointer events.
    int WindowWidth() const;
    int WindowHeight() const;
    // The name of the renderer in use ("software", "opengl", ...).
    std::string RendererName() const;

    // Shows what was drawn since the last present.
    void Present();
    // Writes the output as drawn so far to an opaque RGB PNG file; false with the reason otherwise.
    bool SaveScreenshot(const std::filesystem::path& file, std::string& error) const;

private:
    DesktopVideo() = default;

    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    Mode _mode = Mode::Window;
};

}  // namespace zarnavo::platform::desktop
