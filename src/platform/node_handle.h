#pragma once

#include <cstdint>
#include <utility>

namespace zarnavo::platform {

class Node;

// A weak reference to a node, for anything kept across frames: it answers whether the node still
// exists and gives it if so. Handles share one small counted record per node (made the first time a
// handle is asked for), which the node clears when it is destroyed. Main thread only.
class NodeHandle {
public:
    NodeHandle() = default;
    NodeHandle(const NodeHandle& other) noexcept : _anchor(other._anchor) { Retain(); }
    NodeHandle(NodeHandle&& other) noexcept : _anchor(std::exchange(other._anchor, nullptr)) {}
    NodeHandle& operator=(NodeHandle other) noexcept
    {
        std::swap(_anchor, other._anchor);
        return *this;
    }
    ~NodeHandle() { Release(); }

    // The node, or null once it has been destroyed (or for a default handle).
    Node* Get() const { return _anchor != nullptr ? _anchor->node : nullptr; }
    bool IsAlive() const { return Get() != nullptr; }
    explicit operator bool() const { return IsAlive(); }

    // Two handles are equal when they were taken from the same node (or are both empty).
    friend bool operator==(const NodeHandle& a, const NodeHandle& b) { return a._anchor == b._anchor; }

private:
    friend class Node;

    struct Anchor {
        Node* node;
        std::uint32_t refs;
    };

    explicit NodeHandle(Anchor* anchor) noexcept : _anchor(anchor) { Retain(); }

    void Retain() const noexcept
    {
        if (_anchor != nullptr) {
            ++_anchor->refs;
        }
    }
    void Release() noexcept
    {
        if (_anchor != nullptr && --_anchor->refs == 0) {
            delete _anchor;
        }
        _anchor = nullptr;
    }

    Anchor* _anchor = nullptr;
};

// The handle of `node` (Node::Handle), for headers that hold a node only by reference and so need
// not see the whole Node.
NodeHandle HandleOf(Node& node);

}  // namespace zarnavo::platform
