/*
 * Plays a single spin without a window and reports it as text. The profile is opened first and
 * closed last, with the platform and the scene built on it in between. The outcome is printed as
 * soon as the spin has started, and the frames that follow only play it out until the credits can
 * be shown. The exit code tells whether the profile worked, not whether the spin won or was even
 * affordable.
 */
#include "app/headless_run.h"

#include "app/assets_location.h"
#include "app/profile.h"
#include "app/scene.h"
#include "engine/game.h"
#include "engine/symbols.h"
#include "platform/headless/headless_platform.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace zarnavo::app {

namespace {

void PrintOutcome(const engine::Game& game)
{
    // The bet counts per machine: a bet of 5 on 4 machines is shown as 20 credits charged.
    std::printf("Spin: %d credits charged, luck chance %d%%\n", game._bet * engine::MACHINE, game._chance);
    for (int m = 0; m < engine::MACHINE; ++m) {
        const auto& item = game._reelItem[m];
        // The line shown is the entry at index 1 of each of the three reels.
        std::printf("  machine %d  stops %-8s  line %-10s %-10s %-10s  type %3d  win %d\n", m,
                    engine::ReelText(game._reelIndex[m]).c_str(), engine::SymbolName(item[0][1]),
                    engine::SymbolName(item[1][1]), engine::SymbolName(item[2][1]), game._winType[m][0],
                    game._machineWin[m]);
    }
    for (const auto& group : game._identicals) {
        std::string machines;
        // The comma goes before every entry but the first: machines 0 and 2 give "0, 2", and their
        // group of two is shown as "each win x2".
        for (int i = 0; i < group.size; ++i) machines += (i ? ", " : "") + std::to_string(group.machines[i]);
        std::printf("  identical lines: machines %s, each win x%d\n", machines.c_str(), group.size);
    }
    std::printf("Total win: %d\n", game._win);
}

}  // namespace

int RunHeadlessSpin(const std::filesystem::path& profileDir, const std::filesystem::path& assetDir,
                    platform::Durability durability)
{
    auto profile = OpenProfile(profileDir, durability);
    if (!profile) return 1;

    const platform::SystemClock systemClock;
    platform::headless::HeadlessPlatform headless(systemClock.UtcNow(), *profile);
    PrepareHeadlessGame(headless, assetDir, std::cerr);
    engine::Game& game = BuildScene(headless.runtime, headless.services);
    headless.RunFrame();

    std::printf("Zarnavo %s, profile %s\n", engine::PROJECT_VERSION, profileDir.c_str());
    std::printf("Credits %lld, bet %d, spins played %d\n", static_cast<long long>(game._credit), game._bet,
                profile->GetInt(engine::KEY_SPIN_COUNT, 0));
    // A refused spin is not reported by a return value; it shows in `isSpinning` staying false.
    game.StartSpin();
    if (game.isSpinning) {
        PrintOutcome(game);
        // Play the spin out, frame by frame, until the reels have landed and the win is counted.
        for (int frame = 0; frame < 60 * 60 && game.isSpinning; ++frame) headless.RunFrame();
        // Said only of what reached the disk: a save still waiting to be retried is tried now.
        const std::string stored = profile->SaveNow() ? "stored" : "not stored: " + profile->SaveFailure();
        std::printf("Credits after the spin: %lld (%s), spins played %d\n", static_cast<long long>(game._credit),
                    stored.c_str(), profile->GetInt(engine::KEY_SPIN_COUNT, 0));
    } else {
        std::printf("Not enough credits for a spin at bet %d: the free-credits popup would open.\n", game._bet);
    }
    // A failure to close the profile turns the exit code to 1 even after a spin that was played
    // and printed.
    return CloseProfile(*profile) ? 0 : 1;
}

}  // namespace zarnavo::app
