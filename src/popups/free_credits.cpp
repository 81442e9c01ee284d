/*
 * Builds the free-credits popup and runs its three bonuses through waiting and ready.
 * ShowFreeCredits makes one shared popup object, whose Build lays out the nodes, binds a Timer to
 * each row and registers handlers that keep the object alive. Each bonus has a flag and an instant
 * that live in the game and are changed here through pointers, so a collection writes the game's
 * own state and also saves the instant to the prefs. Closing destroys the panel first and the
 * background later, in FollowUp, which also allows the next popup to open.
 */
#include "popups/free_credits.h"

#include "ads/rewarded_ads_script.h"
#include "platform/behaviour.h"
#include "platform/clock.h"
#include "platform/node.h"
#include "platform/node_handle.h"
#include "platform/random.h"
#include "platform/secure_prefs.h"
#include "platform/services.h"
#include "platform/ui_parts.h"
#include "ui/factory.h"
#include "ui/text_format.h"
#include "ui/widgets/blink.h"
#include "ui/widgets/number.h"
#include "ui/widgets/timer.h"

#include <memory>
#include <string>

namespace zarnavo::popups {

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
    // The handles tell whether the nodes still exist; the raw pointers below may be used only
    // after such a check, since they point to behaviours on those nodes.
    NodeHandle timerNode;
    NodeHandle labelNode;
    platform::Button* button = nullptr;
    ui::Timer* timer = nullptr;

    // Waiting: the countdown shows and the button takes no taps; ready: the caption shows instead.
    void Apply(bool ready) const
    {
        Node* countdown = timerNode.Get();
        Node* caption = labelNode.Get();
        // Both texts are children of the button's node, so their presence also stands for the
        // button's, which has no handle here. A Timer or an ad may report after the panel is gone,
        // and then there is nothing to switch.
        if (countdown == nullptr || caption == nullptr) return;
        countdown->SetActive(!ready);
        caption->SetActive(ready);
        button->SetInteractable(ready);
    }
    void Reset(platform::UtcTime target) const
    {
        if (timerNode) timer->Reset(target);
    }
};

// Pads the digits apart from the sign, so the sign does not count towards the width: 7 gives "07",
// 42 gives "42" and -5 gives "-05".
std::string TwoDigits(long long value)
{
    const std::string digits = std::to_string(value < 0 ? -value : value);
    return (value < 0 ? "-" : "") + (digits.size() < 2 ? "0" + digits : digits);
}

// The countdown texts a row shows before its Timer first writes: the hours component with the
// minutes and seconds in two digits, or the minutes with the seconds after "Next Ad in ".
std::string HoursText(std::chrono::milliseconds left)
{
    // The cast drops the part below a second, and each component is cut to its own range:
    // 3,725,900 ms is 3725 s and reads "1:02:05". Whole days do not show, so exactly 24 hours
    // reads "0:00:00".
    const long long s = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    return std::to_string(s / 3600 % 24) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60);
}

std::string MinutesText(std::chrono::milliseconds left)
{
    // 65 s reads "Next Ad in 1:05"; whole hours do not show.
    const long long s = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    return "Next Ad in " + std::to_string(s / 60 % 60) + ":" + TwoDigits(s % 60);
}

}  // namespace

// One open free-credits popup: what all its handlers share. Made by FreeCredits::ShowFreeCredits and
// kept alive by the handlers that capture it; the game is reached only while its node exists.
class FreeCreditsPopup : public std::enable_shared_from_this<FreeCreditsPopup> {
public:
    // Only stores its references. The nodes are built in Build, because shared_from_this works
    // only once a shared_ptr owns the object.
    explicit FreeCreditsPopup(FreeCredits& freeCredits)
        : _fc(&freeCredits), _gameNode(freeCredits._owner.GetNode().Handle())
    {}

    void Build();

private:
    // A bonus the popup offers: its flag and stored instant in the game, and its row.
    struct Bonus {
        // Pointers to members, so that one constant per bonus serves whichever popup is open: each
        // is applied to the current stage and to `this` when used.
        BonusState FreeCreditsStage::*state;
        Row FreeCreditsPopup::*row;
    };
    static const Bonus HOURLY;
    static const Bonus DAILY;
    static const Bonus VIDEO;

    // Null once the game's node is gone. Handlers can run long after the popup was opened, so they
    // ask this before touching the game.
    FreeCredits* Live() const { return _gameNode ? _fc : nullptr; }
    // This and the two below go through `_fc` without a check, so a handler must have had a
    // non-null Live() first.
    const FreeCreditsStage& Stage() const { return _fc->_stage; }
    // A reference to the game's own flag: assigning to it changes what the rest of the game sees.
    bool& Ready(const Bonus& bonus) const { return *(Stage().*bonus.state).ready; }
    platform::UtcTime& Back(const Bonus& bonus) const { return *(Stage().*bonus.state).back; }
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

