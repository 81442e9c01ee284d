#pragma once

#include "platform/geometry.h"
#include "platform/node_handle.h"

namespace zarnavo::platform {

class Node;

// A node's position and scale in the root's frame: design units, origin at the root's centre.
struct WorldTransform {
    Vec2 position;
    Vec2 scale{1.0f, 1.0f};
};

WorldTransform WorldTransformOf(const Node& node);

// Whether a point (in the root's frame) lies within the node's rectangle.
bool Contains(const Node& node, Vec2 point);

// The node of the topmost tap target (an image or label that takes taps) under a point, in drawing
// order, skipping inactive nodes and what a clipping ancestor cuts off; null when none.
Node* HitTest(Node& root, Vec2 point);

// Whether the node takes taps: it has an enabled image or label that is a raycast target.
bool IsTapTarget(const Node& node);

// The node a press at a point goes to: the first node with a pointer handler from the hit target
// up; null when none.
Node* PressTarget(Node& root, Vec2 point);

// Turns presses and releases at points into pointer calls: a press goes to the first node, from the
// hit target up, that has a pointer handler; its release goes to the same node, and is a click when
// the release lands on that node too. Taps on a target without a handler end there.
class PointerInput {
public:
    explicit PointerInput(Node& root) : _root(root) {}

    void Press(Vec2 point);
    void Release(Vec2 point);
    bool IsPressed() const { return _isPressed; }

private:
    Node& _root;
    NodeHandle _pressed;
    bool _isPressed = false;
};

}  // namespace zarnavo::platform
