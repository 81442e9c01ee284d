/*
 * Checks when a coroutine sequence runs, waits, resumes and is freed. The coroutines write down
 * the frame numbers they run in, or raise counters through pointers, and the tests compare these
 * after running a set number of frames. A sequence on a node in the tree runs up to its first
 * co_await inside StartSequence; after that the runtime resumes it while its node is active and in
 * the tree. What the pointers lead to must stay valid for as long as the coroutine may use it, and
 * that ends with its node, its behaviour, its handle's Stop or the runtime.
 */
#include "platform/sequence.h"
#include "platform/node.h"
#include "platform/runtime.h"
#include "runtime_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using zarnavo::platform::Behaviour;
using zarnavo::platform::NextFrame;
using zarnavo::platform::Node;
using zarnavo::platform::NodeHandle;
using zarnavo::platform::Runtime;
using zarnavo::platform::Sequence;
using zarnavo::platform::SequenceHandle;
using zarnavo::platform::WaitSeconds;
using zarnavo::platform::WaitUntil;
using zarnavo::platform::testing::Probe;
using zarnavo::platform::testing::RunFrames;

namespace {

// Counts its destruction, to show that a coroutine frame was freed.
struct Counted {
    int* destroyed;
    ~Counted() { ++*destroyed; }
};

Sequence RecordAfterSeconds(const Runtime* runtime, double seconds, std::vector<std::uint64_t>* frames)
{
    frames->push_back(runtime->FrameIndex());
    co_await WaitSeconds(seconds);
    frames->push_back(runtime->FrameIndex());
}

Sequence RecordEveryFrame(const Runtime* runtime, int count, std::vector<std::uint64_t>* frames)
{
    for (int i = 0; i < count; ++i) {
        co_await NextFrame();
        frames->push_back(runtime->FrameIndex());
    }
}

Sequence WaitLong(int* destroyed, int* resumed)
{
    const Counted counted{destroyed};
    co_await WaitSeconds(1000.0);
    ++*resumed;
}

Sequence WaitForFlag(const Runtime* runtime, const bool* flag, std::vector<std::uint64_t>* frames)
{
    co_await WaitUntil([flag] { return *flag; });
    frames->push_back(runtime->FrameIndex());
}

}  // namespace

TEST(Sequence, WaitSecondsEndsInTheFirstFrameWhoseRunningTimeHasCaughtUp)
{
    // Frame n has running time n / 60. For 0.02 s the wait is due at 0.12: frame 7 stands at
    // 0.1167 and frame 8 at 0.1333, so it ends in 8. For 0.51 s it is due at 0.61, between frames
    // 36 and 37. Zero and negative waits still take one frame.
    struct Case {
        double seconds;
        std::uint64_t frame;
    };
    // Started in the update of frame 6, at running time 0.1.
    for (const Case c : {Case{0.0, 7}, Case{-1.0, 7}, Case{1 / 60.0, 7}, Case{0.02, 8}, Case{0.5, 36}, Case{0.51, 37},
                         Case{2.0, 126}}) {
        std::vector<std::uint64_t> frames;
        Runtime runtime;
        Probe& starter = runtime.Root().CreateChild("starter").AddBehaviour<Probe>();
        starter.onUpdate = [&](Probe& self) {
            if (self.updates == 6) {
                self.GetNode().StartSequence(RecordAfterSeconds(&runtime, c.seconds, &frames));
            }
        };
        RunFrames(runtime, 136);
        // The 6 comes first because the body runs inside StartSequence as far as its co_await.
        EXPECT_EQ(frames, (std::vector<std::uint64_t>{6, c.frame})) << c.seconds << " s";
    }
}

TEST(Sequence, NextFrameResumesInEachFollowingFrame)
{
    Runtime runtime;
    std::vector<std::uint64_t> frames;
    Probe& starter = runtime.Root().CreateChild("starter").AddBehaviour<Probe>();
    starter.onUpdate = [&](Probe& self) {
        // Sequences have their turn after the updates of the same frame, yet one begun in the
        // update of frame 2 is first resumed in frame 3.
        if (self.updates == 2) {
            self.GetNode().StartSequence(RecordEveryFrame(&runtime, 3, &frames));
        }
    };
    RunFrames(runtime, 8);
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{3, 4, 5}));
    EXPECT_EQ(starter.GetNode().SequenceCount(), 0u);
}

