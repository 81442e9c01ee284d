/*
 * Drives audio channels on a headless rig and checks what they tell the device, which logs events
 * with their kind, clip, volume, channel and running time. The fixture supplies a channel on a
 * node in the tree; the tests call it, advance the rig and read the log. Much of this is about
 * delayed plays: when they start, what replaces or cancels them, and how they wait while their
 * node is outside the tree. Expected times are sums of the advances before them, so an added
 * Advance shifts those that follow.
 */
#include "platform/audio.h"
#include "support/headless_rig.h"

#include "platform/node.h"
#include "platform/secure_prefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using zarnavo::platform::AudioChannel;
using zarnavo::platform::AudioClip;
using zarnavo::platform::Behaviour;
using zarnavo::platform::MemoryPrefs;
using zarnavo::platform::Node;
using zarnavo::platform::UtcTime;
using zarnavo::platform::headless::HeadlessAudio;
using zarnavo::testing::HeadlessRig;

namespace {

using Kind = HeadlessAudio::Kind;

class AudioChannelTest : public ::testing::Test {
protected:
    AudioChannelTest() { channel.clip = reel; }

    // The running times at which the device was told to start a channel's own clip.
    std::vector<double> PlayTimes() const
    {
        std::vector<double> times;
        for (const auto& event : headless.audio.Events()) {
            if (event.kind == Kind::Play) times.push_back(event.time);
        }
        return times;
    }

    MemoryPrefs prefs;
    HeadlessRig headless{UtcTime{}, prefs};
    AudioClip reel = headless.resources.LoadClip("Sounds/reel_1");
    AudioClip stop = headless.resources.LoadClip("Sounds/stop");
    AudioClip win = headless.resources.LoadClip("Sounds/win");
    Node& node = headless.runtime.Root().CreateChild("Sounds");
    AudioChannel& channel = node.AddBehaviour<AudioChannel>(headless.audio);
};

TEST_F(AudioChannelTest, OneShotsPlayOverEachOtherAndOverTheChannelsClip)
{
    auto& other = node.AddBehaviour<AudioChannel>(headless.audio);
    other.clip = win;
    channel.volume = 0.5f;
    channel.loop = true;
    headless.Advance(0.5);

    channel.Play();
    channel.PlayOneShot(stop, 1.0f);
    channel.PlayOneShot(stop, 0.7f);
    other.Play();
    const auto& events = headless.audio.Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, Kind::Play);
    EXPECT_EQ(events[0].clip, reel);
    EXPECT_EQ(events[0].volume, 0.5f);
    EXPECT_TRUE(events[0].loop);
    EXPECT_EQ(events[1].kind, Kind::OneShot);
    // One-shots are logged with the volume they were given, not scaled by the channel's 0.5, and
    // under the id of the channel that played them.
    EXPECT_EQ(events[1].volume, 1.0f);
    EXPECT_EQ(events[2].kind, Kind::OneShot);
    EXPECT_EQ(events[2].volume, 0.7f);
    EXPECT_EQ(events[1].channel, events[0].channel);
    EXPECT_EQ(events[2].channel, events[0].channel);
    EXPECT_NE(events[3].channel, events[0].channel);
    EXPECT_NEAR(events[2].time, 0.5, 1e-9);
    EXPECT_EQ(headless.audio.CountPlays(stop), 2);

    // The one-shots and the other channel leave the looping clip playing until it is stopped.
    EXPECT_TRUE(headless.audio.IsChannelPlaying(events[0].channel));
    channel.Stop();
    EXPECT_FALSE(headless.audio.IsChannelPlaying(events[0].channel));
    EXPECT_TRUE(headless.audio.IsChannelPlaying(events[3].channel));
}

TEST_F(AudioChannelTest, ChannelWithoutAClipPlaysNothing)
{
    channel.clip = {};
    channel.Play();
    // Play without a clip still leaves an event, whose channel id is used to ask the device. The
    // assertion has to come first, as back() on an empty list is undefined.
    ASSERT_FALSE(headless.audio.Events().empty());
    EXPECT_FALSE(headless.audio.IsChannelPlaying(headless.audio.Events().back().channel));
}

// Where a delayed play is asked for: between frames, or inside a frame before the channel's own
// Update (a tap handled in the input phase, a fixed step).
enum class Caller { BetweenFrames, InputPhase, FixedStep };

// Calls an action from its fixed step, once.
class FixedStepCaller final : public Behaviour {
public:
    explicit FixedStepCaller(std::function<void()> action) : _action(std::move(action)) { SetFixedUpdateEnabled(true); }

protected:
    void FixedUpdate(float) override
    {
        // The exchange empties _action before the call runs, so later steps find nothing to do.
        if (_action) std::exchange(_action, {})();
    }

private:
    std::function<void()> _action;
};

struct DelayCase {
    Caller caller;
    float delay;
};

std::string DelayCaseName(const ::testing::TestParamInfo<DelayCase>& info)
{
    // Indexed by the enum's value, so the names must keep the order of Caller. Rounding keeps a
    // float just under a whole millisecond from being cut down: 0.51f gives BetweenFrames_510ms,
    // distinct from the other BetweenFrames case, as test names must be.
    static constexpr const char* CALLERS[] = {"BetweenFrames", "InputPhase", "FixedStep"};
    return std::string(CALLERS[static_cast<int>(info.param.caller)]) + "_" +
           std::to_string(static_cast<int>(std::lround(info.param.delay * 1000.0f))) + "ms";
}

