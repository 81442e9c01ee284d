/*
 * Keeps a tree of owned nodes in step with the runtime that drives it. Attaching a child settles
 * its active flag first and then registers its behaviours and sequences with the runtime, parent
 * before children; detaching reverses this and cancels pending destruction. Requests made outside
 * a runtime are remembered in the node and handed over on joining. Every way of destroying a node
 * ends in Dispose, which runs once and may be re-entered from callbacks, so its flag is set before
 * anything else. Sequences are coroutine frames the node owns, and one that is running is marked
 * rather than destroyed.
 */
#include "platform/node.h"

#include "platform/runtime.h"

#include <algorithm>
#include <cassert>

namespace zarnavo::platform {

Node::Node(std::string name) : _name(std::move(name)) {}

Node::~Node()
{
    // Does nothing more for a node already disposed by DestroyNow; otherwise this is where handles
    // expire and OnDestroy runs.
    Dispose();
}

void Node::SetActive(bool active)
{
    if (_isActive != active) {
        _isActive = active;
        RefreshActiveInHierarchy();
    }
}

void Node::RefreshActiveInHierarchy()
{
    // Reads the parent's cached result instead of walking up, so a parent must be refreshed before
    // its children. When the result is unchanged the walk stops, since the children depend on
    // nothing else above them.
    const bool isActive = _isActive && (_parent == nullptr || _parent->_isActiveInHierarchy);
    if (isActive == _isActiveInHierarchy) {
        return;
    }
    _isActiveInHierarchy = isActive;
    for (const auto& child : _children) {
        child->RefreshActiveInHierarchy();
    }
}

Node& Node::AddChild(std::unique_ptr<Node> child)
{
    if (child == nullptr) {
        child = std::make_unique<Node>();
    }
    // The walk starts at this node, so adding a node to itself is caught too.
    for (const Node* ancestor = this; ancestor != nullptr; ancestor = ancestor->_parent) {
        if (ancestor == child.get()) {
            // A node cannot hold its own ancestor; dropping it would destroy this node as well.
            assert(!"AddChild with an ancestor of the parent");
            return *child.release();
        }
    }
    Node& added = *child;
    added._parent = this;
    _children.push_back(std::move(child));
    // Needs _parent set above, and comes before EnterRuntime so that the node joins the runtime
    // with its active flag already settled.
    added.RefreshActiveInHierarchy();
    if (_runtime != nullptr) {
        added.EnterRuntime(*_runtime);
    }
    return added;
}

Node& Node::CreateChild(std::string name)
{
    return AddChild(std::make_unique<Node>(std::move(name)));
}

std::unique_ptr<Node> Node::TakeChild(const Node& child)
{
    const auto found =
        std::find_if(_children.begin(), _children.end(), [&](const auto& c) { return c.get() == &child; });
    if (found == _children.end()) {
        return nullptr;
    }
    // Moved out before the erase, which would otherwise destroy the node. The runtime and the
    // active flag are left untouched here; callers deal with those.
    std::unique_ptr<Node> taken = std::move(*found);
    _children.erase(found);
    taken->_parent = nullptr;
    return taken;
}

std::unique_ptr<Node> Node::Detach()
{
    // A disposed parent keeps its children until its own memory goes, so they can no longer be
    // taken from it.
    if (_parent == nullptr || _parent->_isDisposed || _isDisposed) {
        return nullptr;
    }
    std::unique_ptr<Node> self = _parent->TakeChild(*this);
    // TakeChild has cleared _parent, so the refresh below depends on the node's own flag alone: a
    // node that was inactive only through an ancestor becomes active in hierarchy again.
    LeaveRuntime();
    RefreshActiveInHierarchy();
    return self;
}

std::vector<std::unique_ptr<Node>> Node::DetachChildren()
{
    if (_isDisposed) {
        return {};
    }
    std::vector<std::unique_ptr<Node>> children = std::move(_children);
    _children.clear();
    for (const auto& child : children) {
        child->_parent = nullptr;
        child->LeaveRuntime();
        child->RefreshActiveInHierarchy();
    }
    return children;
}

Node* Node::FindChild(std::string_view name) const
{
    for (const auto& child : _children) {
        if (child->_name == name) {
            return child.get();
        }
    }
    return nullptr;
}

Node* Node::FindDescendant(std::string_view name) const
{
    for (const auto& child : _children) {
        if (child->_name == name) {
            return child.get();
        }
        if (Node* found = child->FindDescendant(name)) {
            return found;
        }
    }
    return nullptr;
}

int Node::SiblingIndex() const
{
    if (_parent == nullptr) {
        return -1;
    }
    const auto& siblings = _parent->_children;
    const auto found = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == this; });
    return static_cast<int>(found - siblings.begin());
}

