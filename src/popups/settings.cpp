/*
 * Builds the settings panel over a dimmed background and runs it until it closes.
 * Settings::ShowSettings refuses a second panel through isInfoView, then creates a SettingsPopup
 * whose Build lays out the nodes and gives the buttons callbacks that share ownership of it. Those
 * callbacks reach Settings through Live, which first checks that the owner's node still exists.
 * Closing takes two steps: Close destroys the panel and asks for the interstitial, and FollowUp,
 * run once that is over, offers the review, removes the background and clears isInfoView so that
 * the panel can open again.
 */
#include "popups/settings.h"

#include "ads/google_mobile_ads_script.h"
#include "platform/behaviour.h"
#include "platform/deployment.h"
#include "platform/node.h"
#include "platform/node_handle.h"
#include "platform/os.h"
#include "platform/random.h"
#include "platform/services.h"
#include "platform/ui_parts.h"
#include "ui/factory.h"

#include <memory>
#include <string>

namespace zarnavo::popups {

using platform::Color;
using platform::ImageType;
using platform::Node;
using platform::NodeHandle;
using platform::TextAnchor;
using platform::Vec2;
using ui::Place;

namespace {

constexpr Color VERSION_COLOR{1.0f, 1.0f, 1.0f, 0.75f};
constexpr Color VERSION_OUTLINE{0.0f, 0.0f, 0.0f, 0.5f};
constexpr std::string_view REVIEW_URL = "market://details?id=";
constexpr std::string_view DEVELOPER_URL = "market://search?q=pub:";
constexpr std::string_view VERSION = "Ver 1.1.1";

}  // namespace

// One open settings popup: what its handlers share. The game is reached only while its node exists.
class SettingsPopup : public std::enable_shared_from_this<SettingsPopup> {
public:
    explicit SettingsPopup(Settings& settings) : _settings(&settings), _gameNode(settings._owner.GetNode().Handle()) {}

    // Needs a shared_ptr to own this object already, because it calls shared_from_this; that is
    // why the layout is not done in the constructor.
    void Build();

private:
    Settings* Live() const { return _gameNode ? _settings : nullptr; }
    // A destroyed node can still resolve while its destruction is queued, so both conditions are
    // needed to refuse a second tap after Close.
    bool IsPanelOpen() const
    {
        const Node* popup = _popup.Get();
        return popup != nullptr && !popup->IsDestroyQueued();
    }
    Node& Text(Node& parent, std::string_view name, std::string_view text, int size, Color color, Vec2 box,
               Vec2 position, TextAnchor anchor = TextAnchor::MiddleCenter) const;
    // A blue or green button with its white, outlined caption.
    Node& Button(Node& popup, std::string_view name, std::string_view sprite, Vec2 size, Vec2 position,
                 std::string_view labelName, std::string_view caption, Vec2 captionBox, int captionSize,
                 Vec2 captionPosition, std::function<void()> onClick) const;
    // Runs `handler` on the live game for a tap on the open panel, after the click sound when asked.
    std::function<void()> OnTap(void (SettingsPopup::*handler)(Settings&), bool click);
    void SwitchSound(Settings& settings);
    void ShowSwitch(const Settings& settings) const;
    void Review(Settings& settings);
    void MoreGames(Settings& settings);
    void PrivacyOptions(Settings& settings);
    void Notifications(Settings& settings);
    void Close(Settings& settings);
    void FollowUp();

