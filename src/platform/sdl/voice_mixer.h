#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarnavo::platform::sdl {

// One sound being played: a clip in the output's format (interleaved signed 16-bit samples, whole
// frames), where in it the voice is, and how it plays. A voice without samples is silent and free.
struct Voice {
    std::span<const std::int16_t> clip;
    std::size_t position = 0;  // the next sample of the clip to mix
    int volume = 0;            // 0 to MAX_VOLUME
    bool loop = false;
    bool paused = false;          // holds where it is, still counts as sounding
    std::uint64_t startedAs = 0;  // the order voices were started in: the smallest started first

    bool IsSounding() const { return !clip.empty(); }
};

// Adds every sounding voice that is not paused into `out` at its volume, and moves it on: a looping
// voice wraps to the start of its clip, one played once falls silent at its end. `out` is written
// whole (silence where nothing sounds) and the sum is clipped to the 16-bit range. It allocates
// nothing: the sound device's thread calls it.
void MixVoices(std::span<Voice> voices, std::span<std::int16_t> out);

// The voices of the desktop sound: one per channel the game makes, for the channel's own clip, and a
// pool of one-shot voices the channels share. Not thread-safe by itself; the sound device holds its
// lock around every call.
class VoiceMixer {
public:
    static constexpr int MAX_VOLUME = 128;

    // A volume of 0 to 1 on the mixer's scale, rounded to the nearest step; out of range is clamped.
    static int Volume(float volume);

    explicit VoiceMixer(int oneShotVoices);

    int Channels() const { return static_cast<int>(_voices.size()) - _oneShots; }
    // Makes room for more channels without allocating: `voices` comes in sized for the pool and
    // every channel wanted (at least those there are now) and goes out holding the old voices, to be
    // freed outside the device's lock.
    void Grow(std::vector<Voice>& voices);
    // Grow with a fresh buffer; for callers not on the device.
    void SetChannels(int channels);

    // Plays a clip on a channel, in place of what the channel played; an empty clip silences it.
    // While paused, the clip starts paused.
    void Play(int channel, std::span<const std::int16_t> clip, int volume, bool loop);
    // Plays a clip once on a free one-shot voice, or on the one that started first when none is
    // free. Dropped while paused. Returns the pool voice taken, or -1.
    int PlayOneShot(std::span<const std::int16_t> clip, int volume);
    void Stop(int channel);
    // Silences every channel and every one-shot.
    void StopAll();
    // Holds or lets go every sounding voice.
    void SetPaused(bool paused);
    bool IsPaused() const { return _isPaused; }

    bool IsChannelPlaying(int channel) const;
    int OneShotsPlaying() const;
    const Voice& ChannelVoice(int channel) const { return _voices[static_cast<std::size_t>(_oneShots + channel)]; }
    const Voice& OneShotVoice(int voice) const { return _voices[static_cast<std::size_t>(voice)]; }

    // Mixes the next stretch of output.
    void Mix(std::span<std::int16_t> out) { MixVoices(_voices, out); }

private:
    bool IsChannel(int channel) const { return channel >= 0 && channel < Channels(); }
    void Start(Voice& voice, std::span<const std::int16_t> clip, int volume, bool loop);

    int _oneShots;
    std::vector<Voice> _voices;  // the one-shot pool first, then the channels
    std::uint64_t _started = 0;
    bool _isPaused = false;
};

// Reads a WAV file and converts it to signed 16-bit samples at `frequency`, in `channels`
// interleaved channels; nothing, with `error` set, when it cannot.
std::optional<std::vector<std::int16_t>> DecodeClip(const std::filesystem::path& file, int frequency, int channels,
                                                    std::string& error);

}  // namespace zarnavo::platform::sdl
