/*
 * Builds the key map as plain data, pairing key names with button names, and returns it by value
 * for the input code to apply.
 */
#include "app/desktop_keys.h"

#include "platform/standin/standin_screen.h"

#include <string>

namespace zarnavo::app {

platform::sdl::KeyMap GameKeys()
{
    platform::sdl::KeyMap keys;
    keys.shortcuts = {
        {"Space", "Spin Button"}, {"Return", "Spin Button"}, {"Keypad Enter", "Spin Button"},
        {"B", "Bet Button"},      {"M", "Max Bet Button"},   {"F", "Free Credits  Button"},
        {"S", "Setting"},
    };
    keys.overlayLayers = {std::string(platform::standin::LAYER_NAME), "CoverView"};
    keys.closeButtons = {"Close", "Cancel"};
    keys.mainButtons = {"Ok"};
    return keys;
}

}  // namespace zarnavo::app