void Node::SetSiblingIndex(std::size_t index)
{
    if (_parent == nullptr) {
        return;
    }
    auto& siblings = _parent->_children;
    const auto from = static_cast<std::ptrdiff_t>(SiblingIndex());
    // The list holds at least this node, so size() - 1 cannot wrap. Rotating shifts only the nodes
    // between the two places: in A B C D, moving A to 2 gives B C A D, and moving D to 1 gives A D
    // B C.
    const auto to = static_cast<std::ptrdiff_t>(std::min(index, siblings.size() - 1));
    const auto begin = siblings.begin();
    if (from < to) {
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    } else if (to < from) {
        std::rotate(begin + to, begin + from, begin + from + 1);
    }
}

void Node::BringToFront()
{
    // Converts to the largest size_t, which SetSiblingIndex clamps to the last index.
    SetSiblingIndex(static_cast<std::size_t>(-1));
}

void Node::SendToBack()
{
    SetSiblingIndex(0);
}

void Node::Destroy()
{
    if (_isDisposed || IsRootOfRuntime() || _isDestroyQueued) {
        return;
    }
    // Set even without a runtime: EnterRuntime looks at the flag and queues the node then. It also
    // keeps repeated calls from queueing the node twice.
    _isDestroyQueued = true;
    if (_runtime != nullptr) {
        _runtime->QueueDestroy(*this);
    }
}

void Node::DestroyAfter(double seconds)
{
    if (_isDisposed || IsRootOfRuntime()) {
        return;
    }
    // Negative values and NaN both become 0, because the comparison is false for them.
    const double delay = seconds > 0.0 ? seconds : 0.0;
    if (_runtime != nullptr) {
        _runtime->QueueDestroyAt(*this, _runtime->RunningTime() + delay);
    } else if (_pendingDestroyDelay < 0.0 || delay < _pendingDestroyDelay) {
        // Outside a runtime the shortest delay wins: 5 and then 2 leaves 2, and a later 8 changes
        // nothing. A negative value means that no request is pending.
        _pendingDestroyDelay = delay;
    }
}

void Node::DestroyNow()
{
    if (_isDisposed || _parent == nullptr) {
        return;
    }
    if (_parent->_isDisposed) {
        // Going with the parent, whose memory holds this node's.
        Dispose();
        return;
    }
    // Saved because Dispose clears _runtime. The node leaves its parent before Dispose, so
    // OnDestroy callbacks no longer find it in the tree; without a runtime, self frees it on
    // return.
    Runtime* runtime = _runtime;
    std::unique_ptr<Node> self = _parent->TakeChild(*this);
    Dispose();
    if (runtime != nullptr) {
        runtime->Bury(std::move(self));
    }
}

NodeHandle Node::Handle()
{
    if (_isDisposed) {
        return {};
    }
    if (_anchor == nullptr) {
        // The count starts at 1 for the node's own share, which Dispose gives back, and each
        // NodeHandle adds one. The first call therefore leaves it at 2 while the returned handle
        // lives.
        _anchor = new NodeHandle::Anchor{this, 1};
    }
    return NodeHandle(_anchor);
}

NodeHandle HandleOf(Node& node)
{
    return node.Handle();
}

void Node::BindY(float& y)
{
    // Read before the pointer changes, so that moving a binding carries over the y from the old
    // place.
    const Vec2 now = Position();
    _boundY = &y;
    y = now.y;
}

void Node::UnbindY()
{
    _position = Position();
    _boundY = nullptr;
}

