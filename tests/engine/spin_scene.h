/*
 * Builds a playable scene around a real Game without the full application start. The constructor
 * order matters: sprites, layers and game come first, then one frame starts the game, and only
 * then are reels, covers and counters made from its state and hooked into its fields. From there a
 * test calls the game, runs frames through the rig, and the reels report back to the game through
 * their callbacks.
 */
#pragma once

#include "engine/game.h"
#include "engine/item.h"
#include "engine/reel.h"
#include "support/headless_rig.h"
#include "ui/widgets/effect.h"
#include "ui/widgets/number.h"
#include "ui/widgets/result_pop.h"

#include <string>

namespace zarnavo::testing {

// A small scene with what a spin needs: the two layers, the game, twelve reels in clipping panels,
// four machine covers, the credit and win counters, the bet label and the result-banner template.
// The game starts on the first frame.
class SpinScene {
public:
    // The prefs come in by reference, so a test can store values beforehand and read the results
    // afterwards. The same seed with the same prefs repeats the same draws.
    explicit SpinScene(platform::SecurePrefs& prefs, std::uint64_t seed = 1,
                       platform::UtcTime now = platform::UtcTime{std::chrono::seconds{1740823200}})
        : headless(now, prefs, seed)
    {
        AddSprites();
        auto& root = headless.runtime.Root();
        gameView = &root.CreateChild("GameView");
        coverView = &root.CreateChild("CoverView");
        game = &root.CreateChild("Game").AddBehaviour<engine::Game>(headless.services);
        headless.RunFrame();  // the start-up
        // Must follow the start-up frame, as it reads the game's stops, credit and bet.
        BuildMachines();
    }

    // Indexes are not checked: m must be below MACHINE and k below REEL_COUNT.
    engine::Reel& ReelAt(int m, int k) { return *game->__reels[m][k]; }

    // Declared first, so it is built before the pointers below are set; they only borrow nodes and
    // behaviours from its tree.
    HeadlessRig headless;
    platform::Node* gameView = nullptr;
    platform::Node* coverView = nullptr;
    engine::Game* game = nullptr;

private:
    void AddSprites()
    {
        auto& atlas = headless.resources.Atlas();
        for (int code = 0; code < engine::SYMBOL_COUNT; ++code) {
            atlas.Add({"item_" + std::to_string(code), 120, 80});
            atlas.Add({"item_" + std::to_string(code) + "_on", 120, 80});
        }
        atlas.Add({"machine_cover_on", 300, 300});
        for (const char* banner :
             {"txt_super", "txt_triple", "txt_awesome", "txt_twins", "txt_triplets", "txt_quadruplets"}) {
            headless.resources.AddSprite(banner, 400, 120);
        }
    }

    void BuildMachines()
    {
        for (int m = 0; m < engine::MACHINE; ++m) {
            auto& machine = gameView->CreateChild("Machine_" + std::to_string(m));
            for (int k = 0; k < engine::REEL_COUNT; ++k) {
                auto& panel = machine.CreateChild("Panel");
                // The height is three times the 80 of the item sprites.
                panel.SetSize({100.0f, 240.0f});
                panel.AddBehaviour<platform::RectClip>();
                auto& node = panel.CreateChild("Reel_" + std::to_string(m) + "_" + std::to_string(k));
                auto& reel = node.AddBehaviour<engine::Reel>(game->GetFactory());
                // Starts each reel on the stop the game already holds for it, so both agree before
                // the first spin.
                reel.InitReel(m, k, engine::REEL[k], game->_reelIndex[m][k]);
                // The lambdas copy the game pointer and do not capture the scene.
                reel.SetCallback(
                    [g = game](int machineNo, int gap, int index) { g->OnReelBroken(machineNo, gap, index); },
                    [g = game](int machineNo, int index) { g->OnReelStopped(machineNo, index); });
                game->__reels[m][k] = &reel;
            }
            game->__covers[m] = &machine.CreateChild("Cover").AddBehaviour<ui::Effect>(game->GetFactory());
        }
        game->creditNumber = &AddCounter("Credit", game->_credit);
        game->winNumber = &AddCounter("Win", 0);
        game->creditNumber->SetAudio([g = game] { g->PlaySound(g->creditSound, 0.5f, 0.0f); });
        auto bet =
            game->CreateLabel("Bet", engine::NUMBER_FONT, std::to_string(game->_bet), 45, platform::Color{1, 0, 0, 1},
                              platform::Vec2{100, 100}, platform::TextAnchor::MiddleCenter, 1.0f);
        // Fetched before the move below, which hands the node over to the view.
        game->betNumber = bet->GetBehaviour<platform::Label>();
        gameView->AddChild(std::move(bet));

        auto pop = std::make_unique<platform::Node>("ResultPop");
        pop->AddChild(game->CreateImage("ResultImage", "", {0, 0}, platform::ImageType::Simple));
        pop->AddBehaviour<ui::ResultPopScript>(game->GetFactory());
        // The template is held by the game and not put under gameView, so looking for ResultPop
        // there finds nothing until a banner is shown.
        game->_resultPop = std::move(pop);
    }

    ui::Number& AddCounter(const char* name, std::int64_t value)
    {
        auto node = game->CreateLabel(name, engine::NUMBER_FONT, "", 45, platform::Color{1, 0, 0, 1},
                                      platform::Vec2{200, 100}, platform::TextAnchor::MiddleRight, 1.0f);
        // The reference stays good after the move, since only ownership of the node changes hands.
        auto& number = node->AddBehaviour<ui::Number>();
        gameView->AddChild(std::move(node));
        number.SetNumber(value);
        return number;
    }
};

}  // namespace zarnavo::testing