    FreeCredits* _fc;
    NodeHandle _gameNode;
    NodeHandle _bg;
    NodeHandle _popup;
    // Set once a video has paid out; Close then skips the interstitial.
    bool _isAdWatched = false;
    // Lives on the node of `_creditsNode`; check that handle, or that the panel is open, before
    // using it.
    ui::Number* _credits = nullptr;
    NodeHandle _creditsNode;
    Row _hourly;
    Row _daily;
    Row _video;
    ads::RewardedAdsScript* _rewardedAd = nullptr;
};

const FreeCreditsPopup::Bonus FreeCreditsPopup::HOURLY{&FreeCreditsStage::hourly, &FreeCreditsPopup::_hourly};
const FreeCreditsPopup::Bonus FreeCreditsPopup::DAILY{&FreeCreditsStage::daily, &FreeCreditsPopup::_daily};
const FreeCreditsPopup::Bonus FreeCreditsPopup::VIDEO{&FreeCreditsStage::video, &FreeCreditsPopup::_video};

Node& FreeCreditsPopup::Text(Node& parent, std::string_view name, std::string_view font, std::string_view text,
                             int size, Color color, Vec2 box, Vec2 position) const
{
    return Place(parent, _fc->_factory.CreateLabel(name, font, text, size, color, box, TextAnchor::MiddleCenter, 1.0f),
                 position);
}

Node& FreeCreditsPopup::BuildRow(Node& popup, Row& row, std::string_view button, std::string_view sprite, float y,
                                 std::string_view timerName, std::string_view timerFont, int timerSize, Vec2 timerBox,
                                 bool timerOutline, std::string_view timerText, std::string_view labelName,
                                 std::string_view labelText)
{
    // Made without a tap handler; Build adds one with AddListener after the row is filled.
    Node& node = Place(popup, _fc->_factory.CreateButton(button, sprite, {350, 70}, nullptr, "", ""), {0, y});
    Node& countdown = Text(node, timerName, timerFont, timerText, timerSize, ui::FADE_COLOR, timerBox, {0, 5});
    if (timerOutline) countdown.AddBehaviour<platform::Outline>().color = TIMER_OUTLINE;
    Node& action = Text(node, labelName, Stage().popup.font, labelText, 35, platform::WHITE, {400, 100}, {0, 0});
    action.AddBehaviour<platform::Outline>().color = platform::BLACK;
    row.timerNode = countdown.Handle();
    row.labelNode = action.Handle();
    row.button = node.GetBehaviour<platform::Button>();
    // The Timer sits on the countdown's own node, which is why Row::Reset checks `timerNode`
    // before using it.
    row.timer = &countdown.AddBehaviour<ui::Timer>(_fc->services.clock);
    return node;
}

void FreeCreditsPopup::StartTimer(const Bonus& bonus, std::string_view prefix, std::string_view format)
{
    Row& row = this->*bonus.row;
    auto* countdown = row.timerNode.Get()->GetBehaviour<platform::Label>();
    // SetTimer may call the handler before it returns, so BuildRow must have filled the row by
    // now. `bonus` can be captured by reference because the callers pass the static constants,
    // which outlive every popup.
    row.timer->SetTimer(
        Back(bonus), countdown, [self = shared_from_this(), &bonus] { self->OnRowReady(bonus); }, std::string(prefix),
        std::string(format));
}

void FreeCreditsPopup::ApplyOpeningState(const Bonus& bonus)
{
    // A row whose time has come is ready, and one whose time is still ahead waits for its Timer. The
    // Timer decides it: a state taken from another reading of the clock (the opening time, a
    // moment earlier, or to the whole second) could leave a row waiting whose Timer has already
    // reported it ready, and nothing would make it ready again.
    Row& row = this->*bonus.row;
    // Writes the flag both ways, so a value the game held from before the popup opened is replaced
    // by what the Timer says. StartTimer must therefore come first.
    Ready(bonus) = row.timer->Status() == ui::Timer::REACHED;
    row.Apply(Ready(bonus));
}

