/*
 * Builds the game screen as a tree of nodes under gameView: a tiled background, the machine
 * artwork, the box of reels, the row of number displays and the row of buttons. InitGameView makes
 * it all in one pass, with PlaceBoxes giving the heights of the three groups and PlaceDisplay
 * making each number display. Later siblings draw in front, so the order of creation is also the
 * layering. Nodes and behaviours needed after the build are kept in the game's fields, and button
 * presses and reel events come back to the game through lambdas that capture it.
 */
#include "engine/game.h"
#include "engine/reel.h"
#include "ui/text_format.h"
#include "ui/widgets/blink.h"
#include "ui/widgets/effect.h"
#include "ui/widgets/number.h"

#include <string>

namespace zarnavo::engine {

using platform::Color;
using platform::ImageType;
using platform::Node;
using platform::TextAnchor;
using platform::Vec2;
using ui::Place;

namespace {

constexpr Color RED{1.0f, 0.0f, 0.0f, 1.0f};
// Colour channels run from 0 to 1, so 8-bit values are divided by 255: 150 becomes about 0.588.
constexpr Color DARK_RED{150.0f / 255.0f, 0.0f, 0.0f, 1.0f};
constexpr Color BOX_COLOR{8.0f / 255.0f, 231.0f / 255.0f, 204.0f / 255.0f, 1.0f};

Node& PlaceLabel(const ui::Factory& factory, Node& parent, std::string_view name, std::string_view font,
                 std::string_view text, int size, Color color, Vec2 box, TextAnchor anchor, Vec2 position)
{
    return Place(parent, factory.CreateLabel(name, font, text, size, color, box, anchor, 1.0f), position);
}

void AddOutline(Node& node, Color color)
{
    node.AddBehaviour<platform::Outline>().color = color;
}

// A digital display: unlit "8" digits, the lit digits exactly over them and a caption above.
Node& PlaceDisplay(const ui::Factory& factory, Node& plate, std::string_view prefix, std::string_view shadow,
                   std::string_view text, Vec2 box, TextAnchor anchor, std::string_view caption)
{
    // A string_view cannot be joined to a literal with +, so the prefix is copied into a string
    // once for the three node names.
    const std::string name(prefix);
    // Made first so that the lit digits draw in front. Font, size, box, anchor and offset must
    // match those of the lit label, or the digits no longer cover the unlit ones.
    PlaceLabel(factory, plate, name + " Shadow", NUMBER_FONT, shadow, 45, Game::SHADOW_COLOR, box, anchor, {0, 5});
    Node& digits = PlaceLabel(factory, plate, name + " Number", NUMBER_FONT, text, 45, RED, box, anchor, {0, 5});
    AddOutline(digits, DARK_RED);
    PlaceLabel(factory, plate, name + " Label", COMMON_FONT, caption, 25, platform::WHITE, {200, 100},
               TextAnchor::MiddleCenter, {0, 44});
    // The lit digits are returned, not the plate, so that the caller can fetch their Label or
    // attach a Number to them.
    return digits;
}

}  // namespace

void Game::InitGameView()
{
    // With no view node nothing is built, and the fields filled in below keep the values they had.
    if (gameView == nullptr) return;

    // The machine artwork's pixel size sets the height of the machine and the top line of the boxes;
    // without it the design frame stands in.
    const platform::Sprite* artwork = services.resources.LoadSprite("bg");
    const int w = artwork != nullptr ? artwork->width : 640;
    const int h = artwork != nullptr ? artwork->height : 1136;
    // The division is done on integers, so an odd height loses half a pixel: 1135 gives 567.
    const float half = static_cast<float>(h / 2);
    // The machine reaches from the bottom of the window to half the artwork's height above the
    // safe area's centre. With a window height of 1280, a safe centre at -20 and artwork 1136
    // high, a is 640 - 20 + 568 = 1188. The image is then centred at 594 - 640 = -46, so its edges
    // lie at -640 and 548.
    const float a = WIN_SIZE.y * 0.5f + SAFE_POSITION.y + half;

    Node& bg = Place(*gameView, CreateImage("BG", "pattern", WIN_SIZE, ImageType::Tiled), {0, 0});
    Place(bg, CreateImage("Machine", artwork, {static_cast<float>(w), a}, ImageType::Sliced),
          {0, a * 0.5f - WIN_SIZE.y * 0.5f});
    // Centred 40 units in from the right and top edges of the safe area, not of the window.
    Place(bg,
          CreateButton(
              "Setting", "bt_setting", {0, 0},
              [this] {
                  // The click is played here, whereas the leaderboard button leaves it to
                  // OnLeaderBoard.
                  PlaySound(buttonSound, 1.0f, 0.0f);
                  ShowSettings();
              },
              "", ""),
          {SAFE_POSITION.x + SAFE_SIZE.x * 0.5f - 40.0f, SAFE_POSITION.y + SAFE_SIZE.y * 0.5f - 40.0f});

    const BoxPlaces places = PlaceBoxes(half);
    Node& box = Place(bg, CreateImage("Box", "box", {624, 300}, BOX_COLOR, ImageType::Sliced), {-1, places.panel});
    panelBox = &box;
    // Machines fill a grid two wide, bottom row first: 0 and 1 have y -72, 2 and 3 have y 73, and
    // the columns lie at x -154 and 152. Machine 3 is thus centred at (152, 73), with its first
    // three reels at x 55, 152 and 249.
    for (int i = 0; i < MACHINE; ++i) {
        const float y = 145.0f * static_cast<float>(i / 2) - 72.0f;
        const float c = 306.0f * static_cast<float>(i % 2) - 154.0f;
        const std::string machine = std::to_string(i);
        for (int j = 0; j < REEL_COUNT; ++j) {
            Node& panel = Place(box, CreateImage("Panel", "reel", {0, 0}, ImageType::Simple),
                                {c - 97.0f + 97.0f * static_cast<float>(j), y});
            // A reel is a column of 30 cells set 80 units apart, far taller than its window, so
            // the panel clips it.
            panel.AddBehaviour<platform::RectClip>();
            panel.SetScale({0.75f, 0.75f});
            Node& reelNode = panel.CreateChild("Reel_" + machine + "_" + std::to_string(j));
            reelNode.SetSize({200, 200});
            Reel& reel = reelNode.AddBehaviour<Reel>(_factory);
            // The strip depends on the reel alone, so all machines share the same strips; only the
            // starting position differs by machine. The node already has its name here, because
            // InitReel builds the cell names from it.
            reel.InitReel(i, j, REEL[j], _reelIndex[i][j]);
            // The reel hands back the machine and reel numbers given to InitReel. Both lambdas
            // hold a bare pointer to the game, which must therefore outlive their use.
            reel.SetCallback([this](int m, int gap, int index) { OnReelBroken(m, gap, index); },
                             [this](int m, int index) { OnReelStopped(m, index); });
            __reels[i][j] = &reel;
        }
        // A second loop puts the covers after all of this machine's panels, so they draw in front
        // of the scrolling cells.
        for (int j = 0; j < REEL_COUNT; ++j) {
            Node& cover = Place(
                box,
                CreateImage("ReelCover_" + machine + "_" + std::to_string(j), "reel_cover", {0, 0}, ImageType::Simple),
                {c - 97.0f + 97.0f * static_cast<float>(j), y});
            cover.SetScale({0.75f, 0.75f});
        }
        Node& machineCover = box.CreateChild("MachineCover_" + machine);
        machineCover.SetPosition({c, y});
        __covers[i] = &machineCover.AddBehaviour<ui::Effect>(_factory);
        Node& line = Place(box, CreateImage("Line0", "line_0", {0, 0}, ImageType::Simple), {c, y});
        // A handle is kept, which can tell whether the line's node is still alive. It is appended,
        // so building the view again would add to the list.
        __paylines[i].push_back(line.Handle());
    }

    Node& stat = bg.CreateChild("Stat Box");
    stat.SetPosition({0, places.stat});
    statBox = &stat;
    Node& betPlate = Place(stat, CreateImage("Bet BG", "number_bg", {58, 55}, ImageType::Sliced), {215, -12});
    Node& bet =
        PlaceDisplay(_factory, betPlate, "Bet", "8", ui::FormatN0(_bet), {40, 100}, TextAnchor::MiddleCenter, "BET");
    betNumber = bet.GetBehaviour<platform::Label>();
    PlaceLabel(_factory, betPlate, "Bet Multiplier", COMMON_FONT, std::string(1, 'x').append(std::to_string(MACHINE)),
               40, platform::WHITE, {200, 100}, TextAnchor::MiddleCenter, {60, 0});

    Node& winPlate = Place(stat, CreateImage("Win", "number_bg", {151, 55}, ImageType::Sliced), {80, -12});
    // Right alignment keeps the last digit in place as the amount grows, over the last 8 of the
    // unlit digits.
    Node& win = PlaceDisplay(_factory, winPlate, "Winnings", "88,888", ui::FormatN0(_win), {120, 100},
                             TextAnchor::MiddleRight, "WINNINGS");
    winNumber = &win.AddBehaviour<ui::Number>();
    winNumber->SetNumber(_win);

    Node& creditPlate = Place(stat, CreateImage("Credits BG", "number_bg", {253, 55}, ImageType::Sliced), {-150, -12});
    Node& credit = PlaceDisplay(_factory, creditPlate, "Credits", "888,888,888", "", {210, 100},
                                TextAnchor::MiddleRight, "CREDITS");
    // The label starts with no text; the balance is given to this Number on the next line, before
    // the sound callback is attached.
    creditNumber = &credit.AddBehaviour<ui::Number>();
    creditNumber->SetNumber(_credit);
    creditNumber->SetAudio([this] { PlaySound(creditSound, 0.5f, 0.0f); });

    Node& buttons = bg.CreateChild("Button Box");
    buttons.SetPosition({0, places.button});
    buttonBox = &buttons;
    Place(buttons,
          CreateButton(
              "Spin Button", "bt_spin", {0, 0}, [this] { StartSpin(); }, "bt_spin_on", ""),
          {220, 0});
    Place(buttons,
          CreateButton(
              "Max Bet Button", "bt_betmax", {0, 0}, [this] { OnMaxBet(); }, "bt_betmax_on", ""),
          {100, 0});
    Place(buttons,
          CreateButton(
              "Bet Button", "bt_betone", {0, 0}, [this] { OnBetOne(); }, "bt_betone_on", ""),
          {-10, 0});
    Place(buttons,
          CreateButton(
              "Leaderboard Button", "bt_leader", {0, 0}, [this] { OnLeaderBoard(); }, "bt_leader_on", ""),
          {-120, 0});
    Node& free = Place(buttons,
                       CreateButton(
                           "Free Credits  Button", "bt_free", {0, 0}, [this] { OnFreeCredits(); }, "bt_free_on", ""),
                       {-230, 0});
    // The pointer is kept so that the blinking, which starts with the view, can be controlled
    // later.
    freeCreditBlink = &free.AddBehaviour<ui::Blink>(_factory);
    freeCreditBlink->StartBlink("bt_free_fire");
}

}  // namespace zarnavo::engine
