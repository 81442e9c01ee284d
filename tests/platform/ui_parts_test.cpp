/*
 * Exercises the UI parts that sit on a Node: how images and labels size their node, how a button
 * picks its sprite and tint and runs its listeners, and what Node::Clone carries over. Most tests
 * call the parts directly, with no runtime and no frames. Only the independence test places a
 * clone under a Runtime's root and taps it through PointerInput, so it also covers hit testing.
 * Sprites and the font are held by plain pointer, so each test keeps them in a local or a fixture
 * member that outlives their use.
 */
#include "platform/ui_parts.h"

#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/runtime.h"
#include "platform/sequence.h"
#include "runtime_probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using zarnavo::platform::Button;
using zarnavo::platform::Color;
using zarnavo::platform::Font;
using zarnavo::platform::Image;
using zarnavo::platform::ImageType;
using zarnavo::platform::Label;
using zarnavo::platform::Node;
using zarnavo::platform::Outline;
using zarnavo::platform::PointerInput;
using zarnavo::platform::RectClip;
using zarnavo::platform::Runtime;
using zarnavo::platform::Sequence;
using zarnavo::platform::Sprite;
using zarnavo::platform::TextAnchor;
using zarnavo::platform::Vec2;
using zarnavo::platform::WaitSeconds;
using zarnavo::platform::WHITE;
using zarnavo::platform::testing::Probe;
using zarnavo::platform::testing::RunFrames;

namespace {

// Fills in only the name and pixel size, which is enough here because the tests compare sprites by
// address and read nothing but their dimensions.
Sprite MakeSprite(const std::string& name, int width, int height)
{
    Sprite sprite;
    sprite.name = name;
    sprite.width = width;
    sprite.height = height;
    return sprite;
}

TEST(ImagePart, NativeSizeIsTheSpritesPixelSize)
{
    const Sprite sprite = MakeSprite("bt_spin", 210, 96);
    Node node;
    auto& image = node.AddBehaviour<Image>();
    image.SetNativeSize();
    EXPECT_EQ(node.Size(), (Vec2{}));  // no sprite, nothing to take

    // An odd size is set first, so that the check below proves the sprite's size replaced it.
    node.SetSize({5.0f, 5.0f});
    image.sprite = &sprite;
    image.SetNativeSize();
    EXPECT_EQ(node.Size(), (Vec2{210.0f, 96.0f}));
}

// Adding a label writes the default box only to a node that has no size yet. Code that wants its
// own box can therefore set the size before adding the label, as the clone fixture does for its
// caption.
TEST(LabelPart, EmptyNodeGetsTheDefaultTextBoxAndASizedOneKeepsItsOwn)
{
    Node empty;
    empty.AddBehaviour<Label>();
    EXPECT_EQ(empty.Size(), Label::DEFAULT_BOX);

    Node sized;
    sized.SetSize({500.0f, 100.0f});
    const auto& label = sized.AddBehaviour<Label>();
    EXPECT_EQ(sized.Size(), (Vec2{500.0f, 100.0f}));
    EXPECT_EQ(label.fontSize, Label::DEFAULT_FONT_SIZE);
    EXPECT_TRUE(label.raycastTarget);
}

// Member order matters. The image is added to the node before the button, because a button takes
// its target graphic from the image already there when it is added. The constructor body then runs
// with all members ready, so the image can be given its sprite and the button its counting
// listener.
class ButtonPart : public ::testing::Test {
protected:
    ButtonPart()
    {
        image.sprite = &normal;
        button.AddListener([this] { ++clicks; });
    }

