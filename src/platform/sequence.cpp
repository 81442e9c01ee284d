/*
 * Records in a sequence's promise what it waits for, stamped with the current frame for the
 * runtime to test later, and lets handles query or stop a sequence through its node.
 */
#include "platform/sequence.h"

#include "platform/node.h"
#include "platform/runtime.h"

namespace zarnavo::platform {

void SequencePromise::BeginWait(SequenceWait::Kind kind)
{
    _wait = {};
    _wait.kind = kind;
    _wait.frame = _runtime != nullptr ? _runtime->FrameIndex() : 0;
}

void SequencePromise::WaitForNextFrame()
{
    BeginWait(SequenceWait::Kind::Frame);
}

void SequencePromise::WaitForSeconds(double seconds)
{
    BeginWait(SequenceWait::Kind::Time);
    const double now = _runtime != nullptr ? _runtime->RunningTime() : 0.0;
    // Not-a-number fails the comparison and so counts as 0; 0.5 asked for at 2.0 gives 2.5.
    _wait.time = now + (seconds > 0.0 ? seconds : 0.0);
}

void SequencePromise::WaitForCondition(bool (*isOver)(void* context), void* context)
{
    BeginWait(SequenceWait::Kind::Condition);
    _wait.isOver = isOver;
    _wait.context = context;
}

bool SequenceHandle::IsRunning() const
{
    const Node* node = _node.Get();
    return node != nullptr && node->HasSequence(_id);
}

void SequenceHandle::Stop()
{
    if (Node* node = _node.Get()) {
        node->StopSequence(_id);
    }
}

}  // namespace zarnavo::platform
