#pragma once

#include "platform/clock.h"
#include "platform/completions.h"
#include "platform/deployment.h"
#include "platform/games_services.h"
#include "platform/node_handle.h"
#include "platform/standin/profile_standin.h"
#include "platform/storage/state_file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {
class Runtime;
}  // namespace zarnavo::platform

namespace zarnavo::platform::standin {

class Layer;

// How the sandbox games service misbehaves, for trying the game's failure paths by hand; in the
// order of SandboxGames::MODES.
enum class SandboxGamesMode {
    Normal,
    Offline,  // every sign-in fails, reports are refused and no screen opens
};

// Reads "normal" or "offline".
std::optional<SandboxGamesMode> ParseSandboxGamesMode(std::string_view text);

// A sandbox games service that behaves like the real one in test mode, on the stand-in layer: a
// sign-in prompt for the test account, a leaderboard screen with the player's best score, and an
// achievements screen listing the app's eight achievements, locked or unlocked with the date. Like
// a real service it remembers the account: a sign-in without prompt succeeds only once the player
// has signed in with the prompt, in this run or an earlier one. It keeps the account, the best
// scores and the unlocked achievements in a file of its own in the profile, never in the game's
// prefs. It knows the leaderboard and the achievements (ids, names and descriptions) from the
// deployment settings and refuses reports for any other id. Answers reach the game in later frames
// only.
class SandboxGames final : public GamesServices, public ProfileStandIn {
public:
    // The file in which it keeps the test account, its scores and achievements.
    static constexpr std::string_view STATE_FILE = "sandbox-games.txt";
    // The words of --test-games, one per SandboxGamesMode.
    static constexpr std::array<TestMode, 2> MODES{{
        {"normal", ""},
        {"offline", "sign-in fails, reports are refused"},
    }};
    static constexpr TestOption TEST_OPTION{"games", "how the sandbox games service behaves", MODES};

    SandboxGames(const Clock& clock, const DeploymentSettings& deployment,
                 SandboxGamesMode mode = SandboxGamesMode::Normal);
    ~SandboxGames() override;
    SandboxGames(const SandboxGames&) = delete;
    SandboxGames& operator=(const SandboxGames&) = delete;

    // The runtime whose frames deliver the answers and whose stand-in layer shows the screens.
    void Attach(Runtime& runtime);
    void SetMode(SandboxGamesMode mode) { _mode = mode; }
    // Keeps the store in `file` (in the profile) from now on, and reads what it holds. A file that
    // cannot be read as the store is set aside as "<file>.damaged-<UTC stamp>" and the service
    // starts empty. Without a file the store lasts as long as the program.
    void UseStateFile(std::filesystem::path file) override;

    std::string_view Name() const override { return TEST_OPTION.name; }
    std::string_view StateFileName() const override { return STATE_FILE; }
    const TestOption* Option() const override { return &TEST_OPTION; }
    void SetMode(std::string_view word) override
    {
        SetMode(ParseSandboxGamesMode(word).value_or(SandboxGamesMode::Normal));
    }

    Pending<SignInStatus> SignIn(SignInInteractivity interactivity) override;
    bool IsSignedIn() const override { return _isSignedIn; }
    Pending<bool> ReportScore(std::int64_t score, std::string_view leaderboardId) override;
    Pending<bool> ReportProgress(std::string_view achievementId, double progress) override;
    void ShowLeaderboard(std::string_view leaderboardId) override;
    void ShowAchievements() override;

    // The test account the prompt signs in with.
    static constexpr std::string_view PLAYER_NAME = "Test Player";
    // Seconds a sign-in takes to answer, as over a network.
    static constexpr double ANSWER_SECONDS = 0.3;

    // What the store holds: the account signed in with the prompt (empty: none yet), and per id the
    // best score with the time it was reported, and the time an achievement was unlocked.
    struct Score {
        std::int64_t value = 0;
        UtcTime reportedAt{};
    };
    const std::string& Account() const { return _account; }
    std::optional<Score> BestScore(std::string_view leaderboardId) const;
    std::optional<UtcTime> UnlockedAt(std::string_view achievementId) const;
    // The name the store file was set aside under, when it was damaged; empty otherwise.
    const std::filesystem::path& SetAsideFile() const { return _stateFile.SetAside(); }

private:
    // Runs `work` after `seconds` of the runtime's running time, in a later frame.
    void After(double seconds, std::function<void()> work);
    Layer* FindLayer() const;
    void OpenPrompt();
    // Ends every sign-in waiting on the prompt.
    void AnswerPrompt(bool signIn);
    bool IsAchievement(std::string_view id) const;
    void LoadState();
    void SaveState();

    const Clock& _clock;
    const DeploymentSettings& _deployment;
    SandboxGamesMode _mode;
    Runtime* _runtime = nullptr;
    CompletionQueue::Poster _poster;
    StateFile _stateFile;

    std::string _account;
    std::map<std::string, Score, std::less<>> _scores;
    std::map<std::string, UtcTime, std::less<>> _unlocked;
    bool _isSignedIn = false;
    // The sign-ins that wait for the player to leave the prompt.
    std::vector<Resolver<SignInStatus>> _prompted;
};

}  // namespace zarnavo::platform::standin
