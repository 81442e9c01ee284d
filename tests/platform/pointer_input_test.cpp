/*
 * Checks how a press and a release at a point become down, up and click calls on nodes of a UI
 * tree. The press finds the topmost node under the point that takes taps, then goes up from it to
 * the nearest one that handles pointers; the release goes to that same handler, with a click only
 * if it lands there too. The fixture gives its tests a Runtime and a PointerInput on the root, and
 * helpers add the images, labels and buttons. A node's position is the centre of its rectangle,
 * relative to its parent. Later tests destroy nodes from inside the handlers.
 */
#include "platform/pointer_input.h"

#include "platform/node.h"
#include "platform/runtime.h"
#include "platform/ui_parts.h"
#include "runtime_probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using zarnavo::platform::Behaviour;
using zarnavo::platform::Button;
using zarnavo::platform::Contains;
using zarnavo::platform::HitTest;
using zarnavo::platform::Image;
using zarnavo::platform::Label;
using zarnavo::platform::Node;
using zarnavo::platform::NodeHandle;
using zarnavo::platform::PointerHandler;
using zarnavo::platform::PointerInput;
using zarnavo::platform::RectClip;
using zarnavo::platform::Runtime;
using zarnavo::platform::Vec2;
using zarnavo::platform::WorldTransformOf;
using zarnavo::platform::testing::RunFrames;

namespace {

// Records the pointer calls its node receives, as "down", "up" and "click".
class PointerLog final : public Behaviour, public PointerHandler {
public:
    std::vector<std::string> calls;
    void OnPointerDown() override { calls.emplace_back("down"); }
    void OnPointerUp() override { calls.emplace_back("up"); }
    void OnPointerClick() override { calls.emplace_back("click"); }
};

// A clickable image of the given size at a local position, as the screens build them.
Node& AddButton(Node& parent, const std::string& name, Vec2 position, Vec2 size, int& clicks)
{
    Node& node = parent.CreateChild(name);
    node.SetPosition(position);
    node.SetSize(size);
    // The Image is what a point can hit and the Button is what handles the tap, so the node needs
    // both. The counter is captured by reference and must outlive the listener.
    node.AddBehaviour<Image>();
    node.AddBehaviour<Button>().AddListener([&clicks] { ++clicks; });
    return node;
}

Node& AddImage(Node& parent, const std::string& name, Vec2 position, Vec2 size)
{
    Node& node = parent.CreateChild(name);
    node.SetPosition(position);
    node.SetSize(size);
    node.AddBehaviour<Image>();
    return node;
}

Node& AddLabel(Node& parent, const std::string& name, Vec2 size, bool takesTaps)
{
    Node& node = parent.CreateChild(name);
    node.SetSize(size);
    node.AddBehaviour<Label>().raycastTarget = takesTaps;
    return node;
}

void Tap(PointerInput& input, Vec2 point)
{
    input.Press(point);
    input.Release(point);
}

// The order of the members matters: root and input are made from runtime, and members are built
// from top to bottom and destroyed in reverse.
class PointerInputTest : public ::testing::Test {
protected:
    Runtime runtime;
    Node& root = runtime.Root();
    PointerInput input{root};
};

TEST_F(PointerInputTest, CaptionsLetTapsThroughToTheButtonBeneath)
{
    int clicks = 0;
    Node& button = AddButton(root, "Button", {}, {200.0f, 100.0f}, clicks);
    // A caption on the button, and one above it as a later sibling: neither takes taps.
    AddLabel(button, "Caption", {200.0f, 100.0f}, false);
    AddLabel(root, "Over", {400.0f, 100.0f}, false);

    Tap(input, {10.0f, 10.0f});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(HitTest(root, {10.0f, 10.0f}), &button);

    // A child that does take taps but handles none passes the tap up to its button.
    Node& icon = AddImage(button, "Icon", {}, {50.0f, 50.0f});
    // The icon is what gets hit, but the click counts for the button, the nearest node above it
    // with a handler.
    EXPECT_EQ(HitTest(root, {0.0f, 0.0f}), &icon);
    Tap(input, {0.0f, 0.0f});
    EXPECT_EQ(clicks, 2);
}

TEST_F(PointerInputTest, FullScreenOverlaySwallowsTapsUntilItIsGone)
{
    int clicks = 0;
    Node& button = AddButton(root, "Button", {}, {200.0f, 100.0f}, clicks);
    Node& overlay = AddImage(root, "Cover", {}, {640.0f, 1136.0f});
    overlay.GetBehaviour<Image>()->color = {0.0f, 0.0f, 0.0f, 0.5f};

    // The overlay has no handler on it or above it, so the tap stops there and does not fall
    // through to the button, even though its colour is half transparent.
    input.Press({0.0f, 0.0f});
    EXPECT_FALSE(button.GetBehaviour<Button>()->IsPressed());
    input.Release({0.0f, 0.0f});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(HitTest(root, {0.0f, 0.0f}), &overlay);

    // Behind the button in drawing order it takes nothing from it.
    overlay.SendToBack();
    Tap(input, {0.0f, 0.0f});
    EXPECT_EQ(clicks, 1);
    // Outside the button the overlay takes the tap.
    EXPECT_EQ(HitTest(root, {300.0f, 500.0f}), &overlay);

    // Put in front again first, so that the click below can only come from the overlay being gone,
    // not from its place behind the button.
    overlay.BringToFront();
    overlay.DestroyNow();
    Tap(input, {0.0f, 0.0f});
    EXPECT_EQ(clicks, 2);
}

TEST_F(PointerInputTest, LaterSiblingsAndChildrenAreOnTop)
{
    int backClicks = 0;
    int frontClicks = 0;
    int childClicks = 0;
    // Back spans x -100..100, Front -50..150 and Child -90..-70. So 0 lies in both buttons, -60 in
    // Back alone, and -80 in Back and Child, where the child wins.
    Node& back = AddButton(root, "Back", {}, {200.0f, 200.0f}, backClicks);
    AddButton(root, "Front", {50.0f, 0.0f}, {200.0f, 200.0f}, frontClicks);
    AddButton(back, "Child", {-80.0f, 0.0f}, {20.0f, 20.0f}, childClicks);

    Tap(input, {0.0f, 0.0f});    // both buttons: the later sibling
    Tap(input, {-60.0f, 0.0f});  // only the back one
    Tap(input, {-80.0f, 0.0f});  // the back one's child
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 1);
    EXPECT_EQ(childClicks, 1);