    const Sprite normal = MakeSprite("bt", 100, 50);
    const Sprite pressed = MakeSprite("bt_on", 100, 50);
    const Sprite disabled = MakeSprite("bt_off", 100, 50);
    Node node;
    Image& image = node.AddBehaviour<Image>();
    Button& button = node.AddBehaviour<Button>();
    int clicks = 0;
};

TEST_F(ButtonPart, TargetsItsNodesImage)
{
    EXPECT_EQ(button.targetGraphic, &image);
    EXPECT_EQ(button.transition, Button::Transition::ColorTint);

    // Added before any image, it has nothing to show until one is set.
    Node bare;
    EXPECT_EQ(bare.AddBehaviour<Button>().ShownSprite(), nullptr);
}

// ColorTint signals state through colour alone: the sprite stays the same throughout, pressing
// lowers the red channel but keeps alpha at 1, and a button that is not interactable loses alpha.
TEST_F(ButtonPart, ColourTintDarkensWhilePressedAndFadesWhileNotInteractable)
{
    EXPECT_EQ(button.ShownTint(), WHITE);
    EXPECT_EQ(button.ShownSprite(), &normal);

    button.OnPointerDown();
    const Color pressedTint = button.ShownTint();
    EXPECT_LT(pressedTint.r, 1.0f);
    EXPECT_EQ(pressedTint.a, 1.0f);
    EXPECT_EQ(button.ShownSprite(), &normal);

    // Turning interaction off in the middle of a press also drops the press, so the button does
    // not come back stuck down when it is turned on again.
    button.SetInteractable(false);
    EXPECT_FALSE(button.IsPressed());
    EXPECT_LT(button.ShownTint().a, 1.0f);

    button.SetInteractable(true);
    button.OnPointerUp();
    EXPECT_EQ(button.ShownTint(), WHITE);
}

TEST_F(ButtonPart, SpriteSwapShowsThePressedAndDisabledSprites)
{
    button.transition = Button::Transition::SpriteSwap;
    button.pressedSprite = &pressed;
    button.disabledSprite = &disabled;
    // In SpriteSwap the tint stays white, leaving the sprite as the only sign of state.
    EXPECT_EQ(button.ShownTint(), WHITE);

    button.OnPointerDown();
    EXPECT_EQ(button.ShownSprite(), &pressed);
    button.OnPointerUp();
    EXPECT_EQ(button.ShownSprite(), &normal);

    button.SetInteractable(false);
    EXPECT_EQ(button.ShownSprite(), &disabled);
    // A press on a disabled button is not recorded at all.
    button.OnPointerDown();
    EXPECT_FALSE(button.IsPressed());

    // Without a disabled sprite a disabled button keeps its own.
    button.disabledSprite = nullptr;
    EXPECT_EQ(button.ShownSprite(), &normal);
    button.SetInteractable(true);
    // The same fallback holds for a press: with no pressed sprite the image's own sprite stays up.
    button.pressedSprite = nullptr;
    button.OnPointerDown();
    EXPECT_EQ(button.ShownSprite(), &normal);
}

// Interactable and enabled are separate switches, and either one being off blocks the click. Each
// is tried alone, with the other on, so that one cannot hide a failure of the other.
TEST_F(ButtonPart, ClickRunsListenersOnlyWhileInteractableAndEnabled)
{
    button.OnPointerClick();
    EXPECT_EQ(clicks, 1);

    button.SetInteractable(false);
    button.OnPointerClick();
    button.SetInteractable(true);
    button.SetEnabled(false);
    button.OnPointerClick();
    button.SetEnabled(true);
    EXPECT_EQ(clicks, 1);

    button.RemoveAllListeners();
    button.OnPointerClick();
    EXPECT_EQ(clicks, 1);
}

// The list at the first click is: add 1, rewrite the list, empty, add 10. All of it runs, giving 1
// + 10 = 11, and the listener added on the way waits. The second click finds only that new
// listener, so clicks stays at 11 and added becomes 1.
TEST_F(ButtonPart, ListenersMayChangeTheListDuringAClick)
{
    int added = 0;
    button.AddListener([this, &added] {
        // This removes the listener that is running, yet its captures are read again on the next
        // line. Click therefore has to keep the old listeners alive until it is done with them.
        button.RemoveAllListeners();
        button.AddListener([&added] { ++added; });
    });
    button.AddListener({});  // an empty listener is skipped
    button.AddListener([this] { clicks += 10; });

    button.Click();  // runs the list as it was when the click began
    EXPECT_EQ(clicks, 11);
    EXPECT_EQ(added, 0);
    button.Click();
    EXPECT_EQ(clicks, 11);
    EXPECT_EQ(added, 1);
}

// The wait is long so that the panel still holds a live sequence when it is cloned.
Sequence WaitLong(int& resumed)
{
    co_await WaitSeconds(10.0);
    ++resumed;
}

// A template as the screens copy them: a button panel with an outlined caption, a clipped window,
// a behaviour of the game that is not copied, and a running sequence.
class NodeCloneTest : public ::testing::Test {
protected:
    NodeCloneTest()
    {
        panel.SetPosition({10.0f, -20.0f});
        panel.SetScale({0.9f, 0.8f});
        panel.SetSize({300.0f, 120.0f});
        auto& image = panel.AddBehaviour<Image>();
        image.sprite = &normal;
        image.type = ImageType::Sliced;
        image.color = {0.5f, 0.6f, 0.7f, 0.8f};
        auto& button = panel.AddBehaviour<Button>();
        button.transition = Button::Transition::SpriteSwap;
        button.pressedSprite = &pressed;
        button.AddListener([this] { ++clicks; });
        panel.AddBehaviour<Probe>();
        panel.AddBehaviour<Outline>().color = {1.0f, 0.0f, 0.0f, 1.0f};

        Node& caption = panel.CreateChild("Caption");
        // Sized before the label is added, so the label leaves this box alone.
        caption.SetSize({200.0f, 100.0f});
        auto& label = caption.AddBehaviour<Label>();
        label.font = &font;
        label.text = "SPIN";
        label.fontSize = 35;
        label.bestFit = true;
        label.anchor = TextAnchor::MiddleRight;
        // A label starts with raycastTarget true, so false here shows up if the clone forgets the
        // field.
        label.raycastTarget = false;
        caption.AddBehaviour<Outline>().color = {0.0f, 0.0f, 1.0f, 0.5f};

        Node& window = panel.CreateChild("Window");
        // The inactive node and the disabled clip check that both off states are copied, and the
        // cell below checks that cloning goes deeper than direct children.
        window.SetActive(false);
        window.AddBehaviour<RectClip>().SetEnabled(false);
        window.CreateChild("Cell").SetPosition({0.0f, 7.0f});

        panel.StartSequence(WaitLong(resumed));
    }

