#pragma once

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/consent.h"
#include "platform/debug_log.h"
#include "platform/deployment.h"
#include "platform/local_notifications.h"
#include "platform/java_bridge.h"
#include "platform/games_services.h"
#include "platform/file_cache.h"
#include "platform/http.h"
#include "platform/mobile_ads.h"
#include "platform/os.h"
#include "platform/permissions.h"
#include "platform/random.h"
#include "platform/resources.h"
#include "platform/screen.h"
#include "platform/secure_prefs.h"
#include "platform/video_ads.h"

namespace zarnavo::platform {

// Everything the game reaches outside itself, handed to it as one struct by the program that picks
// the backend. Each backend fills it in one place, its bundle (headless::HeadlessPlatform,
// desktop::DesktopPlatform; the offscreen screenshots take the headless one's), so a new service is
// a member here and a line in each bundle.
struct Services {
    Clock& clock;
    Random& random;
    SecurePrefs& prefs;
    Resources& resources;
    AudioDevice& audio;
    Screen& screen;
    Os& os;
    Permissions& permissions;
    JavaBridge& javaBridge;
    const DeploymentSettings& deployment;
    Http& http;
    FileCache& cache;
    MobileAds& mobileAds;
    ConsentInformation& consent;
    VideoAds& videoAds;
    LocalNotifications& notifications;
    GamesServices& games;
    DebugLog& log;
};

}  // namespace zarnavo::platform
