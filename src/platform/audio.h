#pragma once

#include "platform/behaviour.h"

namespace zarnavo::platform {

// A loaded sound clip, as the resources hand it out; an invalid handle plays nothing.
struct AudioClip {
    int id = -1;

    bool IsValid() const { return id >= 0; }
    friend bool operator==(AudioClip, AudioClip) = default;
};

// The backend's sound output, in channels. Playing a clip on a channel replaces what that channel
// plays; a one-shot plays over it. Volumes are 0 to 1.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    virtual int CreateChannel() = 0;
    virtual void Play(int channel, AudioClip clip, float volume, bool loop) = 0;
    virtual void PlayOneShot(int channel, AudioClip clip, float volume) = 0;
    virtual void Stop(int channel) = 0;
    // Silences every channel and every one-shot at once.
    virtual void StopAll() = 0;
};

// An audio channel on a node: its own clip, volume and looping, plus one-shots over it. A delayed
// play counts down in running time; a later delayed play replaces the pending one.
class AudioChannel final : public Behaviour {
public:
    explicit AudioChannel(AudioDevice& device);

    AudioClip clip;
    float volume = 1.0f;
    bool loop = false;
    // Whether the channel's clip starts by itself when the channel first runs.
    bool playOnStart = false;

    // Plays the channel's clip now, replacing what the channel plays.
    void Play();
    // Plays the channel's clip once `delay` seconds of running time from now (from joining a
    // runtime's tree, for a channel outside one).
    void PlayDelayed(float delay);
    // Plays a clip once at a volume, over whatever the channel plays.
    void PlayOneShot(AudioClip oneShot, float oneShotVolume);
    // Stops the channel's clip and any pending delayed play.
    void Stop();
    bool HasPendingPlay() const { return _delayLeft >= 0.0; }
    // The device's channel this one plays on.
    int Channel() const { return _channel; }

protected:
    void Start() override;
    void Update(float dt) override;

private:
    AudioDevice& _device;
    int _channel;
    double _delayLeft = -1.0;  // the pending play's delay, or -1 for none
    double _delayFrom = -1.0;  // the running time the delay counts from; -1 until in a runtime
};

}  // namespace zarnavo::platform
