#include "app/layout_check.h"

#include "platform/label_ink.h"
#include "platform/node.h"
#include "platform/ui_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using zarnavo::app::LabelPlace;
using zarnavo::app::PlaceLabels;
using namespace zarnavo::platform;

// Every letter is 10 units wide and the text 20 tall, centred in its box: a text's length decides
// whether it fits.
class LetterInk final : public LabelInk {
public:
    std::optional<LabelInkBox> Ink(const Label& label, Vec2 box, float, int, int) override
    {
        const auto width = static_cast<float>(label.text.size()) * 10.0f;
        LabelInkBox ink;
        ink.left = (box.x - width) * 0.5f;
        ink.right = ink.left + width;
        ink.top = (box.y - 20.0f) * 0.5f;
        ink.bottom = ink.top + 20.0f;
        return ink;
    }
};

const Font FONT{"Fonts/Test", 0};
// A framed button: its 30-unit borders keep a 10-unit frame.
const Sprite BUTTON{"button", 90, 90, -1, 0, 0, 30, 30, 30, 30};
const Sprite ICON{"icon", 60, 60};
const Sprite PANEL{"panel", 100, 100};

Node& Add(Node& parent, const std::string& name, Vec2 position, Vec2 size)
{
    Node& node = parent.CreateChild(name);
    node.SetPosition(position);
    node.SetSize(size);
    return node;
}

Node& AddLabel(Node& parent, const std::string& name, const std::string& text, Vec2 position, Vec2 box)
{
    Node& node = Add(parent, name, position, box);
    auto& label = node.AddBehaviour<Label>();
    label.font = &FONT;
    label.text = text;
    return node;
}

Node& AddPicture(Node& parent, const std::string& name, const Sprite& sprite, Vec2 position, Vec2 size,
                 ImageType type = ImageType::Simple)
{
    Node& node = Add(parent, name, position, size);
    auto& image = node.AddBehaviour<Image>();
    image.sprite = &sprite;
    image.type = type;
    return node;
}

// A root with one layer and a full-screen screen on it, laid out at one pixel a unit.
struct Scene {
    Node root{"Root"};
    Node& layer = root.CreateChild("CoverView");
    Node& screen = Add(layer, "Popup", {0, 0}, {640, 1136});

    std::vector<LabelPlace> Places()
    {
        LetterInk ink;
        return PlaceLabels(root, ink, Screen::Full(640, 1136), {640, 1136});
    }
    std::vector<std::string> Faults(const std::string& name)
    {
        for (const auto& place : Places()) {
            if (place.name == name) return place.faults;
        }
        ADD_FAILURE() << name << " is not placed";
        return {};
    }
};

bool Has(const std::vector<std::string>& faults, const std::string& fault)
{
    return std::find(faults.begin(), faults.end(), fault) != faults.end();
}

TEST(LayoutCheck, ALabelTooLongForItsBoxIsAtFault)
{
    Scene scene;
    AddLabel(scene.screen, "Short", "Fits", {0, 200}, {200, 100});
    AddLabel(scene.screen, "Long", "Twenty-one letters ..", {0, -200}, {200, 100});
    const auto places = scene.Places();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_TRUE(places[0].faults.empty());
    EXPECT_EQ(places[1].faults, std::vector<std::string>{"leaves its box"});
    // Its box and ink in screen pixels from the top-left corner.
    EXPECT_FLOAT_EQ(places[1].box.x0, 220.0f);
    EXPECT_FLOAT_EQ(places[1].ink.x0, 215.0f);
    EXPECT_FLOAT_EQ(places[1].ink.y0, 758.0f);
}