    back.BringToFront();
    Tap(input, {0.0f, 0.0f});
    EXPECT_EQ(backClicks, 2);
    EXPECT_EQ(frontClicks, 1);
}

TEST_F(PointerInputTest, ReleaseAwayFromThePressedNodeIsAnUpButNoClick)
{
    Node& a = AddImage(root, "A", {-200.0f, 0.0f}, {100.0f, 100.0f});
    Node& b = AddImage(root, "B", {200.0f, 0.0f}, {100.0f, 100.0f});
    auto& logA = a.AddBehaviour<PointerLog>();
    auto& logB = b.AddBehaviour<PointerLog>();

    input.Press({-200.0f, 0.0f});
    EXPECT_TRUE(input.IsPressed());
    // A spans x -250..-150 and B 150..250, so 0 hits neither. The up still goes to A, which took
    // the press.
    input.Release({0.0f, 0.0f});  // over nothing
    EXPECT_FALSE(input.IsPressed());
    EXPECT_EQ(logA.calls, (std::vector<std::string>{"down", "up"}));

    input.Press({-200.0f, 0.0f});
    input.Release({200.0f, 0.0f});  // over another handler
    EXPECT_EQ(logA.calls, (std::vector<std::string>{"down", "up", "down", "up"}));
    EXPECT_TRUE(logB.calls.empty());

    input.Press({-200.0f, 0.0f});
    input.Release({-160.0f, 40.0f});  // still on A
    EXPECT_EQ(logA.calls.back(), "click");

    // A release with no press before it does nothing.
    input.Release({-200.0f, 0.0f});
    // Two calls from each of the first two presses and three from the last, 2 + 2 + 3 = 7; the
    // stray release adds none.
    EXPECT_EQ(logA.calls.size(), 7u);
}

TEST_F(PointerInputTest, PressedButtonShowsPressedUntilTheRelease)
{
    int clicks = 0;
    Node& node = AddButton(root, "Button", {}, {100.0f, 100.0f}, clicks);
    auto& button = *node.GetBehaviour<Button>();

    input.Press({0.0f, 0.0f});
    EXPECT_TRUE(button.IsPressed());
    input.Release({500.0f, 0.0f});
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(clicks, 0);

    button.SetInteractable(false);
    Tap(input, {0.0f, 0.0f});
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(clicks, 0);
}

