#pragma once

#include "platform/file_cache.h"
#include "platform/headless/headless_ads.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_clock.h"
#include "platform/headless/headless_games.h"
#include "platform/headless/headless_http.h"
#include "platform/headless/headless_java_bridge.h"
#include "platform/headless/headless_notifications.h"
#include "platform/headless/headless_os.h"
#include "platform/headless/headless_permissions.h"
#include "platform/headless/headless_resources.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/services.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace zarnavo::platform::headless {

// Services a caller brings in place of the headless platform's own; null keeps the platform's. The
// game's unit tests bring a clock in the "C" locale and a generator of scripted draws; the offscreen
// screenshots bring the desktop's pictures and fonts, and the script runs a cache directory in the
// profile (the platform's own cache is in memory). A replaced member of the platform stays, unused
// by the game: RunFrame still moves the platform's own clock, not a replacement.
struct ReplacedServices {
    Clock* clock = nullptr;
    Random* random = nullptr;
    Resources* resources = nullptr;
    Permissions* permissions = nullptr;
    JavaBridge* javaBridge = nullptr;
    FileCache* cache = nullptr;
    MobileAds* mobileAds = nullptr;
    ConsentInformation* consent = nullptr;
    VideoAds* videoAds = nullptr;
    GamesServices* games = nullptr;
};

namespace fake_entry {

// The caller's service where it brings one, else the platform's own.
template <class Service, class Own>
Service& Either(Service* replacement, Own& own)
{
    return replacement != nullptr ? *replacement : own;
}

}  // namespace fake_entry

// The whole headless backend in one place: a runtime stepped exactly, a settable clock, a seeded
// generator, recording audio and resources, a cache in memory, and the fakes a play script drives
// (HTTP among them). Prefs are the caller's (memory or a profile). The services the game gets are
// built here, once, from these members; a new service is a member here with its line in `services`
// (and in FAKES for a fake a script drives).
class HeadlessPlatform {
    // First made: the members below are made from them.
    ReplacedServices _replaced;
    SecurePrefs& _prefs;

public:
    static constexpr double FRAME = 1.0 / 60.0;

    // One fake a play script drives: the table of its verbs, the member that serves it, and, for a
    // fake that stands for services a caller may bring, whether the caller brought them all (the
    // game then never asks the fake; null: nothing replaces it).
    struct FakeEntry {
        const ScriptVerbTable* table;
        ScriptableFake& (*fake)(HeadlessPlatform& platform);
        bool (*isReplaced)(const ReplacedServices& replaced) = nullptr;
    };
    // Every fake a play script can drive, in the order its error messages name them. A new fake is a
    // member below and a line in this list.
    static const std::array<FakeEntry, 8> FAKES;

    HeadlessPlatform(UtcTime now, SecurePrefs& prefs, std::uint64_t seed = 1, const ReplacedServices& replaced = {});
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

    // Runs one frame of 1/60 s, the clock moving along with the running time, to the millisecond.
    void RunFrame();
    // Runs frames of 1/60 s until `seconds` of running time have passed, rounded to whole frames; a
    // negative, infinite or NaN time runs none.
    void Advance(double seconds);
    // Sets UTC now; the clock goes on from there as running time passes.
    void SetUtcNow(UtcTime now);
    // The fake a play script names ("os", ...); null for a name not in FAKES, and for a fake whose
    // services the caller replaced.
    ScriptableFake* Fake(std::string_view service);

    Runtime runtime;
    HeadlessClock clock;
    PlatformRandom random;
    HeadlessResources resources;
    HeadlessAudio audio;
    Screen screen;
    HeadlessOs os;
    DeploymentSettings deployment;
    HeadlessPermissions permissions{runtime.Completions().GetPoster()};
    HeadlessJavaBridge bridge{deployment};
    HeadlessHttp http{runtime.Completions().GetPoster()};
    MemoryFileCache cache;
    HeadlessAds ads{runtime.Completions().GetPoster(), screen};
    // Keeps its schedule against the clock the game reads (a replacement, if one was brought).
    HeadlessNotifications notifications{fake_entry::Either(_replaced.clock, clock)};
    HeadlessGames games{runtime.Completions().GetPoster()};
    HeadlessDebugLog log;
    Services services{
        .clock = fake_entry::Either(_replaced.clock, clock),
        .random = fake_entry::Either(_replaced.random, random),
        .prefs = _prefs,
        .resources = fake_entry::Either(_replaced.resources, resources),
        .audio = audio,
        .screen = screen,
        .os = os,
        .permissions = fake_entry::Either(_replaced.permissions, permissions),
        .javaBridge = fake_entry::Either(_replaced.javaBridge, bridge),
        .deployment = deployment,
        .http = http,
        .cache = fake_entry::Either(_replaced.cache, cache),
        .mobileAds = fake_entry::Either(_replaced.mobileAds, ads),
        .consent = fake_entry::Either(_replaced.consent, ads),
        .videoAds = fake_entry::Either(_replaced.videoAds, ads),
        .notifications = notifications,
        .games = fake_entry::Either(_replaced.games, games),
        .log = log,
    };

private:
    // Running time of the last frame: frames so far times FRAME.
    double Time() const { return static_cast<double>(_frames) * FRAME; }
    // Running time so far, to the nearest millisecond.
    std::chrono::milliseconds Elapsed() const;

    UtcTime _start;
    std::uint64_t _frames = 0;
};

namespace fake_entry {

// The member of the platform that serves a fake.
template <auto Member>
ScriptableFake& Own(HeadlessPlatform& platform)
{
    return platform.*Member;
}

// Whether the caller brought every one of these services.
template <auto... Fields>
bool Brought(const ReplacedServices& replaced)
{
    return ((replaced.*Fields != nullptr) && ...);
}

}  // namespace fake_entry

inline constexpr std::array<HeadlessPlatform::FakeEntry, 8> HeadlessPlatform::FAKES{{
    {&HeadlessOs::TABLE, &fake_entry::Own<&HeadlessPlatform::os>},
    {&HeadlessAds::TABLE, &fake_entry::Own<&HeadlessPlatform::ads>,
     &fake_entry::Brought<&ReplacedServices::mobileAds, &ReplacedServices::consent, &ReplacedServices::videoAds>},
    {&HeadlessNotifications::TABLE, &fake_entry::Own<&HeadlessPlatform::notifications>},
    {&HeadlessPermissions::TABLE, &fake_entry::Own<&HeadlessPlatform::permissions>,
     &fake_entry::Brought<&ReplacedServices::permissions>},
    {&HeadlessJavaBridge::TABLE, &fake_entry::Own<&HeadlessPlatform::bridge>,
     &fake_entry::Brought<&ReplacedServices::javaBridge>},
    {&HeadlessGames::TABLE, &fake_entry::Own<&HeadlessPlatform::games>, &fake_entry::Brought<&ReplacedServices::games>},
    {&HeadlessHttp::TABLE, &fake_entry::Own<&HeadlessPlatform::http>},
    {&HeadlessDebugLog::TABLE, &fake_entry::Own<&HeadlessPlatform::log>},
}};

}  // namespace zarnavo::platform::headless
