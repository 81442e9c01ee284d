#include "platform/sdl/voice_mixer.h"
#include "platform/sdl/audio_device.h"
#include "platform/sdl/resources.h"

#include "desktop_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

namespace {

using namespace zarnavo::platform;
using namespace zarnavo::platform::sdl;
using zarnavo::desktop_test::TempDir;
using zarnavo::desktop_test::WriteWav;
using Samples = std::vector<std::int16_t>;

std::vector<std::int16_t> Mixed(VoiceMixer& mixer, std::size_t samples)
{
    std::vector<std::int16_t> out(samples, 12345);  // mixing writes every sample, silence too
    mixer.Mix(out);
    return out;
}

TEST(MixVoices, SumsScalesClipsWrapsAndEnds)
{
    const Samples ramp{1000, 2000, 3000};
    const Samples loud{30000, -30000, 30000};
    const Samples odd{1001, -1001, 127};
    struct Played {
        const Samples* clip;
        std::size_t position;
        int volume;
        bool loop;
        bool paused;
    };
    struct Case {
        const char* name;
        std::vector<Played> voices;
        std::size_t samples;
        Samples out;
        std::vector<std::size_t> positionsAfter;  // 0 for a voice fallen silent
        std::vector<bool> soundingAfter;
    };
    const std::vector<Case> cases = {
        {"one voice at full volume", {{&ramp, 0, 128, false, false}}, 3, {1000, 2000, 3000}, {0}, {false}},
        {"half volume truncates towards zero", {{&odd, 0, 64, false, false}}, 3, {500, -500, 63}, {0}, {false}},
        {"silent volume still moves on", {{&ramp, 0, 0, true, false}}, 2, {0, 0}, {2}, {true}},
        {"a clip played once ends in silence", {{&ramp, 1, 128, false, false}}, 4, {2000, 3000, 0, 0}, {0}, {false}},
        {"a looping clip wraps",
         {{&ramp, 1, 128, true, false}},
         7,
         {2000, 3000, 1000, 2000, 3000, 1000, 2000},
         {2},
         {true}},
        {"a paused voice holds", {{&ramp, 1, 128, true, true}}, 3, {0, 0, 0}, {1}, {true}},
        {"voices add up",
         {{&ramp, 0, 128, false, false}, {&ramp, 2, 128, true, false}},
         3,
         {4000, 3000, 5000},
         {0, 2},
         {false, true}},
        {"the sum is clipped to 16 bits",
         {{&loud, 0, 128, false, false}, {&loud, 0, 128, false, false}},
         3,
         {32767, -32768, 32767},
         {0, 0},
         {false, false}},
        {"clipping is of the whole sum, not of each voice added",
         {{&loud, 0, 128, false, false}, {&loud, 0, 128, false, false}, {&loud, 1, 128, true, false}},
         2,
         {30000, -30000},
         {2, 2, 0},
         {true, true, true}},
    };
    for (const Case& c : cases) {
        std::vector<Voice> voices;
        for (const Played& p : c.voices) {
            voices.push_back({*p.clip, p.position, p.volume, p.loop, p.paused, 0});
        }
        Samples out(c.samples, 12345);
        MixVoices(voices, out);
        EXPECT_EQ(out, c.out) << c.name;
        for (std::size_t i = 0; i < voices.size(); ++i) {
            EXPECT_EQ(voices[i].IsSounding(), c.soundingAfter[i]) << c.name << ", voice " << i;
            if (voices[i].IsSounding() && i < c.positionsAfter.size()) {
                EXPECT_EQ(voices[i].position, c.positionsAfter[i]) << c.name << ", voice " << i;
            }
        }
    }
}

// The output is summed a block at a time: a long stretch goes on seamlessly across blocks.
TEST(MixVoices, ALongStretchLoopsSeamlesslyAcrossBlocks)
{
    Samples clip(7);
    for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<std::int16_t>(100 * (i + 1));
    const Samples once(1500, -5);
    std::vector<Voice> voices{{clip, 0, 128, true, false, 0}, {once, 0, 128, false, false, 0}};
    Samples out(4000);
    MixVoices(voices, out);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int expected = clip[i % clip.size()] + (i < once.size() ? -5 : 0);
        ASSERT_EQ(out[i], expected) << "sample " << i;
    }
    EXPECT_EQ(voices[0].position, 4000 % clip.size());
    EXPECT_FALSE(voices[1].IsSounding());
}

TEST(VoiceMixer, VolumesMapOntoTheMixersScale)
{
    const std::pair<float, int> cases[] = {{0.0f, 0},   {1.0f, 128}, {0.5f, 64},
                                           {0.25f, 32}, {0.003f, 0}, {0.004f, 1},
                                           {-1.0f, 0},  {2.0f, 128}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& [volume, expected] : cases) EXPECT_EQ(VoiceMixer::Volume(volume), expected) << volume;
}

