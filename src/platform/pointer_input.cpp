/*
 * Turns points in the root's frame into calls on pointer handlers, in two stages. A depth-first
 * walk finds the front-most tap target, then a climb through its parents finds the node that
 * handles it. Press keeps that node as a weak handle, and Release looks it up again, since
 * handlers may destroy nodes between or during the calls.
 */
#include "platform/pointer_input.h"

#include "platform/node.h"
#include "platform/ui_parts.h"

#include <cmath>

namespace zarnavo::platform {

namespace {

bool HasPointerHandler(const Node& node)
{
    for (std::size_t i = 0; i < node.BehaviourCount(); ++i) {
        const Behaviour* behaviour = node.BehaviourAt(i);
        if (behaviour->IsEnabled() && dynamic_cast<const PointerHandler*>(behaviour) != nullptr) return true;
    }
    return false;
}

// Calls the node's enabled pointer handlers in turn, and stops once one of them has destroyed the
// node: its parts are not called again, and outside a runtime its memory is already gone.
template <class Call>
void ForEachHandler(Node& node, Call call)
{
    const NodeHandle alive = node.Handle();
    for (std::size_t i = 0; alive.IsAlive() && i < node.BehaviourCount(); ++i) {
        Behaviour* behaviour = node.BehaviourAt(i);
        if (auto* handler = dynamic_cast<PointerHandler*>(behaviour); handler != nullptr && behaviour->IsEnabled()) {
            call(*handler);
        }
    }
}

Node* HandlerFrom(Node* node)
{
    for (; node != nullptr; node = node->Parent()) {
        if (HasPointerHandler(*node)) return node;
    }
    return nullptr;
}

Node* HitBelow(Node& node, Vec2 point)
{
    // Stopping here drops the whole subtree, so each node's own flag is enough below the starting
    // node.
    if (!node.IsActive()) return nullptr;
    const auto* clip = node.GetBehaviour<RectClip>();
    const bool clipsChildren = clip != nullptr && clip->IsEnabled();
    if (!clipsChildren || Contains(node, point)) {
        // Later siblings draw over earlier ones, so the walk runs backwards. Without an enabled
        // clip, a child outside this node's rectangle can still be hit.
        for (std::size_t i = node.ChildCount(); i-- > 0;) {
            if (Node* hit = HitBelow(*node.ChildAt(i), point)) return hit;
        }
    }
    return IsTapTarget(node) && Contains(node, point) ? &node : nullptr;
}

}  // namespace

bool IsTapTarget(const Node& node)
{
    for (std::size_t i = 0; i < node.BehaviourCount(); ++i) {
        const auto* graphic = dynamic_cast<const Graphic*>(node.BehaviourAt(i));
        if (graphic != nullptr && graphic->raycastTarget && graphic->IsEnabled()) return true;
    }
    return false;
}

Node* PressTarget(Node& root, Vec2 point)
{
    return HandlerFrom(HitTest(root, point));
}

WorldTransform WorldTransformOf(const Node& node)
{
    // The top node's own position is ignored because it is the origin, but its scale still applies
    // to everything below.
    if (node.Parent() == nullptr) return {{}, node.Scale()};
    const WorldTransform parent = WorldTransformOf(*node.Parent());
    const Vec2 local = node.Position();
    // A parent at x 100 with scale 2 puts a child with local x 10 at 120.
    return {{parent.position.x + local.x * parent.scale.x, parent.position.y + local.y * parent.scale.y},
            {parent.scale.x * node.Scale().x, parent.scale.y * node.Scale().y}};
}

bool Contains(const Node& node, Vec2 point)
{
    const WorldTransform world = WorldTransformOf(node);
    // A negative scale mirrors the node, so the extent is taken as absolute: width 200 at scale
    // -0.5 gives 50.
    const float halfWidth = std::abs(node.Size().x * world.scale.x) * 0.5f;
    const float halfHeight = std::abs(node.Size().y * world.scale.y) * 0.5f;
    return std::abs(point.x - world.position.x) <= halfWidth && std::abs(point.y - world.position.y) <= halfHeight;
}

Node* HitTest(Node& root, Vec2 point)
{
    return HitBelow(root, point);
}

void PointerInput::Press(Vec2 point)
{
    // A second press first ends the earlier one at the new point, which can still count as a
    // click.
    if (_isPressed) Release(point);
    Node* target = PressTarget(_root, point);
    _isPressed = true;
    _pressed = target != nullptr ? target->Handle() : NodeHandle{};
    if (target != nullptr) ForEachHandler(*target, [](PointerHandler& handler) { handler.OnPointerDown(); });
}

void PointerInput::Release(Vec2 point)
{
    if (!_isPressed) return;
    _isPressed = false;
    // Cleared before any handler runs, so a press made from inside one is not overwritten.
    const NodeHandle pressed = std::exchange(_pressed, NodeHandle{});
    Node* target = pressed.Get();
    if (target == nullptr) return;
    ForEachHandler(*target, [](PointerHandler& handler) { handler.OnPointerUp(); });
    // The up handlers may have destroyed the node.
    target = pressed.Get();
    // Comparing handler nodes rather than hit targets lets a press slide between two children of
    // one button and still click.
    if (target == nullptr || PressTarget(_root, point) != target) return;
    ForEachHandler(*target, [](PointerHandler& handler) { handler.OnPointerClick(); });
}

}  // namespace zarnavo::platform
