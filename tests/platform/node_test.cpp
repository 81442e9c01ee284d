/*
 * Exercises the node tree: lookup, sibling order, ownership, handles that expire with their node,
 * and destruction at once, at the end of a frame or after a delay. Tests of plain tree work use
 * nodes on their own, while those of destruction hang nodes under a Runtime's root and step it,
 * with probes whose callbacks log calls or change the tree in mid-walk. Ownership moves by
 * unique_ptr through AddChild and Detach, and a handle is what can still be asked once a node may
 * be gone.
 */
#include "platform/node.h"
#include "platform/runtime.h"
#include "runtime_probe.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using zarnavo::platform::Node;
using zarnavo::platform::NodeHandle;
using zarnavo::platform::Runtime;
using zarnavo::platform::Vec2;
using zarnavo::platform::testing::Probe;
using zarnavo::platform::testing::RunFrames;

namespace {

// Joins the names in sibling order without a separator, so one-letter names read as an order such
// as "acdb".
std::string ChildNames(const Node& node)
{
    std::string names;
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        names += node.ChildAt(i)->Name();
    }
    return names;
}

}  // namespace

TEST(NodeTree, AttachKeepsLocalValuesAndLookupsGoDepthFirstInSiblingOrder)
{
    Node root("root");
    Node& a = root.CreateChild("a");
    Node& b = root.CreateChild("b");
    Node& ax = a.CreateChild("x");
    Node& bx = b.CreateChild("x");
    Node& ay = a.CreateChild("y");

    // The values are set before the node has a parent, so the checks below show that attaching
    // leaves them alone.
    auto made = std::make_unique<Node>("made");
    made->SetPosition({3.0f, -4.0f});
    made->SetScale({0.95f, 0.95f});
    made->SetSize({10.0f, 20.0f});
    Node& added = b.AddChild(std::move(made));
    EXPECT_EQ(added.Position(), (Vec2{3.0f, -4.0f}));
    EXPECT_EQ(added.Scale(), (Vec2{0.95f, 0.95f}));
    EXPECT_EQ(added.Size(), (Vec2{10.0f, 20.0f}));
    EXPECT_EQ(added.Parent(), &b);
    // b already holds an x at index 0, so the added node comes second; a node without a parent
    // reports -1.
    EXPECT_EQ(added.SiblingIndex(), 1);
    EXPECT_EQ(root.SiblingIndex(), -1);

    EXPECT_EQ(root.FindChild("b"), &b);
    // FindChild looks at direct children, and both nodes named x are one level further down.
    EXPECT_EQ(root.FindChild("x"), nullptr);
    // a stands before b, so its x is found first; the same search started at b finds the other
    // one.
    EXPECT_EQ(root.FindDescendant("x"), &ax);
    EXPECT_EQ(root.FindDescendant("y"), &ay);
    EXPECT_EQ(b.FindDescendant("x"), &bx);
    EXPECT_EQ(root.FindDescendant("missing"), nullptr);
    EXPECT_EQ(root.ChildAt(2), nullptr);
}

TEST(NodeTree, ABoundYLivesWithItsOwnerUntilUnbound)
{
    Node node("Cell");
    node.SetPosition({3.0f, 40.0f});
    float y = -1.0f;
    // From here Position reads y through this variable, so it must outlive the binding. The -1 it
    // held is overwritten.
    node.BindY(y);
    EXPECT_EQ(y, 40.0f);  // the binding takes the y the node has
    y = 12.5f;
    EXPECT_EQ(node.Position().x, 3.0f);
    EXPECT_EQ(node.Position().y, 12.5f);
    node.SetPosition({4.0f, 7.0f});  // written through to the owner
    EXPECT_EQ(y, 7.0f);
    y = 9.0f;
    const auto copy = node.Clone();  // a copy takes the y and no binding
    y = 100.0f;
    EXPECT_EQ(copy->Position().y, 9.0f);
    // Unbinding keeps the last value the owner had, 100, and the -5 written afterwards no longer
    // reaches the node.
    node.UnbindY();
    y = -5.0f;
    EXPECT_EQ(node.Position().x, 4.0f);
    EXPECT_EQ(node.Position().y, 100.0f);
}

