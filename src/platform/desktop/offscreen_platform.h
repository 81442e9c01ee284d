#pragma once

#include "platform/headless/headless_platform.h"
#include "platform/sdl/resources.h"
#include "platform/sdl/tree_renderer.h"
#include "platform/sdl/video.h"
#include "platform/standin/android_bridge.h"
#include "platform/standin/notification_permission.h"
#include "platform/standin/sandbox_ads.h"
#include "platform/standin/sandbox_games.h"
#include "platform/storage/directory_cache.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace zarnavo::platform::desktop {

// The game drawn offscreen at a script's or a test's pace: the headless platform (frames of exactly
// 1/60 s with its clock following them, a seeded generator, sounds and links recorded, the fakes a
// script drives), but with the real pictures and fonts of the asset directory in place of the
// headless resources, drawn by the node-tree renderer into SDL's offscreen output. Screenshots run
// on it. Prefs are the caller's (the profile); the cache is a directory the caller names (none until
// then). Every other service but the resources is the headless platform's, so a service added there
// is here too (HTTP is the script's fake); only the ads, the notification permission, the bridge to
// the phone's runtime and the games service are the desktop's stand-ins, whose screens a script taps
// by name.
class OffscreenPlatform {
public:
    OffscreenPlatform(UtcTime now, SecurePrefs& prefs, const std::filesystem::path& assetDir, std::uint64_t seed = 1);
    OffscreenPlatform(const OffscreenPlatform&) = delete;
    OffscreenPlatform& operator=(const OffscreenPlatform&) = delete;

    // Opens the offscreen output at the headless screen's size and the renderer that draws into it;
    // called once the screen is final, before anything is drawn (a second call keeps the first
    // output). False, with the reason in `error`, when SDL cannot make it: the game then runs
    // undrawn.
    bool OpenVideo(std::string& error);
    // The output and the renderer of the tree; null until OpenVideo succeeds.
    sdl::DesktopVideo* Video() const { return _video.get(); }
    sdl::TreeRenderer* Renderer() const { return _renderer.get(); }

private:
    // Made before and gone after the resources and the game's nodes, whose textures belong to it.
    std::unique_ptr<sdl::DesktopVideo> _video;

public:
    sdl::DesktopResources resources;
    DirectoryCache cache;
    // The runtime, the clock, the fakes and the services the game gets (with `resources` in them).
    headless::HeadlessPlatform headless;
    // The ad networks: the sandbox with its test screens, as in the window (the headless fake of
    // `headless` stays unused).
    standin::SandboxAds sandbox{headless.screen};
    // The notification permission and the bridge to the phone's runtime, as in the window.
    standin::NotificationPermission permission;
    standin::AndroidBridge bridge{permission, headless.deployment};
    // The games service: the sandbox with its screens, as in the window.
    standin::SandboxGames games{headless.clock, headless.deployment};

    // The stand-ins that keep their state in the profile.
    std::span<standin::ProfileStandIn* const> StandIns() const { return _standIns; }

private:
    // The services the headless platform takes from here in place of its own: only their
    // addresses, since it is made before them.
    headless::ReplacedServices Brought()
    {
        return {.resources = &resources,
                .permissions = &permission,
                .javaBridge = &bridge,
                .cache = &cache,
                .mobileAds = &sandbox,
                .consent = &sandbox,
                .videoAds = &sandbox,
                .games = &games};
    }
    // Hands the stand-ins that answer later the headless runtime.
    void AttachStandIns()
    {
        sandbox.Attach(headless.runtime);
        permission.Attach(headless.runtime);
        games.Attach(headless.runtime);
    }

    std::array<standin::ProfileStandIn*, 3> _standIns{&sandbox, &permission, &games};
    std::unique_ptr<sdl::TreeRenderer> _renderer;
};

}  // namespace zarnavo::platform::desktop
