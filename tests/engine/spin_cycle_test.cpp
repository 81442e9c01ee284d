/*
 * Plays spins on a simulated rig, frame by frame, and checks what the player would hear and see
 * and what reaches the prefs. StartSpin fixes stops and win at once, so tests read the expected
 * outcome right after it and compare it with the state once the reels have landed and the counting
 * is over. Sounds are checked through the audio event log, which also gives the order of events.
 * The banner test skips the reels and calls StopSpin on a state it has set by hand. Each test
 * builds its own prefs before its scene, so the prefs outlive the scene using them.
 */
#include "platform/secure_prefs.h"
#include "spin_scene.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zarnavo;
using namespace zarnavo::engine;
using zarnavo::platform::headless::HeadlessAudio;
using zarnavo::testing::SpinScene;

namespace {

// Runs frames until the spin has ended, at most `limit` seconds.
void RunUntilIdle(SpinScene& scene, double limit = 20.0)
{
    // Time is simulated, one FRAME per step. Reaching the limit is no failure here, so callers
    // check isSpinning or the stored results afterwards.
    for (double t = 0; t < limit && scene.game->isSpinning; t += zarnavo::testing::HeadlessRig::FRAME) {
        scene.headless.RunFrame();
    }
}

// Counts over the whole log since the scene was built, so a sound from any earlier step of the
// same test is included.
int CountOneShots(const SpinScene& scene, platform::AudioClip clip)
{
    const auto& events = scene.headless.audio.Events();
    return static_cast<int>(std::count_if(events.begin(), events.end(), [clip](const HeadlessAudio::Event& e) {
        return e.kind == HeadlessAudio::Kind::OneShot && e.clip == clip;
    }));
}

// The first seed at or after `from` whose first spin wins (or does not win) as asked.
std::uint64_t SeedWhereFirstSpin(bool wins, std::uint64_t from = 1)
{
    // There is no upper bound: the search runs until a seed fits. Fresh prefs and a fresh scene
    // per seed make the outcome depend on the seed alone, so a caller that builds a scene with
    // empty prefs and the returned seed gets the same first spin. No frame has to run, since _win
    // is set by StartSpin.
    for (std::uint64_t seed = from;; ++seed) {
        platform::MemoryPrefs prefs;
        SpinScene scene(prefs, seed);
        scene.game->StartSpin();
        if ((scene.game->_win > 0) == wins) return seed;
    }
}

}  // namespace

TEST(SpinCycle, AWholeSpinLandsOnTheDrawnStopsAndStoresTheOutcome)
{
    platform::MemoryPrefs prefs;
    SpinScene scene(prefs, SeedWhereFirstSpin(true));
    Game& game = *scene.game;
    game.StartSpin();
    ASSERT_TRUE(game.isSpinning);
    const auto stops = game._reelIndex;
    // Read after StartSpin, so from here the credit must grow by exactly the win.
    const std::int64_t credit = game._credit + game._win;
    const int win = game._win;

    RunUntilIdle(scene);
    EXPECT_FALSE(game.isSpinning);
    for (int m = 0; m < MACHINE; ++m) {
        for (int k = 0; k < REEL_COUNT; ++k) {
            EXPECT_FALSE(scene.ReelAt(m, k).isSpinning);
            EXPECT_EQ(scene.ReelAt(m, k).items[2]->Index(), stops[m][k]) << m << "," << k;
        }
        EXPECT_EQ(prefs.Find(ReelKey(m)), ReelText(stops[m]));
    }
    // The default of -1 makes a missing key fail the check instead of passing for a stored value.
    EXPECT_EQ(prefs.GetInt("SpinCount", -1), 1);
    EXPECT_EQ(prefs.GetLong("Credit", -1), credit);
    EXPECT_EQ(prefs.GetLong("WinAll", -1), win);
    EXPECT_EQ(prefs.GetInt("Bet", -1), 3);
    EXPECT_EQ(game._credit, credit);
    EXPECT_EQ(game.creditNumber->Current(), credit);
    EXPECT_EQ(game.winNumber->Current(), win);

    // Twelve stop sounds, one win sound, no lose sound.
    EXPECT_EQ(CountOneShots(scene, game.stopSound), 12);
    EXPECT_EQ(CountOneShots(scene, game.winSound), 1);
    EXPECT_EQ(CountOneShots(scene, game.loseSound), 0);
}

