#pragma once

#include "platform/sdl/audio_device.h"
#include "platform/sdl/debug_log.h"
#include "platform/sdl/resources.h"
#include "platform/sdl/tree_renderer.h"
#include "platform/sdl/video.h"

#include <filesystem>
#include <memory>

namespace zarnavo::platform::sdl {

// What a bundle on SDL shows and plays the game with, the window's and the page's alike: the video
// it is handed, the pictures, fonts and sounds of the asset directory, the sound mixer, the debug
// log, and the renderer that draws the node tree with those pictures. The video is made first and
// goes last: the textures of the resources and of the renderer belong to it.
class WindowParts {
public:
    // `video` is an open video (DesktopVideo::Open succeeded); the resources draw with its renderer.
    WindowParts(std::unique_ptr<DesktopVideo> video, const std::filesystem::path& assetDir);
    WindowParts(const WindowParts&) = delete;
    WindowParts& operator=(const WindowParts&) = delete;

    DesktopVideo& Video() const { return *_video; }
    // The game's icon in the asset directory (for its notifications), made by the asset build;
    // none when it is missing.
    static std::filesystem::path IconFile(const std::filesystem::path& assetDir);

private:
    std::unique_ptr<DesktopVideo> _video;

public:
    DesktopResources resources;
    DesktopAudio audio;
    DesktopDebugLog log;
    TreeRenderer renderer;
};

}  // namespace zarnavo::platform::sdl