// A caption on a framed button has the inside of the frame to itself, however wide its own box.
TEST(LayoutCheck, ACaptionKeepsInsideItsButtonsFrame)
{
    struct Case {
        std::string text;
        float x;
        bool fits;
    };
    // The button is 200 wide with a 10-unit frame: 180 inside, less twice the caption's offset.
    for (const auto& [text, x, fits] : {Case{"Eighteen letters..", 0, true}, Case{"Nineteen letters...", 0, false},
                                        Case{"Sixteen letters.", 10, true}, Case{"Seventeen letters", 10, false}}) {
        SCOPED_TRACE(text);
        Scene scene;
        Node& button = AddPicture(scene.screen, "Button", BUTTON, {0, 0}, {200, 60}, ImageType::Sliced);
        button.AddBehaviour<Button>();
        AddLabel(button, "Caption", text, {x, 0}, {400, 100});
        EXPECT_EQ(scene.Faults("Popup/Button/Caption").empty(), fits);
        EXPECT_FLOAT_EQ(TextBoxOf(*button.FindChild("Caption")).x, 180.0f - 2.0f * x);
    }
}

TEST(LayoutCheck, ACaptionBesideItsPlateKeepsAMargin)
{
    for (const auto& [y, touches] : {std::pair{45.0f, false}, std::pair{40.0f, true}}) {
        Scene scene;
        Node& plate = AddPicture(scene.screen, "Plate", PANEL, {0, 0}, {200, 55});
        AddLabel(plate, "Title", "CREDITS", {0, y}, {200, 30});
        EXPECT_EQ(Has(scene.Faults("Popup/Plate/Title"), "touches Plate"), touches) << y;
    }
}

TEST(LayoutCheck, ALabelOverAnotherLabelButtonOrPictureIsAtFault)
{
    Scene scene;
    Node& button = AddPicture(scene.screen, "Sound", BUTTON, {0, 300}, {340, 65}, ImageType::Sliced);
    button.AddBehaviour<Button>();
    AddPicture(button, "Icon", ICON, {-120, 0}, {60, 60});
    AddLabel(button, "Label", "SOUND OFF", {-60, 0}, {300, 100});
    // The unlit digits under a display's digits share its box: a layer of it, not an overlap.
    AddLabel(scene.screen, "Shadow", "888", {0, 0}, {100, 100});
    AddLabel(scene.screen, "Digits", "12", {0, 0}, {100, 100});
    AddLabel(scene.screen, "Other", "Overlapping", {20, 5}, {200, 100});
    // On a picture drawn before it, a label sits on its background.
    AddPicture(scene.screen, "Board", PANEL, {0, -300}, {300, 100});
    AddLabel(scene.screen, "On board", "Scores", {0, -300}, {200, 100});

    EXPECT_TRUE(Has(scene.Faults("Popup/Sound/Label"), "overlaps Popup/Sound/Icon"));
    EXPECT_TRUE(Has(scene.Faults("Popup/Digits"), "overlaps the label Popup/Other"));
    EXPECT_FALSE(Has(scene.Faults("Popup/Digits"), "overlaps the label Popup/Shadow"));
    EXPECT_TRUE(scene.Faults("Popup/On board").empty());
}

TEST(LayoutCheck, WhatCannotBeSeenIsNotChecked)
{
    Scene scene;
    // Under an opaque panel drawn after it.
    AddLabel(scene.screen, "Loading", "Loading... and far too long for its box", {0, 0}, {100, 50});
    AddPicture(scene.screen, "Panel", PANEL, {0, 0}, {540, 800});
    // Cut off by a clipping parent.
    Node& window = Add(scene.screen, "Window", {0, 500}, {100, 40});
    window.AddBehaviour<RectClip>();
    AddLabel(window, "Below", "Hidden below the window", {0, -200}, {50, 50});
    // Switched off, or on another screen of the layer.
    AddLabel(scene.screen, "Off", "Switched off, far too long", {0, 0}, {10, 10}).SetActive(false);
    Node& other = Add(scene.layer, "Dialog", {0, 0}, {640, 1136});
    AddLabel(other, "Title", "Over the panel", {0, 0}, {300, 100});

    const auto places = scene.Places();
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].name, "Dialog/Title");
    EXPECT_TRUE(places[0].faults.empty());
}

}  // namespace
