#pragma once

#include "platform/behaviour.h"
#include "platform/completions.h"
#include "platform/frame_timer.h"
#include "platform/node.h"
#include "platform/node_handle.h"
#include "platform/sequence.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zarnavo::platform {

// Owns the scene tree and the frame timer and runs the frames. One frame, in this order:
//   1. input: the input handler (pointer and key events, delivered by the backend);
//   2. completions: the answers and events the services posted since the last frame, in the order
//      they were posted (see CompletionQueue and Pending), and the app's moves between the
//      foreground and the background (OnApplicationPause);
//   3. Start of the behaviours that joined since the last frame;
//   4. the fixed steps this frame owes, each calling FixedUpdate in turn;
//   5. Update, once;
//   6. the sequences whose wait is over (also those whose awaited answer arrived in phase 2);
//   7. the delayed destructions that are due;
//   8. the destructions asked for during the frame (Destroy);
//   9. the end-of-frame callbacks (the game flushes its preferences there);
//  10. rendering: the renderer, which draws the tree.
// Everything runs on the main thread, except that services may post to the completion queue from
// any thread. Callbacks may change the tree in any way while it runs:
// behaviours and sequences added during a phase are first called in a later one, and removed ones
// are not called again.
class Runtime {
public:
    // startTime: the clock reading the first frame is measured from.
    explicit Runtime(double startTime = 0.0);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The root of the tree, named "Root"; it is never destroyed before the runtime.
    Node& Root() { return *_root; }
    const Node& Root() const { return *_root; }

    FrameTimer& Timer() { return _timer; }
    const FrameTimer& Timer() const { return _timer; }
    double RunningTime() const { return _timer.RunningTime(); }
    float FrameDt() const { return static_cast<float>(_timer.FrameDt()); }
    // The frame being run or last run; 0 before the first.
    std::uint64_t FrameIndex() const { return _timer.FrameCount(); }
    bool IsInFrame() const { return _isInFrame; }

    // Runs one frame. frameTime is the clock reading (seconds) at its start: the desktop backend
    // passes its monotonic clock, the headless backend exact multiples of 1/60 s. Ignored when called
    // from inside a frame.
    void RunFrame(double frameTime);

    // The queue the services post their answers to; its work runs in phase 2 of the next frame.
    CompletionQueue& Completions() { return _completions; }

    // The backend says the app went to the background (true: minimised, hidden, or a script's
    // `background`) or came back to the foreground (false). Every behaviour's OnApplicationPause
    // hears of it in the completions phase of the next frame; a repeat of the current state is
    // ignored. May be called from inside a frame.
    void SetApplicationPaused(bool paused);
    bool IsApplicationPaused() const { return _isPaused; }

    // Phase 1 of every frame. Set at start-up, not from inside the handler itself.
    void SetInputHandler(std::function<void()> handler) { _inputHandler = std::move(handler); }
    // Phase 9 of every frame. Set at start-up, not from inside the renderer itself.
    void SetRenderer(std::function<void()> renderer) { _renderer = std::move(renderer); }

    // Adds a callback that runs at the end of every frame, in the order added; returns its id.
    std::uint32_t AddEndOfFrameCallback(std::function<void()> callback);
    // Removes an end-of-frame callback (also from inside one); unknown ids are ignored.
    void RemoveEndOfFrameCallback(std::uint32_t id);

private:
    friend class Behaviour;
    friend class Node;
    friend class SequencePromise;

    // A list of registered items that may gain and lose items while it is walked: a removed item
    // leaves a hole, and holes are closed after the walk. Each item keeps its index in Slot.
    template <class T, std::int32_t T::*Slot>
    class SlotList {
    public:
        std::size_t Size() const { return _items.size(); }
        T* At(std::size_t index) const { return _items[index]; }
        void Set(T& item, bool isIn)
        {
            if (isIn) {
                Add(item);
            } else {
                Remove(item);
            }
        }
        void Add(T& item)
        {
            if (item.*Slot < 0) {
                item.*Slot = static_cast<std::int32_t>(_items.size());
                _items.push_back(&item);
            }
        }
        void Remove(T& item)
        {
            if (item.*Slot >= 0) {
                _items[static_cast<std::size_t>(item.*Slot)] = nullptr;
                item.*Slot = -1;
                _hasHoles = true;
            }
        }
        void Compact()
        {
            if (!_hasHoles) {
                return;
            }
            std::size_t kept = 0;
            for (T* item : _items) {
                if (item != nullptr) {
                    item->*Slot = static_cast<std::int32_t>(kept);
                    _items[kept++] = item;
                }
            }
            _items.resize(kept);
            _hasHoles = false;
        }

    private:
        std::vector<T*> _items;
        bool _hasHoles = false;
    };

    struct DestroyRequest {
        NodeHandle node;
        std::uint32_t attachSerial;
        double time;
    };

    struct EndOfFrameCallback {
        std::uint32_t id;
        std::unique_ptr<std::function<void()>> callback;
    };

    void UpdateRegistration(Behaviour& behaviour);
    void Unregister(Behaviour& behaviour);
    void Register(SequencePromise& sequence);
    void Unregister(SequencePromise& sequence);
    void QueueDestroy(Node& node);
    void QueueDestroyAt(Node& node, double time);
    void Bury(std::unique_ptr<Node> node) { _buriedNodes.push_back(std::move(node)); }
    void Bury(std::unique_ptr<Behaviour> behaviour) { _buriedBehaviours.push_back(std::move(behaviour)); }
    Node* StillToDestroy(const DestroyRequest& request) const;

    void NotifyApplicationPause(bool paused);
    void StartBehaviours();
    void RunFixedStep(float dt);
    void RunUpdates(float dt);
    void ResumeSequences();
    void DestroyDueNodes();
    void DestroyQueuedNodes();
    void RunEndOfFrameCallbacks();
    void FreeBuried();

    FrameTimer _timer;
    CompletionQueue _completions;
    std::unique_ptr<Node> _root;
    SlotList<Behaviour, &Behaviour::_startSlot> _starting;
    SlotList<Behaviour, &Behaviour::_updateSlot> _updating;
    SlotList<Behaviour, &Behaviour::_fixedSlot> _fixed;
    SlotList<SequencePromise, &SequencePromise::_slot> _sequences;
    std::vector<DestroyRequest> _endOfFrame;
    std::vector<DestroyRequest> _delayed;
    std::vector<DestroyRequest> _due;
    std::vector<std::unique_ptr<Node>> _buriedNodes;
    std::vector<std::unique_ptr<Behaviour>> _buriedBehaviours;
    std::vector<EndOfFrameCallback> _endOfFrameCallbacks;
    bool _hasRemovedCallbacks = false;
    std::uint32_t _nextCallbackId = 1;
    std::function<void()> _inputHandler;
    std::function<void()> _renderer;
    bool _isInFrame = false;
    bool _isPaused = false;
};

}  // namespace zarnavo::platform