class VoiceMixerTest : public ::testing::Test {
protected:
    void SetUp() override { mixer.SetChannels(2); }

    const Samples tone = Samples(10, 1000);
    const Samples click = Samples(4, 100);
    VoiceMixer mixer{3};
};

TEST_F(VoiceMixerTest, AChannelsClipReplacesItsOldOneAndStopsAlone)
{
    mixer.Play(0, tone, 128, true);
    Mixed(mixer, 4);
    mixer.Play(0, click, 64, false);  // starts from its beginning, at its own volume
    EXPECT_EQ(mixer.ChannelVoice(0).position, 0u);
    mixer.Play(1, tone, 128, false);
    mixer.PlayOneShot(click, 128);
    EXPECT_EQ(Mixed(mixer, 2), (Samples{1150, 1150}));
    mixer.Stop(0);
    EXPECT_FALSE(mixer.IsChannelPlaying(0));
    EXPECT_TRUE(mixer.IsChannelPlaying(1));
    EXPECT_EQ(mixer.OneShotsPlaying(), 1);  // a channel's stop leaves the one-shots
    mixer.Play(1, {}, 128, true);           // a clip without sound silences the channel
    EXPECT_FALSE(mixer.IsChannelPlaying(1));
    // Channels that do not exist are left alone.
    mixer.Play(2, tone, 128, true);
    mixer.Play(-1, tone, 128, true);
    mixer.Stop(5);
    EXPECT_EQ(Mixed(mixer, 2), (Samples{100, 100}));
    mixer.Play(0, tone, 128, true);
    mixer.StopAll();
    EXPECT_FALSE(mixer.IsChannelPlaying(0));
    EXPECT_EQ(mixer.OneShotsPlaying(), 0);
}

TEST_F(VoiceMixerTest, OneShotsTakeAFreeVoiceOrTheOneStartedFirst)
{
    EXPECT_EQ(mixer.PlayOneShot(click, 128), 0);
    EXPECT_EQ(mixer.PlayOneShot(tone, 128), 1);
    EXPECT_EQ(mixer.PlayOneShot(tone, 128), 2);
    mixer.Play(0, tone, 128, true);              // a channel's clip is not in the pool
    EXPECT_EQ(mixer.PlayOneShot(click, 64), 0);  // all busy: the first one started goes
    EXPECT_EQ(mixer.PlayOneShot(click, 64), 1);  // then the next oldest
    EXPECT_EQ(mixer.OneShotVoice(0).volume, 64);
    EXPECT_EQ(mixer.OneShotVoice(0).position, 0u);
    EXPECT_EQ(mixer.OneShotsPlaying(), 3);
    Mixed(mixer, 4);  // the clicks end, the tone on voice 2 goes on
    EXPECT_EQ(mixer.OneShotsPlaying(), 1);
    EXPECT_EQ(mixer.PlayOneShot(tone, 128), 0);  // a free voice is taken before any is stolen
    EXPECT_EQ(mixer.PlayOneShot(tone, 128), 1);
    EXPECT_EQ(mixer.PlayOneShot(click, 128), 2);  // voice 2's tone is now the oldest
    EXPECT_EQ(mixer.PlayOneShot({}, 128), -1);
    EXPECT_EQ(mixer.OneShotsPlaying(), 3);
}

// In the background every voice holds where it is and counts as sounding; a channel's new clip
// waits paused, and one-shots are dropped.
TEST_F(VoiceMixerTest, PausedVoicesHoldAndGoOnFromWhereTheyWere)
{
    mixer.Play(0, tone, 128, false);
    mixer.PlayOneShot(click, 128);
    Mixed(mixer, 2);
    mixer.SetPaused(true);
    mixer.Play(1, click, 128, false);
    EXPECT_EQ(mixer.PlayOneShot(click, 128), -1);
    EXPECT_EQ(Mixed(mixer, 20), Samples(20, 0));
    EXPECT_TRUE(mixer.IsChannelPlaying(0));
    EXPECT_TRUE(mixer.IsChannelPlaying(1));
    EXPECT_EQ(mixer.OneShotsPlaying(), 1);
    EXPECT_EQ(mixer.ChannelVoice(0).position, 2u);
    EXPECT_TRUE(mixer.ChannelVoice(1).paused);

    mixer.SetPaused(false);
    EXPECT_EQ(Mixed(mixer, 3), (Samples{1200, 1200, 1100}));  // the click ends two samples on
    EXPECT_EQ(mixer.ChannelVoice(0).position, 5u);
    EXPECT_EQ(mixer.ChannelVoice(1).position, 3u);
    EXPECT_EQ(mixer.PlayOneShot(click, 128), 0);
    // A voice stopped while paused stays stopped after the return.
    mixer.SetPaused(true);
    mixer.Stop(1);
    mixer.SetPaused(false);
    EXPECT_FALSE(mixer.IsChannelPlaying(1));
    EXPECT_FALSE(mixer.ChannelVoice(1).paused);
}

