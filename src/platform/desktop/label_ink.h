#pragma once

#include "platform/label_ink.h"

#include <filesystem>
#include <memory>

namespace zarnavo::platform::sdl {
class DesktopResources;
}  // namespace zarnavo::platform::sdl

namespace zarnavo::platform::desktop {

// The ink of labels laid out and drawn with the desktop's fonts, exactly as the renderer draws them;
// a label's font is taken from `resources` by its path, whichever backend loaded it.
class FontInk final : public LabelInk {
public:
    explicit FontInk(sdl::DesktopResources& resources) : _resources(resources) {}

    std::optional<LabelInkBox> Ink(const Label& label, Vec2 box, float pixelsPerUnit, int outputWidth,
                                   int outputHeight) override;

private:
    sdl::DesktopResources& _resources;
};

// The same with fonts of its own, read from an asset directory when the first label asks: for
// backends that draw nothing (the headless one).
class AssetFontInk final : public LabelInk {
public:
    explicit AssetFontInk(std::filesystem::path assetDir);
    ~AssetFontInk() override;

    std::optional<LabelInkBox> Ink(const Label& label, Vec2 box, float pixelsPerUnit, int outputWidth,
                                   int outputHeight) override;

private:
    std::filesystem::path _assetDir;
    std::unique_ptr<sdl::DesktopResources> _resources;
    std::unique_ptr<FontInk> _ink;
};

}  // namespace zarnavo::platform::desktop
