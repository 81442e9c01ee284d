#pragma once

#include "platform/sequence.h"

#include <cstdint>
#include <memory>

namespace zarnavo::platform {

class Node;
class Runtime;

// A piece of game logic attached to a node (a reel, a counter, a glow ...); the node's visible and
// audible parts (image, label, outline, button, clipping, audio channel) are behaviours too, with
// no per-frame work. A behaviour lives exactly as long as its node, unless it is removed earlier.
//
// Per-frame and fixed-step calls are off until the behaviour switches them on (in its constructor,
// typically), so idle behaviours cost nothing. The runtime calls a behaviour only while its node is
// in the runtime's tree, active (with all its ancestors) and the behaviour is enabled. Calls run in
// the order the behaviours joined the runtime.
class Behaviour {
public:
    Behaviour() = default;
    virtual ~Behaviour() = default;
    Behaviour& operator=(const Behaviour&) = delete;

    // A copy of this behaviour for a copy of its node (Node::Clone), not yet attached; null for a
    // behaviour that is not copied. Overridden by the parts a template node is made of.
    virtual std::unique_ptr<Behaviour> Clone() const { return nullptr; }

    // The node this behaviour is attached to; valid from Awake on (not in the constructor).
    Node& GetNode() const { return *_node; }
    // The runtime whose tree holds the node, or null while the node is outside one.
    Runtime* GetRuntime() const;

    // The behaviour's own on/off switch: a disabled behaviour gets no Start, Update or FixedUpdate.
    bool IsEnabled() const { return _isEnabled; }
    void SetEnabled(bool enabled);
    // Whether Update runs every frame.
    bool IsUpdateEnabled() const { return _isUpdateEnabled; }
    void SetUpdateEnabled(bool enabled);
    // Whether FixedUpdate runs every fixed step.
    bool IsFixedUpdateEnabled() const { return _isFixedUpdateEnabled; }
    void SetFixedUpdateEnabled(bool enabled);

    bool IsStarted() const { return _isStarted; }

    // Starts a sequence on this behaviour's node that also ends when this behaviour is removed, so
    // that a coroutine member function may use the behaviour's fields safely.
    SequenceHandle StartSequence(Sequence sequence);

protected:
    // For Clone: copies the switches, not the attachment, which the copy gets anew.
    Behaviour(const Behaviour& other)
        : _isEnabled(other._isEnabled),
          _isUpdateEnabled(other._isUpdateEnabled),
          _isFixedUpdateEnabled(other._isFixedUpdateEnabled)
    {}

    // Runs once, at once, when the behaviour is attached to its node: find the node's other parts here.
    virtual void Awake() {}
    // Runs once, at the start of the first frame in which the behaviour is in a runtime's tree,
    // enabled and on an active node; before its first FixedUpdate and Update.
    virtual void Start() {}
    // Runs once per frame, after the frame's fixed steps; dt is the frame's duration in seconds of
    // running time (at most the frame timer's backlog cap).
    virtual void Update(float dt) { static_cast<void>(dt); }
    // Runs once per fixed step, before the frame's Update; dt is the fixed step in seconds (0.005).
    virtual void FixedUpdate(float dt) { static_cast<void>(dt); }
    // Runs in the completions phase of the frame after the app went to the background (paused is
    // true: the window was minimised or hidden) or came back to the foreground (false), for every
    // behaviour in the runtime's tree, enabled or not, started or not.
    virtual void OnApplicationPause(bool paused) { static_cast<void>(paused); }
    // Runs once, when the node is destroyed (it is already off the tree and its handles have
    // expired) or the behaviour is removed. In a runtime's tree the behaviour's memory stays valid
    // until the end of the frame.
    virtual void OnDestroy() {}

private:
    friend class Node;
    friend class Runtime;

    void SyncRegistration();

    Node* _node = nullptr;
    const void* _typeKey = nullptr;
    std::int32_t _startSlot = -1;
    std::int32_t _updateSlot = -1;
    std::int32_t _fixedSlot = -1;
    bool _isEnabled = true;
    bool _isUpdateEnabled = false;
    bool _isFixedUpdateEnabled = false;
    bool _isStarted = false;
    bool _isRemoved = false;
};

namespace detail {

// A distinct address per behaviour type, for finding a behaviour of an exact type without RTTI.
template <class T>
const void* BehaviourKey() noexcept
{
    static constexpr char KEY = 0;
    return &KEY;
}

}  // namespace detail

}  // namespace zarnavo::platform
