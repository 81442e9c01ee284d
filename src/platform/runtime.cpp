/*
 * Drives the frame loop: each phase walks a list of registered behaviours, sequences, destroy
 * requests or callbacks and calls into game code that may change those same lists. The walks cope
 * by index: the length is usually read before the loop, so additions wait their turn, and removals
 * leave a null or a zero id that is cleaned up after the walk. Nodes and behaviours taken out of
 * the tree are buried, not deleted, so pointers held by a running phase stay valid until
 * FreeBuried ends the frame. The _isInFrame flag keeps frames from nesting.
 */
#include "platform/runtime.h"

namespace zarnavo::platform {

namespace {

// Running times this close count as equal, so that a wait of 0.5 s begun at 1/6 s ends exactly at
// 2/3 s despite rounding.
constexpr double TIME_TOLERANCE = 1e-9;

bool IsOver(const SequenceWait& wait, std::uint64_t frame, double now)
{
    switch (wait.kind) {
    case SequenceWait::Kind::Start: return true;
    case SequenceWait::Kind::Frame: return frame > wait.frame;
    // A wait begun in frame 10 is first tested in frame 11, so even a wait of 0 seconds skips the
    // frame it began in.
    case SequenceWait::Kind::Time: return frame > wait.frame && now + TIME_TOLERANCE >= wait.time;
    case SequenceWait::Kind::Condition: return frame > wait.frame && wait.isOver(wait.context);
    }
    return false;
}

}  // namespace

Runtime::Runtime(double startTime) : _timer(startTime), _root(std::make_unique<Node>("Root"))
{
    // Done in the body, when every member is built, because behaviours and sequences register in
    // lists declared after _root.
    _root->EnterRuntime(*this);
}

Runtime::~Runtime()
{
    // Answers still on their way are dropped: nothing of the game is left to hear them.
    _completions.Close();
    // Makes a RunFrame called from teardown code return at once, and callback removals only mark
    // their entries.
    _isInFrame = true;
    _root->Dispose();
    FreeBuried();
    // Reset by hand while the lists still exist; as members declared after _root, they would
    // otherwise be destroyed before it.
    _root.reset();
}

void Runtime::RunFrame(double frameTime)
{
    if (_isInFrame) {
        return;
    }
    _isInFrame = true;
    const FrameTimer::Frame frame = _timer.Advance(frameTime);

    if (_inputHandler) {
        _inputHandler();
    }
    _completions.RunPosted();
    StartBehaviours();
    const auto step = static_cast<float>(_timer.FixedStep());
    for (int i = 0; i < frame.fixedSteps; ++i) {
        RunFixedStep(step);
    }
    // RunFixedStep compacts too, but a frame that owes no steps never calls it, and holes left by
    // removed behaviours would pile up.
    _fixed.Compact();
    RunUpdates(static_cast<float>(frame.dt));
    ResumeSequences();
    DestroyDueNodes();
    DestroyQueuedNodes();
    RunEndOfFrameCallbacks();
    if (_renderer) {
        _renderer();
    }
    FreeBuried();
    _isInFrame = false;
}

std::uint32_t Runtime::AddEndOfFrameCallback(std::function<void()> callback)
{
    const std::uint32_t id = _nextCallbackId++;
    // The function sits on the heap so that its address holds when a running callback adds another
    // and the vector reallocates.
    _endOfFrameCallbacks.push_back({id, std::make_unique<std::function<void()>>(std::move(callback))});
    return id;
}

void Runtime::RemoveEndOfFrameCallback(std::uint32_t id)
{
    for (auto& entry : _endOfFrameCallbacks) {
        if (entry.id == id && id != 0) {
            entry.id = 0;  // dropped after the callbacks have run, in case it is running now
            _hasRemovedCallbacks = true;
        }
    }
    // Outside a frame no walk is under way, so the entry can be erased at once.
    if (!_isInFrame) {
        std::erase_if(_endOfFrameCallbacks, [](const EndOfFrameCallback& entry) { return entry.id == 0; });
        _hasRemovedCallbacks = false;
    }
}

void Runtime::SetApplicationPaused(bool paused)
{
    _completions.Post([this, paused] { NotifyApplicationPause(paused); });
}

void Runtime::NotifyApplicationPause(bool paused)
{
    // Compared when the posted work runs, not when it was posted: a pause and a return posted
    // between two frames are both heard, in that order.
    if (paused == _isPaused) {
        return;
    }
    _isPaused = paused;
    // Everyone is listed first, so that a listener that adds or destroys nodes cannot disturb the
    // walk; removed behaviours and destroyed nodes keep their memory until the end of the frame.
    struct Listener {
        NodeHandle node;
        Behaviour* behaviour;
    };
    std::vector<Listener> listeners;
    std::vector<Node*> stack{_root.get()};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        for (const auto& behaviour : node->_behaviours) {
            listeners.push_back({node->Handle(), behaviour.get()});
        }
        // Pushed in reverse so that the first child is popped first: listeners are called parent
        // first, then each child's whole subtree in order.
        for (auto child = node->_children.rbegin(); child != node->_children.rend(); ++child) {
            stack.push_back(child->get());
        }
    }
    for (const Listener& listener : listeners) {
        const Node* node = listener.node.Get();
        // The node is checked before the behaviour pointer is read, since that pointer is only
        // good while its node is.
        if (node != nullptr && node->_runtime == this && !listener.behaviour->_isRemoved) {
            listener.behaviour->OnApplicationPause(paused);
        }
    }
}