void FreeCreditsPopup::Build()
{
    const FreeCreditsStage& stage = Stage();
    const ui::Factory& factory = _fc->_factory;
    const auto self = shared_from_this();
    const int hourlyReward = stage.hourlyReward;
    const int dailyReward = stage.dailyReward;
    const int adReward = stage.adReward;

    // Everything hangs under this background, and the panel is a child of its own, so Close can
    // remove the panel alone and leave the background standing until FollowUp.
    Node& bg = Place(
        *stage.popup.coverLayer(),
        factory.CreateImage("FreeView", "", stage.popup.windowSize(), ui::OVERLAY_COLOR, ImageType::Sliced), {0, 0});
    _bg = bg.Handle();
    Text(bg, "Loading", stage.popup.font, "Loading...", 45, platform::WHITE, {400, 100}, stage.popup.centre());
    Node& popup =
        Place(bg, factory.CreateImage("Popup", "popup_empty", {540, 800}, ImageType::Sliced), stage.popup.centre());
    _popup = popup.Handle();
    Place(popup, factory.CreateImage("Title", "txt_free_credits", {0, 0}, ImageType::Simple), {0, 400});
    Place(popup,
          factory.CreateButton(
              "Close", "bt_close", {0, 0}, [self] { self->Close(); }, "", ""),
          {270, 400});
    Node& box = Place(popup, factory.CreateImage("Credits", "number_bg", {253, 55}, ImageType::Sliced), {0, 250});
    Node& number = Place(
        box,
        factory.CreateLabel("Credit Number", stage.numberFont, "", 45, RED, {210, 100}, TextAnchor::MiddleRight, 1.0f),
        {0, 5});
    number.AddBehaviour<platform::Outline>().color = DARK_RED;
    _credits = &number.AddBehaviour<ui::Number>();
    _creditsNode = number.Handle();
    _credits->SetNumber(stage.credit());
    Text(box, "Credits Label", stage.popup.font, "CURRENT CREDITS", 25, ui::TEXT_COLOR, {200, 100}, {0, 42});

    // One reading serves the three opening texts. It decides no row's state; that is left to
    // ApplyOpeningState.
    const platform::UtcTime opening = _fc->services.clock.UtcNow();
    const std::string hourlyText = "Collect free " + std::to_string(hourlyReward) + " CREDITS every hour!";
    Text(popup, "Hourly", stage.popup.font, hourlyText, 30, ui::TEXT_COLOR, {500, 100}, {0, 140});
    Node& hourly =
        BuildRow(popup, _hourly, "HourlyButton", "bt_blue", 60, "HourlyTimer", stage.numberFont, 40, {400, 100}, true,
                 HoursText(Back(HOURLY) - opening), "HourlyLabel", "Get " + std::to_string(hourlyReward) + " Credits");
    StartTimer(HOURLY, "", ui::SPAN_HH_MM_SS);
    ApplyOpeningState(HOURLY);
    // The reward is captured with the value the caption was built from, so the tap pays what the
    // button promises. The notice ids 101 and 102 keep the hourly and the daily reminder apart.
    hourly.GetBehaviour<platform::Button>()->AddListener([self, hourlyReward] {
        self->Collect(HOURLY, KEY_HOURLY, hourlyReward, 60min, 0.5f, 101,
                      "💎" + std::to_string(hourlyReward) + " Free Credits🎁 are now available!");
    });

    const std::string dailyText = "Collect free " + std::to_string(dailyReward) + " CREDITS every day!";
    Text(popup, "Daily", stage.popup.font, dailyText, 30, ui::TEXT_COLOR, {500, 100}, {0, -40});
    Node& daily =
        BuildRow(popup, _daily, "DailyButton", "bt_blue", -120, "DailyTimer", stage.numberFont, 40, {400, 100}, true,
                 HoursText(Back(DAILY) - opening), "DailyLabel", "Get " + std::to_string(dailyReward) + " Credits");
    StartTimer(DAILY, "", ui::SPAN_HH_MM_SS);
    ApplyOpeningState(DAILY);
    daily.GetBehaviour<platform::Button>()->AddListener([self, dailyReward] {
        self->Collect(DAILY, KEY_DAILY, dailyReward, 24h, 1.0f, 102,
                      "💎" + std::to_string(dailyReward) + " Bonus Credits🎁 are now available!");
    });

    const std::string videoText = "Watch a Video ad\nand get free " + std::to_string(adReward) + " CREDITS!";
    Text(popup, "RewardAd", stage.popup.font, videoText, 30, ui::TEXT_COLOR, {500, 100}, {0, -230});
    Node& video = BuildRow(popup, _video, "RewardAdButton", "bt_green", -320, "RewardAdTimer", stage.popup.font, 35,
                           {260, 100}, false, MinutesText(Back(VIDEO) - opening), "RewardAdLabel",
                           "WATCH AD & GET " + std::to_string(adReward));
    StartTimer(VIDEO, "Next Ad in ", ui::SPAN_MM_SS);
    // The ad is requested as the popup opens, to give it time to load before a tap; WatchVideo
    // still checks that it has.
    _rewardedAd = &video.AddBehaviour<ads::RewardedAdsScript>(_fc->services).LoadAd();
    video.GetBehaviour<platform::Button>()->AddListener([self] { self->WatchVideo(); });
    ApplyOpeningState(VIDEO);
}

