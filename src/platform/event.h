#pragma once

#include "platform/completions.h"
#include "platform/node.h"
#include "platform/node_handle.h"

#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace zarnavo::platform {

// An event a service raises any number of times (a banner loaded, an ad closed): the game subscribes
// with a handler tied to a node, the service raises it from any thread, and every handler whose node
// still exists hears it in the completions phase of the next frame, in the order the events were
// raised. Copies share their subscribers. Subscribing is for the main thread.
template <class... Args>
class Event {
public:
    Event() = default;
    explicit Event(CompletionQueue::Poster queue) : _core(std::make_shared<Core>()), _queue(std::move(queue)) {}

    // Calls `handler` for every later Raise while `owner` exists.
    void Subscribe(Node& owner, std::function<void(const Args&...)> handler)
    {
        if (_core == nullptr || !handler) return;
        _core->handlers.push_back({owner.Handle(), std::move(handler)});
    }
    // Forgets every handler.
    void Clear()
    {
        if (_core != nullptr) _core->handlers.clear();
    }

    // Posts the event with its arguments; handlers subscribed by the time it is delivered hear it.
    void Raise(Args... args) const
    {
        if (_core == nullptr) return;
        _queue.Post([core = _core, values = std::make_tuple(std::move(args)...)] {
            // A copy of the list: a handler may subscribe or clear.
            const std::vector<Handler> handlers = core->handlers;
            for (const Handler& handler : handlers) {
                if (handler.owner.IsAlive()) std::apply(handler.run, values);
            }
        });
    }

private:
    struct Handler {
        NodeHandle owner;
        std::function<void(const Args&...)> run;
    };
    struct Core {
        std::vector<Handler> handlers;
    };

    std::shared_ptr<Core> _core;
    CompletionQueue::Poster _queue;
};

}  // namespace zarnavo::platform