TEST(SpinCycle, TheReelSoundStopsWhenTheFirstMachineCompletes)
{
    platform::MemoryPrefs prefs;
    SpinScene scene(prefs, 3);
    Game& game = *scene.game;
    game.StartSpin();
    RunUntilIdle(scene);

    const auto& events = scene.headless.audio.Events();
    const auto isReelChannel = [&](const HeadlessAudio::Event& e) { return e.channel == 1; };
    const auto firstPlay = std::find_if(events.begin(), events.end(), isReelChannel);
    ASSERT_NE(firstPlay, events.end());
    EXPECT_EQ(firstPlay->kind, HeadlessAudio::Kind::Play);
    EXPECT_TRUE(firstPlay->loop);
    // The search starts one past the first event, so it finds the very next event on the channel.
    // That this is a Stop shows the loop was not started a second time in between. The assertion
    // above must come first, as the end iterator may not be advanced.
    const auto firstStop = std::find_if(firstPlay + 1, events.end(), isReelChannel);
    ASSERT_NE(firstStop, events.end());
    EXPECT_EQ(firstStop->kind, HeadlessAudio::Kind::Stop);
    // Exactly three reels had stopped by then unless other machines' reels landed in between.
    const auto stopsBefore = std::count_if(events.begin(), firstStop, [&](const HeadlessAudio::Event& e) {
        return e.kind == HeadlessAudio::Kind::OneShot && e.clip == game.stopSound;
    });
    // A machine has three reels, so no machine can be complete with fewer than three stop sounds
    // in the log. The bound below twelve shows that the sound does not wait for the last reel.
    EXPECT_GE(stopsBefore, 3);
    EXPECT_LT(stopsBefore, 12);
    EXPECT_FALSE(scene.headless.audio.IsChannelPlaying(1));
}

TEST(SpinCycle, ASpinWithoutWinEndsAtTheLastStop)
{
    platform::MemoryPrefs prefs;
    SpinScene scene(prefs, SeedWhereFirstSpin(false));
    Game& game = *scene.game;
    game.StartSpin();
    // Confirms that the seed found in a separate scene gives the same losing spin here.
    ASSERT_EQ(game._win, 0);
    int stopsHeard = 0;
    while (game.isSpinning) {
        scene.headless.RunFrame();
        stopsHeard = CountOneShots(scene, game.stopSound);
        // The count is taken after the frame, so the spin has to end in the very frame of the
        // twelfth stop: 11 stops and spinning passes, 12 and spinning fails. A failure leaves the
        // test, which also keeps the loop from running on.
        ASSERT_TRUE(!game.isSpinning || stopsHeard < 12) << "still spinning after the twelfth stop";
    }
    EXPECT_EQ(stopsHeard, 12);
    EXPECT_EQ(CountOneShots(scene, game.loseSound), 1);
    EXPECT_EQ(CountOneShots(scene, game.winSound), 0);
    EXPECT_EQ(scene.gameView->FindChild("ResultPop"), nullptr);
    for (auto* cover : game.__covers) EXPECT_FALSE(cover->isRunningEffect);
    EXPECT_EQ(prefs.GetInt("SpinCount", -1), 1);
}

