#pragma once

#include "platform/audio.h"

#include <functional>
#include <string>
#include <vector>

namespace zarnavo::platform::headless {

// Records what would be heard, with the running time of each event, for tests and play scripts.
class HeadlessAudio final : public AudioDevice {
public:
    enum class Kind { Play, OneShot, Stop };

    struct Event {
        double time;
        int channel;
        Kind kind;
        AudioClip clip;
        float volume;
        bool loop;
    };

    // `now` gives the running time to stamp events with.
    explicit HeadlessAudio(std::function<double()> now = {}) : _now(std::move(now)) {}
    void SetTimeSource(std::function<double()> now) { _now = std::move(now); }

    int CreateChannel() override { return _channels++; }
    void Play(int channel, AudioClip clip, float volume, bool loop) override;
    void PlayOneShot(int channel, AudioClip clip, float volume) override;
    void Stop(int channel) override;
    // Recorded as a stop of channel -1.
    void StopAll() override;

    const std::vector<Event>& Events() const { return _events; }
    void Clear() { _events.clear(); }
    // How many times a clip was started, as one-shot or channel clip.
    int CountPlays(AudioClip clip) const;
    // Whether a channel's own clip is playing (looping, or not yet stopped); playing an invalid clip
    // plays nothing.
    bool IsChannelPlaying(int channel) const;

private:
    double Now() const { return _now ? _now() : 0.0; }

    std::function<double()> _now;
    std::vector<Event> _events;
    int _channels = 0;
};

}  // namespace zarnavo::platform::headless
