#include "platform/standin/phone_standins.h"

#include "platform/headless/headless_platform.h"
#include "platform/secure_prefs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace zarnavo::platform;
using namespace std::chrono;

namespace {

// Never answers: the stand-ins under test only need somewhere to send.
struct SilentSender final : HttpSender {
    Pending<TextAnswer> Send(HttpRequest) override { return {}; }
};

// A bundle as the window's and the page's look to PhoneServices, its own services borrowed from a
// headless platform.
struct Bundle {
    explicit Bundle(std::string gamesServer) : deployment(WithGamesServer(std::move(gamesServer))) {}
    static DeploymentSettings WithGamesServer(std::string gamesServer)
    {
        DeploymentSettings settings;
        settings.gamesServer = std::move(gamesServer);
        return settings;
    }

    MemoryPrefs prefs;
    headless::HeadlessPlatform headless{sys_days{year{2025} / 3 / 1}, prefs};
    SilentSender sender;
    headless::HeadlessClock& clock = headless.clock;
    PlatformRandom& random = headless.random;
    headless::HeadlessResources& resources = headless.resources;
    headless::HeadlessAudio& audio = headless.audio;
    Screen& screen = headless.screen;
    headless::HeadlessOs& os = headless.os;
    DeploymentSettings deployment;
    headless::HeadlessHttp& http = headless.http;
    MemoryFileCache& cache = headless.cache;
    headless::HeadlessDebugLog& log = headless.log;
    // Members are initialised in the order they are declared, so this must stay below the parts it
    // is given, and services, which receives the whole bundle, must stay last.
    standin::PhoneStandIns standIns{clock, screen, deployment, prefs, sender, nullptr};
    Services services = standin::PhoneServices(*this, prefs);
};

}  // namespace

TEST(PhoneStandIns, TheGameGetsTheStandInsAndTheGamesServerWhenTheDeploymentNamesOne)
{
    struct Case {
        const char* gamesServer;
        bool server;
    };
    for (const Case c : {Case{"", false}, Case{"https://games.example/", true}}) {
        Bundle bundle(c.gamesServer);
        const Services& services = bundle.services;
        // The casts give both branches one type, so the conditional yields a reference to the real
        // object, whose address can be compared.
        GamesServices& expected = c.server ? static_cast<GamesServices&>(bundle.standIns.serverGames)
                                           : static_cast<GamesServices&>(bundle.standIns.games);
        EXPECT_EQ(&services.games, &expected) << c.gamesServer;
        EXPECT_EQ(&services.permissions, &bundle.standIns.permission);
        EXPECT_EQ(&services.javaBridge, &bundle.standIns.bridge);
        EXPECT_EQ(&services.mobileAds, &bundle.standIns.ads);
        EXPECT_EQ(&services.videoAds, &bundle.standIns.ads);
        EXPECT_EQ(&services.notifications, &bundle.standIns.notifications);
        EXPECT_EQ(&services.http, &bundle.headless.http);
    }
}