    // Not owned, and it may dangle once the game's node is gone. Build and its helpers use it
    // directly because they run inside ShowSettings; callbacks that run later go through Live.
    Settings* _settings;
    NodeHandle _gameNode;
    // Kept apart from the panel's handle because the background outlives the panel, from Close
    // until FollowUp.
    NodeHandle _bg;
    NodeHandle _popup;
    NodeHandle _switchNode;
    // These three point into the sound button's subtree and are valid only while _switchNode
    // resolves.
    platform::Image* _soundButton = nullptr;
    platform::Label* _soundText = nullptr;
    platform::Image* _soundIcon = nullptr;
};

Node& SettingsPopup::Text(Node& parent, std::string_view name, std::string_view text, int size, Color color, Vec2 box,
                          Vec2 position, TextAnchor anchor) const
{
    return Place(
        parent,
        _settings->_factory.CreateLabel(name, _settings->_stage.popup.font, text, size, color, box, anchor, 1.0f),
        position);
}

Node& SettingsPopup::Button(Node& popup, std::string_view name, std::string_view sprite, Vec2 size, Vec2 position,
                            std::string_view labelName, std::string_view caption, Vec2 captionBox, int captionSize,
                            Vec2 captionPosition, std::function<void()> onClick) const
{
    // The two empty names leave the button without pressed or disabled sprites, so it does not
    // swap sprites.
    Node& button =
        Place(popup, _settings->_factory.CreateButton(name, sprite, size, std::move(onClick), "", ""), position);
    // The caption is a child of the button, so its position is relative to the button and not to
    // the panel.
    Node& label = Text(button, labelName, caption, captionSize, platform::WHITE, captionBox, captionPosition);
    label.AddBehaviour<platform::Outline>().color = platform::BLACK;
    return button;
}

// The returned callback owns a share of this popup, which keeps its state alive for as long as a
// button holds the callback. The popup itself holds only handles and plain pointers to nodes, so
// no ownership cycle forms.
std::function<void()> SettingsPopup::OnTap(void (SettingsPopup::*handler)(Settings&), bool click)
{
    return [self = shared_from_this(), handler, click] {
        Settings* settings = self->Live();
        if (settings == nullptr || !self->IsPanelOpen()) return;
        if (click) settings->_stage.popup.click();
        ((*self).*handler)(*settings);
    };
}

void SettingsPopup::Build()
{
    Settings& settings = *_settings;
    const ui::Factory& factory = settings._factory;
    const SettingsStage& stage = settings._stage;
    const auto self = shared_from_this();
    const bool isSound = stage.isSound();
    Node& bg = Place(
        *stage.popup.coverLayer(),
        factory.CreateImage("InfoView", "", stage.popup.windowSize(), ui::OVERLAY_COLOR, ImageType::Sliced), {0, 0});
    _bg = bg.Handle();
    // Attached to the background and not to the panel, so it survives when Close destroys the
    // panel.
    Text(bg, "Loading", "Loading...", 45, platform::WHITE, {400, 100}, stage.popup.centre());
    Node& popup =
        Place(bg, factory.CreateImage("Popup", "popup_empty", {540, 840}, ImageType::Sliced), stage.popup.centre());
    _popup = popup.Handle();
    // A zero size takes the sprite's native size. Half of the 540 x 840 panel is 270 x 420, so the
    // button's centre lies 5 units inside both edges at the corner.
    Place(popup, factory.CreateButton("Close", "bt_close", {0, 0}, OnTap(&SettingsPopup::Close, true), "", ""),
          {265, 415});

    // The sound switch clicks after switching, so switching off is silent.
    Node& sound = Place(popup,
                        factory.CreateButton("Sound", isSound ? "bt_green" : "bt_gray", {340, 65},
                                             OnTap(&SettingsPopup::SwitchSound, false), "", ""),
                        {0, 320});
    _switchNode = sound.Handle();
    _soundButton = sound.GetBehaviour<platform::Image>();
    Node& icon =
        Place(sound, factory.CreateImage("Sound Icon", isSound ? "icon_sound" : "icon_mute", {0, 0}, ImageType::Simple),
              {-120, 3});
    icon.AddBehaviour<platform::Outline>().color = platform::BLACK;
    _soundIcon = icon.GetBehaviour<platform::Image>();
    Node& soundLabel =
        Text(sound, "Sound Label", isSound ? "SOUND ON" : "SOUND OFF", 35, platform::WHITE, {400, 100}, {25, 0});
    soundLabel.AddBehaviour<platform::Outline>().color = platform::BLACK;
    _soundText = soundLabel.GetBehaviour<platform::Label>();

    const Vec2 captionBox{500, 100};
    const Vec2 labelBox{400, 100};
    Text(popup, "Achievement", "Check your Achievements!", 30, ui::TEXT_COLOR, captionBox, {0, 240});
    Button(popup, "AcievementButton", "bt_blue", {350, 65}, {0, 180}, "AchievementLabel", "Achievements", labelBox, 35,
           {0, 0}, [self] {
               if (Settings* live = self->Live()) live->_stage.achievements();
           });
    Text(popup, "Leaderboard", "Check your Total Wins and Rank!", 30, ui::TEXT_COLOR, captionBox, {0, 110});
    Button(popup, "LeaderboardButton", "bt_blue", {350, 65}, {0, 50}, "LeaderboardLabel", "Leaderboard", labelBox, 35,
           {0, 0}, [self] {
               if (Settings* live = self->Live()) live->_stage.leaderboard();
           });
    Text(popup, "Review", "Please review Zarnavo!\nYour review encourages us to make Zarnavo better.", 30,
         ui::TEXT_COLOR, {450, 100}, {0, -55});
    // Five stars 50 units apart, symmetric about the panel's middle.
    for (const float x : {100.0f, 50.0f, 0.0f, -50.0f, -100.0f}) {
        Place(popup, factory.CreateImage("Star", "star", {0, 0}, ImageType::Simple), {x, -130});
    }
    Button(popup, "ReviewButton", "bt_green", {350, 65}, {0, -190}, "ReviewLabel", "Write Review", labelBox, 35, {0, 0},
           OnTap(&SettingsPopup::Review, true));
    Text(popup, "MoreGames", "Check exciting games more!", 30, ui::TEXT_COLOR, captionBox, {0, -270});
    Button(popup, "MoreGamesButton", "bt_green", {350, 65}, {0, -330}, "MoreGamesLabel", "More Games", labelBox, 35,
           {0, 0}, OnTap(&SettingsPopup::MoreGames, false));
    // The box is 200 wide and centred at 110, so the right-aligned text ends at 210, inside the
    // panel's half width of 270.
    Node& version = Text(popup, "Version", VERSION, 25, VERSION_COLOR, {200, 50}, {110, -380}, TextAnchor::MiddleRight);
    version.AddBehaviour<platform::Outline>().color = VERSION_OUTLINE;

    // Both conditions are read once, as the popup opens.
    if (settings._adMob != nullptr && settings._adMob->IsConsentFormAvailable()) {
        // Lies below the panel: its top is at -455 + 25 = -430, while the panel ends at -420. It
        // spans 20 to 260 across and the notifications button -255 to -15, so the two never
        // overlap.
        Button(popup, "Privacy Options", "bt_gray", {240, 50}, {140, -455}, "Privacy Options Label", "Privacy Options",
               {240, 50}, 30, {0, 3}, OnTap(&SettingsPopup::PrivacyOptions, true));
    }
    if (!stage.popup.hasNotificationPermission()) {
        Button(popup, "Notifications", "bt_gray", {240, 50}, {-135, -455}, "Notifications Label", "Notifications",
               {240, 50}, 30, {0, 3}, OnTap(&SettingsPopup::Notifications, true));
    }
}

void SettingsPopup::ShowSwitch(const Settings& settings) const
{
    // Guards the three plain pointers below, which must not be touched once the switch's node is
    // gone.
    if (!_switchNode) return;
    const ui::Factory& factory = settings._factory;
    const bool isSound = settings._stage.isSound();
    _soundButton->sprite = factory.FindSprite(isSound ? "bt_green" : "bt_gray");
    _soundText->text = isSound ? "SOUND ON" : "SOUND OFF";
    _soundIcon->sprite = factory.FindSprite(isSound ? "icon_sound" : "icon_mute");
}

void SettingsPopup::SwitchSound(Settings& settings)
{
    // The new state has to be set before the other two calls, since both depend on it: ShowSwitch
    // reads isSound again, and the click is silent while the sound is off. Going from off to on is
    // therefore heard.
    settings._stage.setSound(!settings._stage.isSound());
    ShowSwitch(settings);
    settings._stage.popup.click();
}

void SettingsPopup::Review(Settings& settings)
{
    settings.services.os.OpenLink(std::string(REVIEW_URL) + settings.services.deployment.appId);
}

void SettingsPopup::MoreGames(Settings& settings)
{
    settings.services.os.OpenLink(std::string(DEVELOPER_URL) + settings.services.deployment.publisher);
}

void SettingsPopup::PrivacyOptions(Settings& settings)
{
    // The button is built only with an ad controller and the pointer never changes, so this check
    // merely repeats that condition.
    if (settings._adMob != nullptr) settings._adMob->ShowPrivacyOptionsForm();
}

void SettingsPopup::Notifications(Settings& settings)
{
    settings._stage.popup.openNotificationSettings();
}

void SettingsPopup::Close(Settings& settings)
{
    // OnTap has just found the panel open, which is what allows the unchecked dereference; a call
    // from elsewhere would need its own check. The panel goes first because the interstitial may
    // run its callback at once.
    _popup.Get()->Destroy();
    // The dimmed background with its "Loading..." stays while the interstitial is up.
    settings._stage.popup.showInterstitial([self = shared_from_this()] { self->FollowUp(); });
}

void SettingsPopup::FollowUp()
{
    // Checked again because the game's node may have gone while the interstitial was up; in that
    // case nothing of the game is touched.
    Settings* live = Live();
    if (live == nullptr) return;
    Settings& settings = *live;
    const int r = settings.services.random.Range(0, 100);
    // Draws of 0 to 4 pass. mayAskReview is asked only after such a draw, while showReview is
    // called either way, with false when no review is due.
    settings._stage.popup.showReview(r <= 4 && settings._stage.mayAskReview());
    if (Node* bg = _bg.Get()) bg->Destroy();
    settings.isInfoView = false;
}

// Keeps references to the services, the factory and the owner, so all three must outlive this
// object; the stage is moved in.
Settings::Settings(platform::Services& s, const ui::Factory& factory, platform::Behaviour& owner,
                   ads::GoogleMobileAdsScript* adMob, SettingsStage stage)
    : services(s), _factory(factory), _owner(owner), _adMob(adMob), _stage(std::move(stage))
{}

void Settings::ShowSettings()
{
    // The null check is what lets Build dereference the cover layer without one of its own.
    if (isInfoView || _stage.popup.coverLayer() == nullptr) return;
    isInfoView = true;
    // The temporary shared_ptr ends with this statement; from then on the button callbacks made in
    // Build keep the popup alive.
    std::make_shared<SettingsPopup>(*this)->Build();
}

}  // namespace zarnavo::popups
