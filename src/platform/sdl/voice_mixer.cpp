/*
 * Decodes WAV files into 16-bit clips and mixes the voices that play them into the output. Play
 * and PlayOneShot both go through Start, which puts a clip on a voice in the one vector that holds
 * the pool and then the channels. MixVoices later reads each voice from its position and moves it
 * on, so playing, looping and ending happen only as output is mixed. A voice holds just a span of
 * its clip, so the samples must outlive the voice's use of them.
 */
#include "platform/sdl/voice_mixer.h"

#include "platform/sdl/handles.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace zarnavo::platform::sdl {

namespace {

// The output is summed in 32 bits a block at a time, on the stack.
constexpr std::size_t BLOCK_SAMPLES = 512;

}  // namespace

void MixVoices(std::span<Voice> voices, std::span<std::int16_t> out)
{
    std::array<std::int32_t, BLOCK_SAMPLES> sum;
    for (std::size_t begin = 0; begin < out.size(); begin += BLOCK_SAMPLES) {
        const std::size_t count = std::min(BLOCK_SAMPLES, out.size() - begin);
        std::fill_n(sum.begin(), count, 0);
        for (Voice& voice : voices) {
            std::size_t at = 0;
            // Repeats because a clip can end inside the block: a looping clip of 100 samples fills
            // 512 in six runs, five of 100 and one of 12, leaving position at 12.
            while (at < count && voice.IsSounding() && !voice.paused) {
                const std::size_t run = std::min(count - at, voice.clip.size() - voice.position);
                const std::int16_t* from = voice.clip.data() + voice.position;
                // Multiplies before dividing, so low volumes keep their precision: 1000 at volume
                // 64 adds 500. The product stays within 32 bits, at most 32768 * 128.
                for (std::size_t i = 0; i < run; ++i) sum[at + i] += from[i] * voice.volume / VoiceMixer::MAX_VOLUME;
                at += run;
                voice.position += run;
                if (voice.position == voice.clip.size()) {
                    if (voice.loop) {
                        voice.position = 0;
                    } else {
                        // Drops the clip, which ends the loop above and frees the voice for
                        // PlayOneShot.
                        voice = Voice{};
                    }
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Clamps only after every voice is added, so opposite peaks can cancel first; two
            // samples of 30000 give 60000, written as 32767.
            out[begin + i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(sum[i], INT16_MIN, INT16_MAX));
        }
    }
}

int VoiceMixer::Volume(float volume)
{
    // NaN fails both tests and is taken as silence.
    const float clamped = volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
    // 0.3 gives 38.4 and so 38; 0.5 gives 64.
    return static_cast<int>(std::lround(clamped * MAX_VOLUME));
}

VoiceMixer::VoiceMixer(int oneShotVoices) : _oneShots(oneShotVoices), _voices(static_cast<std::size_t>(oneShotVoices))
{}

void VoiceMixer::Grow(std::vector<Voice>& voices)
{
    // A smaller buffer is ignored, so the channel count never falls.
    if (voices.size() < _voices.size()) return;
    // Sounding voices keep their index and position, as the pool stays in front and new channels
    // are added at the end.
    std::copy(_voices.begin(), _voices.end(), voices.begin());
    _voices.swap(voices);
}

void VoiceMixer::SetChannels(int channels)
{
    std::vector<Voice> voices(static_cast<std::size_t>(_oneShots + channels));
    Grow(voices);
}

void VoiceMixer::Start(Voice& voice, std::span<const std::int16_t> clip, int volume, bool loop)
{
    // Clears first, so an empty clip leaves the voice silent and a new one starts at position 0.
    voice = Voice{};
    if (clip.empty()) return;
    voice.clip = clip;
    voice.volume = std::clamp(volume, 0, MAX_VOLUME);
    voice.loop = loop;
    voice.paused = _isPaused;
    voice.startedAs = ++_started;
}

void VoiceMixer::Play(int channel, std::span<const std::int16_t> clip, int volume, bool loop)
{
    if (!IsChannel(channel)) return;
    Start(_voices[static_cast<std::size_t>(_oneShots + channel)], clip, volume, loop);
}

int VoiceMixer::PlayOneShot(std::span<const std::int16_t> clip, int volume)
{
    // Tested before a voice is picked, so a dropped sound never cuts off one that plays; a pool of
    // at least one also means min_element below always finds a voice.
    if (_isPaused || clip.empty() || _oneShots <= 0) return -1;
    const auto pool = std::span(_voices).first(static_cast<std::size_t>(_oneShots));
    auto voice = std::find_if(pool.begin(), pool.end(), [](const Voice& v) { return !v.IsSounding(); });
    if (voice == pool.end()) {
        // Every pool voice sounds: the one that started first makes room.
        voice = std::min_element(pool.begin(), pool.end(),
                                 [](const Voice& a, const Voice& b) { return a.startedAs < b.startedAs; });
    }
    Start(*voice, clip, volume, false);
    return static_cast<int>(voice - pool.begin());
}

void VoiceMixer::Stop(int channel)
{
    if (IsChannel(channel)) _voices[static_cast<std::size_t>(_oneShots + channel)] = Voice{};
}

void VoiceMixer::StopAll()
{
    // Resets the voices in place: the channel count and the paused state stay.
    std::fill(_voices.begin(), _voices.end(), Voice{});
}

void VoiceMixer::SetPaused(bool paused)
{
    _isPaused = paused;
    // Silent voices are left unflagged; Start gives a later clip its flag from _isPaused.
    for (Voice& voice : _voices) voice.paused = paused && voice.IsSounding();
}

bool VoiceMixer::IsChannelPlaying(int channel) const
{
    return IsChannel(channel) && ChannelVoice(channel).IsSounding();
}

int VoiceMixer::OneShotsPlaying() const
{
    const auto pool = std::span(_voices).first(static_cast<std::size_t>(_oneShots));
    return static_cast<int>(std::count_if(pool.begin(), pool.end(), [](const Voice& v) { return v.IsSounding(); }));
}

std::optional<std::vector<std::int16_t>> DecodeClip(const std::filesystem::path& file, int frequency, int channels,
                                                    std::string& error)
{
    SDL_AudioSpec spec{};
    Uint8* loaded = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(file.string().c_str(), &spec, &loaded, &length) == nullptr) {
        error = SDL_GetError();
        return std::nullopt;
    }
    sdl::WavBuffer data(loaded);
    SDL_AudioCVT cvt{};
    const int built = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS,
                                        static_cast<Uint8>(channels), frequency);
    if (built < 0) {
        error = SDL_GetError();
        return std::nullopt;
    }
    // The conversion works in place, in a buffer large enough for its largest stage.
    std::vector<Uint8> bytes(static_cast<std::size_t>(length) * static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
    std::memcpy(bytes.data(), data.get(), length);
    // The file's samples are not needed past the copy; the conversion's peak stays the copy's.
    data.reset();
    std::size_t converted = length;
    // SDL returns 0 when the file already has the wanted format; the copied bytes are then used as
    // they are.
    if (built == 1) {
        cvt.buf = bytes.data();
        cvt.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&cvt) != 0) {
            error = SDL_GetError();
            return std::nullopt;
        }
        converted = static_cast<std::size_t>(cvt.len_cvt);
    }
    // Whole frames only, so a voice's end falls on a frame.
    const std::size_t frame = sizeof(std::int16_t) * static_cast<std::size_t>(channels);
    // The division drops a partial frame: in stereo, 4098 bytes at 4 a frame give 1024 frames, so
    // 2048 samples.
    std::vector<std::int16_t> samples(converted / frame * static_cast<std::size_t>(channels));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

}  // namespace zarnavo::platform::sdl