TEST_F(PointerInputTest, ClippingHidesChildrenOutsideTheClipRectFromTaps)
{
    Node& window = root.CreateChild("Window");
    window.SetSize({100.0f, 100.0f});
    // The window spans x -50..50 and cuts the cell to 0..50, so 25 hits the cell and 75 falls to
    // the node behind.
    auto& clip = window.AddBehaviour<RectClip>();
    // Spans x 0..100: half inside the window, half outside.
    Node& cell = AddImage(window, "Cell", {50.0f, 0.0f}, {100.0f, 100.0f});
    Node& below = AddImage(root, "Below", {}, {400.0f, 400.0f});
    below.SendToBack();

    EXPECT_EQ(HitTest(root, {25.0f, 0.0f}), &cell);
    EXPECT_EQ(HitTest(root, {75.0f, 0.0f}), &below);

    // Without the clip (switched off) the whole child takes taps again.
    clip.SetEnabled(false);
    EXPECT_EQ(HitTest(root, {75.0f, 0.0f}), &cell);
    clip.SetEnabled(true);

    // Clips nest: a grandchild is cut by the outer window too.
    Node& inner = AddImage(cell, "Inner", {}, {50.0f, 50.0f});  // x 25..75
    // The point at 40 is inside the window; 60 is inside both Inner and the cell but past the
    // window's edge at 50.
    EXPECT_EQ(HitTest(root, {40.0f, 0.0f}), &inner);
    EXPECT_EQ(HitTest(root, {60.0f, 0.0f}), &below);
}

TEST_F(PointerInputTest, InactiveNodesAndSwitchedOffPartsAreNotHit)
{
    int clicks = 0;
    Node& panel = root.CreateChild("Panel");
    Node& button = AddButton(panel, "Button", {}, {100.0f, 100.0f}, clicks);
    Node& overlay = AddImage(root, "Cover", {}, {640.0f, 1136.0f});

    overlay.SetActive(false);
    Tap(input, {0.0f, 0.0f});
    EXPECT_EQ(clicks, 1);

    panel.SetActive(false);
    EXPECT_EQ(HitTest(root, {0.0f, 0.0f}), nullptr);
    Tap(input, {0.0f, 0.0f});
    panel.SetActive(true);
    button.SetActive(false);
    Tap(input, {0.0f, 0.0f});
    button.SetActive(true);
    EXPECT_EQ(clicks, 1);

    // An image switched off is no target; a button switched off takes no clicks.
    button.GetBehaviour<Image>()->SetEnabled(false);
    EXPECT_EQ(HitTest(root, {0.0f, 0.0f}), nullptr);
    button.GetBehaviour<Image>()->SetEnabled(true);
    button.GetBehaviour<Button>()->SetEnabled(false);
    Tap(input, {0.0f, 0.0f});
    EXPECT_EQ(clicks, 1);

    // An overlay made inactive after the press took it gets no click on release.
    overlay.SetActive(true);
    auto& log = overlay.AddBehaviour<PointerLog>();
    input.Press({0.0f, 0.0f});
    overlay.SetActive(false);
    input.Release({0.0f, 0.0f});
    EXPECT_EQ(log.calls, (std::vector<std::string>{"down", "up"}));
}

TEST_F(PointerInputTest, NestedPositionsAndScalesMakeTheWorldRectangle)
{
    Node& parent = root.CreateChild("Parent");
    parent.SetPosition({100.0f, 50.0f});
    parent.SetScale({2.0f, 2.0f});
    Node& child = AddImage(parent, "Child", {10.0f, -10.0f}, {40.0f, 20.0f});
    child.SetScale({0.5f, 1.0f});

    const auto world = WorldTransformOf(child);
    // The parent's scale stretches the child's offset: 100 + 10 * 2 = 120 and 50 - 10 * 2 = 30.
    // The child's own scale enters only the world scale, 2 * 0.5 = 1 and 2 * 1 = 2.
    EXPECT_EQ(world.position, (Vec2{120.0f, 30.0f}));
    EXPECT_EQ(world.scale, (Vec2{1.0f, 2.0f}));
    // 40 x 20 scaled (1, 2): x 100..140, y 10..50.
    EXPECT_TRUE(Contains(child, {100.0f, 10.0f}));
    // The edges belong to the rectangle: this is its far corner.
    EXPECT_TRUE(Contains(child, {140.0f, 50.0f}));
    EXPECT_FALSE(Contains(child, {141.0f, 30.0f}));
    EXPECT_FALSE(Contains(child, {120.0f, 51.0f}));
    EXPECT_FALSE(Contains(child, {99.0f, 30.0f}));
    EXPECT_EQ(HitTest(root, {139.0f, 49.0f}), &child);
    EXPECT_EQ(HitTest(root, {120.0f, 9.0f}), nullptr);

    // Three levels, with a mirrored scale in the middle.
    Node& grandchild = AddImage(child, "Grandchild", {-20.0f, 5.0f}, {10.0f, 10.0f});
    child.SetScale({-0.5f, 1.0f});
    const auto deep = WorldTransformOf(grandchild);
    // The child's world scale is now (2 * -0.5, 2 * 1) = (-1, 2), so the offset -20 is mirrored to
    // +20 and 5 becomes 10, giving (140, 40).
    EXPECT_EQ(deep.position, (Vec2{100.0f + 20.0f + 20.0f, 50.0f - 20.0f + 10.0f}));
    EXPECT_EQ(deep.scale, (Vec2{-1.0f, 2.0f}));
    // Mirroring must not turn the rectangle inside out: 10 x 10 at scale (-1, 2) spans x 135..145,
    // y 30..50. The point lies outside the child, which ends at 140, since without a clip a parent
    // does not cut its children.
    EXPECT_EQ(HitTest(root, {144.0f, 49.0f}), &grandchild);
}

