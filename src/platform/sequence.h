#pragma once

#include "platform/node_handle.h"
#include "platform/portable.h"

#include <cstdint>
#include <exception>
#include <utility>

namespace zarnavo::platform {

class Behaviour;
class Node;
class Runtime;
class Sequence;

// What a suspended sequence waits for. The runtime looks at it once per frame, in the sequences
// phase; every wait lasts at least until the frame after the one it began in.
struct SequenceWait {
    enum class Kind : std::uint8_t {
        Start,      // not yet run: begins at the next sequences phase
        Frame,      // the next frame
        Time,       // a running time
        Condition,  // a test that the runtime polls
    };

    Kind kind = Kind::Start;
    std::uint64_t frame = 0;                  // the frame in which the wait began
    double time = 0.0;                        // Time: the running time at which it is over
    bool (*isOver)(void* context) = nullptr;  // Condition
    void* context = nullptr;
};

// The promise of a Sequence coroutine; awaitables reach it from await_suspend to say what they wait
// for. The owning node and the runtime manage the rest.
class SequencePromise {
public:
    Sequence get_return_object() noexcept;
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    [[noreturn]] void unhandled_exception() noexcept { std::terminate(); }

    // Called from await_suspend: resume in the next frame.
    void WaitForNextFrame();
    // Called from await_suspend: resume once the running time has advanced by this many seconds
    // (negative or not-a-number counts as 0, which still means the next frame).
    void WaitForSeconds(double seconds);
    // Called from await_suspend: resume in the first later frame in which isOver(context) answers
    // true. The context must live as long as the wait (the awaiter itself, usually).
    void WaitForCondition(bool (*isOver)(void* context), void* context);

private:
    friend class Node;
    friend class Runtime;

    void BeginWait(SequenceWait::Kind kind);

    Node* _owner = nullptr;
    const Behaviour* _behaviour = nullptr;  // the behaviour that started it, if any
    Runtime* _runtime = nullptr;
    std::uint64_t _id = 0;
    std::int32_t _slot = -1;
    SequenceWait _wait;
    bool _isRunning = false;
    bool _isStopRequested = false;
};

// A coroutine task that runs on a node: written as a function returning Sequence that uses
// co_await WaitSeconds(..), NextFrame() or WaitUntil(..), and handed to Node::StartSequence (or
// Behaviour::StartSequence), which owns it from then on. It runs on the main thread in the frame
// loop, is resumed only in the runtime's sequences phase, and is destroyed (frame freed, never
// resumed again) when it finishes, is stopped, or its node is destroyed. A Sequence that is never
// started is destroyed without having run.
class [[nodiscard]] Sequence {
public:
    using promise_type = SequencePromise;
    using Handle = coro::coroutine_handle<SequencePromise>;

    Sequence() = default;
    Sequence(Sequence&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Sequence& operator=(Sequence&& other) noexcept
    {
        if (this != &other) {
            Reset();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { Reset(); }

    bool IsValid() const { return static_cast<bool>(_handle); }

private:
    friend class SequencePromise;
    friend class Node;

    explicit Sequence(Handle handle) : _handle(handle) {}

    void Reset()
    {
        if (_handle) {
            _handle.destroy();
            _handle = {};
        }
    }
    Handle Release() { return std::exchange(_handle, {}); }

    Handle _handle;
};

inline Sequence SequencePromise::get_return_object() noexcept
{
    return Sequence(Sequence::Handle::from_promise(*this));
}

// A weak reference to a started sequence, to ask whether it still runs or to stop it.
class SequenceHandle {
public:
    SequenceHandle() = default;

    // True until the sequence finishes, is stopped, or its node is destroyed.
    bool IsRunning() const;
    // Ends the sequence: its frame is destroyed at once, or, when the sequence stops itself, at its
    // next co_await (the code up to there still runs).
    void Stop();

private:
    friend class Node;

    SequenceHandle(NodeHandle node, std::uint64_t id) : _node(std::move(node)), _id(id) {}

    NodeHandle _node;
    std::uint64_t _id = 0;
};

// co_await WaitSeconds(0.5): resumes once the runtime's running time has advanced by the given
// seconds, in the first frame where it has; never before the next frame.
class WaitSeconds {
public:
    explicit WaitSeconds(double seconds) : _seconds(seconds) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::coroutine_handle<SequencePromise> handle) const
    {
        handle.promise().WaitForSeconds(_seconds);
    }
    void await_resume() const noexcept {}

private:
    double _seconds;
};

// co_await NextFrame(): resumes in the sequences phase of the next frame.
class NextFrame {
public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::coroutine_handle<SequencePromise> handle) const { handle.promise().WaitForNextFrame(); }
    void await_resume() const noexcept {}
};

// co_await WaitUntil([&] { return done; }): goes on at once if the condition already holds,
// otherwise resumes in the first later frame in which it holds. The condition is polled once per
// frame while the sequence waits, so it should be cheap. Awaitables for work that completes
// elsewhere (a web request answered on the main thread, say) are built the same way, on
// SequencePromise::WaitForCondition.
template <class Condition>
class WaitUntil {
public:
    explicit WaitUntil(Condition condition) : _condition(std::move(condition)) {}

    bool await_ready() { return static_cast<bool>(_condition()); }
    void await_suspend(coro::coroutine_handle<SequencePromise> handle)
    {
        handle.promise().WaitForCondition(&IsOver, this);
    }
    void await_resume() const noexcept {}

private:
    static bool IsOver(void* self) { return static_cast<bool>(static_cast<WaitUntil*>(self)->_condition()); }

    Condition _condition;
};

}  // namespace zarnavo::platform