// With any group present, the size of the last one picks the banner: 2 twins, 3 triplets, 4
// quadruplets. Without groups the best type decides: three wilds beat mixed bars, and sevens beat
// double bars. Mixed bars or the symbol wins alone show no banner.
TEST(SpinCycle, TheResultBannerIsChosenByTheLastGroupOrTheBestWinType)
{
    struct Case {
        const char* what;
        // Each inner list holds the machine numbers of one group; the number of lists becomes the
        // group count.
        std::vector<std::vector<int>> groups;
        std::array<int, MACHINE> types;
        const char* banner;  // null: none
    };
    const Case cases[] = {
        {"twins of any type", {{0, 1}}, {WIN_ONE_SYMBOL_6, WIN_ONE_SYMBOL_6, NO_WIN, NO_WIN}, "txt_twins"},
        {"the last group decides", {{0, 1, 2}, {}}, {WIN_SEVENS, WIN_SEVENS, WIN_SEVENS, NO_WIN}, "txt_triplets"},
        {"quadruplets", {{0, 1, 2, 3}}, {WIN_SYMBOL_6, WIN_SYMBOL_6, WIN_SYMBOL_6, WIN_SYMBOL_6}, "txt_quadruplets"},
        {"three wilds", {}, {NO_WIN, WIN_THREE_WILDS, WIN_MIXED_BARS, NO_WIN}, "txt_super"},
        {"sevens", {}, {WIN_SEVENS, NO_WIN, WIN_DOUBLE_BARS, NO_WIN}, "txt_triple"},
        {"bars", {}, {NO_WIN, WIN_SINGLE_BARS, NO_WIN, WIN_TWO_SYMBOL_6}, "txt_awesome"},
        {"small wins", {}, {WIN_SYMBOL_6, WIN_MIXED_BARS, WIN_TWO_SYMBOL_6, WIN_ONE_SYMBOL_6}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::MemoryPrefs prefs;
        SpinScene scene(prefs);
        Game& game = *scene.game;
        // Puts the game in the state of a won spin whose reels have all landed, so StopSpin can be
        // called without StartSpin or any frames.
        game.isSpinning = true;
        game._win = 10;
        game._identicals.Clear();
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            auto& group = game._identicals.groups[g];
            group.size = static_cast<int>(c.groups[g].size());
            std::copy(c.groups[g].begin(), c.groups[g].end(), group.machines.begin());
        }
        game._identicals.count = static_cast<int>(c.groups.size());
        // The second group of the "last group" case is a pair of machines: make it that.
        if (c.groups.size() == 2) game._identicals.groups[1] = {{2, 3}, 2};
        // Only the first win slot of each machine is set, the same slot the cover test reads.
        for (int m = 0; m < MACHINE; ++m) game._winType[m][0] = c.types[m];
        game.StopSpin();

        platform::Node* banner = scene.gameView->FindChild("ResultPop");
        if (c.banner == nullptr) {
            EXPECT_EQ(banner, nullptr);
            continue;
        }
        ASSERT_NE(banner, nullptr);
        auto* image = banner->FindChild("ResultImage")->GetBehaviour<platform::Image>();
        ASSERT_NE(image->sprite, nullptr);
        // The last group of the second case is a pair, so it shows twins after all.
        EXPECT_EQ(image->sprite->name, c.groups.size() == 2 ? std::string("txt_twins") : std::string(c.banner));
        // The banner removes itself after 2 s.
        scene.headless.Advance(2.1);
        EXPECT_EQ(scene.gameView->FindChild("ResultPop"), nullptr);
    }
}

