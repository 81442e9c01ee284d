#include "app/desktop_run.h"

#include "app/assets_location.h"

#include "app/profile.h"
#include "app/scene.h"
#include "app/script.h"
#include "engine/game.h"
#include "platform/desktop/desktop_audio.h"
#include "platform/desktop/desktop_input.h"
#include "platform/desktop/desktop_os.h"
#include "platform/desktop/desktop_resources.h"
#include "platform/desktop/desktop_video.h"
#include "platform/desktop/frame_pacer.h"
#include "platform/desktop/tree_renderer.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_clock.h"
#include "platform/headless/headless_os.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/services.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace zarnavo::app {

namespace {

using platform::desktop::DesktopVideo;

constexpr double FRAME = 1.0 / 60.0;

// The start-up benchmark learns of the first presented frame through a pipe it hands over as
// ZARNAVO_FIRST_FRAME_FD; without the variable nothing happens.
void SignalFirstFrame()
{
    const char* fd = std::getenv("ZARNAVO_FIRST_FRAME_FD");
    if (fd == nullptr || fd[0] == '\0') return;
    const int descriptor = std::atoi(fd);
    if (descriptor <= 2) return;
    const char done = '1';
    if (write(descriptor, &done, 1) < 0) return;
    close(descriptor);
}

void PrintNoDisplay(const std::string& reason)
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool noDisplay = (x11 == nullptr || x11[0] == '\0') && (wayland == nullptr || wayland[0] == '\0');
    std::fprintf(stderr, "zarnavo: cannot open a window: %s\n", reason.c_str());
    if (noDisplay) std::fprintf(stderr, "There is no display here (DISPLAY and WAYLAND_DISPLAY are unset).\n");
    std::fprintf(stderr,
                 "To see the game without a window, render a frame offscreen:\n"
                 "  zarnavo --screenshot zarnavo.png [--script FILE]\n"
                 "or play one spin in text with: zarnavo --headless\n");
}

// The game offscreen as a play script drives it: frames of exactly 1/60 s with a clock the script
// sets, as on the headless backend, but with the real pictures and fonts drawn by the desktop
// renderer. Sounds and links are recorded, not played or opened.
class OffscreenBackend final : public ScriptBackend {
public:
    OffscreenBackend(platform::SecurePrefs& prefs, const std::filesystem::path& assetDir, platform::Screen screen,
                     platform::DeploymentSettings deployment)
        : _clock(platform::SystemClock().UtcNow()),
          _resources(assetDir),
          _screen(screen),
          _deployment(std::move(deployment)),
          _services{_clock, _random, prefs, _resources, _audio, _screen, _os, _deployment},
          _start(_clock.UtcNow())
    {
        _audio.SetTimeSource([this] { return _runtime.RunningTime(); });
    }

    platform::Runtime& GetRuntime() override { return _runtime; }
    platform::Services& GetServices() override { return _services; }
    void SetScreen(const platform::Screen& screen) override { _screen = screen; }
    void SetUtcNow(platform::UtcTime now) override
    {
        _start = now - std::chrono::seconds(static_cast<long long>(std::floor(Time() + 1e-9)));
        _clock.Set(now);
    }
    void Seed(std::uint64_t seed) override { _random.Seed(seed); }

    void BeforeStart() override
    {
        DesktopVideo::Settings settings;
        settings.mode = DesktopVideo::Mode::Offscreen;
        settings.phoneWidth = _screen.width;
        settings.phoneHeight = _screen.height;
        _video = DesktopVideo::Open(settings, _videoError);
        if (_video == nullptr) return;
        _resources.AttachRenderer(_video->Renderer());
        _renderer = std::make_unique<platform::desktop::TreeRenderer>(_video->Renderer(), _resources);
    }

    void RunFrame() override
    {
        ++_frames;
        // The wall clock follows running time in whole seconds, as on the headless backend.
        _clock.Set(_start + std::chrono::seconds(static_cast<long long>(std::floor(Time() + 1e-9))));
        _runtime.RunFrame(Time());
    }

    void Advance(double seconds) override
    {
        const auto frames = static_cast<long long>(std::llround(seconds / FRAME));
        for (long long i = 0; i < frames; ++i) RunFrame();
    }

    void DumpSounds(std::ostream& out) override { WriteSoundEvents(out, _audio, _resources); }
    void DumpLinks(std::ostream& out) override { WriteLinks(out, _os); }
    platform::headless::ScriptableFake* Fake(std::string_view service) override
    {
        return service == platform::headless::HeadlessOs::TABLE.service ? &_os : nullptr;
    }

    // Draws the tree as the last frame left it and writes the picture.
    bool SaveFrame(const std::filesystem::path& file, std::string& error)
    {
        if (_renderer == nullptr) {
            error = "cannot render offscreen: " +
                    (_videoError.empty() ? std::string("the game did not start") : _videoError);
            return false;
        }
        const platform::Node* controller = _runtime.Root().FindChild("Game");
        const auto* game = controller != nullptr ? controller->GetBehaviour<engine::Game>() : nullptr;
        if (game != nullptr) _renderer->SetView(game->WIN_SIZE);
        _renderer->Draw(_runtime.Root());
        return _video->SaveScreenshot(file, error);
    }

private:
    double Time() const { return static_cast<double>(_frames) * FRAME; }

