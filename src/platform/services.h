#pragma once

namespace zarnavo::platform {

// The services, declared only: the struct holds them by reference, and whoever calls one includes
// its header.
class AudioDevice;
class Clock;
class ConsentInformation;
class DebugLog;
struct DeploymentSettings;
class FileCache;
class GamesServices;
class Http;
class JavaBridge;
class LocalNotifications;
class MobileAds;
class Os;
class Permissions;
class Random;
class Resources;
struct Screen;
class SecurePrefs;
class VideoAds;

// Everything the game reaches outside itself, handed to it as one struct by the program that picks
// the backend. Each backend fills it in one place: headless::HeadlessPlatform for the headless
// one (the offscreen screenshots take it too), standin::PhoneServices for the window's and the
// page's, so a new service is a member here and a line in each of those two.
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