enum class DestroyKind { AtEndOfFrame, AtOnce, ParentAtOnce };

std::string DestroyKindName(const ::testing::TestParamInfo<DestroyKind>& info)
{
    switch (info.param) {
    case DestroyKind::AtEndOfFrame: return "AtEndOfFrame";
    case DestroyKind::AtOnce: return "AtOnce";
    case DestroyKind::ParentAtOnce: return "ParentAtOnce";
    }
    return "Unknown";
}

class DestroyingClickTest : public PointerInputTest, public ::testing::WithParamInterface<DestroyKind> {};

TEST_P(DestroyingClickTest, ListenerMayDestroyTheButtonsNode)
{
    Node& popup = root.CreateChild("Popup");
    Node& node = AddImage(popup, "Close", {}, {100.0f, 100.0f});
    NodeHandle handle = node.Handle();
    int closes = 0;
    int later = 0;
    auto& button = node.AddBehaviour<Button>();
    button.AddListener([&, kind = GetParam()] {
        ++closes;
        switch (kind) {
        case DestroyKind::AtEndOfFrame: node.Destroy(); break;
        case DestroyKind::AtOnce: node.DestroyNow(); break;
        case DestroyKind::ParentAtOnce: popup.DestroyNow(); break;
        }
    });
    // Runs for all three kinds: a listener that destroys the node does not stop the listeners
    // after it.
    button.AddListener([&] { ++later; });
    // Another handler after the button on the same node.
    auto* log = &node.AddBehaviour<PointerLog>();

    Tap(input, {0.0f, 0.0f});
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(later, 1);
    if (GetParam() == DestroyKind::AtEndOfFrame) {
        EXPECT_TRUE(handle.IsAlive());
        EXPECT_EQ(log->calls, (std::vector<std::string>{"down", "up", "click"}));
    } else {
        // The node died during the Button's click, so the handler after it on the same node gets
        // no click. Reading log here relies on the runtime keeping a destroyed node's memory until
        // the next frame runs; after RunFrames the pointer must not be used.
        EXPECT_FALSE(handle.IsAlive());
        EXPECT_EQ(log->calls, (std::vector<std::string>{"down", "up"}));
    }
    RunFrames(runtime, 1);
    EXPECT_FALSE(handle.IsAlive());
    Tap(input, {0.0f, 0.0f});
    EXPECT_EQ(closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DestroyingClickTest,
                         ::testing::Values(DestroyKind::AtEndOfFrame, DestroyKind::AtOnce, DestroyKind::ParentAtOnce),
                         DestroyKindName);

TEST(PointerInputOutsideRuntime, ListenerMayDestroyItsNodeAtOnce)
{
    // A tree that no runtime holds frees a destroyed node at once.
    Node root("Root");
    PointerInput input(root);
    Node& node = AddImage(root, "Close", {}, {100.0f, 100.0f});
    // DestroyNow frees the node and its behaviours while the click is still being delivered, so
    // the input cannot go on to PointerLog without first checking that the node is alive.
    node.AddBehaviour<Button>().AddListener([&node] { node.DestroyNow(); });
    node.AddBehaviour<PointerLog>();

    Tap(input, {0.0f, 0.0f});
    EXPECT_EQ(root.ChildCount(), 0u);

    // The up handler may destroy it as well.
    Node& other = AddImage(root, "Other", {}, {100.0f, 100.0f});
    struct DestroyOnUp final : Behaviour, PointerHandler {
        void OnPointerUp() override { GetNode().DestroyNow(); }
    };
    // Added before PointerLog, so its up frees the node while PointerLog's up and the click are
    // still due.
    other.AddBehaviour<DestroyOnUp>();
    other.AddBehaviour<PointerLog>();
    Tap(input, {0.0f, 0.0f});
    EXPECT_EQ(root.ChildCount(), 0u);
}

}  // namespace
