/*
 * Runs a Runtime at 60 frames a second and checks what happens inside a frame: the order of its
 * phases, when end-of-frame callbacks come and go, and that a settled tree allocates nothing. The
 * first two tests have hooks and callbacks write to a log and compare it whole, so a phase that
 * moves, repeats or is missing shows up. The last one relies on the replaced global operator new,
 * which adds to a shared counter while a flag is on.
 */
#include "platform/runtime.h"
#include "platform/node.h"
#include "platform/sequence.h"
#include "runtime_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

using zarnavo::platform::Behaviour;
using zarnavo::platform::NextFrame;
using zarnavo::platform::Node;
using zarnavo::platform::Runtime;
using zarnavo::platform::Sequence;
using zarnavo::platform::WaitSeconds;
using zarnavo::platform::WaitUntil;
using zarnavo::platform::testing::Probe;
using zarnavo::platform::testing::RunFrames;

namespace {

// Counts the allocations made while counting is on; this test program replaces operator new.
bool isCountingAllocations = false;
// Never set back to zero, so a second counted stretch would have to compare against the value it
// began with.
int allocations = 0;

}  // namespace

// Kept out of line, so that the compiler does not pair an inlined free with the new expression.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (isCountingAllocations) {
        ++allocations;
    }
    // malloc may answer a size of zero with null, which would look like a failure here, so one
    // byte is asked for instead.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}

// The sized form must be replaced too, since memory from malloc has to go back through free
// whichever form the compiler calls.
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

Sequence Record(std::vector<std::string>* log)
{
    co_await NextFrame();
    log->push_back("sequence");
}

}  // namespace

TEST(Runtime, RunsTheFramePhasesInOrder)
{
    Runtime runtime;
    std::vector<std::string> log;
    runtime.SetInputHandler([&] { log.push_back("input"); });
    runtime.SetRenderer([&] { log.push_back("render"); });
    runtime.AddEndOfFrameCallback([&] { log.push_back("end of frame"); });

    Probe& probe = runtime.Root().CreateChild("probe").AddBehaviour<Probe>(true, true);
    probe.onStart = [&](Probe&) { log.push_back("start"); };
    probe.onFixedUpdate = [&](Probe&) { log.push_back("fixed step"); };
    probe.onUpdate = [&](Probe&) { log.push_back("update"); };
    runtime.Root().StartSequence(Record(&log));
    Node& delayed = runtime.Root().CreateChild("delayed");
    delayed.AddBehaviour<Probe>(false).onDestroy = [&](Probe&) { log.push_back("delayed destruction"); };
    // One frame's length, so the delay is up in frame 1, and the log has it ahead of the queued
    // destruction.
    delayed.DestroyAfter(1 / 60.0);
    Node& queued = runtime.Root().CreateChild("queued");
    queued.AddBehaviour<Probe>(false).onDestroy = [&](Probe&) { log.push_back("destruction"); };
    queued.Destroy();

    RunFrames(runtime, 1);
    EXPECT_EQ(
        log, (std::vector<std::string>{"input", "start", "fixed step", "fixed step", "fixed step", "update", "sequence",
                                       "delayed destruction", "destruction", "end of frame", "render"}));
}

TEST(Runtime, EndOfFrameCallbacksRunEveryFrameUntilRemoved)
{
    Runtime runtime;
    std::string log;
    std::uint32_t second = 0;
    runtime.AddEndOfFrameCallback([&] {
        log += 'a';
        // In frame 2 the second callback is removed before its turn, so b is already missing, and
        // the one added during the pass first runs in frame 3.
        if (runtime.FrameIndex() == 2) {
            runtime.RemoveEndOfFrameCallback(second);
            runtime.AddEndOfFrameCallback([&] { log += 'c'; });
        }
    });
    second = runtime.AddEndOfFrameCallback([&] { log += 'b'; });
    RunFrames(runtime, 3);
    EXPECT_EQ(log,
              "ab"
              "a"
              "ac");
    runtime.RemoveEndOfFrameCallback(second);
    runtime.RemoveEndOfFrameCallback(12345);
    RunFrames(runtime, 1);
    EXPECT_EQ(log,
              "ab"
              "a"
              "ac"
              "ac");
}

namespace {

// Moves a column of thirty cells every fixed step, as a reel does.
class Column final : public Behaviour {
public:
    Column() { SetFixedUpdateEnabled(true); }

protected:
    void FixedUpdate(float dt) override
    {
        Node& node = GetNode();
        for (std::size_t i = 0; i < node.ChildCount(); ++i) {
            Node& cell = *node.ChildAt(i);
            cell.SetPosition({0.0f, cell.Position().y - dt * 2666.0f});
        }
    }
};

// Advances a glow every frame, as a blinking overlay does.
class Glow final : public Behaviour {
public:
    Glow() { SetUpdateEnabled(true); }

protected:
    void Update(float dt) override { _phase += dt; }

private:
    float _phase = 0.0f;
};

Sequence Pulse(int* beats)
{
    // A beat takes three frames: 0.03 s is 1.8 frames, so the wait ends in the second, NextFrame
    // adds a third, and the condition already holds.
    for (;;) {
        co_await WaitSeconds(0.03);
        co_await NextFrame();
        co_await WaitUntil([beats] { return *beats >= 0; });
        ++*beats;
    }
}

}  // namespace

TEST(Runtime, SteadyFramesAllocateNothing)
{
    Runtime runtime;
    int beats = 0;
    for (int reel = 0; reel < 12; ++reel) {
        Node& node = runtime.Root().CreateChild("Reel_" + std::to_string(reel));
        node.AddBehaviour<Column>();
        for (int cell = 0; cell < 30; ++cell) {
            Node& cellNode = node.CreateChild("cell");
            if (cell % 3 == 0) {
                cellNode.AddBehaviour<Glow>();
            }
        }
        node.StartSequence(Pulse(&beats));
    }
    runtime.AddEndOfFrameCallback([] {});
    RunFrames(runtime, 10);

    isCountingAllocations = true;
    RunFrames(runtime, 120);
    // Switched off before the checks, whose own allocations could be counted otherwise.
    isCountingAllocations = false;
    EXPECT_EQ(allocations, 0);
    // About 43 beats from each of 12 sequences in 130 frames, far above 120; this shows that the
    // counted frames did real work.
    EXPECT_GT(beats, 12 * 10);
}
