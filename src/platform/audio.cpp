#include "platform/audio.h"

#include "platform/runtime.h"

namespace zarnavo::platform {

namespace {

// Running times this close count as equal, so that a delay of 0.5 s asked for at 1/6 s ends exactly
// at 2/3 s despite rounding.
constexpr double TIME_TOLERANCE = 1e-9;

}  // namespace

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
    // Measured from the running time of the call, not by adding up frame durations: a play asked for
    // during a frame (a tap, a fixed step) must not be counted down by the frame it was asked in.
    const Runtime* runtime = GetRuntime();
    _delayLeft = delay;
    _delayFrom = runtime != nullptr ? runtime->RunningTime() : -1.0;
    SetUpdateEnabled(true);
}

void AudioChannel::PlayOneShot(AudioClip oneShot, float oneShotVolume)
{
    _device.PlayOneShot(_channel, oneShot, oneShotVolume);
}

void AudioChannel::Stop()
{
    _delayLeft = -1.0;
    SetUpdateEnabled(false);
    _device.Stop(_channel);
}

void AudioChannel::Update(float dt)
{
    static_cast<void>(dt);
    const FrameTimer& timer = GetRuntime()->Timer();
    const double now = timer.RunningTime();
    // Asked for outside a runtime's tree: the delay counts from the frame in which the channel joined.
    if (_delayFrom < 0.0) _delayFrom = now - timer.FrameDt();
    if (now - _delayFrom + TIME_TOLERANCE >= _delayLeft) Play();
}

}  // namespace zarnavo::platform
