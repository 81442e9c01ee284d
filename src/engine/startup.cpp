/*
 * Wires the game to its popups, promotion and notifications, and restores the stored state at
 * launch. The constructor hands those members callbacks instead of values, because views, sizes
 * and times are filled in only later by Awake and Start. Start reads each setting with a fallback
 * for absent or unreadable text, rebuilds the reel windows and then sets up the view. The text
 * helpers at the top define the stored form of the reels, which UpdateResult writes after each
 * spin.
 */
#include "engine/game.h"
#include "platform/clock.h"
#include "platform/deployment.h"
#include "platform/runtime.h"
#include "platform/secure_prefs.h"
#include "ui/widgets/blink.h"
#include "ui/widgets/number.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace zarnavo::engine {

using namespace std::chrono_literals;

std::string ReelKey(int machine)
{
    // Keys count from 1, so machine 0 is stored under "Reel1". Saving and loading both go through
    // here and must stay in step.
    return "Reel" + std::to_string(machine + 1);
}

std::string ReelText(const std::array<int, REEL_COUNT>& stops)
{
    // Stops 3, 7 and 12 become "3|7|12", the form ParseReelText takes apart.
    return std::to_string(stops[0]) + "|" + std::to_string(stops[1]) + "|" + std::to_string(stops[2]);
}

// Reads three stops separated by bars, or returns nothing when one is missing or invalid. "3|7|12"
// gives 3, 7 and 12, while "3|7" fails at its second number because no bar follows. Text after a
// third bar is ignored.
std::optional<std::array<int, REEL_COUNT>> ParseReelText(std::string_view text)
{
    std::array<int, REEL_COUNT> stops{};
    for (int k = 0; k < REEL_COUNT; ++k) {
        const std::size_t bar = text.find('|');
        // The limit of 29 matters because stops index the window table directly. Without a bar,
        // substr takes the whole rest.
        const auto value = platform::ParseDecimal(text.substr(0, bar), 0, STRIP_LENGTH - 1);
        if (!value) return std::nullopt;
        stops[k] = static_cast<int>(*value);
        if (bar == std::string_view::npos) {
            if (k + 1 < REEL_COUNT) return std::nullopt;
            break;
        }
        text.remove_prefix(bar + 1);
    }
    return stops;
}

