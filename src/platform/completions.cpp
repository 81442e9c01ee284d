#include "platform/completions.h"

#include <utility>

namespace zarnavo::platform {

void CompletionQueue::Poster::Post(std::function<void()> work) const
{
    if (_core == nullptr || !work) return;
    const std::lock_guard lock(_core->mutex);
    if (!_core->isClosed) _core->posted.push_back(std::move(work));
}

CompletionQueue::CompletionQueue() : _core(std::make_shared<Poster::Core>()) {}

CompletionQueue::~CompletionQueue()
{
    Close();
}

std::size_t CompletionQueue::RunPosted()
{
    {
        const std::lock_guard lock(_core->mutex);
        _running.swap(_core->posted);
    }
    const std::size_t count = _running.size();
    for (auto& work : _running) {
        // Moved out first: the work may release the last reference to what it captured.
        const std::function<void()> item = std::move(work);
        item();
    }
    _running.clear();
    return count;
}

void CompletionQueue::Close()
{
    std::vector<std::function<void()>> dropped;
    {
        const std::lock_guard lock(_core->mutex);
        _core->isClosed = true;
        dropped.swap(_core->posted);
    }
    // Destroyed outside the lock: a captured value's destructor may post again.
}

}  // namespace zarnavo::platform
