/*
 * Builds the popup that hands out free credits and runs it until it closes. Opening it lays out
 * three bonus rows, hourly, daily and video, each with its own Timer that switches the row from
 * waiting to ready. Collecting a bonus adds credits, stores the total and the next due time, then
 * puts the row back to waiting. The due times and ready flags live in the Game, so they outlast
 * any one popup. Closing removes the panel first and the dimmed background only after a possible
 * interstitial, and until then no second popup can open.
 */
#include "ads/rewarded_ads_script.h"
#include "engine/game.h"
#include "platform/clock.h"
#include "platform/node.h"
#include "platform/node_handle.h"
#include "platform/random.h"
#include "platform/secure_prefs.h"
#include "ui/text_format.h"
#include "ui/widgets/blink.h"
#include "ui/widgets/number.h"
#include "ui/widgets/timer.h"

#include <memory>
#include <string>

namespace zarnavo::engine {

using namespace std::chrono_literals;
using platform::Color;
using platform::ImageType;
using platform::Node;
using platform::NodeHandle;
using platform::TextAnchor;
using platform::Vec2;
using ui::Place;

namespace {

constexpr Color RED{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Color DARK_RED{150.0f / 255.0f, 0.0f, 0.0f, 1.0f};
constexpr Color TIMER_OUTLINE{100.0f / 255.0f, 90.0f / 255.0f, 90.0f / 255.0f, 0.3f};

// One bonus row: its countdown, its action caption and its button.
struct Row {
    NodeHandle timerNode;
    NodeHandle labelNode;
    // Sits on the parent node of the countdown and the caption, so Apply touches it only after
    // both handles have resolved.
    platform::Button* button = nullptr;
    ui::Timer* timer = nullptr;

    // Waiting: the countdown shows and the button takes no taps; ready: the caption shows instead.
    void Apply(bool ready) const
    {
        Node* countdown = timerNode.Get();
        Node* caption = labelNode.Get();
        // A late handler can arrive after the popup's nodes are gone. Returning here also keeps
        // the raw button pointer from being used then.
        if (countdown == nullptr || caption == nullptr) return;
        countdown->SetActive(!ready);
        caption->SetActive(ready);
        button->SetInteractable(ready);
    }
    void Reset(platform::UtcTime target) const
    {
        // The raw timer pointer is used only while the node that carries the Timer exists.
        if (timerNode) timer->Reset(target);
    }
};

// Pads the magnitude and puts the sign in front, so 7 gives "07", 42 gives "42" and -5 gives
// "-05".
std::string TwoDigits(long long value)
{
    const std::string digits = std::to_string(value < 0 ? -value : value);
    return (value < 0 ? "-" : "") + (digits.size() < 2 ? "0" + digits : digits);
}

// The countdown texts a row shows before its Timer first writes: the hours component with the
// minutes and seconds in two digits, or the minutes with the seconds after "Next Ad in ".
std::string HoursText(std::chrono::milliseconds left)
{
    // The cast drops the fraction towards zero, so 59.9 seconds left count as 59.
    const long long s = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    // The hours wrap at a day: 90061 seconds (25 h 1 min 1 s) give "1:01:01", and exactly 24 hours
    // give "0:00:00". For a time already past, the remainders keep the minus sign, so -5 seconds
    // give "0:00:-05".
    return std::to_string(s / 3600 % 24) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60);
}

std::string MinutesText(std::chrono::milliseconds left)
{
    const long long s = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    // Whole hours are dropped, not carried into the minutes: 60 seconds give "1:00" after the
    // prefix, while 3661 seconds give "1:01".
    return "Next Ad in " + std::to_string(s / 60 % 60) + ":" + TwoDigits(s % 60);
}

// One open free-credits popup: what all its handlers share. Made by Game::ShowFreeCredits and kept
// alive by the handlers that capture it; the game is reached only while its node exists.
class FreeCreditsPopup : public std::enable_shared_from_this<FreeCreditsPopup> {
public:
    // Keeps a handle to the game's node beside the pointer, because handlers such as ad and dialog
    // callbacks may run after the game has gone.
    explicit FreeCreditsPopup(Game& game) : _game(&game), _gameNode(game.GetNode().Handle()) {}

