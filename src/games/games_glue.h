#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zarnavo::platform {
class Behaviour;
struct Services;
}  // namespace zarnavo::platform

namespace zarnavo::games {

// The pref that holds the total of every win, which the leaderboard gets.
inline constexpr std::string_view KEY_WIN_ALL = "WinAll";
// The pref stamped "True" once a silent sign-in has succeeded.
inline constexpr std::string_view KEY_AUTHENTICATED = "Authenticated";

// The game's side of the games service: the silent sign-in at start, the leaderboard and
// achievements screens (signing in first, with the service's prompt, when the player is signed
// out), and the reports. Its answers are taken on `owner`'s node, so none arrives after it has gone.
class GamesGlue {
public:
    GamesGlue(platform::Services& services, platform::Behaviour& owner);

    // Signs in without any prompt. A player the service already knows is signed in again and the
    // stored total is sent; anyone else plays signed out, without a word.
    void SignInSilently();
    bool IsSignedIn() const;
    void ShowLeaderboard();
    void ShowAchievements();
    // Sent without waiting: the game plays the same whatever the service answers.
    void ReportScore(std::int64_t total);
    void ReportAchievement(const std::string& id);

private:
    // Opens a screen at once while the player is signed in; otherwise signs in, prompting if it
    // must, and on success sends the stored total and then opens it.
    void SignInThen(std::function<void()> show);

    platform::Services& services;
    platform::Behaviour& _owner;
};

}  // namespace zarnavo::games
