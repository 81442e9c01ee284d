/*
 * Builds the desktop key map as plain data, pairing keys with the names of the buttons they press.
 */
#include "app/desktop_keys.h"

#include "platform/standin/standin_screen.h"

#include <SDL.h>

#include <string>

namespace zarnavo::app {

platform::desktop::KeyMap GameKeys()
{
    platform::desktop::KeyMap keys;
    // The names are spelled exactly, down to the two spaces in "Free Credits  Button".
    keys.shortcuts = {
        {SDLK_SPACE, "Spin Button"}, {SDLK_RETURN, "Spin Button"}, {SDLK_KP_ENTER, "Spin Button"},
        {SDLK_b, "Bet Button"},      {SDLK_m, "Max Bet Button"},   {SDLK_f, "Free Credits  Button"},
        {SDLK_s, "Setting"},
    };
    keys.overlayLayers = {std::string(platform::standin::LAYER_NAME), "CoverView"};
    keys.closeButtons = {"Close", "Cancel"};
    keys.mainButtons = {"Ok"};
    return keys;
}

}  // namespace zarnavo::app