    std::unique_ptr<DesktopVideo> _video;
    std::string _videoError;
    platform::headless::HeadlessClock _clock;
    platform::PlatformRandom _random;
    platform::headless::HeadlessAudio _audio;
    platform::desktop::DesktopResources _resources;
    platform::headless::HeadlessOs _os;
    platform::Screen _screen;
    platform::DeploymentSettings _deployment;
    platform::Services _services;
    platform::UtcTime _start;
    long long _frames = 0;
    platform::Runtime _runtime;
    std::unique_ptr<platform::desktop::TreeRenderer> _renderer;
};

// A profile directory that lives as long as the screenshot run.
class ThrowawayDir {
public:
    ThrowawayDir()
    {
        std::error_code error;
        const auto base = std::filesystem::temp_directory_path(error);
        std::string pattern = ((error ? std::filesystem::path("/tmp") : base) / "zarnavo-shot-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) _path = pattern;
    }
    ~ThrowawayDir()
    {
        std::error_code error;
        if (!_path.empty()) std::filesystem::remove_all(_path, error);
    }
    ThrowawayDir(const ThrowawayDir&) = delete;
    ThrowawayDir& operator=(const ThrowawayDir&) = delete;

    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

}  // namespace

platform::Screen ScreenFrom(const Options& options)
{
    const int width = options.screenWidth > 0 ? options.screenWidth : 640;
    const int height = options.screenHeight > 0 ? options.screenHeight : 1136;
    platform::Screen screen = platform::Screen::Full(width, height, options.dpi.value_or(0.0f));
    if (options.safe) {
        screen.safeX = (*options.safe)[0];
        screen.safeY = (*options.safe)[1];
        screen.safeWidth = (*options.safe)[2];
        screen.safeHeight = (*options.safe)[3];
    }
    return screen;
}

int RunDesktop(const Options& options, const std::filesystem::path& profileDir)
{
    // The display comes first: without one nothing else is worth starting.
    platform::Screen screen = ScreenFrom(options);
    DesktopVideo::Settings settings;
    settings.phoneWidth = screen.width;
    settings.phoneHeight = screen.height;
    std::string error;
    const auto video = DesktopVideo::Open(settings, error);
    if (video == nullptr) {
        PrintNoDisplay(error);
        return 1;
    }
    auto profile = OpenProfile(profileDir);
    if (!profile) return 1;

    platform::desktop::DesktopResources resources(AssetDir(options));
    resources.AttachRenderer(video->Renderer());
    platform::desktop::DesktopAudio audio;
    resources.SetClipStore(&audio);
    platform::desktop::DesktopOs os;
    platform::SystemClock clock;
    platform::PlatformRandom random;
    const platform::DeploymentSettings deployment = LoadDeployment(std::cerr);
    platform::Services services{clock, random, *profile, resources, audio, screen, os, deployment};
    {
        platform::Runtime runtime(platform::desktop::MonotonicSeconds());
        platform::desktop::TreeRenderer renderer(video->Renderer(), resources);
        platform::desktop::DesktopInput input(runtime.Root());
        engine::Game& game = BuildScene(runtime, services);
        renderer.SetView(game.WIN_SIZE);
        input.SetView(game.WIN_SIZE);
        runtime.SetInputHandler([&] { input.Poll(video->WindowWidth(), video->WindowHeight()); });
        bool isFirstFrame = true;
        runtime.SetRenderer([&] {
            renderer.Draw(runtime.Root());
            video->Present();
            if (isFirstFrame) SignalFirstFrame();
            isFirstFrame = false;
        });

        platform::desktop::FramePacer pacer;
        for (long long frame = 1;; ++frame) {
            runtime.RunFrame(platform::desktop::MonotonicSeconds());
            if (input.QuitRequested() || (options.frames > 0 && frame >= options.frames)) break;
            if (os.RunningOpeners() > 0) os.ReapOpeners();
            const double wait =
                pacer.WaitAfterFrame(platform::desktop::MonotonicSeconds(), runtime.Timer().TargetFrameDuration());
            if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
    CloseProfile(*profile);
    return 0;
}

int RunScreenshot(const Options& options, std::ostream& out, std::ostream& err)
{
    std::vector<ScriptLine> lines;
    if (!options.script.empty()) {
        auto read = ReadScript(options.script, err);
        if (!read) return 2;
        lines = std::move(*read);
    }
    ThrowawayDir throwaway;
    const std::filesystem::path profileDir = options.profile.empty() ? throwaway.Path() : options.profile;
    if (profileDir.empty()) {
        err << "zarnavo: cannot make a throwaway profile for the screenshot; give one with --profile DIR\n";
        return 1;
    }
    auto profile = OpenProfile(profileDir);
    if (!profile) return 1;
    int exitCode = 0;
    {
        OffscreenBackend backend(*profile, AssetDir(options), ScreenFrom(options), LoadDeployment(err));
        exitCode = RunScriptLines(backend, *profile, lines, options.script.string(), out, err, true);
        std::string error;
        if (exitCode == 0 && !backend.SaveFrame(options.screenshot, error)) {
            err << "zarnavo: cannot write the screenshot " << options.screenshot.string() << ": " << error << "\n";
            exitCode = 1;
        }
    }
    CloseProfile(*profile);
    return exitCode;
}

}  // namespace zarnavo::app