std::unique_ptr<Node> Node::Clone() const
{
    auto copy = std::make_unique<Node>(_name);
    // The copy gets the current y as a plain value, not the binding.
    copy->_position = Position();
    copy->_scale = _scale;
    copy->_size = _size;
    copy->SetActive(_isActive);
    for (const auto& behaviour : _behaviours) {
        if (behaviour->_isRemoved) continue;
        // Attach runs Awake at once, so a cloned behaviour wakes while its node has no parent, no
        // runtime and no children yet.
        if (auto clone = behaviour->Clone()) copy->Attach(std::move(clone), behaviour->_typeKey);
    }
    for (const auto& child : _children) {
        if (!child->_isDisposed) copy->AddChild(child->Clone());
    }
    return copy;
}

void Node::Attach(std::unique_ptr<Behaviour> behaviour, const void* typeKey)
{
    Behaviour& added = *behaviour;
    added._node = this;
    added._typeKey = typeKey;
    _behaviours.push_back(std::move(behaviour));
    if (_isDisposed) {
        // A node being destroyed takes no new parts; it is freed with the node.
        added._isRemoved = true;
        return;
    }
    // Does nothing outside a runtime; EnterRuntime registers the behaviour later.
    SyncRegistration(added);
    added.Awake();
}

void Node::SyncRegistration(Behaviour& behaviour)
{
    if (_runtime != nullptr) {
        _runtime->UpdateRegistration(behaviour);
    }
}

void Node::RemoveBehaviour(Behaviour& behaviour)
{
    if (behaviour._node != this || behaviour._isRemoved || _isDisposed) {
        return;
    }
    const auto found =
        std::find_if(_behaviours.begin(), _behaviours.end(), [&](const auto& b) { return b.get() == &behaviour; });
    if (found == _behaviours.end()) {
        return;
    }
    std::unique_ptr<Behaviour> removed = std::move(*found);
    _behaviours.erase(found);
    // Set before OnDestroy so that StartSequenceFor refuses anything the callback tries to start
    // for this behaviour.
    behaviour._isRemoved = true;
    Runtime* runtime = _runtime;
    if (runtime != nullptr) {
        runtime->Unregister(behaviour);
    }
    EndSequences([&](const SequencePromise& promise) { return promise._behaviour == &behaviour; });
    behaviour.OnDestroy();
    if (runtime != nullptr) {
        // The runtime takes over the memory, as the behaviour may be removing itself from one of
        // its own methods. Without a runtime it is freed when this function returns.
        runtime->Bury(std::move(removed));
    }
}

void Node::EnterRuntime(Runtime& runtime)
{
    _runtime = &runtime;
    ++_attachSerial;
    for (const auto& behaviour : _behaviours) {
        runtime.UpdateRegistration(*behaviour);
    }
    for (const Sequence::Handle handle : _sequences) {
        runtime.Register(handle.promise());
    }
    if (_isDestroyQueued) {
        runtime.QueueDestroy(*this);
    }
    if (_pendingDestroyDelay >= 0.0) {
        // The delay counts from now: joining at running time 12 with a delay of 3 queues
        // destruction at 15. The reset keeps a later re-attachment from queueing it again.
        runtime.QueueDestroyAt(*this, runtime.RunningTime() + _pendingDestroyDelay);
        _pendingDestroyDelay = -1.0;
    }
    for (const auto& child : _children) {
        child->EnterRuntime(runtime);
    }
}

void Node::LeaveRuntime()
{
    if (_runtime != nullptr) {
        LeaveRuntimeSelf();
    }
    // Cleared even when there was no runtime, so a detached subtree carries no old request into
    // the next tree.
    _isDestroyQueued = false;
    _pendingDestroyDelay = -1.0;
    for (const auto& child : _children) {
        child->LeaveRuntime();
    }
}

void Node::LeaveRuntimeSelf()
{
    // Requires a non-null _runtime, and covers this node only; LeaveRuntime and Dispose each walk
    // the children themselves.
    Runtime& runtime = *_runtime;
    for (const auto& behaviour : _behaviours) {
        runtime.Unregister(*behaviour);
    }
    for (const Sequence::Handle handle : _sequences) {
        runtime.Unregister(handle.promise());
    }
    _runtime = nullptr;
}