void FreeCreditsPopup::OnRowReady(const Bonus& bonus)
{
    if (Live() == nullptr) return;
    // The flag and the highlight are updated even when the row's nodes are gone, in which case
    // Apply does nothing.
    Ready(bonus) = true;
    (this->*bonus.row).Apply(true);
    Stage().resumeBlink();
}

void FreeCreditsPopup::PauseBlinkIfNothingReady() const
{
    // The highlight stands for all three bonuses: with the hourly one just collected and the daily
    // one still ready, it goes on pulsing.
    if (!Ready(HOURLY) && !Ready(DAILY) && !Ready(VIDEO)) Stage().pauseBlink();
}

void FreeCreditsPopup::Collect(const Bonus& bonus, std::string_view key, int amount, std::chrono::seconds wait,
                               float tickVolume, int id, std::string_view title)
{
    FreeCredits* live = Live();
    // A tap counts only while the bonus is ready and the panel is open. The flag is cleared
    // further down, so a second tap pays nothing.
    if (live == nullptr || !IsPanelOpen() || !Ready(bonus)) return;
    const FreeCreditsStage& stage = live->_stage;
    stage.creditSound(1.0f, 0.1f);
    stage.popup.click();
    platform::UtcTime& instant = Back(bonus);
    // Writes through to the game's instant, and the prefs keep it for the next start. The wait
    // runs from this collection, not from when the bonus became ready: an hourly bonus taken at
    // 10:20 is back at 11:20, however long it had been waiting, so missed hours do not add up.
    instant = live->services.clock.UtcNow() + wait;
    live->services.prefs.SetString(key, platform::IsoUtcText(instant));

    // The credits are added before anything is shown, because the number below is read back from
    // `stage.credit()`.
    stage.addCredits(amount);
    stage.showCredit();
    _credits->SetNumberWithAnimation(stage.credit(), nullptr,
                                     [&stage, tickVolume] { stage.creditSound(tickVolume, 0.0f); });

    // The reminder fires when the bonus is back, shown in the phone's local time of that moment.
    stage.notifyAt(id, instant, title, "💎Tap to Play!");

    // The row is set to waiting before its Timer restarts. In the other order a ready report made
    // during Reset would be overwritten, and the row would stay waiting.
    Ready(bonus) = false;
    (this->*bonus.row).Apply(false);
    (this->*bonus.row).Reset(instant);
    // Must follow the clearing of the flag, which it reads.
    PauseBlinkIfNothingReady();
}

bool FreeCreditsPopup::IsPanelOpen() const
{
    // Destroy may only queue the node, so its handle can still find it for a while; the second
    // test turns away taps in that time.
    const Node* popup = _popup.Get();
    return popup != nullptr && !popup->IsDestroyQueued();
}

void FreeCreditsPopup::WatchVideo()
{
    FreeCredits* live = Live();
    if (live == nullptr || !IsPanelOpen() || !Ready(VIDEO)) return;
    live->_stage.popup.click();
    // Without a loaded ad only the alert appears. The flag and the instant stay as they are, so
    // the player can tap again later.
    if (!_rewardedAd->IsLoaded()) {
        live->_stage.showAlert("Not Ready", "Video Ads not ready yet. Please try a little later.", "OK", nullptr, true,
                               "");
        return;
    }
    // The callback holds the popup object, so it is still there when the ad ends.
    _rewardedAd->ShowAd([self = shared_from_this()](bool completed) { self->OnReward(completed); });
}

// Pays for a finished video, then leaves the visible changes to CollectReward, which runs from the
// alert's button.
void FreeCreditsPopup::OnReward(bool completed)
{
    FreeCredits* live = Live();
    // An ad broken off pays nothing and leaves the row ready. The panel is not asked about, so a
    // finished ad is paid even if the panel has gone.
    if (!completed || live == nullptr) return;
    const FreeCreditsStage& stage = live->_stage;
    // The credits and the next instant are stored before the alert opens, so leaving the game at
    // the alert does not lose the reward or the wait.
    stage.addCredits(stage.adReward);
    platform::UtcTime& back = Back(VIDEO);
    // The minute runs from the end of the ad, not from the tap on COLLECT: an ad finished at
    // 12:00:00 is back at 12:01:00, and a tap at 12:00:20 leaves 40 seconds on the countdown.
    back = live->services.clock.UtcNow() + 1min;
    live->services.prefs.SetString(KEY_VIDEO, platform::IsoUtcText(back));
    stage.showAlert(
        "CREDITS<i>!</i>", "You've earned " + std::to_string(stage.adReward) + " credits.", "COLLECT",
        [self = shared_from_this()] { self->CollectReward(); }, true, "icon_cherry");
    _isAdWatched = true;
}

