#include "engine/game.h"
#include "platform/deployment.h"
#include "platform/node.h"
#include "platform/node_handle.h"
#include "platform/os.h"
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

constexpr std::string_view STORE_PAGE = "market://details?id=";

// What the two buttons of an open confirm dialog share.
struct ConfirmDialog {
    NodeHandle bg;
    std::function<void(bool)> callback;
    bool autoDestroy = true;
};

// What the button of an open alert shares.
struct AlertDialog {
    NodeHandle bg;
    std::function<void()> callback;
    bool autoDestroy = true;
};

// What the two buttons of the review prompt share: the controller keeps the review flag.
struct ReviewDialog {
    NodeHandle bg;
    Game* game = nullptr;
    NodeHandle gameNode;
};

// A dialog answers no more taps once it is closing: a second tap in the frame of the first one
// would otherwise run a callback twice (and collect a reward twice).
bool IsOpen(const NodeHandle& bg)
{
    const Node* node = bg.Get();
    return node != nullptr && !node->IsDestroyQueued();
}

// Closes a dialog at the end of the frame; nothing if it is already gone.
void Close(const NodeHandle& bg)
{
    if (Node* node = bg.Get()) node->Destroy();
}

// A middle-centred text of the common font in a box of fixed size.
void PlaceText(const ui::Factory& factory, Node& parent, std::string_view name, std::string_view text, int size,
               Color color, Vec2 box, Vec2 position)
{
    Place(parent, factory.CreateLabel(name, COMMON_FONT, text, size, color, box, TextAnchor::MiddleCenter, 1.0f),
          position);
}

// A sliced button with its caption on top, outlined in black, at the button's centre.
Node& PlaceButton(const ui::Factory& factory, Node& popup, std::string_view name, std::string_view file, Vec2 size,
                  Vec2 position, std::string_view caption, Vec2 captionBox, std::function<void()> onClick)
{
    Node& button = Place(popup, factory.CreateButton(name, file, size, std::move(onClick), "", ""), position);
    Node& label = Place(button,
                        factory.CreateLabel(std::string(name) + "Label", COMMON_FONT, caption, 35, platform::WHITE,
                                            captionBox, TextAnchor::MiddleCenter, 1.0f),
                        {0.0f, 0.0f});
    label.AddBehaviour<platform::Outline>().color = platform::BLACK;
    return button;
}

// The dialog's picture above its body text.
void PlaceIcon(const ui::Factory& factory, Node& popup, std::string_view icon)
{
    Place(popup, factory.CreateImage("Icon", icon, {90.0f, 90.0f}, ImageType::Sliced), {0.0f, 50.0f});
}

// The common start of every dialog: the translucent overlay over the whole screen as the newest
// child of the cover layer, and the panel of the given size at the popup centre. Null without a
// cover layer, where there is nothing to show a dialog on.
Node* OpenDialog(Game& game, Vec2 panelSize, NodeHandle& bg)
{
    if (game.coverView == nullptr) return nullptr;
    Node& overlay =
        Place(*game.coverView, game.CreateImage("BG", "", game.WIN_SIZE, Game::OVERLAY_COLOR, ImageType::Sliced),
              {0.0f, 0.0f});
    bg = overlay.Handle();
    return &Place(overlay, game.CreateImage("Popup", "popup_empty", panelSize, ImageType::Sliced), game.PopupCentre());
}

}  // namespace

