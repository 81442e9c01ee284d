/*
 * Gives the game its two audio channels, one for single sounds and one for a loop, and loads the
 * clips and sprite atlas.
 */
#include "engine/game.h"

namespace zarnavo::engine {

void Game::Awake()
{
    auto& resources = services.resources;
    _resources = &resources;

    audioSource = &GetNode().AddBehaviour<platform::AudioChannel>(services.audio);
    buttonSound = resources.LoadClip(SOUND_BUTTON);
    stopSound = resources.LoadClip(SOUND_STOP);
    winSound = resources.LoadClip(SOUND_WIN);
    loseSound = resources.LoadClip(SOUND_LOSE);
    creditSound = resources.LoadClip(SOUND_CREDIT);
    for (const auto path : SOUND_REELS) reelSound.push_back(resources.LoadClip(path));

    reelSource = &GetNode().AddBehaviour<platform::AudioChannel>(services.audio);
    reelSource->volume = 0.5f;
    reelSource->loop = true;
    // Needs the loading loop above to have run and SOUND_REELS to hold at least one path: front()
    // of an empty list is undefined.
    reelSource->clip = reelSound.front();

    _spriteAtlas = resources.LoadAtlas(SPRITE_ATLAS);
}

}  // namespace zarnavo::engine