// Derives membership of the three lists from the behaviour's flags, so it can be called after any
// flag change. Set leaves an item that is already in its list where it stands, but one that left
// and returns goes to the end and is called last.
void Runtime::UpdateRegistration(Behaviour& behaviour)
{
    const bool isLive = !behaviour._isRemoved;
    _starting.Set(behaviour, isLive && !behaviour._isStarted);
    const bool isCalled = isLive && behaviour._isStarted && behaviour._isEnabled;
    _updating.Set(behaviour, isCalled && behaviour._isUpdateEnabled);
    _fixed.Set(behaviour, isCalled && behaviour._isFixedUpdateEnabled);
}

void Runtime::Unregister(Behaviour& behaviour)
{
    _starting.Remove(behaviour);
    _updating.Remove(behaviour);
    _fixed.Remove(behaviour);
}

void Runtime::Register(SequencePromise& sequence)
{
    sequence._runtime = this;
    _sequences.Add(sequence);
}

void Runtime::Unregister(SequencePromise& sequence)
{
    _sequences.Remove(sequence);
}

void Runtime::QueueDestroy(Node& node)
{
    _endOfFrame.push_back({node.Handle(), node._attachSerial, 0.0});
}

void Runtime::QueueDestroyAt(Node& node, double time)
{
    _delayed.push_back({node.Handle(), node._attachSerial, time});
}

Node* Runtime::StillToDestroy(const DestroyRequest& request) const
{
    Node* node = request.node.Get();
    // A node taken off and put back has the right runtime again; only the serial noted at the
    // request tells it apart.
    if (node == nullptr || node->_runtime != this || node->_attachSerial != request.attachSerial) {
        return nullptr;  // gone already, or taken off the tree since the request
    }
    return node;
}

void Runtime::StartBehaviours()
{
    for (std::size_t i = 0, count = _starting.Size(); i < count; ++i) {
        Behaviour* behaviour = _starting.At(i);
        // A disabled or inactive behaviour stays in the list and is tried again each frame until
        // it can start.
        if (behaviour == nullptr || !behaviour->_isEnabled || !behaviour->_node->_isActiveInHierarchy) {
            continue;
        }
        // Both changes come before Start, so that a registration update made inside it already
        // sees a started behaviour.
        _starting.Remove(*behaviour);
        behaviour->_isStarted = true;
        behaviour->Start();
        // Start may have taken the node out of this runtime; registering it then would leave a
        // stray entry in the lists.
        if (behaviour->_node->_runtime == this) {
            UpdateRegistration(*behaviour);
        }
    }
    _starting.Compact();
}