TEST(NodeTree, ReorderingMovesOneSibling)
{
    struct Case {
        const char* moved;
        std::function<void(Node&)> move;
        const char* order;
    };
    // The front is the end of the list and the back its start. An index counts after the moved
    // node is taken out: b to index 2 of a, c, d gives "acbd". An index past the end, such as 99,
    // puts the node last.
    const std::vector<Case> cases = {
        {"b", [](Node& n) { n.BringToFront(); }, "acdb"},     {"d", [](Node& n) { n.BringToFront(); }, "abcd"},
        {"c", [](Node& n) { n.SendToBack(); }, "cabd"},       {"b", [](Node& n) { n.SetSiblingIndex(2); }, "acbd"},
        {"d", [](Node& n) { n.SetSiblingIndex(1); }, "adbc"}, {"a", [](Node& n) { n.SetSiblingIndex(99); }, "bcda"},
    };
    for (const Case& c : cases) {
        Node parent;
        for (const char* name : {"a", "b", "c", "d"}) {
            parent.CreateChild(name);
        }
        c.move(*parent.FindChild(c.moved));
        EXPECT_EQ(ChildNames(parent), c.order) << "moving " << c.moved;
    }
}

TEST(NodeTree, DetachingHandsTheNodesBackAndActivityFollowsTheParent)
{
    Node parent;
    Node& a = parent.CreateChild("a");
    Node& b = parent.CreateChild("b");
    b.CreateChild("b1");
    parent.SetActive(false);
    // Both b and b1 are still active by their own flags; the parent's flag alone switches them off
    // here.
    EXPECT_FALSE(b.FindChild("b1")->IsActiveInHierarchy());
    EXPECT_TRUE(b.IsActive());

    // The same node object is handed over, not a copy, so the reference a stays valid for as long
    // as taken holds it.
    std::unique_ptr<Node> taken = a.Detach();
    EXPECT_EQ(taken.get(), &a);
    EXPECT_EQ(a.Parent(), nullptr);
    // With no parent above it, its own flag decides.
    EXPECT_TRUE(a.IsActiveInHierarchy());
    EXPECT_EQ(ChildNames(parent), "b");

    std::vector<std::unique_ptr<Node>> rest = parent.DetachChildren();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].get(), &b);
    EXPECT_EQ(parent.ChildCount(), 0u);
    EXPECT_TRUE(b.FindChild("b1")->IsActiveInHierarchy());
    // A node without a parent has no owner to take it from, so there is nothing to hand back.
    EXPECT_EQ(parent.Detach(), nullptr);
}

TEST(NodeHandle, ExpiresWithTheNodeAndItsSubtree)
{
    Runtime runtime;
    Node& parent = runtime.Root().CreateChild("parent");
    Node& child = parent.CreateChild("child");
    const NodeHandle parentHandle = parent.Handle();
    const NodeHandle copy = parentHandle;
    const NodeHandle childHandle = child.Handle();
    EXPECT_EQ(parentHandle.Get(), &parent);
    EXPECT_EQ(copy, parent.Handle());
    EXPECT_FALSE(NodeHandle{}.IsAlive());

    // Takes effect at once, without a frame being run, and takes the child along with its parent.
    parent.DestroyNow();
    EXPECT_FALSE(parentHandle.IsAlive());
    EXPECT_FALSE(copy.IsAlive());
    EXPECT_FALSE(childHandle.IsAlive());
    EXPECT_EQ(runtime.Root().ChildCount(), 0u);

    // A node made on its own expires its handles when its owner drops it.
    auto loose = std::make_unique<Node>();
    const NodeHandle looseHandle = loose->Handle();
    loose.reset();
    EXPECT_FALSE(looseHandle.IsAlive());
}

