#pragma once

#include "platform/behaviour.h"
#include "platform/runtime.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zarnavo::platform::testing {

// Runs a runtime at exactly 60 frames a second, counting frames from the runtime's own.
inline void RunFrames(Runtime& runtime, int count)
{
    for (int i = 0; i < count; ++i) {
        runtime.RunFrame(static_cast<double>(runtime.FrameIndex() + 1) / 60.0);
    }
}

// A behaviour that counts its hooks, remembers the frames of its Update calls, and runs an
// optional action from each hook.
class Probe : public Behaviour {
public:
    explicit Probe(bool update = true, bool fixedUpdate = false)
    {
        SetUpdateEnabled(update);
        SetFixedUpdateEnabled(fixedUpdate);
    }

    int awakes = 0;
    int starts = 0;
    int updates = 0;
    int fixedUpdates = 0;
    int destroys = 0;
    float lastDt = 0.0f;
    std::vector<std::uint64_t> updateFrames;
    std::function<void(Probe&)> onStart;
    std::function<void(Probe&)> onUpdate;
    std::function<void(Probe&)> onFixedUpdate;
    std::function<void(Probe&)> onDestroy;

protected:
    void Awake() override { ++awakes; }
    void Start() override
    {
        ++starts;
        if (onStart) {
            onStart(*this);
        }
    }
    void Update(float dt) override
    {
        ++updates;
        lastDt = dt;
        updateFrames.push_back(GetRuntime()->FrameIndex());
        if (onUpdate) {
            onUpdate(*this);
        }
    }
    void FixedUpdate(float dt) override
    {
        ++fixedUpdates;
        lastDt = dt;
        if (onFixedUpdate) {
            onFixedUpdate(*this);
        }
    }
    void OnDestroy() override
    {
        ++destroys;
        if (onDestroy) {
            onDestroy(*this);
        }
    }
};

}  // namespace zarnavo::platform::testing
