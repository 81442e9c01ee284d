#include "app/web_run.h"

#include "app/assets_location.h"
#include "app/desktop_setup.h"
#include "app/page_screen.h"
#include "app/profile.h"
#include "app/save_notice.h"
#include "app/scene.h"
#include "engine/game.h"
#include "platform/permissions.h"
#include "platform/pointer_input.h"
#include "platform/runtime.h"
#include "platform/sdl/input.h"
#include "platform/sdl/resources.h"
#include "platform/sdl/view_mapping.h"
#include "platform/ui_parts.h"
#include "platform/web/browser_clock.h"
#include "platform/web/browser_platform.h"
#include "platform/web/browser_profile.h"
#include "platform/web/browser_shade.h"
#include "platform/web/page.h"
#include "platform/web/page_loop.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace zarnavo::app {

namespace {

using platform::sdl::DesktopVideo;

// Where the page's file system holds the profile (the database's copy of it).
constexpr const char* PROFILE_DIR = "/profile";
// The stand-ins keep their own files in the profile and write them when they like: they reach the
// database this often even when the game saved nothing.
constexpr double STORE_INTERVAL_SECONDS = 5.0;

// Everything the game needs between the browser's calls of the frame function.
struct WebGame {
    Options options;
    platform::web::BrowserProfile store{PROFILE_DIR};
    std::unique_ptr<platform::FilePrefs> profile;
    std::unique_ptr<platform::web::BrowserPlatform> desktop;
    std::unique_ptr<platform::Runtime> runtime;
    std::unique_ptr<platform::sdl::DesktopInput> input;
    bool wasDirty = false;
    bool isNotificationAllowed = false;
    bool isFirstFrame = true;
    bool isNoticeShown = false;
    double lastStore = 0.0;
    // The design units the canvas shows (the game's screen).
    platform::Vec2 view;
};

PageMetrics MeasurePage()
{
    const auto values = platform::web::MeasurePage();
    return {values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
}

// The game's phone screen: the page's own (its pixels, safe area and density), unless the page's
// address names one with --screen.
platform::Screen GameScreen(const Options& options, const PageMetrics& page)
{
    return options.screenWidth > 0 ? ScreenFrom(options) : GameScreenFor(page);
}

// The canvas follows the page's size and density: a resize or a turn of the phone gives it new
// pixels, which the renderer fits the game's screen into, centred, as in a resized window.
void FollowPage(WebGame& web)
{
    const Backing backing = BackingFor(MeasurePage());
    web.desktop->Video().SetPixelSize(backing.width, backing.height);
}

// The page went to the background: the game hears of it in a frame run now, the sounds hold, and
// the profile is saved and written to the database, all before the browser stops the page's frames.
void GoToBackground(WebGame& web);

// Builds the game once the profile is read from the database; false when it cannot start.
bool Start(WebGame& web)
{
    web.store.Poll();
    if (web.store.Loaded() == platform::web::BrowserProfile::State::Failed) {
        std::fprintf(stderr, "zarnavo: %s; this session's progress will not be kept\n", web.store.Failure().c_str());
    }
    const PageMetrics page = MeasurePage();
    const platform::Screen screen = GameScreen(web.options, page);
    // A page has no threads to decode the atlas on ahead: the resources decode it as it is needed.
    const std::filesystem::path assetDir = AssetDir(web.options);
    DesktopVideo::Settings settings;
    const Backing backing = BackingFor(page);
    settings.phoneWidth = backing.width;
    settings.phoneHeight = backing.height;
    // The page's canvas, at the pixels the page measured; it draws through WebGL, which the browser
    // runs on the graphics card where there is one.
    settings.drivers = "emscripten";
    settings.fitsDisplay = false;
    settings.display = platform::sdl::DisplayPath::Accelerated;
    std::string error;
    auto video = DesktopVideo::Open(settings, error);
    if (video == nullptr) {
        std::fprintf(stderr, "zarnavo: cannot open the canvas: %s\n", error.c_str());
        return false;
    }
    // The game's frames follow the browser's animation frames.
    platform::web::FollowAnimationFrames();
    web.profile = OpenProfile(PROFILE_DIR);
    if (!web.profile) return false;
    web.desktop = std::make_unique<platform::web::BrowserPlatform>(std::move(video), *web.profile, assetDir, screen,
                                                                   LoadDeployment(std::cerr, web.options));
    auto& desktop = *web.desktop;
    web.runtime = std::make_unique<platform::Runtime>(platform::sdl::MonotonicSeconds());
    auto& runtime = *web.runtime;
    web.input = std::make_unique<platform::sdl::DesktopInput>(runtime.Root());
    desktop.AttachRuntime(runtime);
    UseProfile(desktop, web.options, PROFILE_DIR);
    engine::Game& game = BuildScene(runtime, desktop.services);
    ShowSaveFailures(runtime, *web.profile, [&web] { return web.store.Failure(); });
    ConnectInput(desktop, runtime, *web.input, game.WIN_SIZE);
    platform::web::WatchTouchCancels();
    web.input->SetFingerCancelled(platform::web::TakeTouchCancel);
    web.view = game.WIN_SIZE;
    std::printf("zarnavo: the phone screen is %d x %d pixels, its safe area %g %g %g %g, %g dpi\n", screen.width,
                screen.height, static_cast<double>(screen.safeX), static_cast<double>(screen.safeY),
                static_cast<double>(screen.safeWidth), static_cast<double>(screen.safeHeight),
                static_cast<double>(screen.dpi));
    ConnectRenderer(desktop, runtime, *web.input, [&web] {
        if (web.isFirstFrame) platform::web::MarkFirstFrame();
        web.isFirstFrame = false;
    });
    web.wasDirty = web.profile->Dirty();
    platform::web::WatchPageVisibility([&web](bool hidden) {
        if (hidden) {
            GoToBackground(web);
        } else {
            web.runtime->SetApplicationPaused(false);
        }
    });
    return true;
}

// What follows a frame: the sounds hold in the background, the saves and the stand-ins' files go to
// the database, and the browser's permission is asked for once the player allowed notifications.
void AfterFrame(WebGame& web, double now)
{
    auto& desktop = *web.desktop;
    const bool wasHolding = desktop.audio.IsPaused();
    HoldSoundsInBackground(desktop, *web.runtime);
    if (desktop.audio.IsPaused() != wasHolding) platform::web::NoteBackground(desktop.audio.IsPaused());
    desktop.Video().NoteWindowSize();
    const bool dirty = web.profile->Dirty();
    const bool saved = web.wasDirty && !dirty;
    web.wasDirty = dirty;
    if (saved || now - web.lastStore >= STORE_INTERVAL_SECONDS) {
        web.lastStore = now;
        web.store.Store();
    }
    web.store.Poll();
    if (!web.isNotificationAllowed &&
        desktop.standIns.permission.HasUserAuthorizedPermission(platform::POST_NOTIFICATIONS)) {
        web.isNotificationAllowed = true;
        platform::web::BrowserShade::AskPermission();
    }
}

void GoToBackground(WebGame& web)
{
    web.runtime->SetApplicationPaused(true);
    const double now = platform::sdl::MonotonicSeconds();
    web.runtime->RunFrame(now);
    AfterFrame(web, now);
    web.profile->SaveNow();
    web.wasDirty = web.profile->Dirty();
    web.store.StoreNow();
}

// One frame of the page's loop; false once the game cannot start.
bool Frame(WebGame& web)
{
    using State = platform::web::BrowserProfile::State;
    if (web.runtime == nullptr) {
        const State state = web.store.Loaded();
        if (state == State::HeldByAnotherGame && !web.isNoticeShown) {
            web.isNoticeShown = true;
            std::fprintf(stderr,
                         "zarnavo: another game is already playing on this browser's profile; only one game at a "
                         "time can use a profile\n");
            platform::web::ShowPageNotice(
                "Another game of Zarnavo is playing in this browser, in another tab or window. Only one "
                "game at a time can use the saved game: this one starts when that one is closed.");
        }
        if (state == State::Loading || state == State::HeldByAnotherGame) return true;
        if (!Start(web)) return false;
    }
    FollowPage(web);
    const double now = platform::sdl::MonotonicSeconds();
    web.runtime->RunFrame(now);
    AfterFrame(web, now);
    platform::web::NoteFrameTime((platform::sdl::MonotonicSeconds() - now) * 1000.0);
    return true;
}

const platform::Node* FindActive(const platform::Node& node, std::string_view name)
{
    if (!node.IsActiveInHierarchy()) return nullptr;
    if (node.Name() == name) return &node;
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        if (const auto* found = FindActive(*node.ChildAt(i), name)) return found;
    }
    return nullptr;
}

// For the page's tests: the first shown node of that name, as JSON {"x", "y", "width", "height",
// "text"} in the page's CSS pixels (its rectangle's top-left corner and size; "text" is a label's),
// or an empty text when there is none.
std::string DescribeNode(const WebGame& web, std::string_view name)
{
    if (web.runtime == nullptr) return {};
    const platform::Node* node = FindActive(web.runtime->Root(), name);
    if (node == nullptr) return {};
    const auto& video = web.desktop->Video();
    const double pixels = video.PixelWidth();
    const double css = pixels > 0.0 ? MeasurePage().cssWidth / pixels : 1.0;
    const auto mapping = platform::sdl::ViewMapping::Fit(static_cast<float>(video.PixelWidth()),
                                                         static_cast<float>(video.PixelHeight()), web.view);
    const platform::WorldTransform world = platform::WorldTransformOf(*node);
    const platform::Vec2 size{node->Size().x * std::abs(world.scale.x), node->Size().y * std::abs(world.scale.y)};
    const double left = mapping.PixelX(world.position.x - size.x * 0.5f) * css;
    const double top = mapping.PixelY(world.position.y + size.y * 0.5f) * css;
    const double scale = mapping.scale * css;
    std::string text;
    if (const auto* label = node->GetBehaviour<platform::Label>()) {
        for (const char c : label->text) {
            if (c == '"' || c == '\\') text += '\\';
            if (static_cast<unsigned char>(c) >= 0x20) text += c;
        }
    }
    char box[160];
    std::snprintf(box, sizeof box, "{\"x\":%.2f,\"y\":%.2f,\"width\":%.2f,\"height\":%.2f,\"text\":\"", left, top,
                  size.x * scale, size.y * scale);
    return box + text + "\"}";
}

}  // namespace

void RunWeb(const Options& options)
{
    platform::web::UseBrowserClock();
    // The page keeps the game until it is closed: the browser ends it, not this program.
    auto* web = new WebGame{.options = options};
    platform::web::AnswerNodeQueries([web](std::string_view name) { return DescribeNode(*web, name); });
    platform::web::RunPageLoop([web] { return Frame(*web); });
}

}  // namespace zarnavo::app
