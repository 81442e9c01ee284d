#pragma once

#include "platform/completions.h"
#include "platform/node_handle.h"
#include "platform/sequence.h"

#include <atomic>
#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zarnavo::platform {

template <class T>
class Pending;
template <class T>
class Resolver;

namespace detail {

// What a Pending and its Resolver share. `value` and `continuations` belong to the main thread;
// `isResolved` is the one field a service's thread touches.
template <class T>
struct PendingState {
    struct Continuation {
        NodeHandle owner;
        std::function<void(const T&)> run;
    };

    explicit PendingState(CompletionQueue::Poster queue) : poster(std::move(queue)) {}

    // Runs in the completions phase: the answer becomes visible, then the continuations run in the
    // order they were given, each only while its node exists.
    void Deliver(T answer)
    {
        value.emplace(std::move(answer));
        std::vector<Continuation> waiting = std::move(continuations);
        continuations.clear();
        for (const Continuation& continuation : waiting) RunFor(continuation);
    }

    void RunFor(const Continuation& continuation) const
    {
        if (continuation.owner.IsAlive() && value) continuation.run(*value);
    }

    CompletionQueue::Poster poster;
    std::atomic<bool> isResolved{false};
    std::optional<T> value;
    std::vector<Continuation> continuations;
};

}  // namespace detail

// The answer a service gives later: the game asks, gets a Pending at once, and the answer arrives in
// the completions phase of a later frame (never inside the call that asked). The game either awaits
// it in a Sequence,
//     const ConsentStatus status = co_await consent.Update(request);
// or gives it a continuation tied to a node, which is dropped unrun if that node is gone by then:
//     consent.Update(request).Then(popupNode, [this](const ConsentStatus& status) { ... });
// Copies share one answer. Main thread only; the service resolves it through its Resolver.
template <class T>
class Pending {
public:
    // A pending that never completes (a service that was never asked).
    Pending() = default;

    // True once the answer has been delivered.
    bool IsDone() const { return _state != nullptr && _state->value.has_value(); }
    // The answer; only once IsDone.
    const T& Value() const
    {
        assert(IsDone());
        return *_state->value;
    }

    // Runs `continuation` with the answer in the completions phase that delivers it, or, when the
    // answer is already there, in the next completions phase; either way only if `owner` still
    // exists then.
    const Pending& Then(Node& owner, std::function<void(const T&)> continuation) const
    {
        if (_state == nullptr || !continuation) return *this;
        typename detail::PendingState<T>::Continuation entry{HandleOf(owner), std::move(continuation)};
        if (IsDone()) {
            _state->poster.Post([state = _state, entry = std::move(entry)] { state->RunFor(entry); });
        } else {
            _state->continuations.push_back(std::move(entry));
        }
        return *this;
    }

    // co_await in a Sequence: goes on at once with an answer that is already there; otherwise the
    // sequence resumes in the sequences phase of the frame that delivers it (which follows the
    // completions phase), and no earlier than the next frame.
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<detail::PendingState<T>> state) : _state(std::move(state)) {}
        bool await_ready() const noexcept { return _state != nullptr && _state->value.has_value(); }
        void await_suspend(coro::coroutine_handle<SequencePromise> handle)
        {
            handle.promise().WaitForCondition(&IsOver, this);
        }
        const T& await_resume() const { return *_state->value; }

    private:
        static bool IsOver(void* self)
        {
            const auto& state = static_cast<Awaiter*>(self)->_state;
            return state != nullptr && state->value.has_value();
        }
        std::shared_ptr<detail::PendingState<T>> _state;
    };
    Awaiter operator co_await() const { return Awaiter(_state); }

private:
    friend class Resolver<T>;
    explicit Pending(std::shared_ptr<detail::PendingState<T>> state) : _state(std::move(state)) {}

    std::shared_ptr<detail::PendingState<T>> _state;
};

// The service's side of a Pending: resolving posts the answer to the runtime's completion queue,
// from any thread. Only the first Resolve counts; later ones are ignored.
template <class T>
class Resolver {
public:
    Resolver() = default;

    // Makes a new pending answer delivered through `queue`, and its resolver.
    static std::pair<Pending<T>, Resolver<T>> Make(CompletionQueue::Poster queue)
    {
        auto state = std::make_shared<detail::PendingState<T>>(std::move(queue));
        return {Pending<T>(state), Resolver<T>(state)};
    }

    // Whether Resolve has been called (by any thread).
    bool IsResolved() const { return _state == nullptr || _state->isResolved.load(); }

    // Hands the answer over; it reaches the game in the next completions phase. Returns false (and
    // drops the answer) when it was resolved before.
    bool Resolve(T answer) const
    {
        if (_state == nullptr || _state->isResolved.exchange(true)) return false;
        _state->poster.Post(
            [state = _state, answer = std::move(answer)]() mutable { state->Deliver(std::move(answer)); });
        return true;
    }

private:
    explicit Resolver(std::shared_ptr<detail::PendingState<T>> state) : _state(std::move(state)) {}

    std::shared_ptr<detail::PendingState<T>> _state;
};

}  // namespace zarnavo::platform