TEST(Sequence, WaitsOnRunningTimeNotOnTheClock)
{
    Runtime runtime;
    std::vector<std::uint64_t> frames;
    runtime.Root().StartSequence(RecordAfterSeconds(&runtime, 1.0, &frames));
    runtime.RunFrame(5.0);  // a five-second stall counts as 0.25 s
    EXPECT_EQ(frames.size(), 1u);
    // Frame 1 leaves the running time at 0.25 s; 45 more frames of 1/60 s add 0.75 s, so the
    // one-second wait ends in frame 46.
    for (int k = 1; k <= 45; ++k) {
        runtime.RunFrame(5.0 + k / 60.0);
    }
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{0, 46}));
}

TEST(Sequence, WaitUntilGoesOnAtOnceOrInTheFrameAfterTheConditionHolds)
{
    Runtime runtime;
    bool flag = true;
    std::vector<std::uint64_t> frames;
    // The condition holds already, so the body does not suspend and writes frame 0 during
    // StartSequence.
    runtime.Root().StartSequence(WaitForFlag(&runtime, &flag, &frames));
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{0}));

    flag = false;
    frames.clear();
    runtime.Root().StartSequence(WaitForFlag(&runtime, &flag, &frames));
    RunFrames(runtime, 4);
    flag = true;
    // The flag turns true after frame 4, so frame 5 is the first to see it; the two frames after
    // that must add nothing.
    RunFrames(runtime, 3);
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{5}));
}

