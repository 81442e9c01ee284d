#include "ads/google_mobile_ads_script.h"
#include "engine/game.h"
#include "platform/deployment.h"
#include "platform/node.h"
#include "platform/node_handle.h"
#include "platform/os.h"
#include "platform/random.h"
#include "platform/secure_prefs.h"

#include <memory>
#include <string>

namespace zarnavo::engine {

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

// One open settings popup: what its handlers share. The game is reached only while its node exists.
class SettingsPopup : public std::enable_shared_from_this<SettingsPopup> {
public:
    explicit SettingsPopup(Game& game) : _game(&game), _gameNode(game.GetNode().Handle()) {}

    void Build();

private:
    Game* Live() const { return _gameNode ? _game : nullptr; }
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
    std::function<void()> OnTap(void (SettingsPopup::*handler)(Game&), bool click);
    void SwitchSound(Game& game);
    void ShowSwitch(const Game& game) const;
    void Review(Game& game);
    void MoreGames(Game& game);
    void PrivacyOptions(Game& game);
    void Notifications(Game& game);
    void Close(Game& game);
    void FollowUp();

    Game* _game;
    NodeHandle _gameNode;
    NodeHandle _bg;
    NodeHandle _popup;
    NodeHandle _switchNode;
    platform::Image* _soundButton = nullptr;
    platform::Label* _soundText = nullptr;
    platform::Image* _soundIcon = nullptr;
};

Node& SettingsPopup::Text(Node& parent, std::string_view name, std::string_view text, int size, Color color, Vec2 box,
                          Vec2 position, TextAnchor anchor) const
{
    return Place(parent, _game->GetFactory().CreateLabel(name, COMMON_FONT, text, size, color, box, anchor, 1.0f),
                 position);
}

Node& SettingsPopup::Button(Node& popup, std::string_view name, std::string_view sprite, Vec2 size, Vec2 position,
                            std::string_view labelName, std::string_view caption, Vec2 captionBox, int captionSize,
                            Vec2 captionPosition, std::function<void()> onClick) const
{
    Node& button = Place(popup, _game->CreateButton(name, sprite, size, std::move(onClick), "", ""), position);
    Node& label = Text(button, labelName, caption, captionSize, platform::WHITE, captionBox, captionPosition);
    label.AddBehaviour<platform::Outline>().color = platform::BLACK;
    return button;
}

std::function<void()> SettingsPopup::OnTap(void (SettingsPopup::*handler)(Game&), bool click)
{
    return [self = shared_from_this(), handler, click] {
        Game* game = self->Live();
        if (game == nullptr || !self->IsPanelOpen()) return;
        if (click) game->PlaySound(game->buttonSound, 1.0f, 0.0f);
        ((*self).*handler)(*game);
    };
}

void SettingsPopup::Build()
{
    Game& game = *_game;
    const auto self = shared_from_this();
    Node& bg = Place(*game.coverView,
                     game.CreateImage("InfoView", "", game.WIN_SIZE, Game::OVERLAY_COLOR, ImageType::Sliced), {0, 0});
    _bg = bg.Handle();
    Text(bg, "Loading", "Loading...", 45, platform::WHITE, {400, 100}, game.PopupCentre());
    Node& popup =
        Place(bg, game.CreateImage("Popup", "popup_empty", {540, 840}, ImageType::Sliced), game.PopupCentre());
    _popup = popup.Handle();
    Place(popup, game.CreateButton("Close", "bt_close", {0, 0}, OnTap(&SettingsPopup::Close, true), "", ""),
          {265, 415});

    // The sound switch clicks after switching, so switching off is silent.
    Node& sound = Place(popup,
                        game.CreateButton("Sound", game.isSound ? "bt_green" : "bt_gray", {340, 65},
                                          OnTap(&SettingsPopup::SwitchSound, false), "", ""),
                        {0, 320});
    _switchNode = sound.Handle();
    _soundButton = sound.GetBehaviour<platform::Image>();
    Node& icon = Place(
        sound, game.CreateImage("Sound Icon", game.isSound ? "icon_sound" : "icon_mute", {0, 0}, ImageType::Simple),
        {-120, 3});
    icon.AddBehaviour<platform::Outline>().color = platform::BLACK;
    _soundIcon = icon.GetBehaviour<platform::Image>();
    Node& soundLabel =
        Text(sound, "Sound Label", game.isSound ? "SOUND ON" : "SOUND OFF", 35, platform::WHITE, {400, 100}, {25, 0});
    soundLabel.AddBehaviour<platform::Outline>().color = platform::BLACK;
    _soundText = soundLabel.GetBehaviour<platform::Label>();

    const Vec2 captionBox{500, 100};
    const Vec2 labelBox{400, 100};
    Text(popup, "Achievement", "Check your Achievements!", 30, Game::TEXT_COLOR, captionBox, {0, 240});
    Button(popup, "AcievementButton", "bt_blue", {350, 65}, {0, 180}, "AchievementLabel", "Achievements", labelBox, 35,
           {0, 0}, [self] {
               if (Game* live = self->Live()) live->OnAchievement();
           });
    Text(popup, "Leaderboard", "Check your Total Wins and Rank!", 30, Game::TEXT_COLOR, captionBox, {0, 110});
    Button(popup, "LeaderboardButton", "bt_blue", {350, 65}, {0, 50}, "LeaderboardLabel", "Leaderboard", labelBox, 35,
           {0, 0}, [self] {
               if (Game* live = self->Live()) live->OnLeaderBoard();
           });
    Text(popup, "Review", "Please review Zarnavo!\nYour review encourages us to make Zarnavo better.", 30,
         Game::TEXT_COLOR, {450, 100}, {0, -55});
    for (const float x : {100.0f, 50.0f, 0.0f, -50.0f, -100.0f}) {
        Place(popup, game.CreateImage("Star", "star", {0, 0}, ImageType::Simple), {x, -130});
    }
    Button(popup, "ReviewButton", "bt_green", {350, 65}, {0, -190}, "ReviewLabel", "Write Review", labelBox, 35, {0, 0},
           OnTap(&SettingsPopup::Review, true));
    Text(popup, "MoreGames", "Check exciting games more!", 30, Game::TEXT_COLOR, captionBox, {0, -270});
    Button(popup, "MoreGamesButton", "bt_green", {350, 65}, {0, -330}, "MoreGamesLabel", "More Games", labelBox, 35,
           {0, 0}, OnTap(&SettingsPopup::MoreGames, false));
    Node& version = Text(popup, "Version", VERSION, 25, VERSION_COLOR, {200, 50}, {110, -380}, TextAnchor::MiddleRight);
    version.AddBehaviour<platform::Outline>().color = VERSION_OUTLINE;

    // Both conditions are read once, as the popup opens.
    if (game._adMob != nullptr && game._adMob->IsConsentFormAvailable()) {
        Button(popup, "Privacy Options", "bt_gray", {240, 50}, {140, -455}, "Privacy Options Label", "Privacy Options",
               {240, 50}, 30, {0, 3}, OnTap(&SettingsPopup::PrivacyOptions, true));
    }
    if (!game.GetNotifications().HasNotificationPermission()) {
        Button(popup, "Notifications", "bt_gray", {240, 50}, {-135, -455}, "Notifications Label", "Notifications",
               {240, 50}, 30, {0, 3}, OnTap(&SettingsPopup::Notifications, true));
    }
}

void SettingsPopup::ShowSwitch(const Game& game) const
{
    if (!_switchNode) return;
    const ui::Factory& factory = game.GetFactory();
    _soundButton->sprite = factory.FindSprite(game.isSound ? "bt_green" : "bt_gray");
    _soundText->text = game.isSound ? "SOUND ON" : "SOUND OFF";
    _soundIcon->sprite = factory.FindSprite(game.isSound ? "icon_sound" : "icon_mute");
}

void SettingsPopup::SwitchSound(Game& game)
{
    game.SetSound(!game.isSound);
    ShowSwitch(game);
    game.PlaySound(game.buttonSound, 1.0f, 0.0f);
    game.services.prefs.SetString(KEY_SOUND, BoolText(game.isSound));
}

void SettingsPopup::Review(Game& game)
{
    game.services.os.OpenLink(std::string(REVIEW_URL) + game.services.deployment.appId);
}

void SettingsPopup::MoreGames(Game& game)
{
    game.services.os.OpenLink(std::string(DEVELOPER_URL) + game.services.deployment.publisher);
}

void SettingsPopup::PrivacyOptions(Game& game)
{
    if (game._adMob != nullptr) game._adMob->ShowPrivacyOptionsForm();
}

void SettingsPopup::Notifications(Game& game)
{
    game.GetNotifications().OpenNotificationSettings();
}

void SettingsPopup::Close(Game& game)
{
    _popup.Get()->Destroy();
    // The dimmed background with its "Loading..." stays while the interstitial is up.
    game.ShowInterstitial([self = shared_from_this()] { self->FollowUp(); });
}

void SettingsPopup::FollowUp()
{
    Game* live = Live();
    if (live == nullptr) return;
    Game& game = *live;
    const int r = game.services.random.Range(0, 100);
    game.ShowReview(r <= 4 && !game.isReview && game._spinCount > 50);
    if (Node* bg = _bg.Get()) bg->Destroy();
    game.isInfoView = false;
}

}  // namespace

void Game::ShowSettings()
{
    if (isInfoView || coverView == nullptr) return;
    isInfoView = true;
    std::make_shared<SettingsPopup>(*this)->Build();
}

}  // namespace zarnavo::engine