std::optional<bool> ParseBoolText(std::string_view text)
{
    const auto equalsIgnoringCase = [text](std::string_view word) {
        // Given both ends of both ranges, std::equal also compares lengths, so "tru" does not
        // match "true".
        return std::equal(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
            // The casts are needed because std::tolower is undefined for negative char values.
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    if (equalsIgnoringCase("true")) return true;
    if (equalsIgnoringCase("false")) return false;
    // Neither word matched; the caller picks the default. Spaces are not trimmed, so " true" ends
    // here too.
    return std::nullopt;
}

namespace {

// What both popups ask of the game alike.
popups::PopupStage PopupStageOf(Game& game)
{
    // Each callback holds a reference to the game and reads its fields when called. The stage is
    // built inside the constructor, when coverView and WIN_SIZE are not set yet, so copies would
    // stay outdated. The game must outlive the popups.
    return popups::PopupStage{
        .coverLayer = [&game] { return game.coverView; },
        .windowSize = [&game] { return game.WIN_SIZE; },
        .centre = [&game] { return game.PopupCentre(); },
        .click = [&game] { game.PlaySound(game.buttonSound, 1.0f, 0.0f); },
        .hasNotificationPermission = [&game] { return game.GetNotifications().HasNotificationPermission(); },
        .openNotificationSettings = [&game] { game.GetNotifications().OpenNotificationSettings(); },
        .showInterstitial = [&game](std::function<void()> callback) { game.ShowInterstitial(std::move(callback)); },
        .showReview = [&game](bool show) { game.ShowReview(show); },
        .font = COMMON_FONT,
    };
}

// When a free bonus is back, or none while it is ready to collect.
std::optional<platform::UtcTime> BonusBack(bool isReady, platform::UtcTime back)
{
    if (isReady) return std::nullopt;
    return back;
}

}  // namespace

// The order of both achievement arrays is relied on by UpdateResult: achievementID follows win
// types 1 to 5, and achievementXID follows group sizes 2 to 4. The free credits popup gets
// pointers to the bonus flags and times, so it shares them with the notification callbacks and
// Start.
Game::Game(platform::Services& s, ads::GoogleMobileAdsScript* adMob)
    : services(s),
      _adMob(adMob),
      achievementID{s.deployment.achievementSuperTriple, s.deployment.achievementTriple7,
                    s.deployment.achievementTriple3Bar, s.deployment.achievementTriple2Bar,
                    s.deployment.achievementTriple1Bar},
      achievementXID{s.deployment.achievementTwins, s.deployment.achievementTriplets,
                     s.deployment.achievementQuadruplets},
      _promotion(s, _factory, *this,
                 promo::PromotionStage{
                     .coverLayer = [this] { return coverView; },
                     .windowSize = [this] { return WIN_SIZE; },
                     .centre = [this] { return PopupCentre(); },
                     .language = [this] { return Language(); },
                     .readDateTime = [this](std::string_view key) { return ReadDateTime(key); },
                     .font = COMMON_FONT,
                     .title = PROJECT_ID,
                 }),
      _notifications(s, notifications::NotificationStage{
                            .hourlyBack = [this] { return BonusBack(isHourly, hourlyDateTime); },
                            .dailyBack = [this] { return BonusBack(isDaily, dailyDateTime); },
                            .hourlyReward = HOURLY_REWARD,
                            .dailyReward = DAILY_REWARD,
                        }),
      _games(s, *this),
      _settings(s, _factory, *this, adMob,
                popups::SettingsStage{
                    .popup = PopupStageOf(*this),
                    .isSound = [this] { return isSound; },
                    .setSound =
                        [this](bool on) {
                            // Takes effect at once and is then stored, so that Start finds the
                            // choice at the next launch.
                            SetSound(on);
                            services.prefs.SetString(KEY_SOUND, BoolText(on));
                        },
                    .achievements = [this] { OnAchievement(); },
                    .leaderboard = [this] { OnLeaderBoard(); },
                    .mayAskReview = [this] { return !isReview && _spinCount > 50; },
                }),
      _freeCredits(
          s, _factory, *this,
          popups::FreeCreditsStage{
              .popup = PopupStageOf(*this),
              .hourly = {&isHourly, &hourlyDateTime},
              .daily = {&isDaily, &dailyDateTime},
              .video = {&isAdTimed, &videoAdDateTime},
              .hourlyReward = HOURLY_REWARD,
              .dailyReward = DAILY_REWARD,
              .adReward = AD_REWARD,
              .credit = [this] { return _credit; },
              .addCredits =
                  [this](int amount) {
                      // Adds and saves in one step, so a reward is kept even if the game closes
                      // before the number on screen changes; showCredit updates that separately.
                      _credit += amount;
                      services.prefs.SetLong(KEY_CREDIT, _credit);
                  },
              .showCredit =
                  [this] {
                      // The number may not exist, in which case only the display is skipped.
                      if (creditNumber != nullptr) creditNumber->SetNumber(_credit);
                  },
              .resumeBlink =
                  [this] {
                      if (freeCreditBlink != nullptr) freeCreditBlink->ResumeBlink();
                  },
              .pauseBlink =
                  [this] {
                      if (freeCreditBlink != nullptr) freeCreditBlink->PauseBlink();
                  },
              .creditSound = [this](float volume, float delay) { PlaySound(creditSound, volume, delay); },
              .notifyAt = [this](int id, platform::UtcTime instant, std::string_view title,
                                 std::string_view message) { SendNotification(id, instant, title, message); },
              .showAlert =
                  [this](std::string_view title, std::string_view body, std::string_view ok,
                         std::function<void()> callback, bool autoDestroy,
                         std::string_view icon) { ShowAlert(title, body, ok, std::move(callback), autoDestroy, icon); },
              .showConfirm =
                  [this](std::string_view title, std::string_view body, std::string_view ok, std::string_view cancel,
                         std::function<void(bool)> callback, bool autoDestroy, std::string_view icon) {
                      ShowConfirm(title, body, ok, cancel, std::move(callback), autoDestroy, icon);
                  },
              .reviewed = [this] { return isReview; },
              .spinCount = [this] { return _spinCount; },
              .numberFont = NUMBER_FONT,
          })
{}

void Game::OnApplicationPause(bool paused)
{
    // Only the return to the foreground matters to the promotion; going into the background is
    // ignored.
    if (!paused) _promotion.OnForeground();
}

std::optional<platform::UtcTime> Game::ReadDateTime(std::string_view key) const
{
    const auto text = services.prefs.Find(key);
    // Absent and empty texts are treated alike, leaving the default to the caller.
    if (!text || text->empty()) return std::nullopt;
    // Written in ISO 8601; earlier versions wrote the regional form, which still reads.
    if (const auto iso = platform::ParseIsoUtc(*text)) return iso;
    return services.clock.ParseDateTime(*text);
}

void Game::Start()
{
    auto& prefs = services.prefs;
    auto& clock = services.clock;

    // There are two defaults: the text "True" when nothing is stored, and value_or when the stored
    // text is not a boolean.
    isSound = ParseBoolText(prefs.GetString(KEY_SOUND, "True")).value_or(true);
    isReview = ParseBoolText(prefs.GetString(KEY_REVIEW, "False")).value_or(false);

    // A text that does not parse back (another regional format, damage) counts as absent.
    hourlyDateTime = ReadDateTime(KEY_HOURLY).value_or(clock.UtcNow() + 10min);
    // With nothing stored, the hourly bonus is due in ten minutes, the daily one in an hour and
    // the video at once.
    dailyDateTime = ReadDateTime(KEY_DAILY).value_or(clock.UtcNow() + 1h);
    videoAdDateTime = ReadDateTime(KEY_VIDEO).value_or(clock.UtcNow());
    // Writing the times back fixes the first-launch defaults, so a restart does not begin the wait
    // again. It also turns a regional text into ISO form.
    prefs.SetString(KEY_HOURLY, platform::IsoUtcText(hourlyDateTime));
    prefs.SetString(KEY_DAILY, platform::IsoUtcText(dailyDateTime));
    prefs.SetString(KEY_VIDEO, platform::IsoUtcText(videoAdDateTime));

    // Needed before the first spin, because the popups ask for the spin count as well.
    _spinCount = prefs.GetInt(KEY_SPIN_COUNT, 0);
    // Tries the long value, then an int under the same key, then the 1000 starting credits.
    _credit = prefs.GetLong(KEY_CREDIT, prefs.GetInt(KEY_CREDIT, static_cast<int>(CREDITS)));
    // A stored bet outside 1 to MAXBET would make a spin cost nothing or too much.
    _bet = prefs.GetInt(KEY_BET, DEFAULT_BET);
    // DEFAULT_BET itself must lie in that range, as it is not checked again.
    if (_bet < 1 || _bet > MAXBET) _bet = DEFAULT_BET;
    _win = 0;
    // A lucky streak is not stored, so it ends with the session.
    _luckyTimer = 0;
    isSpinning = false;

    // Dereferenced without a check, so DEFAULT_REEL_TEXT must hold three stops from 0 to 29.
    const auto defaultStops = *ParseReelText(DEFAULT_REEL_TEXT);
    for (int m = 0; m < MACHINE; ++m) {
        // A damaged text resets only its own machine to the default stops; the others keep theirs.
        _reelIndex[m] = ParseReelText(prefs.GetString(ReelKey(m), DEFAULT_REEL_TEXT)).value_or(defaultStops);
        // The windows follow from the stops and are not stored; they are rebuilt before
        // InitGameView runs.
        FillWindow(*this, m);
    }
    _identicals.Clear();

    // Without a runtime the view lookup is skipped; StopSpin checks gameView before it adds a
    // banner.
    if (platform::Runtime* runtime = GetRuntime()) {
        gameView = runtime->Root().FindDescendant("GameView");
        coverView = runtime->Root().FindDescendant("CoverView");
    }
    for (auto& paylines : __paylines) paylines.clear();

    InitGameView();

    const int openCount = prefs.GetInt(KEY_OPEN_COUNT, 0);
    // The first launch has a count of 0 and fetches no promotion.
    if (openCount > 0) FetchCrossPromotion();
    // Stops at the largest int, since adding 1 to it would be undefined.
    prefs.SetInt(KEY_OPEN_COUNT, openCount < std::numeric_limits<int>::max() ? openCount + 1 : openCount);

    _games.SignInSilently();
    // Comes before anything is sent, because Android does not show notifications for a channel
    // that has not been created.
    _notifications.RegisterNotificationChannel();
    StartSequence(RequestNotificationPermission());
    SendNotifications();
}

}  // namespace zarnavo::engine