    // Needs the object to be owned by a shared_ptr already, since it calls shared_from_this for
    // the handlers; a popup on the stack would throw there.
    void Build();

private:
    // A bonus the popup offers: its flag in the game, its row, its stored instant.
    struct Bonus {
        // Pointers to members let the same code serve each row: game.*flag and game.*instant reach
        // the Game's fields, and this->*row reaches this popup's row.
        bool Game::*flag;
        platform::UtcTime Game::*instant;
        Row FreeCreditsPopup::*row;
    };
    static const Bonus HOURLY;
    static const Bonus DAILY;
    static const Bonus VIDEO;

    // The check that handlers make before touching the game. The result holds for the current call
    // only and must not be kept for a later callback.
    Game* Live() const { return _gameNode ? _game : nullptr; }
    // The panel is there and not closing.
    bool IsPanelOpen() const;
    Node& Text(Node& parent, std::string_view name, std::string_view font, std::string_view text, int size, Color color,
               Vec2 box, Vec2 position) const;
    // Builds one row's button, countdown and action label under the panel, and its Timer.
    Node& BuildRow(Node& popup, Row& row, std::string_view button, std::string_view sprite, float y,
                   std::string_view timerName, std::string_view timerFont, int timerSize, Vec2 timerBox,
                   bool timerOutline, std::string_view timerText, std::string_view labelName,
                   std::string_view labelText);
    // Binds the Timer to the row's instant; the Timer calls the ready handler at once when that
    // time has come.
    void StartTimer(const Bonus& bonus, std::string_view prefix, std::string_view format);
    // Decides the row's state once its Timer is bound.
    void ApplyOpeningState(const Bonus& bonus);
    void OnRowReady(const Bonus& bonus);
    // Collect the hourly or daily bonus: `amount` credits, back after `wait`, announced by `id`.
    void Collect(const Bonus& bonus, std::string_view key, int amount, std::chrono::seconds wait, float tickVolume,
                 int id, std::string_view title);
    void WatchVideo();
    void OnReward(bool completed);
    void CollectReward();
    void PauseBlinkIfNothingReady() const;
    void Close();
    void FollowUp();

