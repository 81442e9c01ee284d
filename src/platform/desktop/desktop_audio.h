#pragma once

#include "platform/audio.h"
#include "platform/desktop/desktop_resources.h"

#include <filesystem>
#include <vector>

struct Mix_Chunk;

namespace zarnavo::platform::desktop {

// Sound through SDL_mixer. Each channel the game makes has a mixer channel of its own for its clip
// (looping or once); one-shots play on a shared pool of further mixer channels, so they overlap
// each other and the channel's clip. Without a sound device the device stays silent after one
// warning, and the game runs the same.
class DesktopAudio final : public AudioDevice, public ClipStore {
public:
    static constexpr int ONE_SHOT_CHANNELS = 16;

    explicit DesktopAudio(Warn warn = {});
    ~DesktopAudio() override;
    DesktopAudio(const DesktopAudio&) = delete;
    DesktopAudio& operator=(const DesktopAudio&) = delete;

    // Whether a sound device is open.
    bool IsOpen() const { return _isOpen; }

    // Decodes a clip file for the mixer; the resources call it as the game loads clips.
    void LoadClipFile(AudioClip clip, const std::filesystem::path& file) override;
    bool HasClip(AudioClip clip) const;

    int CreateChannel() override;
    void Play(int channel, AudioClip clip, float volume, bool loop) override;
    void PlayOneShot(int channel, AudioClip clip, float volume) override;
    void Stop(int channel) override;
    void StopAll() override;

    // Holds every sound while the game is in the background (its window minimised or left) and
    // goes on with them where they stopped when it returns. While paused, a channel's new clip
    // waits, paused, for the return; one-shots, short clicks and ticks of that moment, are dropped.
    void SetPaused(bool paused);
    bool IsPaused() const { return _isPaused; }

    // Whether the channel's own clip is sounding now (a paused clip counts).
    bool IsChannelPlaying(int channel) const;
    // How many one-shots are sounding now.
    int OneShotsPlaying() const;

private:
    Mix_Chunk* Chunk(AudioClip clip) const;
    void Reserve(int channels);
    void WarnOnce(const std::string& message);

    Warn _warn;
    std::vector<Mix_Chunk*> _chunks;  // by clip id; null for clips without sound
    int _channels = 0;                // channels handed out
    int _reserved = 0;                // mixer channels kept for the channels' own clips
    bool _isOpen = false;
    bool _warned = false;
    bool _isPaused = false;
};

}  // namespace zarnavo::platform::desktop
