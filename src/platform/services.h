#pragma once

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/deployment.h"
#include "platform/os.h"
#include "platform/random.h"
#include "platform/resources.h"
#include "platform/screen.h"
#include "platform/secure_prefs.h"

namespace zarnavo::platform {

// Everything the game reaches outside itself, handed to it as one struct by the program that picks
// the backend.
struct Services {
    Clock& clock;
    Random& random;
    SecurePrefs& prefs;
    Resources& resources;
    AudioDevice& audio;
    Screen& screen;
    Os& os;
    const DeploymentSettings& deployment;
};

}  // namespace zarnavo::platform
