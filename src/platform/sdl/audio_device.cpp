#include "platform/sdl/audio_device.h"

#include <SDL.h>

#include <cstdio>

namespace zarnavo::platform::sdl {

namespace {

constexpr int FIRST_RESERVE = 8;
constexpr int FREQUENCY = 44100;
constexpr int OUTPUT_CHANNELS = 2;
constexpr int CHUNK_SAMPLES = 1024;

// Holds the device's lock for a scope: the device's thread mixes under it.
class DeviceLock {
public:
    explicit DeviceLock(SDL_AudioDeviceID device) : _device(device) { SDL_LockAudioDevice(_device); }
    ~DeviceLock() { SDL_UnlockAudioDevice(_device); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID _device;
};

}  // namespace

DesktopAudio::DesktopAudio(Warn warn) : _warn(std::move(warn))
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        WarnOnce(std::string("no sound: ") + SDL_GetError());
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = FREQUENCY;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = OUTPUT_CHANNELS;
    wanted.samples = CHUNK_SAMPLES;
    wanted.callback = &DesktopAudio::Fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // Rate and channels as the device likes them (clips are converted to them); the samples stay
    // signed 16-bit, which the mixer sums.
    _device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (_device == 0) {
        WarnOnce(std::string("no sound: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    _frequency = obtained.freq;
    _outputChannels = obtained.channels;
    _isOpen = true;
    Reserve(FIRST_RESERVE);
    // A device opens paused, playing silence; from here the mixer fills it.
    SDL_PauseAudioDevice(_device, 0);
}

DesktopAudio::~DesktopAudio()
{
    if (!_isOpen) return;
    // Closing waits for the device's thread, after which nothing reads the clips.
    SDL_CloseAudioDevice(_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void DesktopAudio::LeaveForExit()
{
    if (!_isOpen) return;
    // SDL sets the pause under the device's lock, and a paused device's thread writes silence without
    // calling Fill: nothing reads the mixer or the clips after this, so they may go.
    SDL_PauseAudioDevice(_device, 1);
    _isOpen = false;
}

void DesktopAudio::Fill(void* self, std::uint8_t* stream, int bytes)
{
    // SDL holds the device's lock while it asks for sound.
    auto& audio = *static_cast<DesktopAudio*>(self);
    audio._mixer.Mix({reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / sizeof(std::int16_t)});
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
    // Allocated and freed outside the lock; under it the voices are only copied across.
    std::vector<Voice> voices(static_cast<std::size_t>(ONE_SHOT_CHANNELS + channels));
    {
        const DeviceLock lock(_device);
        _mixer.Grow(voices);
    }
    _reserved = channels;
}

void DesktopAudio::LoadClipFile(AudioClip clip, const std::filesystem::path& file)
{
    if (!_isOpen || !clip.IsValid()) return;
    const auto id = static_cast<std::size_t>(clip.id);
    // Voices point into the clips' samples, not at the list, so it grows without the lock.
    if (_clips.size() <= id) _clips.resize(id + 1);
    if (_clips[id].has_value()) return;
    std::string error;
    _clips[id] = DecodeClip(file, _frequency, _outputChannels, error);
    if (!_clips[id].has_value()) {
        const std::string message = "cannot read the sound " + file.string() + ": " + error;
        if (_warn) {
            _warn(message);
        } else {
            std::fprintf(stderr, "zarnavo: %s\n", message.c_str());
        }
    }
}

bool DesktopAudio::HasClip(AudioClip clip) const
{
    return clip.IsValid() && static_cast<std::size_t>(clip.id) < _clips.size() &&
           _clips[static_cast<std::size_t>(clip.id)].has_value();
}

std::span<const std::int16_t> DesktopAudio::Clip(AudioClip clip) const
{
    if (!HasClip(clip)) return {};
    return *_clips[static_cast<std::size_t>(clip.id)];
}

int DesktopAudio::CreateChannel()
{
    const int channel = _channels++;
    if (_isOpen && channel >= _reserved) Reserve(_reserved * 2);
    return channel;
}

void DesktopAudio::Play(int channel, AudioClip clip, float volume, bool loop)
{
    if (!IsChannel(channel)) return;
    const std::span<const std::int16_t> samples = Clip(clip);
    const DeviceLock lock(_device);
    // A clip without sound leaves the channel silent; while paused, a new clip waits paused.
    _mixer.Play(channel, samples, VoiceMixer::Volume(volume), loop);
}

void DesktopAudio::PlayOneShot(int channel, AudioClip clip, float volume)
{
    const std::span<const std::int16_t> samples = Clip(clip);
    if (!IsChannel(channel) || _isPaused || samples.empty()) return;
    const DeviceLock lock(_device);
    _mixer.PlayOneShot(samples, VoiceMixer::Volume(volume));
}

void DesktopAudio::Stop(int channel)
{
    if (!IsChannel(channel)) return;
    const DeviceLock lock(_device);
    _mixer.Stop(channel);
}

void DesktopAudio::StopAll()
{
    if (!_isOpen) return;
    const DeviceLock lock(_device);
    _mixer.StopAll();
}

void DesktopAudio::SetPaused(bool paused)
{
    if (paused == _isPaused) return;
    _isPaused = paused;
    if (!_isOpen) return;
    const DeviceLock lock(_device);
    _mixer.SetPaused(paused);
}

bool DesktopAudio::IsChannelPlaying(int channel) const
{
    if (!IsChannel(channel)) return false;
    const DeviceLock lock(_device);
    return _mixer.IsChannelPlaying(channel);
}

int DesktopAudio::OneShotsPlaying() const
{
    if (!_isOpen) return 0;
    const DeviceLock lock(_device);
    return _mixer.OneShotsPlaying();
}

}  // namespace zarnavo::platform::sdl
