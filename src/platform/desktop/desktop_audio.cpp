/*
 * Plays sounds through SDL_mixer. Clips are decoded once into a table indexed by clip id, and the
 * mixer's channels are split in two: the low numbers match the handed-out channels one to one, and
 * the 16 above them form a group that one-shots share. Calls that start a sound look their chunk
 * up in the table and do nothing when no device is open. The pause state is kept here too, since a
 * clip started in the background has to be held separately.
 */
#include "platform/desktop/desktop_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdio>

namespace zarnavo::platform::desktop {

namespace {

constexpr int ONE_SHOT_GROUP = 1;
constexpr int FIRST_RESERVE = 8;
constexpr int FREQUENCY = 44100;
constexpr int CHUNK_SAMPLES = 1024;

int MixerVolume(float volume)
{
    // Mix_Volume takes a negative number as a query and leaves the volume as it was, hence the
    // lower bound; 0.5 becomes 64 of 128.
    const float clamped = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    return static_cast<int>(std::lround(clamped * MIX_MAX_VOLUME));
}

}  // namespace

DesktopAudio::DesktopAudio(Warn warn) : _warn(std::move(warn))
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        WarnOnce(std::string("no sound: ") + SDL_GetError());
        return;
    }
    if (Mix_OpenAudio(FREQUENCY, MIX_DEFAULT_FORMAT, 2, CHUNK_SAMPLES) != 0) {
        WarnOnce(std::string("no sound: ") + Mix_GetError());
        // Undone here because the destructor returns at once when the device is not open.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    _isOpen = true;
    Reserve(FIRST_RESERVE);
}

DesktopAudio::~DesktopAudio()
{
    if (!_isOpen) return;
    Mix_HaltChannel(-1);
    for (Mix_Chunk* chunk : _chunks) {
        if (chunk != nullptr) Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // SDL as a whole ends only when no other subsystem is up, so a window that outlives the sound
    // keeps working.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void DesktopAudio::WarnOnce(const std::string& message)
{
    if (_warned) return;
    _warned = true;
    if (_warn) {
        _warn(message);
    } else {
        std::fprintf(stderr, "zarnavo: %s\n", message.c_str());
    }
}

void DesktopAudio::Reserve(int channels)
{
    _reserved = channels;
    Mix_AllocateChannels(_reserved + ONE_SHOT_CHANNELS);
    Mix_ReserveChannels(_reserved);
    // Growing from 8 to 16 turns 8 to 15 from one-shot channels into reserved ones: -1 takes their
    // group tag off, or a one-shot could still pick them. The group then covers 16 to 31.
    Mix_GroupChannels(0, _reserved - 1, -1);
    Mix_GroupChannels(_reserved, _reserved + ONE_SHOT_CHANNELS - 1, ONE_SHOT_GROUP);
}

void DesktopAudio::LoadClipFile(AudioClip clip, const std::filesystem::path& file)
{
    if (!_isOpen || !clip.IsValid()) return;
    const auto id = static_cast<std::size_t>(clip.id);
    if (_chunks.size() <= id) _chunks.resize(id + 1, nullptr);
    // A loaded clip is kept, so a repeated load neither leaks its chunk nor swaps it; a failed one
    // stays null and is tried again.
    if (_chunks[id] != nullptr) return;
    _chunks[id] = Mix_LoadWAV(file.string().c_str());
    if (_chunks[id] == nullptr) {
        const std::string message = "cannot read the sound " + file.string() + ": " + Mix_GetError();
        if (_warn) {
            _warn(message);
        } else {
            std::fprintf(stderr, "zarnavo: %s\n", message.c_str());
        }
    }
}

bool DesktopAudio::HasClip(AudioClip clip) const
{
    return Chunk(clip) != nullptr;
}

Mix_Chunk* DesktopAudio::Chunk(AudioClip clip) const
{
    if (!clip.IsValid() || static_cast<std::size_t>(clip.id) >= _chunks.size()) return nullptr;
    return _chunks[static_cast<std::size_t>(clip.id)];
}

int DesktopAudio::CreateChannel()
{
    const int channel = _channels++;
    // Numbers are handed out even without a device. With one, the ninth channel (number 8) no
    // longer fits the 8 reserved and doubles them to 16.
    if (_isOpen && channel >= _reserved) Reserve(_reserved * 2);
    return channel;
}

void DesktopAudio::Play(int channel, AudioClip clip, float volume, bool loop)
{
    if (!_isOpen || channel < 0 || channel >= _channels) return;
    // Halted before the lookup, so that playing a clip without sound still silences the previous
    // one.
    Mix_HaltChannel(channel);
    Mix_Chunk* chunk = Chunk(clip);
    if (chunk == nullptr) return;
    Mix_Volume(channel, MixerVolume(volume));
    // Starting a channel resumes it; in the background it is held again at once.
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) >= 0 && _isPaused) Mix_Pause(channel);
}

void DesktopAudio::PlayOneShot(int channel, AudioClip clip, float volume)
{
    Mix_Chunk* chunk = Chunk(clip);
    // The channel number is only checked, not played on: the sound goes to the pool, so Stop on
    // this channel does not end it.
    if (!_isOpen || _isPaused || channel < 0 || channel >= _channels || chunk == nullptr) return;
    int free = Mix_GroupAvailable(ONE_SHOT_GROUP);
    if (free < 0) {
        // Every pool channel sounds: the oldest one-shot makes room.
        free = Mix_GroupOldest(ONE_SHOT_GROUP);
        if (free < 0) return;
        Mix_HaltChannel(free);
    }
    // The volume is set while the pool channel is idle, so the clip starts at it.
    Mix_Volume(free, MixerVolume(volume));
    Mix_PlayChannel(free, chunk, 0);
}

void DesktopAudio::Stop(int channel)
{
    if (!_isOpen || channel < 0 || channel >= _channels) return;
    Mix_HaltChannel(channel);
}

void DesktopAudio::StopAll()
{
    // -1 halts every mixer channel: the game's channels and the one-shot pool.
    if (_isOpen) Mix_HaltChannel(-1);
}

void DesktopAudio::SetPaused(bool paused)
{
    if (paused == _isPaused) return;
    _isPaused = paused;
    if (!_isOpen) return;
    // -1: every mixer channel, the game's and the one-shot pool.
    if (paused) {
        Mix_Pause(-1);
    } else {
        Mix_Resume(-1);
    }
}

bool DesktopAudio::IsChannelPlaying(int channel) const
{
    return _isOpen && channel >= 0 && channel < _channels && Mix_Playing(channel) != 0;
}

int DesktopAudio::OneShotsPlaying() const
{
    if (!_isOpen) return 0;
    int playing = 0;
    for (int i = _reserved; i < _reserved + ONE_SHOT_CHANNELS; ++i) playing += Mix_Playing(i) != 0 ? 1 : 0;
    return playing;
}

}  // namespace zarnavo::platform::desktop