class DelayedPlayTest : public AudioChannelTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayedPlayTest, StartsOnceTheDelayHasPassedInRunningTime)
{
    const auto [caller, delay] = GetParam();
    headless.Advance(1.0);
    // Negative means not called yet. The input handler tests this because it can run in every
    // frame: asking again each time would replace the pending play and keep putting its start off.
    double calledAt = -1.0;
    const auto call = [&] {
        calledAt = headless.runtime.RunningTime();
        channel.PlayDelayed(delay);
    };
    switch (caller) {
    case Caller::BetweenFrames: call(); break;
    case Caller::InputPhase:
        headless.runtime.SetInputHandler([&] {
            if (calledAt < 0.0) call();
        });
        break;
    case Caller::FixedStep: node.AddBehaviour<FixedStepCaller>(call); break;
    }

    // Frame by frame: nothing before the delay is over, the play in the first frame after.
    while (headless.runtime.RunningTime() < 3.0 && PlayTimes().empty()) {
        // The first frame must already have made the call, hence the check on calledAt. The loop's
        // limit of 3 seconds ends it when no play comes; the longest delay, 1 second, is over at
        // about 2.
        headless.RunFrame();
        ASSERT_GE(calledAt, 0.0);
        if (PlayTimes().empty()) {
            EXPECT_LT(headless.runtime.RunningTime(), calledAt + delay - 1e-9);
        }
    }
    ASSERT_EQ(PlayTimes().size(), 1u);
    EXPECT_GE(PlayTimes()[0], calledAt + delay - 1e-9);
    // The play belongs to the first frame at or after the due time, so it is less than one frame
    // late: called at 1.0 with a delay of 0.5, it falls between 1.5 and 1.5 + FRAME, the end
    // excluded. The 1e-9 absorbs rounding in the times.
    EXPECT_LT(PlayTimes()[0], calledAt + delay + HeadlessRig::FRAME - 1e-9);
    EXPECT_FALSE(channel.HasPendingPlay());
    headless.Advance(1.0);
    EXPECT_EQ(PlayTimes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Callers, DelayedPlayTest,
                         ::testing::Values(DelayCase{Caller::BetweenFrames, 0.5f}, DelayCase{Caller::InputPhase, 0.5f},
                                           DelayCase{Caller::FixedStep, 0.5f}, DelayCase{Caller::BetweenFrames, 0.51f},
                                           DelayCase{Caller::InputPhase, 0.2f}, DelayCase{Caller::FixedStep, 1.0f}),
                         DelayCaseName);

TEST_F(AudioChannelTest, LaterDelayedPlayReplacesThePendingOne)
{
    headless.Advance(1.0);
    channel.PlayDelayed(1.0f);
    // The first play would be due at 2.0. At 1.2 the second takes its place and is due at 1.7;
    // running on to 3.2 shows that the first is gone.
    headless.Advance(0.2);
    channel.clip = win;
    channel.PlayDelayed(0.5f);
    headless.Advance(2.0);

    ASSERT_EQ(PlayTimes().size(), 1u);
    EXPECT_NEAR(PlayTimes()[0], 1.7, 1e-9);
    EXPECT_EQ(headless.audio.Events()[0].clip, win);
}

TEST_F(AudioChannelTest, StopAndPlayCancelThePendingPlay)
{
    headless.Advance(1.0);
    channel.PlayDelayed(0.5f);
    EXPECT_TRUE(channel.HasPendingPlay());
    headless.Advance(0.2);
    // Stopped at 1.2, ahead of the play due at 1.5. The stop is logged although nothing was
    // playing, and is still the only event at 2.2.
    channel.Stop();
    EXPECT_FALSE(channel.HasPendingPlay());
    headless.Advance(1.0);
    EXPECT_TRUE(PlayTimes().empty());
    ASSERT_EQ(headless.audio.Events().size(), 1u);
    EXPECT_EQ(headless.audio.Events()[0].kind, Kind::Stop);

    channel.PlayDelayed(0.5f);
    // Plays at 2.2, the time of this call, and drops the one due at 2.7.
    channel.Play();
    headless.Advance(1.0);
    ASSERT_EQ(PlayTimes().size(), 1u);
    EXPECT_NEAR(PlayTimes()[0], 2.2, 1e-9);

    // No delay, or a negative one, is a play now.
    channel.PlayDelayed(0.0f);
    channel.PlayDelayed(-1.0f);
    EXPECT_EQ(PlayTimes().size(), 3u);
    EXPECT_FALSE(channel.HasPendingPlay());
}

TEST_F(AudioChannelTest, ChannelOutsideTheTreeCountsItsDelayFromJoiningIt)
{
    auto loose = std::make_unique<Node>("Loose");
    auto& later = loose->AddBehaviour<AudioChannel>(headless.audio);
    later.clip = win;
    later.PlayDelayed(0.5f);
    auto& onStart = loose->AddBehaviour<AudioChannel>(headless.audio);
    onStart.clip = stop;
    onStart.playOnStart = true;
    headless.Advance(1.0);
    EXPECT_TRUE(headless.audio.Events().empty());

    // The node joins at 1.0, so the half second ends at 1.5. Counted from the call at 0 it would
    // have been over already, and the clip would have started in the first frame beside the
    // play-on-start one.
    headless.runtime.Root().AddChild(std::move(loose));
    headless.RunFrame();
    ASSERT_EQ(PlayTimes().size(), 1u);  // the play-on-start clip, in the first frame
    EXPECT_EQ(headless.audio.Events()[0].clip, stop);
    headless.Advance(1.0);
    ASSERT_EQ(PlayTimes().size(), 2u);
    EXPECT_NEAR(PlayTimes()[1], 1.5, 1e-9);
}

}  // namespace
