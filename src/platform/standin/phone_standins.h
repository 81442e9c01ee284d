#pragma once

#include "platform/clock.h"
#include "platform/deployment.h"
#include "platform/http_request.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/secure_prefs.h"
#include "platform/services.h"
#include "platform/standin/android_bridge.h"
#include "platform/standin/notification_permission.h"
#include "platform/standin/profile_standin.h"
#include "platform/standin/sandbox_ads.h"
#include "platform/standin/sandbox_games.h"
#include "platform/standin/scheduled_notifications.h"
#include "platform/standin/server_games.h"

#include <array>
#include <memory>
#include <span>
#include <utility>

namespace zarnavo::platform::standin {

// The stand-ins for the phone's services that the window and the page hold alike, drawn on the
// stand-in layer. They lean on the bundle's own clock, screen, deployment, prefs and HTTP, which
// must outlive them; the shade is the bundle's way of showing a notification.
class PhoneStandIns {
public:
    PhoneStandIns(const Clock& clock, const Screen& screen, const DeploymentSettings& deployment, SecurePrefs& prefs,
                  HttpSender& http, std::unique_ptr<NotificationShade> shade)
        : bridge(permission, deployment),
          ads(screen),
          notifications(clock, std::move(shade)),
          games(clock, deployment),
          serverGames(prefs, deployment, http),
          _deployment(deployment)
    {}
    PhoneStandIns(const PhoneStandIns&) = delete;
    PhoneStandIns& operator=(const PhoneStandIns&) = delete;

    // The test options of the stand-ins, for the command line or the page's address.
    static constexpr std::array<const TestOption*, 2> TEST_OPTIONS{&SandboxAds::TEST_OPTION,
                                                                   &SandboxGames::TEST_OPTION};

    // Hands the stand-ins that answer later the runtime whose frames deliver their answers.
    void Attach(Runtime& runtime)
    {
        permission.Attach(runtime);
        ads.Attach(runtime);
        notifications.Attach(runtime);
        games.Attach(runtime);
        serverGames.Attach(runtime);
    }

    // The games service the game gets: the games server's client when the deployment names a
    // server, else the sandbox.
    GamesServices& Games()
    {
        if (!_deployment.gamesServer.empty()) return serverGames;
        return games;
    }

    // The stand-ins that keep their state in the profile.
    std::span<ProfileStandIn* const> StandIns() const { return _standIns; }

    // The notification permission with the system's prompt and the app's notification settings
    // page, and the bridge to the phone's runtime that opens that page.
    NotificationPermission permission;
    AndroidBridge bridge;
    // The ad networks: a sandbox that shows test screens.
    SandboxAds ads;
    // The local notifications: a schedule kept in the profile (once the program names the file),
    // due entries shown through the shade.
    ScheduledNotifications notifications;
    // The games service: a sandbox with its sign-in prompt, leaderboard and achievements screens,
    // and the games server's client.
    SandboxGames games;
    ServerGames serverGames;

private:
    const DeploymentSettings& _deployment;
    std::array<ProfileStandIn*, 4> _standIns{&permission, &ads, &notifications, &games};
};

// The services a bundle that holds these stand-ins as `standIns` hands the game, the window's and
// the page's alike: the stand-ins for the phone's services, the rest the bundle's own.
template <class Bundle>
Services PhoneServices(Bundle& bundle, SecurePrefs& prefs)
{
    return Services{
        .clock = bundle.clock,
        .random = bundle.random,
        .prefs = prefs,
        .resources = bundle.resources,
        .audio = bundle.audio,
        .screen = bundle.screen,
        .os = bundle.os,
        .permissions = bundle.standIns.permission,
        .javaBridge = bundle.standIns.bridge,
        .deployment = bundle.deployment,
        .http = bundle.http,
        .cache = bundle.cache,
        .mobileAds = bundle.standIns.ads,
        .consent = bundle.standIns.ads,
        .videoAds = bundle.standIns.ads,
        .notifications = bundle.standIns.notifications,
        .games = bundle.standIns.Games(),
        .log = bundle.log,
    };
}

}  // namespace zarnavo::platform::standin
