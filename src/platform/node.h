#pragma once

#include "platform/behaviour.h"
#include "platform/geometry.h"
#include "platform/node_handle.h"
#include "platform/sequence.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarnavo::platform {

class Runtime;

// A node of the 2D scene tree. It has a name (used only to recognise it), a local position in design
// units relative to its parent's centre (y up), a scale, a rectangle size, an active flag, its
// children in sibling order (later siblings draw over earlier ones), its behaviours and the
// sequences running on it. A parent owns its children; a node made on its own (by a factory, say)
// belongs to whoever holds it until it is attached.
//
// Destruction is normally deferred to the end of the frame (Destroy) or to a later running time
// (DestroyAfter), so that the frame sees a stable tree; DestroyNow takes a node out at once. A
// destroyed node leaves the tree, its handles expire, its sequences end, its behaviours get
// OnDestroy and are never called again; a node of a runtime's tree keeps its memory until the end of
// the frame, so a callback that destroyed its own node or an ancestor can still return safely.
class Node {
public:
    explicit Node(std::string name = "Node");
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    Node* Parent() const { return _parent; }
    // The runtime whose tree this node is in, or null.
    Runtime* GetRuntime() const { return _runtime; }

    Vec2 Position() const { return _boundY != nullptr ? Vec2{_position.x, *_boundY} : _position; }
    void SetPosition(Vec2 position)
    {
        _position = position;
        if (_boundY != nullptr) *_boundY = position.y;
    }
    // Lets the local y live in `*y` from now on, where its owner moves it directly (the reel moves
    // its column of cells as one array of heights rather than node by node): Position reads it there
    // and SetPosition writes it there. `*y` takes the y the node has now and must outlive the binding;
    // UnbindY ends it, keeping the last y. Binding again moves the binding.
    void BindY(float& y);
    void UnbindY();
    Vec2 Scale() const { return _scale; }
    void SetScale(Vec2 scale) { _scale = scale; }
    Vec2 Size() const { return _size; }
    void SetSize(Vec2 size) { _size = size; }

    // The node's own flag; it takes part in the frame only while it and all its ancestors are active.
    bool IsActive() const { return _isActive; }
    bool IsActiveInHierarchy() const { return _isActiveInHierarchy; }
    void SetActive(bool active);

    std::size_t ChildCount() const { return _children.size(); }
    // The child at a sibling index, or null past the end.
    Node* ChildAt(std::size_t index) const { return index < _children.size() ? _children[index].get() : nullptr; }
    // Attaches a node as the last child, keeping its local position, scale and size, and returns it.
    // The node must not be an ancestor of this one.
    Node& AddChild(std::unique_ptr<Node> child);
    // Makes an empty node and attaches it as the last child.
    Node& CreateChild(std::string name);
    // Takes this node off its parent and hands it back; null for a node without a parent. Pending
    // destruction requests are cancelled and its behaviours and sequences rest until it is attached
    // to a runtime's tree again.
    std::unique_ptr<Node> Detach();
    // Takes every child off (as Detach does for each) and hands them back in sibling order.
    std::vector<std::unique_ptr<Node>> DetachChildren();

    // The first child with this name, or null.
    Node* FindChild(std::string_view name) const;
    // The first node with this name below this one, depth first in sibling order, or null.
    Node* FindDescendant(std::string_view name) const;

    // The index among the parent's children, or -1 without a parent.
    int SiblingIndex() const;
    // Moves the node to this index among its siblings (clamped to the last one).
    void SetSiblingIndex(std::size_t index);
    // Makes the node the last of its siblings, drawn over the others.
    void BringToFront();
    // Makes the node the first of its siblings, drawn behind the others.
    void SendToBack();

    // Destroys the node with its children at the end of the current frame. A request made while the
    // node is outside a runtime's tree takes effect at the end of the frame in which it joins one.
    // The runtime's root is never destroyed.
    void Destroy();
    // Destroys the node with its children once the running time has advanced by this many seconds
    // (in the delayed-destruction phase of that frame). Outside a runtime's tree the delay counts
    // from joining one.
    void DestroyAfter(double seconds);
    // Destroys the node with its children at once. A node without a parent belongs to whoever holds
    // it and is left alone (reset the pointer instead).
    void DestroyNow();
    // Whether Destroy has been asked for and is still pending.
    bool IsDestroyQueued() const { return _isDestroyQueued; }

