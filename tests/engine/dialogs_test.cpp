/*
 * Checks the confirm, alert and review dialogs of the game, both their layout and their behaviour
 * when tapped. The fixture runs a game on the headless platform, and each dialog it shows becomes
 * a child of the cover layer, in the order of opening. Taps are sent through the pointer input at
 * a node's world position, so they meet the same overlaps a finger would. A callback runs during
 * the tap, but a closing dialog leaves the cover layer only when the next frame is run, which is
 * why many tests count the children on both sides of RunFrame.
 */
#include "engine/game.h"
#include "platform/headless/headless_platform.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/ui_parts.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zarnavo::platform {

// Readable failures for the layout checks.
inline void PrintTo(const Vec2& v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << ")";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must sit in the
// namespace of the types they print, not in the anonymous one below.
inline void PrintTo(const Color& c, std::ostream* out)
{
    *out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

}  // namespace zarnavo::platform

namespace zarnavo::engine {
namespace {

using platform::Button;
using platform::Color;
using platform::Image;
using platform::ImageType;
using platform::Label;
using platform::Node;
using platform::Vec2;
using platform::WHITE;

// Records every stored key with the number of links opened by then, so a test sees the order of a
// store and a link.
class OrderedPrefs final : public platform::SecurePrefs {
public:
    std::optional<std::string> Find(std::string_view key) const override { return _memory.Find(key); }
    void Store(std::string_view key, std::string_view value) override
    {
        _memory.Store(key, value);
        // The link count is taken at the moment of the store: 0 means that no link had been opened
        // yet. Key and value are copied because the views need not outlive the call.
        stores.push_back({std::string(key), std::string(value), links != nullptr ? links->size() : 0});
    }
    std::vector<std::pair<std::string, std::string>> Entries() const override { return _memory.Entries(); }

    struct Write {
        std::string key;
        std::string value;
        std::size_t linksBefore;
    };
    std::vector<Write> stores;
    // Not owned. It stays null while the platform is being built, since the platform takes these
    // prefs in its constructor; stores made in that time record 0 links.
    const std::vector<std::string>* links = nullptr;

private:
    platform::MemoryPrefs _memory;
};

// A started game on the design screen with its cover layer, and beneath that layer (a sibling drawn
// first) a button right where the dialogs' buttons and panels lie, counting its clicks.
class DialogTest : public ::testing::Test {
protected:
    DialogTest()
    {
        prefs.links = &headless.os.links;
        headless.deployment.appId = "com.example.zarnavo";
        auto& atlas = headless.resources.Atlas();
        // The sprites the layout tests look up by name are registered before the game is created
        // and any dialog is built.
        for (const char* sprite : {"popup_empty", "bt_blue", "bt_gray", "bt_green", "icon_alarm"}) {
            atlas.Add({sprite, 64, 64});
        }
        // A size unlike the 64x64 of the others lets the review test tell that a star takes its
        // sprite's own size.
        atlas.Add({"star", 48, 46});
        auto& root = headless.runtime.Root();
        // The order of creation is the drawing order: "Under" comes before the cover layer, so
        // whatever is shown on the cover lies above the button.
        auto& under = root.CreateChild("Under");
        coverView = &root.CreateChild("CoverView");
        game = &root.CreateChild("Game").AddBehaviour<Game>(headless.services);
        under.AddChild(game->CreateButton(
            "Beneath", "bt_blue", {600.0f, 600.0f}, [this] { ++beneathClicks; }, "", ""));
        // The start-up, then the frame of the services' first answers (the silent sign-in stores
        // "Authenticated"), so that a test sees only what its dialog stores.
        headless.RunFrame();
        headless.RunFrame();
        prefs.stores.clear();
    }

    // The index follows the order of opening, with 0 the lowest dialog. When a dialog is removed
    // at the end of a frame, those opened after it move down by one.
    Node& Dialog(std::size_t index = 0) const
    {
        Node* bg = coverView->ChildAt(index);
        EXPECT_NE(bg, nullptr);
        return *bg;
    }
    // Searches the whole subtree, so it accepts either the overlay node or the panel inside it.
    static Node& Part(const Node& dialog, std::string_view name)
    {
        Node* node = dialog.FindDescendant(name);
        EXPECT_NE(node, nullptr) << name;
        return *node;
    }
    // A finger's tap at the centre of a node, through the same hit test the screen uses.
    void Tap(const Node& node)
    {
        // The world position is needed because a button's own position is relative to its panel,
        // which is itself offset from the screen centre.
        const Vec2 at = platform::WorldTransformOf(node).position;
        pointer.Press(at);
        pointer.Release(at);
    }

    // The order of these members matters: the platform holds on to the prefs and the pointer input
    // works on the platform's root node, so each must be constructed after what it uses and
    // destroyed before it.
    OrderedPrefs prefs;
    platform::headless::HeadlessPlatform headless{platform::UtcTime{std::chrono::seconds{1740823200}}, prefs};
    platform::PointerInput pointer{headless.runtime.Root()};
    Node* coverView = nullptr;
    Game* game = nullptr;
    int beneathClicks = 0;
};

void ExpectPlaced(const Node& node, Vec2 size, Vec2 position)
{
    EXPECT_EQ(node.Size(), size) << node.Name();
    EXPECT_EQ(node.Position(), position) << node.Name();
}

// A failed ASSERT returns from this helper only, which protects the dereferences below it; the
// calling test carries on with its next check.
void ExpectText(const Node& node, std::string_view text, int fontSize, Color color, Vec2 box, Vec2 position)
{
    const auto* label = node.GetBehaviour<Label>();
    ASSERT_NE(label, nullptr) << node.Name();
    EXPECT_EQ(label->text, text) << node.Name();
    EXPECT_EQ(label->fontSize, fontSize) << node.Name();
    EXPECT_EQ(label->color, color) << node.Name();
    EXPECT_EQ(label->anchor, platform::TextAnchor::MiddleCenter) << node.Name();
    ASSERT_NE(label->font, nullptr) << node.Name();
    EXPECT_EQ(label->font->path, COMMON_FONT) << node.Name();
    ExpectPlaced(node, box, position);
}

// Null means either that the node has no image or that its image has no sprite, as with a plain
// coloured area.
const platform::Sprite* SpriteOf(const Node& node)
{
    const auto* image = node.GetBehaviour<Image>();
    return image != nullptr ? image->sprite : nullptr;
}

// A button of the panel with its outlined caption at its centre.
void ExpectButton(const Node& popup, std::string_view name, std::string_view sprite, Vec2 size, Vec2 position,
                  std::string_view caption, Vec2 captionBox)
{
    Node* button = popup.FindChild(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_NE(button->GetBehaviour<Button>(), nullptr) << name;
    ASSERT_NE(SpriteOf(*button), nullptr) << name;
    EXPECT_EQ(SpriteOf(*button)->name, sprite);
    EXPECT_EQ(button->GetBehaviour<Image>()->type, ImageType::Sliced);
    ExpectPlaced(*button, size, position);
    // The caption is a child named after its button, "OkLabel" for "Ok". Its box may be taller
    // than the button, for example 220x100 on a button of 220x70.
    Node* label = button->FindChild(std::string(name) + "Label");
    ASSERT_NE(label, nullptr) << name;
    ExpectText(*label, caption, 35, WHITE, captionBox, {0.0f, 0.0f});
    const auto* outline = label->GetBehaviour<platform::Outline>();
    ASSERT_NE(outline, nullptr) << name;
    EXPECT_EQ(outline->color, platform::BLACK);
}

// The overlay over the whole screen and the panel of the given size at the popup centre.
const Node& ExpectFrame(const Game& game, const Node& bg, Vec2 panelSize)
{
    EXPECT_EQ(bg.Name(), "BG");
    ExpectPlaced(bg, game.WIN_SIZE, {0.0f, 0.0f});
    const auto* overlay = bg.GetBehaviour<Image>();
    EXPECT_NE(overlay, nullptr);
    // ASSERT macros need a function returning void, so this one, which returns a node, guards its
    // pointers by hand.
    if (overlay != nullptr) {
        EXPECT_EQ(overlay->sprite, nullptr);
        EXPECT_EQ(overlay->color, (Color{0.0f, 0.0f, 0.0f, 0.5f}));
    }
    const Node* popup = bg.FindChild("Popup");
    EXPECT_NE(popup, nullptr);
    // The caller needs some node to go on with; the failure has already been recorded, and the
    // overlay stands in for the panel.
    if (popup == nullptr) return bg;
    EXPECT_EQ(SpriteOf(*popup)->name, "popup_empty");
    ExpectPlaced(*popup, panelSize, game.PopupCentre());
    return *popup;
}

TEST_F(DialogTest, ReviewWithFalseCreatesNothing)
{
    game->ShowReview(false);
    EXPECT_EQ(coverView->ChildCount(), 0u);
}

TEST_F(DialogTest, ConfirmAndAlertLayoutWithAndWithoutIcon)
{
    // The positions checked below are relative to this centre: a button at (120, -120) in the
    // panel lies at (120, -70) on the screen.
    EXPECT_EQ(game->PopupCentre(), (Vec2{0.0f, 50.0f}));
    for (const std::string icon : {"", "icon_alarm"}) {
        SCOPED_TRACE("icon '" + icon + "'");
        // Neither dialog is tapped, so both stay open together, the confirm as child 0 and the
        // alert as child 1.
        game->ShowConfirm("Free Credits Alarm<i>!</i>", "You can get notified.", "TURN ON", "CLOSE", nullptr, true,
                          icon);
        game->ShowAlert("Not Ready", "Video Ads not ready yet.", "OK", nullptr, true, icon);
        ASSERT_EQ(coverView->ChildCount(), 2u);

        const Node& confirm = ExpectFrame(*game, Dialog(0), {540.0f, 380.0f});
        ExpectText(Part(confirm, "Title"), "Free Credits Alarm<i>!</i>", 43, WHITE, {500, 100}, {0, 120});
        // With an icon the body moves down to make room: the icon is 90 high at y 50 and so covers
        // 5 to 95.
        ExpectText(Part(confirm, "Body"), "You can get notified.", 30, Game::TEXT_COLOR, {450, 180},
                   {0, icon.empty() ? 0.0f : -35.0f});
        // The two buttons are 220 wide at x 120 and -120, so they span 10 to 230 and -230 to -10,
        // leaving a gap of 20 between them.
        ExpectButton(confirm, "Ok", "bt_blue", {220, 70}, {120, -120}, "TURN ON", {220, 100});
        ExpectButton(confirm, "Cancel", "bt_gray", {220, 70}, {-120, -120}, "CLOSE", {220, 100});

        const Node& alert = ExpectFrame(*game, Dialog(1), {540.0f, 400.0f});
        ExpectText(Part(alert, "Title"), "Not Ready", 43, WHITE, {500, 100}, {0, 130});
        ExpectText(Part(alert, "Body"), "Video Ads not ready yet.", 30, Game::TEXT_COLOR, {500, 200},
                   {0, icon.empty() ? 0.0f : -30.0f});
        ExpectButton(alert, "Ok", "bt_blue", {200, 70}, {0, -125}, "OK", {200, 100});
        EXPECT_EQ(alert.FindChild("Cancel"), nullptr);

        for (const Node* popup : {&confirm, &alert}) {
            const Node* shown = popup->FindChild("Icon");
            if (icon.empty()) {
                EXPECT_EQ(shown, nullptr);
                continue;
            }
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(SpriteOf(*shown)->name, icon);
            EXPECT_EQ(shown->GetBehaviour<Image>()->type, ImageType::Sliced);
            ExpectPlaced(*shown, {90, 90}, {0, 50});
        }
        // Without this the second pass would find four dialogs, and the indices 0 and 1 would
        // still mean those of the first.
        coverView->DetachChildren();
    }
}

TEST_F(DialogTest, ReviewLayout)
{
    game->ShowReview(true);
    ASSERT_EQ(coverView->ChildCount(), 1u);
    const Node& popup = ExpectFrame(*game, Dialog(), {540.0f, 420.0f});
    ExpectText(Part(popup, "Title"), "REVIEW", 43, WHITE, {500, 100}, {0, 140});
    ExpectText(Part(popup, "Body"), "Are you enjoying Zarnavo? Please rate and review Zarnavo!", 30, Game::TEXT_COLOR,
               {450, 120}, {0, 50});
    std::vector<float> stars;
    // The stars share one name, so they are collected by walking the children instead of being
    // looked up by name.
    for (std::size_t i = 0; i < popup.ChildCount(); ++i) {
        const Node& child = *popup.ChildAt(i);
        if (child.Name() != "Star") continue;
        EXPECT_EQ(SpriteOf(child)->name, "star");
        EXPECT_EQ(child.Size(), (Vec2{48, 46}));  // the sprite's own size
        EXPECT_EQ(child.Position().y, -30.0f);
        stars.push_back(child.Position().x);
    }
    // The stars are added from right to left, 50 apart; at a width of 48 that leaves 2 between
    // neighbours.
    EXPECT_EQ(stars, (std::vector<float>{100, 50, 0, -50, -100}));
    ExpectButton(popup, "Ok", "bt_blue", {200, 80}, {120, -130}, "Review", {200, 100});
    ExpectButton(popup, "Cancel", "bt_green", {200, 80}, {-120, -130}, "Later", {200, 100});
    EXPECT_EQ(popup.FindChild("Icon"), nullptr);
}

TEST_F(DialogTest, ConfirmAnswersThenClosesAtTheEndOfTheFrame)
{
    for (const bool ok : {true, false}) {
        std::vector<bool> answers;
        // Starts at -1 so that a callback that never ran cannot be mistaken for one that saw an
        // empty cover layer.
        int openWhenAnswered = -1;
        game->ShowConfirm(
            "T", "B", "Yes", "No",
            [&](bool answer) {
                answers.push_back(answer);
                openWhenAnswered = static_cast<int>(coverView->ChildCount());
            },
            true, "");
        const Node& bg = Dialog();
        Tap(Part(bg, ok ? "Ok" : "Cancel"));
        EXPECT_EQ(answers, std::vector<bool>{ok});
        // The dialog is still attached while its callback runs.
        EXPECT_EQ(openWhenAnswered, 1);
        // A second tap before the frame ends finds the dialog closing and runs nothing.
        Tap(Part(bg, "Ok"));
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_EQ(coverView->ChildCount(), 1u);
        // Removal happens here, while the locals that the callback refers to are still alive.
        headless.RunFrame();
        EXPECT_EQ(coverView->ChildCount(), 0u);
    }
}

TEST_F(DialogTest, AlertRunsItsCallbackThenCloses)
{
    int collected = 0;
    game->ShowAlert(
        "CREDITS<i>!</i>", "You've earned 150 credits.", "COLLECT", [&] { ++collected; }, true, "icon_cherry");
    // The icon named above is not among the sprites the fixture adds; the alert must open and
    // answer all the same.
    Tap(Part(Dialog(), "Ok"));
    EXPECT_EQ(collected, 1);
    headless.RunFrame();
    EXPECT_EQ(coverView->ChildCount(), 0u);
}

TEST_F(DialogTest, WithoutAutoDestroyTheDialogStaysOpen)
{
    std::vector<bool> answers;
    game->ShowConfirm(
        "T", "B", "Yes", "No", [&](bool answer) { answers.push_back(answer); }, false, "");
    // With the flag before the icon set to false, a tap only reports its answer. The dialog
    // outlives the frame and can be answered again, so both answers add up in order.
    Tap(Part(Dialog(), "Cancel"));
    headless.RunFrame();
    ASSERT_EQ(coverView->ChildCount(), 1u);
    Tap(Part(Dialog(), "Ok"));
    headless.RunFrame();
    ASSERT_EQ(coverView->ChildCount(), 1u);
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    // Clears the confirm, which would otherwise stay as child 0, where the alert is expected next.
    coverView->DetachChildren();

    int alerts = 0;
    game->ShowAlert(
        "T", "B", "OK", [&] { ++alerts; }, false, "");
    Tap(Part(Dialog(), "Ok"));
    headless.RunFrame();
    ASSERT_EQ(coverView->ChildCount(), 1u);
    Tap(Part(Dialog(), "Ok"));
    headless.RunFrame();
    EXPECT_EQ(alerts, 2);
    EXPECT_EQ(coverView->ChildCount(), 1u);
}

TEST_F(DialogTest, NullCallbacksStillClose)
{
    game->ShowConfirm("T", "B", "Yes", "No", nullptr, true, "");
    Tap(Part(Dialog(), "Cancel"));
    game->ShowAlert("T", "B", "OK", nullptr, true, "");
    // The cancelled confirm is still attached until the frame ends, so the alert is child 1. The
    // one frame below removes both.
    Tap(Part(Dialog(1), "Ok"));
    headless.RunFrame();
    EXPECT_EQ(coverView->ChildCount(), 0u);
}

TEST_F(DialogTest, ACallbackOpeningADialogGetsItOnTop)
{
    game->ShowConfirm(
        "Free Credits Alarm<i>!</i>", "B", "TURN ON", "CLOSE",
        [this](bool) { game->ShowAlert("Not Ready", "B", "OK", nullptr, true, ""); }, true, "");
    Tap(Part(Dialog(), "Ok"));
    // The closing confirm is still child 0 and the new alert has been added above it. Ending the
    // frame must remove only the confirm, after which the alert becomes child 0.
    ASSERT_EQ(coverView->ChildCount(), 2u);
    EXPECT_EQ(Part(Dialog(1), "Title").GetBehaviour<Label>()->text, "Not Ready");
    headless.RunFrame();
    ASSERT_EQ(coverView->ChildCount(), 1u);
    EXPECT_EQ(Part(Dialog(), "Title").GetBehaviour<Label>()->text, "Not Ready");
}

TEST_F(DialogTest, TheOverlaySwallowsTapsAimedBeneathIt)
{
    const Node& beneath = *headless.runtime.Root().FindDescendant("Beneath");
    Tap(beneath);
    ASSERT_EQ(beneathClicks, 1);  // the button can be tapped while nothing covers it

    game->ShowAlert("T", "B", "OK", nullptr, true, "");
    Tap(beneath);                    // on the panel
    // The alert panel is 400 high around y 50 and ends at -150, while the button is 600 high
    // around 0 and reaches down to -300. At -280 only the overlay can stop the press.
    pointer.Press({0.0f, -280.0f});  // on the bare overlay, still over the button
    pointer.Release({0.0f, -280.0f});
    EXPECT_EQ(beneathClicks, 1);

    Tap(Part(Dialog(), "Ok"));
    headless.RunFrame();
    // Once the frame has removed the overlay, the same tap reaches the button again.
    Tap(beneath);
    EXPECT_EQ(beneathClicks, 2);
}

TEST_F(DialogTest, ReviewStoresTheFlagThenOpensTheStorePage)
{
    game->ShowReview(true);
    Tap(Part(Dialog(), "Ok"));
    EXPECT_TRUE(game->isReview);
    ASSERT_EQ(prefs.stores.size(), 1u);
    EXPECT_EQ(prefs.stores[0].key, KEY_REVIEW);
    EXPECT_EQ(prefs.stores[0].value, "True");
    // Had the link been opened first, this count would be 1.
    EXPECT_EQ(prefs.stores[0].linksBefore, 0u);
    EXPECT_EQ(headless.os.links, std::vector<std::string>{"market://details?id=com.example.zarnavo"});
    headless.RunFrame();
    EXPECT_EQ(coverView->ChildCount(), 0u);
}

TEST_F(DialogTest, LaterStoresNothing)
{
    const auto before = prefs.Entries();
    game->ShowReview(true);
    Tap(Part(Dialog(), "Cancel"));
    headless.RunFrame();
    EXPECT_EQ(coverView->ChildCount(), 0u);
    EXPECT_FALSE(game->isReview);
    // An unchanged set of entries would not reveal a store that rewrites the same value, so the
    // list of writes is checked as well.
    EXPECT_TRUE(prefs.stores.empty());
    EXPECT_EQ(prefs.Entries(), before);
    EXPECT_TRUE(headless.os.links.empty());
}

}  // namespace
}  // namespace zarnavo::engine
