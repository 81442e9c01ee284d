#pragma once

#include "app/scene.h"
#include "engine/game.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/script_verbs.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/ui_parts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace zarnavo::testing {

// The first start of the tests that play the whole scene: 1 March 2025, 10:00 UTC.
inline const platform::UtcTime SCENE_START =
    std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{10};

// Runs one play-script line of a fake service, such as "consent-status required" for the ads.
inline void RunFakeLine(platform::headless::ScriptableFake& fake, const std::string& line)
{
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    std::string failure;
    ASSERT_TRUE(fake.RunVerb(verb, args, failure)) << line << ": " << failure;
}

// The whole game on the headless platform, with taps by node name as a play script gives them.
class SceneFixture : public ::testing::Test {
protected:
    platform::MemoryPrefs prefs;
    platform::headless::HeadlessPlatform headless{SCENE_START, prefs};
    platform::PointerInput input{headless.runtime.Root()};
    engine::Game* game = nullptr;

    // Builds the scene and runs its first frame.
    engine::Game& Build()
    {
        game = &app::BuildScene(headless.runtime, headless.services);
        headless.RunFrame();
        return *game;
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
    std::string TextOf(std::string_view name) const
    {
        const platform::Node* node = Find(name);
        const auto* label = node != nullptr ? node->GetBehaviour<platform::Label>() : nullptr;
        return label != nullptr ? label->text : "(none)";
    }
    void Ads(const std::string& line) { RunFakeLine(headless.ads, line); }
    // How many calls of that name the game made of the fake ad SDKs.
    int AdCalls(std::string_view call) const
    {
        const std::string key = "\"call\":\"" + std::string(call) + "\"";
        int count = 0;
        for (const auto& made : headless.ads.Calls()) count += made.find(key) != std::string::npos ? 1 : 0;
        return count;
    }
};

}  // namespace zarnavo::testing
