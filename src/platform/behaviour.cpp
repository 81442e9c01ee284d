/*
 * Passes a behaviour's switches and sequences on to its node. Without a node, a switch is only
 * stored, a sequence yields an empty handle and the runtime is null.
 */
#include "platform/behaviour.h"

#include "platform/node.h"

namespace zarnavo::platform {

Runtime* Behaviour::GetRuntime() const
{
    return _node != nullptr ? _node->GetRuntime() : nullptr;
}

void Behaviour::SetEnabled(bool enabled)
{
    // Stored before the sync, since the node is handed only the behaviour, not the new value.
    _isEnabled = enabled;
    SyncRegistration();
}

void Behaviour::SetUpdateEnabled(bool enabled)
{
    _isUpdateEnabled = enabled;
    SyncRegistration();
}

void Behaviour::SetFixedUpdateEnabled(bool enabled)
{
    _isFixedUpdateEnabled = enabled;
    SyncRegistration();
}

SequenceHandle Behaviour::StartSequence(Sequence sequence)
{
    if (_node == nullptr) {
        return {};
    }
    return _node->StartSequenceFor(std::move(sequence), this);
}

void Behaviour::SyncRegistration()
{
    if (_node != nullptr) {
        _node->SyncRegistration(*this);
    }
}

}  // namespace zarnavo::platform
