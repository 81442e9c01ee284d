/*
 * Appends each playback call to one list of events stamped with the running time, and answers
 * questions by reading that list back. No other state is kept per channel, so clearing the events
 * also makes each channel count as silent.
 */
#include "platform/headless/headless_audio.h"

namespace zarnavo::platform::headless {

void HeadlessAudio::Play(int channel, AudioClip clip, float volume, bool loop)
{
    _events.push_back({Now(), channel, Kind::Play, clip, volume, loop});
}

void HeadlessAudio::PlayOneShot(int channel, AudioClip clip, float volume)
{
    _events.push_back({Now(), channel, Kind::OneShot, clip, volume, false});
}

void HeadlessAudio::Stop(int channel)
{
    _events.push_back({Now(), channel, Kind::Stop, {}, 0.0f, false});
}

void HeadlessAudio::StopAll()
{
    _events.push_back({Now(), -1, Kind::Stop, {}, 0.0f, false});
}

int HeadlessAudio::CountPlays(AudioClip clip) const
{
    int count = 0;
    for (const auto& event : _events) count += event.kind != Kind::Stop && event.clip == clip ? 1 : 0;
    return count;
}

bool HeadlessAudio::IsChannelPlaying(int channel) const
{
    // Newest first: the channel's latest Play or Stop decides, and one-shots change nothing.
    for (auto it = _events.rbegin(); it != _events.rend(); ++it) {
        // Tested before the channel, as -1 would not match it and the stop of all channels would
        // be skipped.
        if (it->kind == Kind::Stop && it->channel == -1) return false;
        if (it->channel != channel || it->kind == Kind::OneShot) continue;
        return it->kind == Kind::Play && it->clip.IsValid();
    }
    return false;
}

}  // namespace zarnavo::platform::headless
