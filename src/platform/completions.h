#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zarnavo::platform {

// The road by which answers of the services reach the game: a service, on any thread, posts a
// piece of work; the runtime runs the posted work on the main thread in the completions phase of
// its next frame, in the order it was posted. So an answer never runs inside the call that asked
// for it, however fast the service is.
class CompletionQueue {
public:
    // What a service keeps to post to the queue. Copyable and safe on any thread; it outlives the
    // queue harmlessly: once the runtime is gone, posted work is dropped unrun.
    class Poster {
    public:
        Poster() = default;
        // Queues work for the next completions phase. A default Poster drops it.
        void Post(std::function<void()> work) const;

    private:
        friend class CompletionQueue;
        struct Core;
        explicit Poster(std::shared_ptr<Core> core) : _core(std::move(core)) {}
        std::shared_ptr<Core> _core;
    };

    CompletionQueue();
    ~CompletionQueue();
    CompletionQueue(const CompletionQueue&) = delete;
    CompletionQueue& operator=(const CompletionQueue&) = delete;

    Poster GetPoster() const { return Poster(_core); }
    void Post(std::function<void()> work) const { GetPoster().Post(std::move(work)); }

    // Runs the work posted before this call, oldest first, and returns how much ran; work posted
    // while it runs waits for the next call. Main thread only; called by the runtime.
    std::size_t RunPosted();
    // Drops everything posted and everything posted from now on.
    void Close();

private:
    std::shared_ptr<Poster::Core> _core;
    std::vector<std::function<void()>> _running;
};

struct CompletionQueue::Poster::Core {
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    bool isClosed = false;
};

}  // namespace zarnavo::platform
