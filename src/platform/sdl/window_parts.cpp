/*
 * Ties the resources to the video's renderer and to the audio that stores their clips, and looks
 * up the icon file.
 */
#include "platform/sdl/window_parts.h"

#include <system_error>
#include <utility>

namespace zarnavo::platform::sdl {

// The parameter is empty once moved from, so the renderer is reached through _video, which is
// declared, and so initialised, first.
WindowParts::WindowParts(std::unique_ptr<DesktopVideo> video, const std::filesystem::path& assetDir)
    : _video(std::move(video)), resources(assetDir), renderer(_video->Renderer(), resources)
{
    resources.AttachRenderer(_video->Renderer());
    // Clips are decoded for the mixer as the game loads them.
    resources.SetClipStore(&audio);
}

std::filesystem::path WindowParts::IconFile(const std::filesystem::path& assetDir)
{
    std::error_code error;
    const auto icon = std::filesystem::absolute(assetDir / "Icons" / "zarnavo.png", error);
    // The error_code overloads report a failure without throwing; it then gives an empty path, as
    // a missing file does.
    return !error && std::filesystem::is_regular_file(icon, error) ? icon : std::filesystem::path{};
}

}  // namespace zarnavo::platform::sdl
