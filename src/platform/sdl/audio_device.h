#pragma once

#include "platform/audio.h"
#include "platform/sdl/resources.h"
#include "platform/sdl/voice_mixer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zarnavo::platform::sdl {

// Sound through SDL's audio device and a mixer of our own. Each channel the game makes has a voice
// of its own for its clip (looping or once); one-shots play on a shared pool of further voices, so
// they overlap each other and the channel's clip. Clips are converted to the device's format as they
// load. Without a sound device the device stays silent after one warning, and the game runs the same.
class DesktopAudio final : public AudioDevice, public ClipStore {
public:
    static constexpr int ONE_SHOT_CHANNELS = 16;

    explicit DesktopAudio(Warn warn = {});
    ~DesktopAudio() override;
    DesktopAudio(const DesktopAudio&) = delete;
    DesktopAudio& operator=(const DesktopAudio&) = delete;

    // Whether a sound device is open.
    bool IsOpen() const { return _isOpen; }
    // For a program about to exit: silences the device for good (its thread asks for no more sound
    // once this returns) and leaves the device open for the process's end to take. Closing it would
    // wait for the device's thread, which sleeps up to a buffer's length (46 ms on SDL's dummy
    // driver) between fills. Every later call does nothing.
    void LeaveForExit();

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
    static void Fill(void* self, std::uint8_t* stream, int bytes);
    std::span<const std::int16_t> Clip(AudioClip clip) const;
    bool IsChannel(int channel) const { return _isOpen && channel >= 0 && channel < _channels; }
    void Reserve(int channels);
    void WarnOnce(const std::string& message);

    Warn _warn;
    // By clip id; nothing for clips without sound. A clip's samples stay where they are while the
    // list grows, so voices keep pointing at them.
    std::vector<std::optional<std::vector<std::int16_t>>> _clips;
    VoiceMixer _mixer{ONE_SHOT_CHANNELS};  // shared with the device's thread, under its lock
    std::uint32_t _device = 0;
    int _frequency = 0;  // the device's format, which clips are converted to
    int _outputChannels = 0;
    int _channels = 0;  // channels handed out
    int _reserved = 0;  // voices kept for the channels' own clips
    bool _isOpen = false;
    bool _warned = false;
    bool _isPaused = false;
};

}  // namespace zarnavo::platform::sdl
