#include "engine/game.h"

namespace zarnavo::engine {

void Game::PlaySound(platform::AudioClip clip, float volume, float delay)
{
    if (!isSound || !clip.IsValid()) return;
    // The effect channel arrives with the audio service.
    static_cast<void>(volume);
    static_cast<void>(delay);
}

}  // namespace zarnavo::engine
