#pragma once

namespace zarnavo::platform {

// The device screen as the backend reports it: size in pixels, the safe area free of cut-outs and
// system bars (lower-left corner and size, origin at the screen's lower-left corner) and the dpi.
struct Screen {
    int width = 640;
    int height = 1136;
    float safeX = 0.0f;
    float safeY = 0.0f;
    float safeWidth = 640.0f;
    float safeHeight = 1136.0f;
    float dpi = 0.0f;

    // A screen of this size with a full safe area.
    static Screen Full(int w, int h, float dpi = 0.0f)
    {
        return {w, h, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), dpi};
    }
};

}  // namespace zarnavo::platform
