#pragma once

#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/standin/standin_screen.h"
#include "support/headless_rig.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zarnavo::testing {

// A stand-in service's test bench: the headless runtime with the stand-in layer, a node that owns
// the service's answers, and taps on the stand-in's buttons by name as a play script gives them.
struct StandInRig {
    explicit StandInRig(platform::UtcTime start) : headless(start, prefs)
    {
        owner = &headless.runtime.Root().CreateChild("Owner");
        platform::standin::Layer::Create(headless.runtime, headless.resources, {640, 1136});
    }

    platform::Node* Find(std::string_view name) const { return headless.runtime.Root().FindDescendant(name); }
    void Tap(std::string_view name)
    {
        const platform::Node* node = Find(name);
        ASSERT_NE(node, nullptr) << name;
        const platform::Vec2 at = platform::WorldTransformOf(*node).position;
        input.Press(at);
        input.Release(at);
        headless.RunFrame();
    }
    void Wait(double seconds) { headless.Advance(seconds); }

    platform::MemoryPrefs prefs;
    HeadlessRig headless;
    platform::PointerInput input{headless.runtime.Root()};
    platform::Node* owner = nullptr;
};

}  // namespace zarnavo::testing