TEST(SpinCycle, WinningCoversFlashAndTheSpinEndsWhenTheCountArrives)
{
    platform::MemoryPrefs prefs;
    SpinScene scene(prefs, SeedWhereFirstSpin(true));
    Game& game = *scene.game;
    game.StartSpin();
    // Taken before the reels land, as the expected result for the covers.
    const auto types = game._winType;
    while (CountOneShots(scene, game.stopSound) < 12) scene.headless.RunFrame();
    // The last stop ran StopSpin: the count has begun and the spin is still on.
    EXPECT_TRUE(game.isSpinning);
    EXPECT_TRUE(game.isRunLineEffect);
    // Types below NO_WIN are wins, so a cover must flash exactly when its machine's first slot
    // holds one; covers of losing machines stay still.
    for (int m = 0; m < MACHINE; ++m) EXPECT_EQ(game.__covers[m]->isRunningEffect, types[m][0] < NO_WIN) << m;
    RunUntilIdle(scene);
    EXPECT_FALSE(game.isSpinning);
    EXPECT_FALSE(game.isRunLineEffect);
    EXPECT_GT(CountOneShots(scene, game.creditSound), 0);
}

TEST(BetButtons, BetOneCyclesAndMaxBetFitsTheCredits)
{
    platform::MemoryPrefs prefs;
    // Has to be stored before the scene is built, because the game starts inside the scene's
    // constructor.
    prefs.SetInt("Credit", 2);
    SpinScene scene(prefs);
    Game& game = *scene.game;
    EXPECT_EQ(game._bet, 3);
    // The bet goes from 3 round to 1, then 2, then 3 again. These three presses account for three
    // of the five button sounds counted below.
    game.OnBetOne();
    EXPECT_EQ(game._bet, 1);
    EXPECT_EQ(game.betNumber->text, "1");
    game.OnBetOne();
    game.OnBetOne();
    EXPECT_EQ(game._bet, 3);

    // Two credits: max bet makes the bet 2 and the spin does not happen.
    game.OnMaxBet();
    EXPECT_EQ(game._bet, 2);
    EXPECT_EQ(game.betNumber->text, "2");
    EXPECT_FALSE(game.isSpinning);
    EXPECT_EQ(game._credit, 2);
    // Max bet and start spin each play the button sound.
    EXPECT_EQ(CountOneShots(scene, game.buttonSound), 5);

    // With no credits left, max bet keeps the bet at 2 and does not lower it to 0.
    game._credit = 0;
    game.OnMaxBet();
    EXPECT_EQ(game._bet, 2);

    // While a spin runs the bet buttons do nothing.
    game._credit = 1000;
    // Had the press of bet one counted, the bet would have moved from 2 to 3.
    game.StartSpin();
    game.OnBetOne();
    game.OnMaxBet();
    EXPECT_EQ(game._bet, 2);
    EXPECT_EQ(prefs.Find("Bet"), std::nullopt);  // stored with the next finished spin
    RunUntilIdle(scene);
    EXPECT_EQ(prefs.GetInt("Bet", -1), 2);
}

TEST(Settlement, StoredCountsAtTheirLargestValuesStopThere)
{
    platform::MemoryPrefs prefs;
    // These are the largest 64-bit and 32-bit signed values. They are stored as text, so the
    // checks at the end can compare the exact digits.
    prefs.SetString("Credit", "9223372036854775807");
    prefs.SetString("WinAll", "9223372036854775807");
    prefs.SetString("SpinCount", "2147483647");
    // A win larger than the spin's cost takes the credits past the largest value.
    std::uint64_t seed = 1;
    for (;; ++seed) {
        // Each trial works on a copy, so its writes cannot change the values the real spin starts
        // from.
        platform::MemoryPrefs probe = prefs;
        SpinScene trial(probe, seed);
        trial.game->StartSpin();
        if (trial.game->_win > 12) break;
    }
    SpinScene scene(prefs, seed);
    Game& game = *scene.game;
    game.StartSpin();
    ASSERT_GT(game._win, 12);
    RunUntilIdle(scene);
    // The values must stay put and not wrap to negative: a win of 13 would put WinAll 13 past its
    // limit, and the finished spin would put SpinCount one past its own.
    EXPECT_EQ(prefs.Find("Credit"), "9223372036854775807");
    EXPECT_EQ(prefs.Find("WinAll"), "9223372036854775807");
    EXPECT_EQ(prefs.Find("SpinCount"), "2147483647");
}