TEST(NodeDestruction, DestroyWaitsForTheEndOfTheFrameAndTheNodeStaysWalkable)
{
    Runtime runtime;
    Node& target = runtime.Root().CreateChild("target");
    const NodeHandle handle = target.Handle();
    int targetUpdatesInFrame2 = 0;
    int destroys = 0;
    bool seenDuringFrame = false;

    Probe& killer = runtime.Root().CreateChild("killer").AddBehaviour<Probe>();
    killer.onUpdate = [&](Probe&) {
        // Frame 2 rather than 1, so that the target has been through an ordinary frame before it
        // is destroyed.
        if (runtime.FrameIndex() == 2) {
            handle.Get()->Destroy();
        }
    };
    Probe& targetProbe = target.AddBehaviour<Probe>();
    targetProbe.onUpdate = [&](Probe&) { targetUpdatesInFrame2 += runtime.FrameIndex() == 2 ? 1 : 0; };
    targetProbe.onDestroy = [&](Probe&) { ++destroys; };
    Probe& watcher = runtime.Root().CreateChild("watcher").AddBehaviour<Probe>();
    // Being the last sibling, the watcher looks after killer has made its request, so it sees the
    // node queued but still in the tree.
    watcher.onUpdate = [&](Probe&) {
        if (runtime.FrameIndex() == 2) {
            seenDuringFrame = handle.IsAlive() && runtime.Root().FindDescendant("target") != nullptr &&
                              handle.Get()->IsDestroyQueued();
        }
    };

    RunFrames(runtime, 2);
    EXPECT_TRUE(seenDuringFrame);
    EXPECT_EQ(targetUpdatesInFrame2, 1);
    EXPECT_FALSE(handle.IsAlive());
    EXPECT_EQ(runtime.Root().FindDescendant("target"), nullptr);
    EXPECT_EQ(destroys, 1);
    // More frames prove that the destruction isn't reported a second time.
    RunFrames(runtime, 2);
    EXPECT_EQ(destroys, 1);
}

TEST(NodeDestruction, DestroyAfterCountsRunningTimeFromTheRequestOrFromJoiningTheTree)
{
    Runtime runtime;
    RunFrames(runtime, 1);
    const NodeHandle inTree = runtime.Root().CreateChild("inTree").Handle();
    inTree.Get()->DestroyAfter(0.5);  // running time 1/60: due at 31/60

    auto loose = std::make_unique<Node>("loose");
    // Off the tree there is no running time to count from, so the delay of 15 frames starts when
    // the node joins.
    loose->DestroyAfter(0.25);
    const NodeHandle late = loose->Handle();
    auto queued = std::make_unique<Node>("queued");
    queued->Destroy();
    const NodeHandle early = queued->Handle();

    // Brings the runtime to frame 10, where both loose nodes join the tree.
    RunFrames(runtime, 9);
    runtime.Root().AddChild(std::move(loose));   // running time 10/60: due at 25/60
    runtime.Root().AddChild(std::move(queued));  // destroyed at the end of frame 11
    RunFrames(runtime, 1);
    EXPECT_FALSE(early.IsAlive());
    // Runs up to frame 24, one short of the 25 at which the late node is due; the single frame
    // after it is the deciding one.
    RunFrames(runtime, 13);
    EXPECT_TRUE(late.IsAlive());
    RunFrames(runtime, 1);
    EXPECT_FALSE(late.IsAlive());
    // Frame 30, again one frame before the node's time at 31.
    RunFrames(runtime, 5);
    EXPECT_TRUE(inTree.IsAlive());
    RunFrames(runtime, 1);
    EXPECT_EQ(runtime.FrameIndex(), 31u);
    EXPECT_FALSE(inTree.IsAlive());
}

