#include "engine/game.h"

namespace zarnavo::engine {

void Game::PlaySound(platform::AudioClip clip, float volume, float delay)
{
    if (!isSound || audioSource == nullptr) return;
    if (delay > 0.0f) {
        audioSource->clip = clip;
        audioSource->PlayDelayed(delay);
    } else {
        audioSource->PlayOneShot(clip, volume);
    }
}

}  // namespace zarnavo::engine