TEST(Sequence, EndsWithItsNodeOrWhenStoppedAndIsNeverResumedAfter)
{
    struct Case {
        const char* what;
        std::function<void(Runtime& runtime, Node& node, SequenceHandle& handle)> end;
    };
    const std::vector<Case> cases = {
        {"node destroyed at the end of the frame", [](Runtime&, Node& node, SequenceHandle&) { node.Destroy(); }},
        {"node destroyed at once", [](Runtime&, Node& node, SequenceHandle&) { node.DestroyNow(); }},
        {"parent destroyed at once", [](Runtime&, Node& node, SequenceHandle&) { node.Parent()->DestroyNow(); }},
        {"node destroyed after a delay", [](Runtime&, Node& node, SequenceHandle&) { node.DestroyAfter(0.1); }},
        {"stopped through its handle", [](Runtime&, Node&, SequenceHandle& handle) { handle.Stop(); }},
        {"all sequences of the node stopped", [](Runtime&, Node& node, SequenceHandle&) { node.StopSequences(); }},
        {"node taken off and dropped", [](Runtime&, Node& node, SequenceHandle&) { static_cast<void>(node.Detach()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runtime runtime;
        Node& node = runtime.Root().CreateChild("parent").CreateChild("node");
        int destroyed = 0;
        int resumed = 0;
        SequenceHandle handle = node.StartSequence(WaitLong(&destroyed, &resumed));
        RunFrames(runtime, 2);
        EXPECT_TRUE(handle.IsRunning());
        // May destroy the node, so from here on only the handle and the counters are used.
        c.end(runtime, node, handle);
        // Lets each ten-second step count in full: 200 of them make 2000 s, past the wait of 1000
        // s. Held to 0.25 s each they would come to 50 s, and a sequence left running would go
        // unnoticed.
        runtime.Timer().SetMaxBacklog(10.0);
        for (int k = 1; k <= 200; ++k) {
            runtime.RunFrame(2 / 60.0 + k * 10.0);  // long past the wait
        }
        // Exactly one: zero would mean a leaked frame, two a local destroyed twice.
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(resumed, 0);
        EXPECT_FALSE(handle.IsRunning());
    }
}

TEST(Sequence, FramesAreFreedWhenNeverStartedFinishedOrLeftToTheRuntime)
{
    int destroyed = 0;
    int resumed = 0;
    {
        const Sequence unstarted = WaitLong(&destroyed, &resumed);
    }
    EXPECT_EQ(destroyed, 0);  // never ran, so its local was never made

    {
        Runtime runtime;
        runtime.Root().CreateChild("node").StartSequence(WaitLong(&destroyed, &resumed));
        RunFrames(runtime, 1);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(resumed, 0);

    Runtime runtime;
    Node& node = runtime.Root().CreateChild("node");
    std::vector<std::uint64_t> frames;
    const SequenceHandle done = node.StartSequence(RecordAfterSeconds(&runtime, 0.1, &frames));
    EXPECT_EQ(node.SequenceCount(), 1u);
    RunFrames(runtime, 7);
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(node.SequenceCount(), 0u);
    EXPECT_FALSE(done.IsRunning());
}

namespace {

Sequence DestroyOwnNodeThenWait(Node* node, int* destroyed, int* afterDestroy, int* resumed)
{
    const Counted counted{destroyed};
    co_await NextFrame();
    // Frees the node this sequence belongs to, so the pointer must not be used after it.
    node->DestroyNow();
    ++*afterDestroy;  // the frame lives on until the next co_await
    co_await NextFrame();
    ++*resumed;
}

Sequence StopItselfThenWait(SequenceHandle* self, int* destroyed, int* resumed)
{
    const Counted counted{destroyed};
    // Needed before the handle is used: the body starts inside StartSequence, and the caller
    // assigns self only once that returns.
    co_await NextFrame();
    self->Stop();
    co_await NextFrame();
    ++*resumed;
}

}  // namespace

TEST(Sequence, MayEndItselfFromInside)
{
    Runtime runtime;
    int destroyed = 0;
    int afterDestroy = 0;
    int resumed = 0;
    Node& node = runtime.Root().CreateChild("node");
    node.StartSequence(DestroyOwnNodeThenWait(&node, &destroyed, &afterDestroy, &resumed));
    SequenceHandle self;
    self = runtime.Root().CreateChild("other").StartSequence(StopItselfThenWait(&self, &destroyed, &resumed));
    RunFrames(runtime, 4);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(afterDestroy, 1);
    EXPECT_EQ(resumed, 0);
}

TEST(Sequence, RestsWhileItsNodeIsInactiveOrOutsideTheTree)
{
    Runtime runtime;
    Node& node = runtime.Root().CreateChild("node");
    std::vector<std::uint64_t> frames;
    node.StartSequence(RecordAfterSeconds(&runtime, 0.05, &frames));
    node.SetActive(false);
    RunFrames(runtime, 10);
    EXPECT_EQ(frames.size(), 1u);
    // The wait of 0.05 s ran out during the ten inactive frames, since running time goes on
    // without the node, so it ends in the very next frame.
    node.SetActive(true);
    RunFrames(runtime, 1);
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{0, 11}));

    auto loose = std::make_unique<Node>();
    frames.clear();
    loose->StartSequence(RecordEveryFrame(&runtime, 1, &frames));
    RunFrames(runtime, 2);
    EXPECT_TRUE(frames.empty());
    runtime.Root().AddChild(std::move(loose));
    RunFrames(runtime, 2);
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{15}));  // begun in frame 14, resumed in 15
}

namespace {

// Its coroutine reaches _steps through the behaviour itself, so a resume after removal would touch
// freed memory; a sequence begun through the behaviour's own StartSequence has to end with it.
class Spinner final : public Behaviour {
public:
    explicit Spinner(int* steps) : _steps(steps) {}

    void Spin() { StartSequence(Run()); }

private:
    Sequence Run()
    {
        for (;;) {
            co_await NextFrame();
            ++*_steps;
        }
    }

    int* _steps;
};

}  // namespace

TEST(Sequence, StartedByABehaviourEndsWhenTheBehaviourIsRemoved)
{
    Runtime runtime;
    int steps = 0;
    Node& node = runtime.Root().CreateChild("reel");
    Spinner& spinner = node.AddBehaviour<Spinner>(&steps);
    spinner.Spin();
    std::vector<std::uint64_t> otherFrames;
    // A count of 100 keeps it running past the six frames of this test.
    node.StartSequence(RecordEveryFrame(&runtime, 100, &otherFrames));
    RunFrames(runtime, 3);
    EXPECT_EQ(steps, 3);
    node.RemoveBehaviour(spinner);
    RunFrames(runtime, 3);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(node.SequenceCount(), 1u);  // the node's own sequence runs on
    EXPECT_EQ(otherFrames.size(), 6u);
}