TEST(NodeDestruction, TakingANodeOffTheTreeCancelsItsDestruction)
{
    Runtime runtime;
    Node& node = runtime.Root().CreateChild("node");
    const NodeHandle handle = node.Handle();
    node.Destroy();
    node.DestroyAfter(0.1);
    // Detach hands the node over and AddChild puts the same one back, so the handle taken earlier
    // still refers to it.
    Node& back = runtime.Root().AddChild(node.Detach());
    EXPECT_FALSE(back.IsDestroyQueued());
    // Ten frames are longer than the 0.1 seconds asked for, which is 6 frames, so either of the
    // two old requests would have shown by now.
    RunFrames(runtime, 10);
    EXPECT_TRUE(handle.IsAlive());

    // A new request works as usual.
    back.Destroy();
    RunFrames(runtime, 1);
    EXPECT_FALSE(handle.IsAlive());
}

// A behaviour on the middle one of three siblings changes the tree from inside its first call; the
// walk goes on safely: every behaviour still in the tree is called once in every later frame, and
// a destroyed one is told once and never called again.
TEST(NodeDestruction, CallbacksMayChangeTheTreeWhileItIsWalked)
{
    struct Case {
        const char* what;
        std::function<void(Node& self, Probe& probe)> change;
        const char* survivors;  // the probes alive after three frames, in name order
    };
    const std::vector<Case> cases = {
        {"destroys its own node at once", [](Node& self, Probe&) { self.DestroyNow(); }, "s0 s2"},
        {"destroys its parent at once", [](Node& self, Probe&) { self.Parent()->DestroyNow(); }, ""},
        {"destroys its own node at the end of the frame", [](Node& self, Probe&) { self.Destroy(); }, "s0 s2"},
        {"destroys its parent at the end of the frame", [](Node& self, Probe&) { self.Parent()->Destroy(); }, ""},
        {"destroys the whole tree at once",
         [](Node& self, Probe&) {
             // Climbs from s1 until the next parent up is the root, which has no parent itself.
             // That stops at the node named group, so everything below the root goes while the
             // root stays.
             Node* top = &self;
             while (top->Parent()->Parent() != nullptr) {
                 top = top->Parent();
             }
             top->DestroyNow();
         },
         ""},
        {"adds siblings",
         [](Node& self, Probe&) {
             for (const char* name : {"t0", "t1"}) {
                 self.Parent()->CreateChild(name).AddBehaviour<Probe>(true, true);
             }
         },
         "s0 s1 s2 t0 t1"},
        {"removes its own behaviour", [](Node& self, Probe& probe) { self.RemoveBehaviour(probe); }, "s0 s2"},
        {"takes an earlier sibling off and drops it",
         [](Node& self, Probe&) { static_cast<void>(self.Parent()->ChildAt(0)->Detach()); }, "s1 s2"},
        {"reorders the siblings",
         [](Node& self, Probe&) {
             self.SendToBack();
             self.Parent()->FindChild("s0")->BringToFront();
         },
         "s0 s1 s2"},
        {"deactivates its parent for a frame", [](Node& self, Probe&) { self.Parent()->SetActive(false); }, "s0 s1 s2"},
    };

    // The whole table runs twice, because updates and fixed steps are separate walks and both must
    // stand a change in the middle.
    for (const bool inFixedStep : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inFixedStep ? " in a fixed step" : " in an update"));
            // For each probe name, the frames in which it was updated; destroys counts how often
            // it was told of its end.
            std::map<std::string, std::vector<std::uint64_t>> updates;
            std::map<std::string, int> destroys;
            std::vector<NodeHandle> probeNodes;
            bool isChanged = false;
            Runtime runtime;  // after the logs: its destruction still writes to them
            // The variable group is the node named parent. Another node stands between it and the
            // root, which makes destroying the parent and destroying the whole tree different
            // cases.
            Node& group = runtime.Root().CreateChild("group").CreateChild("parent");

            auto watch = [&](Probe& probe, const std::string& name) {
                // The name is captured by value because the callback outlives this call; the logs
                // and the runtime are captured by reference and outlive the probes.
                probe.onUpdate = [&, name](Probe&) { updates[name].push_back(runtime.FrameIndex()); };
                probe.onDestroy = [&, name](Probe&) { ++destroys[name]; };
            };
            for (const char* name : {"s0", "s1", "s2"}) {
                Node& node = group.CreateChild(name);
                watch(node.AddBehaviour<Probe>(true, true), name);
                // Handles rather than pointers, since the change may destroy these nodes before
                // they are looked at again.
                probeNodes.push_back(node.Handle());
            }
            Probe& middle = *group.FindChild("s1")->GetBehaviour<Probe>();
            auto change = [&](Probe& probe) {
                // The callback is called again in later frames, but the tree must be changed once.
                if (!isChanged) {
                    isChanged = true;
                    c.change(probe.GetNode(), probe);
                    // Siblings added by the change are watched too.
                    for (std::size_t i = 0; i < group.ChildCount(); ++i) {
                        Node& sibling = *group.ChildAt(i);
                        // Names starting with t belong to the siblings the change has just added;
                        // the s nodes already have their callbacks.
                        if (sibling.Name()[0] == 't') {
                            watch(*sibling.GetBehaviour<Probe>(), sibling.Name());
                            probeNodes.push_back(sibling.Handle());
                        }
                    }
                }
            };
            if (inFixedStep) {
                middle.onFixedUpdate = change;
            } else {
                // A copy of the logging callback, which the next assignment would otherwise lose.
                // It runs before the change, so the update of frame 1 is logged even if the change
                // destroys the probe. In a fixed step the logging callback stays in place
                // untouched.
                const auto record = middle.onUpdate;
                middle.onUpdate = [record, change](Probe& probe) {
                    record(probe);
                    change(probe);
                };
            }

            RunFrames(runtime, 1);
            // Picks out its case by the wording of what, so the two must be changed together.
            // Without switching the parent on again, its probes would miss frames 2 and 3.
            if (std::string(c.what).starts_with("deactivates")) {
                group.SetActive(true);
            }
            RunFrames(runtime, 2);

            std::string survivors;
            for (const NodeHandle& handle : probeNodes) {
                Node* node = handle.Get();
                // A node that lost just its behaviour doesn't count either, which is why the case
                // that removes its own behaviour expects "s0 s2".
                if (node == nullptr || node->GetBehaviour<Probe>() == nullptr) {
                    continue;
                }
                const std::string& name = node->Name();
                // The names come in the order the handles were stored, the s nodes first and the
                // added t nodes after them, whatever the sibling order is now.
                survivors += (survivors.empty() ? "" : " ") + name;
                const std::vector<std::uint64_t>& frames = updates[name];
                // Must stop the test here, because the comparison below steps back two entries
                // from the end.
                ASSERT_GE(frames.size(), 2u) << name;
                // Just the last two frames are compared, as whether a probe also ran in frame 1
                // depends on the case: an added sibling or one under a switched-off parent may
                // have missed it.
                EXPECT_EQ(std::vector<std::uint64_t>(frames.end() - 2, frames.end()),
                          (std::vector<std::uint64_t>{2, 3}))
                    << name;
                EXPECT_FALSE(destroys.contains(name)) << name;
            }
            EXPECT_EQ(survivors, c.survivors);
            for (const auto& [name, count] : destroys) {
                EXPECT_EQ(count, 1) << name;
                const std::vector<std::uint64_t>& frames = updates[name];
                // The change happens in frame 1, so a destroyed probe may have that one update or
                // none, if it was gone before its turn.
                EXPECT_TRUE(frames.empty() || frames.back() == 1) << name << " was called after its destruction";
            }
        }
    }
}
