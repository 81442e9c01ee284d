#pragma once

namespace zarnavo::platform {

// A loaded sound clip, as the audio service hands it out; an invalid handle plays nothing.
struct AudioClip {
    int id = -1;

    bool IsValid() const { return id >= 0; }
};

}  // namespace zarnavo::platform
