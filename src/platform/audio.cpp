#include "platform/audio.h"

namespace zarnavo::platform {

AudioChannel::AudioChannel(AudioDevice& device) : _device(device), _channel(device.CreateChannel()) {}

void AudioChannel::Start()
{
    if (playOnStart) Play();
}

void AudioChannel::Play()
{
    _delayLeft = -1.0;
    SetUpdateEnabled(false);
    _device.Play(_channel, clip, volume, loop);
}

void AudioChannel::PlayDelayed(float delay)
{
    if (delay <= 0.0f) {
        Play();
        return;
    }
    _delayLeft = delay;
    SetUpdateEnabled(true);
}

void AudioChannel::PlayOneShot(AudioClip oneShot, float oneShotVolume) { _device.PlayOneShot(_channel, oneShot, oneShotVolume); }

void AudioChannel::Stop()
{
    _delayLeft = -1.0;
    SetUpdateEnabled(false);
    _device.Stop(_channel);
}

void AudioChannel::Update(float dt)
{
    _delayLeft -= dt;
    if (_delayLeft <= 0.0) Play();
}

}  // namespace zarnavo::platform
