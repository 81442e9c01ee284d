#pragma once

#include "platform/sdl/input.h"

namespace zarnavo::app {

// The game's keys: Space or Enter spins, B is BET ONE, M is MAX BET, F opens the free credits and
// S the settings; in a popup or dialog (the "CoverView" layer) or a stand-in screen of the phone
// services (the "StandInView" layer, over everything), Escape presses "Close" or "Cancel" (an
// alert's lone "Ok"), Enter the picked button or "Ok".
//
// A stand-in screen has no "Ok" or "Cancel": it stands in for a screen of the phone's own services,
// which the game does not answer for the player. So Escape closes only what offers "Close" (a test
// ad, once it may be closed); the consent form and the other choices are made by picking a button
// with Tab or the arrows and pressing it, never by a key that also spins.
platform::sdl::KeyMap GameKeys();

}  // namespace zarnavo::app