void Node::Dispose()
{
    if (_isDisposed) {
        return;
    }
    // Set first, so that callbacks below cannot start sequences, queue destruction or get new
    // handles here. Handles expire next, then sequences end, and OnDestroy runs last, on this node
    // before its children.
    _isDisposed = true;
    _isDestroyQueued = false;
    if (_anchor != nullptr) {
        _anchor->node = nullptr;
        // Drops the node's own share. With two handles outstanding the count goes from 3 to 2, and
        // the record stays, holding null, until the last handle releases it.
        if (--_anchor->refs == 0) {
            delete _anchor;
        }
        _anchor = nullptr;
    }
    if (_runtime != nullptr) {
        LeaveRuntimeSelf();
    }
    EndSequences([](const SequencePromise&) { return true; });
    // Index loops: OnDestroy may add parts or children to this node, which then go with it.
    for (std::size_t i = 0; i < _behaviours.size(); ++i) {
        Behaviour& behaviour = *_behaviours[i];
        if (!behaviour._isRemoved) {
            behaviour._isRemoved = true;
            behaviour.OnDestroy();
        }
    }
    for (std::size_t i = 0; i < _children.size(); ++i) {
        _children[i]->Dispose();
    }
}

SequenceHandle Node::StartSequence(Sequence sequence)
{
    return StartSequenceFor(std::move(sequence), nullptr);
}

SequenceHandle Node::StartSequenceFor(Sequence sequence, const Behaviour* behaviour)
{
    // From here the frame belongs to this function, so each early return must destroy it.
    Sequence::Handle handle = sequence.Release();
    if (!handle) {
        return {};
    }
    if (_isDisposed || (behaviour != nullptr && behaviour->_isRemoved)) {
        handle.destroy();
        return {};
    }
    SequencePromise& promise = handle.promise();
    promise._owner = this;
    promise._behaviour = behaviour;
    promise._id = _nextSequenceId++;
    _sequences.push_back(handle);
    // Built before the first resume, which may run the sequence to its end and destroy the promise
    // that holds the id.
    SequenceHandle started(Handle(), promise._id);
    if (_runtime != nullptr) {
        _runtime->Register(promise);
        if (_isActiveInHierarchy) {
            ResumeSequence(handle);
        }
    }
    return started;
}

void Node::StopSequences()
{
    EndSequences([](const SequencePromise&) { return true; });
}

template <class Predicate>
void Node::EndSequences(Predicate shouldEnd)
{
    // Collected first: destroying a frame runs its locals' destructors, which may touch this node.
    std::vector<Sequence::Handle> ending;
    for (auto it = _sequences.begin(); it != _sequences.end();) {
        if (shouldEnd(it->promise())) {
            ending.push_back(*it);
            it = _sequences.erase(it);
        } else {
            ++it;
        }
    }
    for (Sequence::Handle handle : ending) {
        SequencePromise& promise = handle.promise();
        // Tells FinishSequence that the sequence has already been taken off the list.
        promise._owner = nullptr;
        if (promise._slot >= 0) {
            promise._runtime->Unregister(promise);
        }
        if (promise._isRunning) {
            promise._isStopRequested = true;  // its resumer destroys it when it next suspends
        } else {
            handle.destroy();
        }
    }
}

bool Node::HasSequence(std::uint64_t id) const
{
    return std::any_of(_sequences.begin(), _sequences.end(), [&](Sequence::Handle h) { return h.promise()._id == id; });
}

void Node::StopSequence(std::uint64_t id)
{
    EndSequences([&](const SequencePromise& promise) { return promise._id == id; });
}

void Node::ForgetSequence(Sequence::Handle handle)
{
    const auto found = std::find(_sequences.begin(), _sequences.end(), handle);
    if (found != _sequences.end()) {
        _sequences.erase(found);
    }
}

void Node::ResumeSequence(Sequence::Handle handle)
{
    SequencePromise& promise = handle.promise();
    // While this is set, EndSequences only marks the frame, so the promise can still be read after
    // resume returns. The function is static and uses no node, as the sequence may have destroyed
    // its own.
    promise._isRunning = true;
    handle.resume();
    promise._isRunning = false;
    if (promise._isStopRequested || handle.done()) {
        FinishSequence(handle);
    }
}

void Node::FinishSequence(Sequence::Handle handle)
{
    SequencePromise& promise = handle.promise();
    if (promise._owner != nullptr) {
        promise._owner->ForgetSequence(handle);
    }
    // Unregistered before the destroy below, because the promise lives inside the frame.
    if (promise._slot >= 0) {
        promise._runtime->Unregister(promise);
    }
    handle.destroy();
}

}  // namespace zarnavo::platform
