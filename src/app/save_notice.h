#pragma once

#include "platform/runtime.h"
#include "platform/storage/file_prefs.h"

#include <functional>
#include <string>
#include <string_view>

namespace zarnavo::app {

// The name the notice's strip gets on the stand-in layer ("StandIn/SaveFailed").
inline constexpr std::string_view SAVE_NOTICE = "SaveFailed";

// Shows the player, on a strip of the stand-in layer, "Your progress could not be saved: REASON"
// while the profile's saves keep failing, and takes it away once a save goes through. Looked at at
// the end of each frame, after the frame's save; the runtime's scene must be built (the layer made)
// and `prefs` must outlive the runtime's frames. `storageFailure`, where a store behind the files
// can still refuse what the profile saved (a browser's database), says why it did, or nothing.
void ShowSaveFailures(platform::Runtime& runtime, const platform::FilePrefs& prefs,
                      std::function<std::string()> storageFailure = {});

}  // namespace zarnavo::app