    Game* _game;
    NodeHandle _gameNode;
    NodeHandle _bg;
    NodeHandle _popup;
    // Set once a video reward has been granted and not cleared again in this popup; Close then
    // skips the interstitial.
    bool _isAdWatched = false;
    // Belongs to the node behind _creditsNode. Code that can run after the panel has closed must
    // test that handle before using this pointer.
    ui::Number* _credits = nullptr;
    NodeHandle _creditsNode;
    Row _hourly;
    Row _daily;
    Row _video;
    // Lives on the video row's button node, so WatchVideo uses it only after IsPanelOpen has
    // passed.
    ads::RewardedAdsScript* _rewardedAd = nullptr;
};

const FreeCreditsPopup::Bonus FreeCreditsPopup::HOURLY{&Game::isHourly, &Game::hourlyDateTime,
                                                       &FreeCreditsPopup::_hourly};
const FreeCreditsPopup::Bonus FreeCreditsPopup::DAILY{&Game::isDaily, &Game::dailyDateTime, &FreeCreditsPopup::_daily};
const FreeCreditsPopup::Bonus FreeCreditsPopup::VIDEO{&Game::isAdTimed, &Game::videoAdDateTime,
                                                      &FreeCreditsPopup::_video};

Node& FreeCreditsPopup::Text(Node& parent, std::string_view name, std::string_view font, std::string_view text,
                             int size, Color color, Vec2 box, Vec2 position) const
{
    return Place(parent,
                 _game->GetFactory().CreateLabel(name, font, text, size, color, box, TextAnchor::MiddleCenter, 1.0f),
                 position);
}

Node& FreeCreditsPopup::BuildRow(Node& popup, Row& row, std::string_view button, std::string_view sprite, float y,
                                 std::string_view timerName, std::string_view timerFont, int timerSize, Vec2 timerBox,
                                 bool timerOutline, std::string_view timerText, std::string_view labelName,
                                 std::string_view labelText)
{
    Game& game = *_game;
    // The button is created without a callback because the three rows act differently; Build adds
    // the listener afterwards.
    Node& node = Place(popup, game.CreateButton(button, sprite, {350, 70}, nullptr, "", ""), {0, y});
    Node& countdown = Text(node, timerName, timerFont, timerText, timerSize, Game::FADE_COLOR, timerBox, {0, 5});
    if (timerOutline) countdown.AddBehaviour<platform::Outline>().color = TIMER_OUTLINE;
    Node& action = Text(node, labelName, COMMON_FONT, labelText, 35, platform::WHITE, {400, 100}, {0, 0});
    action.AddBehaviour<platform::Outline>().color = platform::BLACK;
    // The handles, button and timer are filled in here, so StartTimer, Apply and Reset may be used
    // on a row only after BuildRow.
    row.timerNode = countdown.Handle();
    row.labelNode = action.Handle();
    row.button = node.GetBehaviour<platform::Button>();
    row.timer = &countdown.AddBehaviour<ui::Timer>(game.services.clock);
    return node;
}

void FreeCreditsPopup::StartTimer(const Bonus& bonus, std::string_view prefix, std::string_view format)
{
    Row& row = this->*bonus.row;
    auto* countdown = row.timerNode.Get()->GetBehaviour<platform::Label>();
    // The callback holds the popup by shared pointer but the bonus by reference. That is valid
    // because HOURLY, DAILY and VIDEO are static; a Bonus made locally by a caller would dangle.
    row.timer->SetTimer(
        _game->*bonus.instant, countdown, [self = shared_from_this(), &bonus] { self->OnRowReady(bonus); },
        std::string(prefix), std::string(format));
}

void FreeCreditsPopup::ApplyOpeningState(const Bonus& bonus)
{
    // A row whose time has come is ready, and one whose time is still ahead waits for its Timer. The
    // Timer decides it: a state taken from another reading of the clock (the opening time, a
    // moment earlier, or to the whole second) could leave a row waiting whose Timer has already
    // reported it ready, and nothing would make it ready again.
    Row& row = this->*bonus.row;
    // Writes the flag both ways, so a value left from an earlier popup is replaced by what the
    // Timer says now.
    _game->*bonus.flag = row.timer->Status() == ui::Timer::REACHED;
    row.Apply(_game->*bonus.flag);
}

void FreeCreditsPopup::Build()
{
    Game& game = *_game;
    // Handlers that copy this pointer keep the popup alive. The popup itself holds only handles
    // and raw pointers to the nodes, not ownership of them.
    const auto self = shared_from_this();

    Node& bg = Place(*game.coverView,
                     game.CreateImage("FreeView", "", game.WIN_SIZE, Game::OVERLAY_COLOR, ImageType::Sliced), {0, 0});
    _bg = bg.Handle();
    // Lies on the background, not on the panel, so it remains visible when Close destroys the
    // panel.
    Text(bg, "Loading", COMMON_FONT, "Loading...", 45, platform::WHITE, {400, 100}, game.PopupCentre());
    Node& popup =
        Place(bg, game.CreateImage("Popup", "popup_empty", {540, 800}, ImageType::Sliced), game.PopupCentre());
    _popup = popup.Handle();
    Place(popup, game.CreateImage("Title", "txt_free_credits", {0, 0}, ImageType::Simple), {0, 400});
    Place(popup,
          game.CreateButton(
              "Close", "bt_close", {0, 0}, [self] { self->Close(); }, "", ""),
          {270, 400});
    Node& box = Place(popup, game.CreateImage("Credits", "number_bg", {253, 55}, ImageType::Sliced), {0, 250});
    Node& number = Place(box,
                         game.GetFactory().CreateLabel("Credit Number", NUMBER_FONT, "", 45, RED, {210, 100},
                                                       TextAnchor::MiddleRight, 1.0f),
                         {0, 5});
    number.AddBehaviour<platform::Outline>().color = DARK_RED;
    _credits = &number.AddBehaviour<ui::Number>();
    _creditsNode = number.Handle();
    // The opening total is set without animation; later changes count up from it.
    _credits->SetNumber(game._credit);
    Text(box, "Credits Label", COMMON_FONT, "CURRENT CREDITS", 25, Game::TEXT_COLOR, {200, 100}, {0, 42});

    // One clock reading serves the first text of all three rows. It is used for display only and
    // does not decide whether a row is ready.
    const platform::UtcTime opening = game.services.clock.UtcNow();
    const std::string hourlyText = "Collect free " + std::to_string(HOURLY_REWARD) + " CREDITS every hour!";
    Text(popup, "Hourly", COMMON_FONT, hourlyText, 30, Game::TEXT_COLOR, {500, 100}, {0, 140});
    Node& hourly = BuildRow(popup, _hourly, "HourlyButton", "bt_blue", 60, "HourlyTimer", NUMBER_FONT, 40, {400, 100},
                            true, HoursText(game.hourlyDateTime - opening), "HourlyLabel",
                            "Get " + std::to_string(HOURLY_REWARD) + " Credits");
    // The order matters: BuildRow creates the Timer, StartTimer binds it to the stored instant,
    // and only then does its status mean anything to ApplyOpeningState.
    StartTimer(HOURLY, "", ui::SPAN_HH_MM_SS);
    ApplyOpeningState(HOURLY);
    hourly.GetBehaviour<platform::Button>()->AddListener([self] {
        self->Collect(HOURLY, KEY_HOURLY, HOURLY_REWARD, 60min, 0.5f, 101,
                      "💎" + std::to_string(HOURLY_REWARD) + " Free Credits🎁 are now available!");
    });

    const std::string dailyText = "Collect free " + std::to_string(DAILY_REWARD) + " CREDITS every day!";
    Text(popup, "Daily", COMMON_FONT, dailyText, 30, Game::TEXT_COLOR, {500, 100}, {0, -40});
    Node& daily = BuildRow(popup, _daily, "DailyButton", "bt_blue", -120, "DailyTimer", NUMBER_FONT, 40, {400, 100},
                           true, HoursText(game.dailyDateTime - opening), "DailyLabel",
                           "Get " + std::to_string(DAILY_REWARD) + " Credits");
    StartTimer(DAILY, "", ui::SPAN_HH_MM_SS);
    ApplyOpeningState(DAILY);
    daily.GetBehaviour<platform::Button>()->AddListener([self] {
        self->Collect(DAILY, KEY_DAILY, DAILY_REWARD, 24h, 1.0f, 102,
                      "💎" + std::to_string(DAILY_REWARD) + " Bonus Credits🎁 are now available!");
    });

    const std::string videoText = "Watch a Video ad\nand get free " + std::to_string(AD_REWARD) + " CREDITS!";
    Text(popup, "RewardAd", COMMON_FONT, videoText, 30, Game::TEXT_COLOR, {500, 100}, {0, -230});
    Node& video = BuildRow(popup, _video, "RewardAdButton", "bt_green", -320, "RewardAdTimer", COMMON_FONT, 35,
                           {260, 100}, false, MinutesText(game.videoAdDateTime - opening), "RewardAdLabel",
                           "WATCH AD & GET " + std::to_string(AD_REWARD));
    StartTimer(VIDEO, "Next Ad in ", ui::SPAN_MM_SS);
    // Loading begins as the popup opens, so that an ad may be ready by the time the player taps.
    // Until it is, WatchVideo shows an alert instead.
    _rewardedAd = &video.AddBehaviour<ads::RewardedAdsScript>(game.services).LoadAd();
    video.GetBehaviour<platform::Button>()->AddListener([self] { self->WatchVideo(); });
    ApplyOpeningState(VIDEO);
}

void FreeCreditsPopup::OnRowReady(const Bonus& bonus)
{
    Game* game = Live();
    if (game == nullptr) return;
    // The flag is what Collect and WatchVideo check, so it is set together with the row's look.
    // This handler can run inside SetTimer while Build is still working, or much later when a
    // countdown ends.
    game->*bonus.flag = true;
    (this->*bonus.row).Apply(true);
    if (game->freeCreditBlink != nullptr) game->freeCreditBlink->ResumeBlink();
}

void FreeCreditsPopup::PauseBlinkIfNothingReady() const
{
    const Game& game = *_game;
    // The blink stops only when all three flags are false: after collecting the hourly bonus it
    // goes on if the daily one is still ready. Callers clear their own flag first and have already
    // checked that the game exists.
    if (!game.isHourly && !game.isDaily && !game.isAdTimed && game.freeCreditBlink != nullptr) {
        game.freeCreditBlink->PauseBlink();
    }
}

void FreeCreditsPopup::Collect(const Bonus& bonus, std::string_view key, int amount, std::chrono::seconds wait,
                               float tickVolume, int id, std::string_view title)
{
    Game* live = Live();
    // The flag is tested as well as the button's state, so a second tap delivered after the first
    // has been handled pays nothing.
    if (live == nullptr || !IsPanelOpen() || !(live->*bonus.flag)) return;
    Game& game = *live;
    game.PlaySound(game.creditSound, 1.0f, 0.1f);
    game.PlaySound(game.buttonSound, 1.0f, 0.0f);
    platform::Clock& clock = game.services.clock;
    platform::UtcTime& instant = game.*bonus.instant;
    // This one instant is stored, given to the reminder and used to restart the Timer, so the
    // three agree. An hourly bonus collected at 10:00:00 is due at 11:00:00 in each of them.
    instant = clock.UtcNow() + wait;
    game.services.prefs.SetString(key, platform::IsoUtcText(instant));

    game._credit += amount;
    // The number on the machine screen jumps to the new total, while the popup's own number counts
    // up to it.
    if (game.creditNumber != nullptr) game.creditNumber->SetNumber(game._credit);
    _credits->SetNumberWithAnimation(game._credit, nullptr,
                                     [&game, tickVolume] { game.PlaySound(game.creditSound, tickVolume, 0.0f); });
    game.services.prefs.SetLong(KEY_CREDIT, game._credit);

    // The reminder fires when the bonus is back, shown in the phone's local time of that moment.
    game.SendNotification(id, instant, title, "💎Tap to Play!");

    // The flag must be cleared before the blink check below, which would otherwise still see this
    // bonus as ready.
    game.*bonus.flag = false;
    (this->*bonus.row).Apply(false);
    (this->*bonus.row).Reset(instant);
    PauseBlinkIfNothingReady();
}

bool FreeCreditsPopup::IsPanelOpen() const
{
    const Node* popup = _popup.Get();
    // Destruction may be queued, so a closed panel can still resolve through its handle for a
    // while. Testing the queue flag makes taps in that interval do nothing.
    return popup != nullptr && !popup->IsDestroyQueued();
}

void FreeCreditsPopup::WatchVideo()
{
    Game* game = Live();
    if (game == nullptr || !IsPanelOpen() || !game->isAdTimed) return;
    game->PlaySound(game->buttonSound, 1.0f, 0.0f);
    // With no ad loaded the ready flag is left alone, so the player can try again without waiting
    // for a countdown.
    if (!_rewardedAd->IsLoaded()) {
        game->ShowAlert("Not Ready", "Video Ads not ready yet. Please try a little later.", "OK", nullptr, true, "");
        return;
    }
    _rewardedAd->ShowAd([self = shared_from_this()](bool completed) { self->OnReward(completed); });
}

void FreeCreditsPopup::OnReward(bool completed)
{
    Game* live = Live();
    // An ad that was not completed changes nothing: no credits, no new waiting time, and the row
    // stays ready.
    if (!completed || live == nullptr) return;
    Game& game = *live;
    // Credits and the next due time are stored before the alert appears, so the reward does not
    // depend on the player pressing COLLECT. The shown numbers and the row change later, in
    // CollectReward.
    game._credit += AD_REWARD;
    game.services.prefs.SetLong(KEY_CREDIT, game._credit);
    game.videoAdDateTime = game.services.clock.UtcNow() + 1min;
    game.services.prefs.SetString(KEY_VIDEO, platform::IsoUtcText(game.videoAdDateTime));
    game.ShowAlert(
        "CREDITS<i>!</i>", "You've earned " + std::to_string(AD_REWARD) + " credits.", "COLLECT",
        [self = shared_from_this()] { self->CollectReward(); }, true, "icon_cherry");
    _isAdWatched = true;
}

void FreeCreditsPopup::CollectReward()
{
    Game* live = Live();
    if (live == nullptr) return;
    Game& game = *live;
    game.PlaySound(game.creditSound, 1.0f, 0.1f);
    if (game.creditNumber != nullptr) game.creditNumber->SetNumber(game._credit);
    // The alert is a separate dialog and may be answered after the panel has gone; the credits are
    // already counted, so only the animation is skipped.
    if (_creditsNode) {
        _credits->SetNumberWithAnimation(game._credit, nullptr,
                                         [&game] { game.PlaySound(game.creditSound, 1.0f, 0.0f); });
    }
    game.isAdTimed = false;
    _video.Apply(false);
    // The minute runs from the reward, not from this tap: if COLLECT is pressed 20 seconds after
    // the reward, 40 seconds remain.
    _video.Reset(game.videoAdDateTime);
    PauseBlinkIfNothingReady();
}

void FreeCreditsPopup::Close()
{
    Game* game = Live();
    if (game == nullptr || !IsPanelOpen()) return;
    game->PlaySound(game->buttonSound, 1.0f, 0.0f);
    // Only the panel goes here. From now on IsPanelOpen is false, so a repeated tap on the close
    // button cannot start a second follow-up.
    _popup.Get()->Destroy();
    // Catches up with a video reward that was added to the total while its alert had not yet been
    // answered.
    if (game->creditNumber != nullptr) game->creditNumber->SetNumber(game->_credit);
    if (_isAdWatched) {
        // A player who has earned a video reward in this popup goes straight on without an
        // interstitial.
        FollowUp();
    } else {
        // The dimmed background with its "Loading..." stays while the interstitial is up.
        game->ShowInterstitial([self = shared_from_this()] { self->FollowUp(); });
    }
}

void FreeCreditsPopup::FollowUp()
{
    Game* live = Live();
    if (live == nullptr) return;
    Game& game = *live;
    platform::Random& random = game.services.random;
    // The alarm is offered only if at least one of the hourly and daily bonuses is still waiting,
    // the draw is 0 to 32, and notifications are not yet permitted. The tests stop at the first
    // that fails, so the permission is looked up last.
    const bool offerAlarm = !(game.isDaily && game.isHourly) && random.Range(0, 100) <= 32 &&
                            !game.GetNotifications().HasNotificationPermission();
    if (offerAlarm) {
        game.ShowConfirm(
            "Free Credits Alarm<i>!</i>", "You can get notified when the next Free Credits are available.", "TURN ON",
            "CLOSE",
            [&game, gameNode = _gameNode](bool turnOn) {
                // The background is destroyed without waiting for this answer, so the callback
                // carries its own copy of the game's node handle and tests it before using the
                // game.
                if (turnOn && gameNode) game.GetNotifications().OpenNotificationSettings();
            },
            true, "icon_alarm");
    } else {
        // ShowReview is called on this whole branch, with true only if the review flag is unset,
        // the draw is 0 to 4 and more than 50 spins were made; the 51st spin is the first that
        // counts.
        game.ShowReview(!game.isReview && random.Range(0, 100) <= 4 && game._spinCount > 50);
    }
    if (Node* bg = _bg.Get()) bg->Destroy();
    // Cleared last, on both the direct path and the one through the interstitial. An early return
    // that skipped it while the game lives would keep the popup from ever opening again.
    game.isFreeView = false;
}

}  // namespace

void Game::OnFreeCredits()
{
    PlaySound(buttonSound, 1.0f, 0.0f);
    ShowFreeCredits();
}

void Game::ShowFreeCredits()
{
    // Build places the background on coverView without a check of its own, so a missing cover
    // layer has to be refused here, before the flag is set.
    if (isFreeView || coverView == nullptr) return;
    isFreeView = true;
    // The temporary shared pointer ends with this statement; from then on the handlers registered
    // in Build hold the popup.
    std::make_shared<FreeCreditsPopup>(*this)->Build();
}

}  // namespace zarnavo::engine