TEST_F(VoiceMixerTest, MoreChannelsKeepWhatTheVoicesPlay)
{
    mixer.Play(1, tone, 128, true);
    mixer.PlayOneShot(click, 128);
    Mixed(mixer, 3);
    std::vector<Voice> voices(3 + 8);
    mixer.Grow(voices);
    EXPECT_EQ(mixer.Channels(), 8);
    EXPECT_EQ(voices.size(), 3u + 2u);  // the old voices, for the caller to free
    EXPECT_EQ(mixer.ChannelVoice(1).position, 3u);
    EXPECT_EQ(mixer.OneShotVoice(0).position, 3u);
    mixer.Play(7, click, 128, false);
    EXPECT_EQ(Mixed(mixer, 2), (Samples{1200, 1100}));
    std::vector<Voice> fewer(3 + 1);
    mixer.Grow(fewer);  // never shrinks
    EXPECT_EQ(mixer.Channels(), 8);
}

// Clips are converted to the output's format as they load, here to made-up outputs without a
// device: the test tone is a mono 22050 Hz square wave of +-8000.
TEST(DecodeClip, ConvertsToTheOutputsRateAndChannels)
{
    TempDir dir;
    WriteWav(dir.Path() / "tone.wav", 0.5);
    struct Case {
        int frequency;
        int channels;
    };
    for (const Case c : {Case{22050, 1}, Case{44100, 2}, Case{48000, 2}, Case{11025, 1}, Case{44100, 6}}) {
        std::string error;
        const auto samples = DecodeClip(dir.Path() / "tone.wav", c.frequency, c.channels, error);
        ASSERT_TRUE(samples.has_value()) << c.frequency << "/" << c.channels << ": " << error;
        ASSERT_EQ(samples->size() % static_cast<std::size_t>(c.channels), 0u);
        const double frames = static_cast<double>(samples->size() / static_cast<std::size_t>(c.channels));
        EXPECT_NEAR(frames, 0.5 * c.frequency, 0.01 * c.frequency) << c.frequency << "/" << c.channels;
        // The front pair carries the tone at its level.
        const auto [low, high] = std::minmax_element(samples->begin(), samples->end());
        EXPECT_GT(*high, 7000) << c.frequency << "/" << c.channels;
        EXPECT_LT(*low, -7000) << c.frequency << "/" << c.channels;
        if (c.channels == 2) {
            for (std::size_t i = 0; i + 1 < samples->size(); i += 2) ASSERT_EQ((*samples)[i], (*samples)[i + 1]) << i;
        }
    }
    // Exactly as written when nothing needs converting.
    std::string error;
    const auto same = DecodeClip(dir.Path() / "tone.wav", 22050, 1, error);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ((*same)[0], -8000);
    EXPECT_EQ((*same)[25], 8000);
}

TEST(DecodeClip, WhatIsNoWavFileIsAnError)
{
    TempDir dir;
    {
        std::ofstream(dir.Path() / "noise.wav") << "OggS and then some bytes that are no sound";
    }
    for (const auto& file : {dir.Path() / "noise.wav", dir.Path() / "missing.wav"}) {
        std::string error;
        EXPECT_FALSE(DecodeClip(file, 44100, 2, error).has_value()) << file;
        EXPECT_FALSE(error.empty()) << file;
    }
}

// The whole way to a sound device: SDL's disk driver writes what it is given to a file.
TEST(DesktopAudio, TheDeviceHearsTheMixedClips)
{
    TempDir dir;
    WriteWav(dir.Path() / "Sounds" / "reel_1.wav", 2.0);
    const auto output = dir.Path() / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.string().c_str(), 1);
    std::vector<std::string> warnings;
    {
        DesktopAudio audio([&](const std::string& line) { warnings.push_back(line); });
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(audio.IsOpen()) << (warnings.empty() ? "" : warnings[0]);
        DesktopResources resources(dir.Path());
        resources.SetClipStore(&audio);
        const int channel = audio.CreateChannel();
        audio.Play(channel, resources.LoadClip("Sounds/reel_1"), 0.5f, true);
        // Wait until the device has been given a good stretch of sound.
        for (int i = 0; i < 500 && (!std::filesystem::exists(output) || std::filesystem::file_size(output) < 40000);
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::ifstream in(output, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 40000u);
    Samples samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    // Half the tone's level: the square wave of +-8000 at volume 0.5.
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_GT(*high, 3500);
    EXPECT_LT(*high, 5000);
    EXPECT_LT(*low, -3500);
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