void Runtime::RunFixedStep(float dt)
{
    // The count is read anew for each step, so a behaviour enabled in one step joins in the next.
    for (std::size_t i = 0, count = _fixed.Size(); i < count; ++i) {
        Behaviour* behaviour = _fixed.At(i);
        if (behaviour != nullptr && behaviour->_node->_isActiveInHierarchy) {
            behaviour->FixedUpdate(dt);
        }
    }
    _fixed.Compact();
}

void Runtime::RunUpdates(float dt)
{
    for (std::size_t i = 0, count = _updating.Size(); i < count; ++i) {
        Behaviour* behaviour = _updating.At(i);
        if (behaviour != nullptr && behaviour->_node->_isActiveInHierarchy) {
            behaviour->Update(dt);
        }
    }
    _updating.Compact();
}

void Runtime::ResumeSequences()
{
    const std::uint64_t frame = FrameIndex();
    const double now = RunningTime();
    for (std::size_t i = 0, count = _sequences.Size(); i < count; ++i) {
        SequencePromise* sequence = _sequences.At(i);
        // An inactive owner holds its sequence back without stopping the clock: a timed wait that
        // runs out meanwhile resumes in the first active frame.
        if (sequence == nullptr || !sequence->_owner->_isActiveInHierarchy || !IsOver(sequence->_wait, frame, now)) {
            continue;
        }
        Node::ResumeSequence(Sequence::Handle::from_promise(*sequence));
    }
    _sequences.Compact();
}

void Runtime::DestroyDueNodes()
{
    const double now = RunningTime();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _delayed.size(); ++i) {
        if (_delayed[i].time <= now + TIME_TOLERANCE) {
            _due.push_back(std::move(_delayed[i]));
        } else if (kept != i) {
            // Closes the gap in place, keeping order. With now at 2 and times 1, 3, 2, the request
            // for 3 moves to index 0, kept becomes 1 and the rest is erased.
            _delayed[kept++] = std::move(_delayed[i]);
        } else {
            ++kept;
        }
    }
    _delayed.erase(_delayed.begin() + static_cast<std::ptrdiff_t>(kept), _delayed.end());
    // Destroying runs OnDestroy, which may ask for more delayed destructions: those wait for a
    // later frame.
    for (const DestroyRequest& request : _due) {
        if (Node* node = StillToDestroy(request)) {
            node->DestroyNow();
        }
    }
    _due.clear();
}

void Runtime::DestroyQueuedNodes()
{
    // Nodes queued by OnDestroy while this runs are destroyed in the same pass.
    for (std::size_t i = 0; i < _endOfFrame.size(); ++i) {
        // Copied, because OnDestroy may queue more nodes and reallocate the vector.
        const DestroyRequest request = _endOfFrame[i];
        if (Node* node = StillToDestroy(request)) {
            node->DestroyNow();
        }
    }
    _endOfFrame.clear();
}

void Runtime::RunEndOfFrameCallbacks()
{
    for (std::size_t i = 0, count = _endOfFrameCallbacks.size(); i < count; ++i) {
        const std::function<void()>& callback = *_endOfFrameCallbacks[i].callback;
        if (_endOfFrameCallbacks[i].id != 0 && callback) {
            callback();
        }
    }
    if (_hasRemovedCallbacks) {
        std::erase_if(_endOfFrameCallbacks, [](const EndOfFrameCallback& entry) { return entry.id == 0; });
        _hasRemovedCallbacks = false;
    }
}

void Runtime::FreeBuried()
{
    // A destructor may bury more; keep going until nothing is left.
    while (!_buriedNodes.empty() || !_buriedBehaviours.empty()) {
        // Moved to locals so that destructors which bury more fill the emptied members, not the
        // vectors being destroyed. Behaviours, declared last, go before the nodes.
        const std::vector<std::unique_ptr<Node>> nodes = std::move(_buriedNodes);
        const std::vector<std::unique_ptr<Behaviour>> behaviours = std::move(_buriedBehaviours);
        _buriedNodes.clear();
        _buriedBehaviours.clear();
    }
}

}  // namespace zarnavo::platform
