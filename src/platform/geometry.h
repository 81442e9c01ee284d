#pragma once

namespace zarnavo::platform {

// A point, offset, scale or size in design units (y up).
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    friend bool operator==(Vec2, Vec2) = default;
};

}  // namespace zarnavo::platform
