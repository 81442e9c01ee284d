#include "platform/sdl/video.h"

#include "platform/sdl/png_surface.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <system_error>
#include <vector>

namespace zarnavo::platform::sdl {

namespace {

// Room left for the window's frame and the desktop's panels.
constexpr float DECORATION_MARGIN = 0.94f;

bool IsSet(const char* variable)
{
    const char* value = SDL_getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// The drivers that show a window to a person, those whose display is there first. Without any,
// SDL would fall back to its offscreen driver and the game would play unseen. In a Wayland session
// Wayland comes before X11: through the X11 server of such a session a high-density display would
// show the window scaled up from fewer pixels, blurred.
std::string DisplayDrivers()
{
    std::string drivers;
    if (IsSet("WAYLAND_DISPLAY")) drivers += "wayland,";
    if (IsSet("DISPLAY")) drivers += "x11,";
    return drivers + "KMSDRM";
}

// Tells SDL the window class before its video starts; a class the environment names stays.
void SetWindowClass(const std::string& windowClass)
{
    if (windowClass.empty()) return;
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", windowClass.c_str(), 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", windowClass.c_str(), 0);
}

// Whether the machine has a graphics device that GL could draw on: a DRM node or NVIDIA's own.
// Without one, GL can only be a software rasteriser, so it is not even loaded.
bool HasGraphicsDevice()
{
#if defined(__linux__)
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("renderD") || name.starts_with("card")) return true;
    }
    return std::filesystem::exists("/dev/nvidia0", error);
#else
    return true;
#endif
}

// The GL renderer string of the current GL context; empty when it cannot be read.
std::string GlRendererString()
{
    // glGetString(GL_RENDERER), fetched through SDL so that the game links no GL library.
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return {};
    const unsigned char* text = getString(GL_RENDERER_NAME);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string{};
}

std::string RendererNameOf(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return "unknown";
    return info.name;
}