    const Sprite normal = MakeSprite("bt", 300, 120);
    const Sprite pressed = MakeSprite("bt_on", 300, 120);
    const Font font{"Fonts/Rambla-Bold", 0};
    Node panel{"Panel"};
    int clicks = 0;
    int resumed = 0;
};

TEST_F(NodeCloneTest, CopyHasTheNamesValuesChildrenAndCopyableParts)
{
    const auto copy = panel.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), nullptr);
    EXPECT_EQ(copy->Name(), "Panel");
    EXPECT_EQ(copy->Position(), (Vec2{10.0f, -20.0f}));
    EXPECT_EQ(copy->Scale(), (Vec2{0.9f, 0.8f}));
    EXPECT_EQ(copy->Size(), (Vec2{300.0f, 120.0f}));
    EXPECT_TRUE(copy->IsActive());

    // Image, Button, Outline; the game behaviour is left out.
    EXPECT_EQ(copy->BehaviourCount(), 3u);
    EXPECT_EQ(copy->GetBehaviour<Probe>(), nullptr);
    const auto* image = copy->GetBehaviour<Image>();
    ASSERT_NE(image, nullptr);
    // The part must be a new object, while the sprite it points to is the same one. Clones share
    // sprites and fonts with the template, so those must outlive every copy.
    EXPECT_NE(image, panel.GetBehaviour<Image>());
    EXPECT_EQ(image->sprite, &normal);
    EXPECT_EQ(image->type, ImageType::Sliced);
    EXPECT_EQ(image->color, (Color{0.5f, 0.6f, 0.7f, 0.8f}));
    auto* button = copy->GetBehaviour<Button>();
    ASSERT_NE(button, nullptr);
    // In the template this pointer leads to the panel's own image. The clone has to redirect it to
    // its new image, or the copied button would show and tint the template.
    EXPECT_EQ(button->targetGraphic, image);
    EXPECT_EQ(button->transition, Button::Transition::SpriteSwap);
    EXPECT_EQ(button->pressedSprite, &pressed);
    ASSERT_NE(copy->GetBehaviour<Outline>(), nullptr);
    EXPECT_EQ(copy->GetBehaviour<Outline>()->color, (Color{1.0f, 0.0f, 0.0f, 1.0f}));
    // Running sequences stay with the template.
    EXPECT_EQ(copy->SequenceCount(), 0u);

    ASSERT_EQ(copy->ChildCount(), 2u);
    const Node& caption = *copy->ChildAt(0);
    EXPECT_EQ(caption.Name(), "Caption");
    EXPECT_EQ(caption.Parent(), copy.get());
    EXPECT_EQ(caption.Size(), (Vec2{200.0f, 100.0f}));
    const auto* label = caption.GetBehaviour<Label>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font, &font);
    EXPECT_EQ(label->text, "SPIN");
    EXPECT_EQ(label->fontSize, 35);
    EXPECT_TRUE(label->bestFit);
    EXPECT_EQ(label->anchor, TextAnchor::MiddleRight);
    EXPECT_FALSE(label->raycastTarget);
    ASSERT_NE(caption.GetBehaviour<Outline>(), nullptr);
    EXPECT_EQ(caption.GetBehaviour<Outline>()->color, (Color{0.0f, 0.0f, 1.0f, 0.5f}));

    const Node& window = *copy->ChildAt(1);
    EXPECT_FALSE(window.IsActive());
    ASSERT_NE(window.GetBehaviour<RectClip>(), nullptr);
    EXPECT_FALSE(window.GetBehaviour<RectClip>()->IsEnabled());
    ASSERT_EQ(window.ChildCount(), 1u);
    EXPECT_EQ(window.ChildAt(0)->Position(), (Vec2{0.0f, 7.0f}));
}

