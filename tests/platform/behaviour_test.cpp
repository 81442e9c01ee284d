/*
 * Drives behaviours through whole frames of a runtime and counts the hook calls each one receives.
 * Probes are added to nodes, frames are run, and the counters are compared with what the switches,
 * the active state of the parents and the place in the tree allow. The step counts depend on the
 * frames already run on the same runtime, so adding or removing a RunFrames call shifts the later
 * expectations.
 */
#include "platform/behaviour.h"
#include "platform/node.h"
#include "platform/runtime.h"
#include "runtime_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zarnavo::platform::Behaviour;
using zarnavo::platform::Node;
using zarnavo::platform::Runtime;
using zarnavo::platform::testing::Probe;
using zarnavo::platform::testing::RunFrames;

namespace {

class Marker final : public Behaviour {};

class FinalProbe final : public Probe {};

}  // namespace

TEST(Behaviour, SwitchesDecideWhichHooksRunAndStartComesFirst)
{
    Runtime runtime;
    Node& node = runtime.Root().CreateChild("node");
    std::vector<std::string> calls;
    // The first argument switches the per-frame update, the second the fixed update; the counts
    // below tell them apart.
    Probe& fixedOnly = node.AddBehaviour<Probe>(false, true);
    Probe& both = node.AddBehaviour<Probe>(true, true);
    Probe& idle = node.AddBehaviour<Probe>(false, false);
    both.onStart = [&](Probe&) { calls.push_back("start"); };
    both.onFixedUpdate = [&](Probe&) { calls.push_back("fixed"); };
    both.onUpdate = [&](Probe&) { calls.push_back("update"); };
    // No frame has run yet, so awake belongs to adding the behaviour, while start waits for a
    // frame.
    EXPECT_EQ(fixedOnly.awakes, 1);
    EXPECT_EQ(&fixedOnly.GetNode(), &node);

    RunFrames(runtime, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "fixed", "fixed", "fixed", "update"}));
    RunFrames(runtime, 59);
    // A frame of 1/60 s holds 3 1/3 steps of 0.005 s, so 60 frames make 200 steps.
    EXPECT_EQ(fixedOnly.fixedUpdates, 200);
    EXPECT_EQ(fixedOnly.updates, 0);
    EXPECT_FLOAT_EQ(fixedOnly.lastDt, 0.005f);
    EXPECT_EQ(both.updates, 60);
    EXPECT_FLOAT_EQ(both.lastDt, 1.0f / 60.0f);
    // With both switches off a behaviour still gets its start.
    EXPECT_EQ(idle.starts, 1);
    EXPECT_EQ(idle.updates + idle.fixedUpdates, 0);

    both.SetUpdateEnabled(false);
    idle.SetUpdateEnabled(true);
    fixedOnly.SetEnabled(false);
    RunFrames(runtime, 3);
    EXPECT_EQ(both.updates, 60);
    // Three more frames add 3 + 3 + 4 = 10 steps; only the update switch was turned off here.
    EXPECT_EQ(both.fixedUpdates, 210);
    EXPECT_EQ(idle.updates, 3);
    EXPECT_EQ(fixedOnly.fixedUpdates, 200);
    fixedOnly.SetEnabled(true);
    RunFrames(runtime, 3);
    // The steps missed while disabled are not made up: 200 + 10, and no second start.
    EXPECT_EQ(fixedOnly.fixedUpdates, 210);
    EXPECT_EQ(fixedOnly.starts, 1);
}

TEST(Behaviour, NothingIsCalledOnAnInactiveNodeOrOutsideTheTree)
{
    Runtime runtime;
    Node& parent = runtime.Root().CreateChild("parent");
    Probe& probe = parent.CreateChild("child").AddBehaviour<Probe>(true, true);
    parent.SetActive(false);
    RunFrames(runtime, 5);
    // Switching off the parent is enough to silence a behaviour on its child.
    EXPECT_EQ(probe.starts + probe.updates + probe.fixedUpdates, 0);

    parent.SetActive(true);
    RunFrames(runtime, 1);
    EXPECT_EQ(probe.starts, 1);
    EXPECT_EQ(probe.updates, 1);
    EXPECT_EQ(probe.fixedUpdates, 4);  // frame 6 has four steps
    parent.SetActive(false);
    RunFrames(runtime, 3);
    EXPECT_EQ(probe.updates, 1);
    EXPECT_EQ(probe.fixedUpdates, 4);
    parent.SetActive(true);

    auto loose = std::make_unique<Node>();
    Probe& outside = loose->AddBehaviour<Probe>(true, true);
    RunFrames(runtime, 2);
    EXPECT_EQ(outside.starts + outside.updates + outside.fixedUpdates, 0);
    Node& attached = parent.AddChild(std::move(loose));
    RunFrames(runtime, 1);
    EXPECT_EQ(outside.starts, 1);
    EXPECT_EQ(outside.updates, 1);

    std::unique_ptr<Node> taken = attached.Detach();
    RunFrames(runtime, 2);
    EXPECT_EQ(outside.updates, 1);
    parent.AddChild(std::move(taken));
    RunFrames(runtime, 1);
    EXPECT_EQ(outside.updates, 2);
    // Leaving the tree and coming back resumes updates but does not start the behaviour again.
    EXPECT_EQ(outside.starts, 1);
}

TEST(Behaviour, IsFoundByTypeAndCanBeRemovedWithoutItsNode)
{
    Runtime runtime;
    Node& node = runtime.Root().CreateChild("node");
    EXPECT_EQ(node.GetBehaviour<Probe>(), nullptr);
    Marker& marker = node.AddBehaviour<Marker>();
    FinalProbe& probe = node.AddBehaviour<FinalProbe>();
    EXPECT_EQ(node.GetBehaviour<Marker>(), &marker);
    EXPECT_EQ(node.GetBehaviour<FinalProbe>(), &probe);
    // A lookup by base type finds a derived behaviour too; where several match, as on the next
    // line, the one added first is returned.
    EXPECT_EQ(node.GetBehaviour<Probe>(), &probe);
    EXPECT_EQ(node.GetBehaviour<Behaviour>(), &marker);

    int destroys = 0;
    probe.onDestroy = [&](Probe&) { ++destroys; };
    RunFrames(runtime, 1);
    node.RemoveBehaviour(probe);
    EXPECT_EQ(destroys, 1);
    EXPECT_EQ(node.GetBehaviour<Probe>(), nullptr);
    EXPECT_EQ(node.BehaviourCount(), 1u);
    RunFrames(runtime, 2);
    node.DestroyNow();
    // Destroying the node must not reach the removed probe a second time.
    EXPECT_EQ(destroys, 1);
}