void Game::ShowConfirm(std::string_view title, std::string_view body, std::string_view ok, std::string_view cancel,
                       std::function<void(bool)> callback, bool autoDestroy, std::string_view icon)
{
    auto dialog = std::make_shared<ConfirmDialog>();
    dialog->callback = std::move(callback);
    dialog->autoDestroy = autoDestroy;
    Node* popup = OpenDialog(*this, {540.0f, 380.0f}, dialog->bg);
    if (popup == nullptr) return;

    PlaceText(_factory, *popup, "Title", title, 43, platform::WHITE, {500.0f, 100.0f}, {0.0f, 120.0f});
    PlaceText(_factory, *popup, "Body", body, 30, TEXT_COLOR, {450.0f, 180.0f}, {0.0f, icon.empty() ? 0.0f : -35.0f});
    if (!icon.empty()) PlaceIcon(_factory, *popup, icon);

    const auto answer = [dialog](bool yes) {
        if (!IsOpen(dialog->bg)) return;
        if (dialog->callback) dialog->callback(yes);
        if (dialog->autoDestroy) Close(dialog->bg);
    };
    PlaceButton(_factory, *popup, "Ok", "bt_blue", {220.0f, 70.0f}, {120.0f, -120.0f}, ok, {220.0f, 100.0f},
                [answer] { answer(true); });
    PlaceButton(_factory, *popup, "Cancel", "bt_gray", {220.0f, 70.0f}, {-120.0f, -120.0f}, cancel, {220.0f, 100.0f},
                [answer] { answer(false); });
}

void Game::ShowAlert(std::string_view title, std::string_view body, std::string_view ok, std::function<void()> callback,
                     bool autoDestroy, std::string_view icon)
{
    auto dialog = std::make_shared<AlertDialog>();
    dialog->callback = std::move(callback);
    dialog->autoDestroy = autoDestroy;
    Node* popup = OpenDialog(*this, {540.0f, 400.0f}, dialog->bg);
    if (popup == nullptr) return;

    PlaceText(_factory, *popup, "Title", title, 43, platform::WHITE, {500.0f, 100.0f}, {0.0f, 130.0f});
    PlaceText(_factory, *popup, "Body", body, 30, TEXT_COLOR, {500.0f, 200.0f}, {0.0f, icon.empty() ? 0.0f : -30.0f});
    if (!icon.empty()) PlaceIcon(_factory, *popup, icon);

    PlaceButton(_factory, *popup, "Ok", "bt_blue", {200.0f, 70.0f}, {0.0f, -125.0f}, ok, {200.0f, 100.0f}, [dialog] {
        if (!IsOpen(dialog->bg)) return;
        if (dialog->callback) dialog->callback();
        if (dialog->autoDestroy) Close(dialog->bg);
    });
}

void Game::ShowReview(bool show)
{
    if (!show) return;
    auto dialog = std::make_shared<ReviewDialog>();
    dialog->game = this;
    dialog->gameNode = GetNode().Handle();
    Node* popup = OpenDialog(*this, {540.0f, 420.0f}, dialog->bg);
    if (popup == nullptr) return;

    PlaceText(_factory, *popup, "Title", "REVIEW", 43, platform::WHITE, {500.0f, 100.0f}, {0.0f, 140.0f});
    PlaceText(_factory, *popup, "Body", "Are you enjoying Zarnavo? Please rate and review Zarnavo!", 30, TEXT_COLOR,
              {450.0f, 120.0f}, {0.0f, 50.0f});
    for (const float x : {100.0f, 50.0f, 0.0f, -50.0f, -100.0f}) {
        Place(*popup, CreateImage("Star", "star", {0.0f, 0.0f}, ImageType::Simple), {x, -30.0f});
    }

    PlaceButton(_factory, *popup, "Ok", "bt_blue", {200.0f, 80.0f}, {120.0f, -130.0f}, "Review", {200.0f, 100.0f},
                [dialog] {
                    if (!IsOpen(dialog->bg)) return;
                    // The flag is stored before the store opens: the player may not come back from it.
                    if (dialog->gameNode.IsAlive()) {
                        Game& game = *dialog->game;
                        game.isReview = true;
                        game.services.prefs.SetString(KEY_REVIEW, BoolText(true));
                        game.services.os.OpenLink(std::string(STORE_PAGE) + game.services.deployment.appId);
                    }
                    Close(dialog->bg);
                });
    // "Later" stores nothing, so the prompt may be offered again.
    PlaceButton(_factory, *popup, "Cancel", "bt_green", {200.0f, 80.0f}, {-120.0f, -130.0f}, "Later", {200.0f, 100.0f},
                [dialog] { Close(dialog->bg); });
}

}  // namespace zarnavo::engine