    // A weak handle to this node.
    NodeHandle Handle();

    // Makes a behaviour, attaches it and runs its Awake; returns it.
    template <std::derived_from<Behaviour> T, class... Args>
    T& AddBehaviour(Args&&... args)
    {
        auto behaviour = std::make_unique<T>(std::forward<Args>(args)...);
        T& added = *behaviour;
        Attach(std::move(behaviour), detail::BehaviourKey<T>());
        return added;
    }
    // The first behaviour of type T (or derived from it, when T is not final), or null.
    template <std::derived_from<Behaviour> T>
    T* GetBehaviour() const
    {
        for (const auto& behaviour : _behaviours) {
            if (behaviour->_typeKey == detail::BehaviourKey<T>()) {
                return static_cast<T*>(behaviour.get());
            }
            if constexpr (!std::is_final_v<T>) {
                if (auto* derived = dynamic_cast<T*>(behaviour.get())) {
                    return derived;
                }
            }
        }
        return nullptr;
    }
    // Destroys one behaviour of this node (not the node): OnDestroy runs, the sequences it started
    // end, and it is never called again.
    void RemoveBehaviour(Behaviour& behaviour);
    std::size_t BehaviourCount() const { return _behaviours.size(); }
    // The behaviour at an index in the order they were added, or null past the end.
    Behaviour* BehaviourAt(std::size_t index) const
    {
        return index < _behaviours.size() ? _behaviours[index].get() : nullptr;
    }

    // A copy of this node and its children, not attached anywhere: name, local values, active flag
    // and every behaviour that can be copied (see Behaviour::Clone). Sequences are not copied.
    std::unique_ptr<Node> Clone() const;

    // Takes ownership of a sequence and runs it up to its first co_await. On a node outside a
    // runtime's tree or inactive, it begins in the first sequences phase in which the node is in one
    // and active. A sequence only resumes while its node is active.
    SequenceHandle StartSequence(Sequence sequence);
    // Ends every sequence running on this node.
    void StopSequences();
    // Sequences started on this node that have not ended.
    std::size_t SequenceCount() const { return _sequences.size(); }

private:
    friend class Behaviour;
    friend class Runtime;
    friend class SequenceHandle;

    void Attach(std::unique_ptr<Behaviour> behaviour, const void* typeKey);
    void SyncRegistration(Behaviour& behaviour);
    std::unique_ptr<Node> TakeChild(const Node& child);
    bool IsRootOfRuntime() const { return _parent == nullptr && _runtime != nullptr; }
    void RefreshActiveInHierarchy();
    void EnterRuntime(Runtime& runtime);
    void LeaveRuntime();
    void LeaveRuntimeSelf();
    void Dispose();

    SequenceHandle StartSequenceFor(Sequence sequence, const Behaviour* behaviour);
    template <class Predicate>
    void EndSequences(Predicate shouldEnd);
    bool HasSequence(std::uint64_t id) const;
    void StopSequence(std::uint64_t id);
    void ForgetSequence(Sequence::Handle handle);
    static void ResumeSequence(Sequence::Handle handle);
    static void FinishSequence(Sequence::Handle handle);

    std::string _name;
    Node* _parent = nullptr;
    Runtime* _runtime = nullptr;
    std::vector<std::unique_ptr<Node>> _children;
    std::vector<std::unique_ptr<Behaviour>> _behaviours;
    std::vector<Sequence::Handle> _sequences;
    NodeHandle::Anchor* _anchor = nullptr;
    Vec2 _position;
    float* _boundY = nullptr;  // where the y lives while bound (BindY); _position.y is stale then
    Vec2 _scale{1.0f, 1.0f};
    Vec2 _size;
    double _pendingDestroyDelay = -1.0;  // a DestroyAfter made outside a runtime's tree
    std::uint64_t _nextSequenceId = 1;
    std::uint32_t _attachSerial = 0;  // counts the times the node joined a runtime's tree
    bool _isActive = true;
    bool _isActiveInHierarchy = true;
    bool _isDestroyQueued = false;
    bool _isDisposed = false;
};

}  // namespace zarnavo::platform
