#pragma once

namespace zarnavo::platform {

// An RGBA colour, each component 0 to 1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    friend bool operator==(Color, Color) = default;
};

inline constexpr Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color BLACK{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace zarnavo::platform