// Changes the copy in several ways and checks that the template keeps its values, then does the
// reverse by destroying a template and using the clone made from it.
TEST_F(NodeCloneTest, CopyIsIndependentOfItsTemplate)
{
    auto copy = panel.Clone();
    copy->GetBehaviour<Image>()->color = WHITE;
    copy->ChildAt(0)->GetBehaviour<Label>()->text = "OK";
    copy->ChildAt(0)->SetPosition({1.0f, 1.0f});
    copy->CreateChild("Extra");
    EXPECT_EQ(panel.GetBehaviour<Image>()->color, (Color{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(panel.ChildAt(0)->GetBehaviour<Label>()->text, "SPIN");
    // The fixture never positions the caption, so its position is still zero.
    EXPECT_EQ(panel.ChildAt(0)->Position(), (Vec2{}));
    EXPECT_EQ(panel.ChildCount(), 2u);

    // Pressing the copy does not press the template.
    copy->GetBehaviour<Button>()->OnPointerDown();
    EXPECT_FALSE(panel.GetBehaviour<Button>()->IsPressed());

    // A copy outlives the template it was made from, and is tapped on its own rectangle.
    auto middle = panel.Clone();
    auto last = middle->Clone();
    // Destroyed before the second-generation copy is used, so a pointer left into its source would
    // be dangling in the tap below.
    middle.reset();
    Runtime runtime;
    // The root takes ownership of the copy, and the returned reference is used from here on.
    Node& placed = runtime.Root().AddChild(std::move(last));
    placed.SetPosition({100.0f, 0.0f});
    PointerInput input(runtime.Root());
    RunFrames(runtime, 1);

    // The press at x 230 is inside this rectangle but outside the template's own, which at x 10
    // would reach only to 145. A hit therefore shows that the copy's position is used.
    input.Press({100.0f + 130.0f, 0.0f});  // 300 wide at scale 0.9: x -35..235
    EXPECT_TRUE(placed.GetBehaviour<Button>()->IsPressed());
    EXPECT_EQ(placed.GetBehaviour<Button>()->ShownSprite(), &pressed);
    // Released at another point of the same button, which still counts as a click. The copied
    // listener holds the fixture's address, so it raises the same counter.
    input.Release({100.0f, 0.0f});
    EXPECT_EQ(clicks, 1);  // listeners come along with the button
}

// Separates passing state from settings: a press in progress is not copied, but the interactable
// flag is.
TEST_F(NodeCloneTest, CopyOfAPressedButtonIsNotPressed)
{
    auto& button = *panel.GetBehaviour<Button>();
    button.OnPointerDown();
    const auto copy = panel.Clone();
    EXPECT_FALSE(copy->GetBehaviour<Button>()->IsPressed());
    EXPECT_EQ(copy->GetBehaviour<Button>()->ShownSprite(), &normal);

    button.SetInteractable(false);
    EXPECT_FALSE(panel.Clone()->GetBehaviour<Button>()->IsInteractable());
}

}  // namespace