// Adds no credits, since OnReward has done so; it shows the new total and only now turns the video
// row to waiting.
void FreeCreditsPopup::CollectReward()
{
    FreeCredits* live = Live();
    if (live == nullptr) return;
    const FreeCreditsStage& stage = live->_stage;
    stage.creditSound(1.0f, 0.1f);
    stage.showCredit();
    // The alert may outlive the panel, and `_credits` goes with its node.
    if (_creditsNode) {
        _credits->SetNumberWithAnimation(stage.credit(), nullptr, [&stage] { stage.creditSound(1.0f, 0.0f); });
    }
    Ready(VIDEO) = false;
    _video.Apply(false);
    _video.Reset(Back(VIDEO));
    PauseBlinkIfNothingReady();
}

void FreeCreditsPopup::Close()
{
    FreeCredits* live = Live();
    // Without the panel check a second tap on the close button could start another interstitial
    // and another FollowUp.
    if (live == nullptr || !IsPanelOpen()) return;
    live->_stage.popup.click();
    _popup.Get()->Destroy();
    live->_stage.showCredit();
    if (_isAdWatched) {
        // A player who has watched a video in this popup goes straight on. On the other path
        // FollowUp waits for the interstitial's callback, and `isFreeView` stays true until then,
        // which keeps a second popup from opening.
        FollowUp();
    } else {
        // The dimmed background with its "Loading..." stays while the interstitial is up.
        live->_stage.popup.showInterstitial([self = shared_from_this()] { self->FollowUp(); });
    }
}

// The last step of closing on both paths: offers the alarm or passes on to the review, then
// removes the background and frees the popup's place.
void FreeCreditsPopup::FollowUp()
{
    FreeCredits* live = Live();
    if (live == nullptr) return;
    const FreeCreditsStage& stage = live->_stage;
    platform::Random& random = live->services.random;
    // The tests run left to right: with both the daily and the hourly bonus ready there is nothing
    // to be reminded of and no number is drawn, and the permission is asked about only after a
    // draw of 32 or less. The video bonus does not count, as it has no notice.
    const bool offerAlarm =
        !(Ready(DAILY) && Ready(HOURLY)) && random.Range(0, 100) <= 32 && !stage.popup.hasNotificationPermission();
    if (offerAlarm) {
        stage.showConfirm(
            "Free Credits Alarm<i>!</i>", "You can get notified when the next Free Credits are available.", "TURN ON",
            "CLOSE",
            [&stage, gameNode = _gameNode](bool turnOn) {
                // The answer can come after the popup object is gone, so the handler holds the
                // game's node handle instead of the popup and checks it before using the stage.
                if (turnOn && gameNode) stage.popup.openNotificationSettings();
            },
            true, "icon_alarm");
    } else {
        // showReview is called either way and told whether to ask. True needs a player who has not
        // reviewed, a draw of 4 or less and more than 50 spins: 50 are not enough, 51 are.
        stage.popup.showReview(!stage.reviewed() && random.Range(0, 100) <= 4 && stage.spinCount() > 50);
    }
    // The dialogs above do not hold up this step: the background goes without waiting for their
    // answer.
    if (Node* bg = _bg.Get()) bg->Destroy();
    live->isFreeView = false;
}

// Keeps references to the services, the factory and the owner, so all three must outlive this
// object; the stage is moved in and kept.
FreeCredits::FreeCredits(platform::Services& s, const ui::Factory& factory, platform::Behaviour& owner,
                         FreeCreditsStage stage)
    : services(s), _factory(factory), _owner(owner), _stage(std::move(stage))
{}

void FreeCredits::ShowFreeCredits()
{
    // Both tests come before the flag is set. FollowUp is what clears it, and it would not run for
    // a popup that was never built, so the flag would block later calls.
    if (isFreeView || _stage.popup.coverLayer() == nullptr) return;
    isFreeView = true;
    // This shared_ptr ends with the statement; from then on the handlers registered in Build are
    // what own the popup.
    std::make_shared<FreeCreditsPopup>(*this)->Build();
}

}  // namespace zarnavo::popups