// SDL's software renderer drawing into the window's own framebuffer (not into a GL texture that
// SDL would then draw whole every frame); null when the window system has no such framebuffer.
sdl::RendererPtr SoftwareOnFramebuffer(SDL_Window* window)
{
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    return sdl::RendererPtr(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
}

// The accelerated renderer, unless `display` (Auto) finds it renders on the processor; then null,
// with the reason. Reasons go into `reason` either way.
sdl::RendererPtr MeasuredAccelerated(SDL_Window* window, DisplayPath display, std::string& reason)
{
    if (display == DisplayPath::Auto && !HasGraphicsDevice()) {
        reason = "software: no graphics device (no /dev/dri or /dev/nvidia0), so GL could only draw on the processor";
        return nullptr;
    }
    sdl::RendererPtr renderer(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
    if (renderer == nullptr) {
        reason = std::string("software: no accelerated renderer (") + SDL_GetError() + ")";
        return nullptr;
    }
    const std::string name = RendererNameOf(renderer.get());
    const bool isGl = name.starts_with("opengl");
    const std::string gl = isGl ? GlRendererString() : std::string{};
    if (display == DisplayPath::Accelerated) {
        reason = "accelerated (" + name + (gl.empty() ? "" : ", " + gl) + "), as asked";
        return renderer;
    }
    if (isGl && IsSoftwareRasteriser(gl)) {
        reason = "software: GL draws on the processor (" + gl + ")";
        return nullptr;
    }
    reason = "accelerated: " + name + (gl.empty() ? "" : " on " + gl);
    return renderer;
}

}  // namespace

std::optional<DisplayPath> ParseDisplayPath(std::string_view text)
{
    if (text == "auto") return DisplayPath::Auto;
    if (text == "software") return DisplayPath::Software;
    if (text == "accelerated") return DisplayPath::Accelerated;
    return std::nullopt;
}

bool IsSoftwareRasteriser(std::string_view glRenderer)
{
    std::string lower(glRenderer);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Mesa's rasterisers (also under zink or through Gallium's old naming), its classic swrast,
    // and Windows' WARP device as WSL shows it.
    constexpr std::array<std::string_view, 5> NAMES{"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                                    "basic render driver"};
    return std::any_of(NAMES.begin(), NAMES.end(),
                       [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

WindowPlacement FitPlacement(WindowPlacement placement, int usableWidth, int usableHeight)
{
    const auto fit = [](int size, int usable) {
        const int largest = usable > 0 ? usable : MAX_WINDOW_SIZE;
        return std::clamp(size, std::min(MIN_WINDOW_SIZE, largest), largest);
    };
    placement.width = fit(placement.width, usableWidth);
    placement.height = fit(placement.height, usableHeight);
    return placement;
}

WindowFit FitWindow(int phoneWidth, int phoneHeight, int usableWidth, int usableHeight)
{
    WindowFit fit{phoneWidth, phoneHeight, 1.0f};
    if (phoneWidth <= 0 || phoneHeight <= 0 || usableWidth <= 0 || usableHeight <= 0) return fit;
    const float scale =
        std::min({1.0f, static_cast<float>(usableWidth) / static_cast<float>(phoneWidth),
                  static_cast<float>(usableHeight) * DECORATION_MARGIN / static_cast<float>(phoneHeight)});
    fit.scale = scale;
    fit.width = std::max(1, static_cast<int>(std::floor(static_cast<float>(phoneWidth) * scale)));
    fit.height = std::max(1, static_cast<int>(std::floor(static_cast<float>(phoneHeight) * scale)));
    return fit;
}

double MonotonicSeconds()
{
    static const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / frequency;
}

std::unique_ptr<DesktopVideo> DesktopVideo::Open(const Settings& settings, std::string& error)
{
    const bool offscreen = settings.mode == Mode::Offscreen;
    if (offscreen) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        // The software renderer draws into a plain framebuffer, not through a GL texture.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
    }
    // A driver asked for by name (SDL_VIDEODRIVER=offscreen in tests, say) is taken as it is.
    if (!offscreen && !IsSet("SDL_VIDEODRIVER")) {
        const std::string drivers = settings.drivers.empty() ? DisplayDrivers() : settings.drivers;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (!offscreen) SetWindowClass(settings.windowClass);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Touch gives touch events; the mouse events SDL would make of them are not wanted.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    auto video = std::unique_ptr<DesktopVideo>(new DesktopVideo());
    video->_mode = settings.mode;

    WindowFit fit{settings.phoneWidth, settings.phoneHeight, 1.0f};
    std::optional<WindowPlacement> placement;
    const bool fitsDisplay = !offscreen && settings.fitsDisplay;
    if (fitsDisplay) {
        SDL_Rect usable{};
        const bool hasUsable = SDL_GetDisplayUsableBounds(0, &usable) == 0;
        if (hasUsable) fit = FitWindow(settings.phoneWidth, settings.phoneHeight, usable.w, usable.h);
        if (settings.placement) {
            placement = hasUsable ? FitPlacement(*settings.placement, usable.w, usable.h)
                                  : FitPlacement(*settings.placement, 0, 0);
            fit.width = placement->width;
            fit.height = placement->height;
        }
    }
    // Output that is not fitted to a display is sized by its caller alone (SetPixelSize): a page's
    // canvas, which SDL's own high-density and resizing rules would size again at each browser resize,
    // without the page's cap on its pixels.
    Uint32 flags = 0;
    if (offscreen) flags = SDL_WINDOW_HIDDEN;
    if (fitsDisplay) flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    video->_window.reset(SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          fit.width, fit.height, flags));
    if (video->_window == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    video->_normalWidth = fit.width;
    video->_normalHeight = fit.height;
    if (!offscreen) {
        SDL_SetWindowMinimumSize(video->Window(), MIN_WINDOW_SIZE, MIN_WINDOW_SIZE);
        if (placement && placement->maximised) SDL_MaximizeWindow(video->Window());
        if (placement && placement->fullscreen) video->ToggleFullscreen();
    }
    // SDL's own drivers without a display (offscreen, dummy) have no graphics card behind them: a
    // GL renderer there would be a slow software GL, so they draw with SDL's software renderer.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool headlessDriver =
        driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    const DisplayPath display = settings.display;
    if (offscreen || headlessDriver) {
        video->_displayReason = "software: offscreen output";
    } else if (display == DisplayPath::Software) {
        video->_displayReason = "software, as asked";
    } else {
        video->_renderer = MeasuredAccelerated(video->Window(), display, video->_displayReason);
    }
    if (video->_renderer == nullptr) {
        video->_renderer = SoftwareOnFramebuffer(video->Window());
        video->_presentsChanges = video->_renderer != nullptr;
    }
    // A window system without a framebuffer of its own (Wayland's): the accelerated renderer after all,
    // else the software renderer through whatever framebuffer SDL finds.
    if (video->_renderer == nullptr && !offscreen && !headlessDriver) {
        video->_displayReason += "; the window has no framebuffer of its own, so accelerated after all";
        video->_renderer.reset(SDL_CreateRenderer(video->Window(), -1, SDL_RENDERER_ACCELERATED));
    }
    if (video->_renderer == nullptr) {
        video->_renderer.reset(SDL_CreateRenderer(video->Window(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (video->_renderer == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    return video;
}

DesktopVideo::~DesktopVideo()
{
    if (_isLeft) {
        // Left for the process's end to take.
        static_cast<void>(_renderer.release());
        static_cast<void>(_window.release());
        return;
    }
    // The renderer before its window, both before the video goes.
    _renderer.reset();
    _window.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

int DesktopVideo::WindowWidth() const
{
    int width = 0;
    SDL_GetWindowSize(_window.get(), &width, nullptr);
    return width;
}

int DesktopVideo::WindowHeight() const
{
    int height = 0;
    SDL_GetWindowSize(_window.get(), nullptr, &height);
    return height;
}

int DesktopVideo::PixelWidth() const
{
    int width = 0;
    SDL_GetRendererOutputSize(_renderer.get(), &width, nullptr);
    return width;
}

int DesktopVideo::PixelHeight() const
{
    int height = 0;
    SDL_GetRendererOutputSize(_renderer.get(), nullptr, &height);
    return height;
}

void DesktopVideo::SetIcon(const std::filesystem::path& file)
{
    if (_mode == Mode::Offscreen) return;
    std::string error;
    const sdl::SurfacePtr icon = LoadPngSurface(file, error);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(_window.get(), icon.get());
}

bool DesktopVideo::IsFullscreen() const
{
    return (SDL_GetWindowFlags(_window.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool DesktopVideo::IsMaximised() const
{
    return (SDL_GetWindowFlags(_window.get()) & SDL_WINDOW_MAXIMIZED) != 0;
}

void DesktopVideo::SetPixelSize(int width, int height)
{
    if (width < 1 || height < 1 || (width == WindowWidth() && height == WindowHeight())) return;
    SDL_SetWindowSize(_window.get(), width, height);
}

void DesktopVideo::ToggleFullscreen()
{
    if (_mode == Mode::Offscreen) return;
    // Fullscreen on the desktop's own mode: no mode switch, the window covers the display.
    SDL_SetWindowFullscreen(_window.get(), IsFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void DesktopVideo::NoteWindowSize()
{
    const Uint32 flags = SDL_GetWindowFlags(_window.get());
    if ((flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) != 0) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(_window.get(), &width, &height);
    if (width < MIN_WINDOW_SIZE || height < MIN_WINDOW_SIZE) return;
    _normalWidth = width;
    _normalHeight = height;
}

WindowPlacement DesktopVideo::Placement() const
{
    return {_normalWidth, _normalHeight, IsMaximised(), IsFullscreen()};
}

std::string DesktopVideo::RendererName() const
{
    return RendererNameOf(_renderer.get());
}

void DesktopVideo::Present()
{
    SDL_RenderPresent(_renderer.get());
}

void DesktopVideo::Present(std::span<const ViewMapping::PixelBox> changed)
{
    if (!_presentsChanges || _mode == Mode::Offscreen) {
        SDL_RenderPresent(_renderer.get());
        return;
    }
    // The software renderer draws straight into the window's framebuffer once its queued drawing
    // runs; the window system is then given only the rectangles that changed.
    SDL_RenderFlush(_renderer.get());
    if (changed.empty()) return;
    thread_local std::vector<SDL_Rect> rects;
    rects.clear();
    for (const auto& box : changed) {
        if (box.x1 > box.x0 && box.y1 > box.y0) rects.push_back({box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0});
    }
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(_window.get(), rects.data(), static_cast<int>(rects.size()));
}

bool DesktopVideo::SaveScreenshot(const std::filesystem::path& file, std::string& error) const
{
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(_renderer.get(), &width, &height) != 0 || width <= 0 || height <= 0) {
        error = SDL_GetError();
        return false;
    }
    // Three bytes a pixel: the picture has no alpha channel, so every pixel is opaque.
    const sdl::SurfacePtr picture(SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24));
    if (picture == nullptr) {
        error = SDL_GetError();
        return false;
    }
    bool saved =
        SDL_RenderReadPixels(_renderer.get(), nullptr, SDL_PIXELFORMAT_RGB24, picture->pixels, picture->pitch) == 0;
    if (!saved) error = SDL_GetError();
    if (saved) saved = SavePngSurface(*picture, file, error);
    return saved;
}

}  // namespace zarnavo::platform::sdl
