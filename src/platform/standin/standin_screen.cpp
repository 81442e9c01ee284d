#include "platform/standin/standin_screen.h"

#include "platform/node.h"
#include "platform/resources.h"
#include "platform/runtime.h"
#include "platform/ui_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace zarnavo::platform::standin {

namespace {

// The layer's size when the caller gives a window size that is not usable.
constexpr Vec2 DESIGN_SCREEN{640.0f, 1136.0f};

// The panel, in design units: at most this wide, at least this far from the window's sides and
// from its top and bottom, with this padding inside and this gap between rows.
constexpr float PANEL_WIDTH = 560.0f;
constexpr float SIDE_MARGIN = 32.0f;
constexpr float END_MARGIN = 48.0f;
constexpr float PADDING = 24.0f;
constexpr float GAP = 16.0f;

constexpr Vec2 BADGE_SIZE{150.0f, 30.0f};
constexpr int BADGE_TEXT_SIZE = 18;
constexpr float TITLE_HEIGHT = 48.0f;
constexpr int TITLE_SIZE = 34;
constexpr int TITLE_MIN_SIZE = 18;
constexpr int TEXT_SIZE = 26;
constexpr int TEXT_MIN_SIZE = 14;
// A longer text gets no taller row; the label's best fit has to shrink it instead.
constexpr float MAX_TEXT_HEIGHT = 520.0f;
constexpr float BUTTON_HEIGHT = 76.0f;
constexpr int BUTTON_TEXT_SIZE = 28;
constexpr float COUNTDOWN_HEIGHT = 36.0f;
constexpr float PLAYBACK_HEIGHT = 180.0f;
constexpr Color VIDEO_COLOR{0.15f, 0.15f, 0.2f, 1.0f};
constexpr int COUNTDOWN_SIZE = 24;
// Used when the caller gives a height that is not finite or not above zero.
constexpr float STRIP_HEIGHT = 100.0f;
constexpr float STRIP_INSET = 12.0f;
constexpr int STRIP_TEXT_SIZE = 26;

// The running time may fall short of a whole second by the rounding of its frame sums.
constexpr double TIME_SLACK = 1e-6;

// Row widths, positions and the panel's scale derive from the layer's size, so one NaN or zero
// here would spread to all of them.
bool IsUsableSize(Vec2 size)
{
    return std::isfinite(size.x) && std::isfinite(size.y) && size.x > 0.0f && size.y > 0.0f;
}

// `base`, or `base` with " 2", " 3", ... when a child of `parent` already has that name.
std::string FreeChildName(const Node& parent, std::string base)
{
    if (parent.FindChild(base) == nullptr) return base;
    // Ends without a limit of its own, because a parent has only so many children.
    for (int n = 2;; ++n) {
        std::string name = base + " " + std::to_string(n);
        if (parent.FindChild(name) == nullptr) return name;
    }
}

float PanelWidth(Vec2 window)
{
    // A 640 wide window gives the full 560; a 400 wide one gives 400 - 64 = 336.
    return std::min(PANEL_WIDTH, window.x - 2.0f * SIDE_MARGIN);
}

// The width of the panel's rows: the panel's inside.
float RowWidth(Vec2 window)
{
    return PanelWidth(window) - 2.0f * PADDING;
}

// The advance widths of the body font's (DejaVu Sans's) printable ASCII letters, space to tilde, in
// 1/2048 em; any other letter is taken as an em wide, as its dashes are.
constexpr std::array<std::uint16_t, 95> ADVANCES{
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,  1303, 1303, 1303,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087, 2048, 1401, 1405, 1430, 1577, 1294,
    1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612, 1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403,
    1251, 1403, 799,  690,  799,  1716, 1024, 1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186,
    569,  1995, 1298, 1253, 1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};

// The width of a piece of text in the body font at a size, letter by letter (UTF-8 continuation
// bytes do not count).
float TextWidth(std::string_view text, int size)
{
    float em = 0.0f;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;
        em += byte >= 32 && byte < 127 ? static_cast<float>(ADVANCES[byte - 32]) / 2048.0f : 1.0f;
    }
    return em * static_cast<float>(size);
}

// The height a text takes in the body font at a size, wrapped to a width as the label wraps it, from
// the font's own advance widths, and a line takes 1.2 sizes. The label's best fit sets the text
// smaller where kerning makes a line longer than this measure.
float TextHeight(std::string_view text, float width, int size)
{
    const float space = TextWidth(" ", size);
    int lines = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        ++lines;
        float x = 0.0f;
        std::size_t word = 0;
        while (word < paragraph.size()) {
            const std::size_t wordEnd = std::min(paragraph.find(' ', word), paragraph.size());
            const float w = TextWidth(paragraph.substr(word, wordEnd - word), size);
            if (x > 0.0f && x + space + w > width) {
                ++lines;
                x = w;
            } else if (w > 0.0f) {
                x += (x > 0.0f ? space : 0.0f) + w;
            }
            word = wordEnd + 1;
        }
        start = end + 1;
    }
    return std::min(MAX_TEXT_HEIGHT, (static_cast<float>(lines) * 1.2f + 0.3f) * static_cast<float>(size));
}

Label& AddLabel(Node& node, const Font* font, std::string_view text, int size, Color color, TextAnchor anchor)
{
    auto& label = node.AddBehaviour<Label>();
    label.font = font;
    label.text = std::string(text);
    label.fontSize = size;
    // Keeps the smallest size from exceeding the wanted one when a label is set below
    // TEXT_MIN_SIZE.
    label.minFontSize = std::min(size, TEXT_MIN_SIZE);
    label.color = color;
    label.anchor = anchor;
    // The backdrop, the panel and the buttons take the taps; text lets them through.
    label.raycastTarget = false;
    return label;
}

// The small dark badge reading "TEST MODE", as a child of `parent` named "<owner>/Test Mode".
Node& AddBadge(Node& parent, const std::string& owner, Layer& layer)
{
    Node& badge = parent.CreateChild(owner + "/Test Mode");
    badge.SetSize(BADGE_SIZE);
    badge.AddBehaviour<Image>().color = BADGE_COLOR;
    AddLabel(badge, layer.BoldFont(), TEST_MODE, BADGE_TEXT_SIZE, WHITE, TextAnchor::MiddleCenter).bestFit = true;
    // Returned so that a strip can place it; in a screen's panel Layout does that.
    return badge;
}

}  // namespace

Layer::Layer(Key, Resources& resources) : _resources(resources) {}

// At most one layer is made per root: when there is one already it is returned as it is, and
// `resources` and `windowSize` are not used.
Layer& Layer::Create(Runtime& runtime, Resources& resources, Vec2 windowSize)
{
    if (Layer* existing = Find(runtime)) return *existing;
    Node& node = runtime.Root().CreateChild(std::string(LAYER_NAME));
    node.SetSize(IsUsableSize(windowSize) ? windowSize : DESIGN_SCREEN);
    return node.AddBehaviour<Layer>(Key{}, resources);
}

Layer* Layer::Find(const Runtime& runtime)
{
    const Node* node = runtime.Root().FindChild(LAYER_NAME);
    return node != nullptr ? node->GetBehaviour<Layer>() : nullptr;
}

Vec2 Layer::Size() const
{
    return GetNode().Size();
}

const Font* Layer::TextFont()
{
    // The flag, not the pointers, tells that loading was done, so both fonts are asked for once,
    // whatever LoadFont returned.
    if (!_areFontsLoaded) {
        _textFont = _resources.LoadFont(FONT);
        _boldFont = _resources.LoadFont(BOLD_FONT);
        _areFontsLoaded = true;
    }
    return _textFont;
}

const Font* Layer::BoldFont()
{
    // Called for its loading; the font it returns is not needed here.
    TextFont();
    return _boldFont;
}

std::size_t Layer::ScreenCount() const
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < GetNode().ChildCount(); ++i) {
        // Strips are children of the layer too, so children are told apart by their behaviour.
        if (GetNode().ChildAt(i)->GetBehaviour<Screen>() != nullptr) ++count;
    }
    return count;
}

Screen* Layer::TopScreen() const
{
    // The last child lies on top, so the search runs backwards. The test comes before the
    // decrement, which lets the unsigned index reach 0 without wrapping.
    for (std::size_t i = GetNode().ChildCount(); i-- > 0;) {
        if (auto* screen = GetNode().ChildAt(i)->GetBehaviour<Screen>()) return screen;
    }
    return nullptr;
}

Screen::Screen(Key, Layer& layer, Backdrop backdrop, Badge badge) : _layer(&layer), _backdrop(backdrop), _badge(badge)
{}

Screen& Screen::Open(Layer& layer, std::string_view name, Backdrop backdrop, Badge badge)
{
    const std::string base = std::string(NAME_PREFIX) + std::string(name.empty() ? "Screen" : name);
    Node& node = layer.GetNode().CreateChild(FreeChildName(layer.GetNode(), base));
    return node.AddBehaviour<Screen>(Key{}, layer, backdrop, badge);
}

// Null when the handle no longer leads to a node or the node has no Screen. Code that may outlast
// a screen can keep the handle and ask here.
Screen* Screen::From(const NodeHandle& handle)
{
    const Node* node = handle.Get();
    return node != nullptr ? node->GetBehaviour<Screen>() : nullptr;
}

void Screen::Awake()
{
    Node& node = GetNode();
    const Vec2 window = _layer->Size();
    node.SetSize(window);
    // The backdrop covers the window and takes every tap that no button of the screen takes.
    node.AddBehaviour<Image>().color = _backdrop == Backdrop::Dim ? DIM_COLOR : PAGE_COLOR;
    _panel = &node.CreateChild(Name() + "/Panel");
    _panel->AddBehaviour<Image>().color = PANEL_COLOR;
    if (_badge == Badge::TestMode) AddBadge(*_panel, Name(), *_layer);
    Layout();
}

// Does not lay out the panel: the caller fills the row and then calls Layout. Repeated parts get
// numbered names, such as "Text" and "Text 2".
Node& Screen::AddRow(std::string_view part, float height)
{
    Node& row = _panel->CreateChild(FreeChildName(*_panel, Name() + "/" + std::string(part)));
    row.SetSize({RowWidth(_layer->Size()), height});
    return row;
}

Screen& Screen::Title(std::string_view text)
{
    Node& row = AddRow("Title", TITLE_HEIGHT);
    auto& label = AddLabel(row, _layer->BoldFont(), text, TITLE_SIZE, TEXT_COLOR, TextAnchor::MiddleLeft);
    label.bestFit = true;
    // Replaces the lower minimum that AddLabel has just set.
    label.minFontSize = TITLE_MIN_SIZE;
    Layout();
    return *this;
}

Screen& Screen::Text(std::string_view text)
{
    Node& row = AddRow("Text", TextHeight(text, RowWidth(_layer->Size()), TEXT_SIZE));
    AddLabel(row, _layer->TextFont(), text, TEXT_SIZE, TEXT_COLOR, TextAnchor::UpperLeft).bestFit = true;
    Layout();
    return *this;
}

// `name` names the node and `caption` is what the player reads; each stands in for the other when
// that one is empty. With both empty the node is called "Button" and its label is blank.
Screen& Screen::AddButton(std::string_view name, std::function<void()> onClick, std::string_view caption)
{
    const std::string_view shown = caption.empty() ? name : caption;
    Node& row = AddRow(name.empty() ? (caption.empty() ? "Button" : caption) : name, BUTTON_HEIGHT);
    row.AddBehaviour<Image>().color = BUTTON_COLOR;
    row.AddBehaviour<Button>().AddListener([this, onClick = std::move(onClick)]() mutable {
        if (_isClosed) return;
        // Closed first, so that the callback may open the next screen in its place.
        const std::function<void()> call = std::move(onClick);
        // This may take the button and this listener with it, so from here on only the local
        // `call` is used.
        Close();
        if (call) call();
    });
    AddLabel(row, _layer->BoldFont(), shown, BUTTON_TEXT_SIZE, WHITE, TextAnchor::MiddleCenter).bestFit = true;
    Layout();
    return *this;
}

// At zero only this row goes; the screen stays open unless `onZero` closes it.
Screen& Screen::AddCountdown(std::string_view caption, int seconds, std::function<void()> onZero)
{
    Node& row = AddRow("Countdown", COUNTDOWN_HEIGHT);
    // The label goes on before the Countdown, which looks for it on its own node to write the
    // number. It starts blank for that reason.
    AddLabel(row, _layer->TextFont(), "", COUNTDOWN_SIZE, TEXT_COLOR, TextAnchor::MiddleCenter);
    row.AddBehaviour<Countdown>(std::string(caption), seconds, std::move(onZero));
    Layout();
    return *this;
}

// For show only: nothing is called when the time is up, so the screen needs a button or a
// countdown to move on.
Screen& Screen::AddPlayback(float seconds)
{
    Node& row = AddRow("Playback", PLAYBACK_HEIGHT);
    row.AddBehaviour<Image>().color = VIDEO_COLOR;
    row.AddBehaviour<Playback>(seconds);
    Layout();
    return *this;
}

void Screen::Close()
{
    if (_isClosed) return;
    // Set before the node goes, so that a Close reached from within the destruction returns at
    // once.
    _isClosed = true;
    GetNode().DestroyNow();
}

const std::string& Screen::Name() const
{
    return GetNode().Name();
}

NodeHandle Screen::Handle() const
{
    return GetNode().Handle();
}

void Screen::Layout()
{
    const Vec2 window = _layer->Size();
    const float width = PanelWidth(window);
    const std::size_t rows = _panel->ChildCount();
    // One gap fewer than rows. A badge, a title and one button make 48 + 32 + 30 + 48 + 76 = 234.
    float height = 2.0f * PADDING + GAP * static_cast<float>(rows > 0 ? rows - 1 : 0);
    for (std::size_t i = 0; i < rows; ++i) height += _panel->ChildAt(i)->Size().y;
    _panel->SetSize({width, height});

    // From the top, each row at the left of the panel's inside (the full-width rows fill it).
    float top = height * 0.5f - PADDING;
    for (std::size_t i = 0; i < rows; ++i) {
        Node& row = *_panel->ChildAt(i);
        const Vec2 size = row.Size();
        // Positions are centre to centre, with y pointing up. In that 234 high panel `top` starts
        // at 93, so the badge sits at x (150 - 512) / 2 = -181 and y 93 - 15 = 78, and the title,
        // starting at 47, has its centre at 23.
        row.SetPosition({(size.x - (width - 2.0f * PADDING)) * 0.5f, top - size.y * 0.5f});
        top -= size.y + GAP;
    }
    const float room = window.y - 2.0f * END_MARGIN;
    // Shrinks the panel as a whole and leaves the rows' sizes alone: in a window 1136 high the
    // room is 1040, so a 1300 high panel is scaled by 0.8. A window with no room at all keeps
    // scale 1 instead of a zero or negative one.
    const float scale = height > room && room > 0.0f ? room / height : 1.0f;
    _panel->SetScale({scale, scale});
}

Strip::Strip(Key, Layer& layer, float height, std::string text, std::function<void()> onClick)
    : _layer(&layer), _height(height), _text(std::move(text)), _onClick(std::move(onClick))
{}

Strip& Strip::Open(Layer& layer, std::string_view name, float height, std::string_view text,
                   std::function<void()> onClick)
{
    const float window = layer.Size().y;
    const float tall =
        std::isfinite(height) && height > 0.0f ? std::min(height, window) : std::min(STRIP_HEIGHT, window);
    Node& parent = layer.GetNode();
    const std::string base = std::string(NAME_PREFIX) + std::string(name.empty() ? "Strip" : name);
    Node& node = parent.CreateChild(FreeChildName(parent, base));
    // Over the other strips, below every screen.
    std::size_t below = 0;
    while (below < parent.ChildCount() && parent.ChildAt(below)->GetBehaviour<Strip>() != nullptr) ++below;
    // Strips hold the lowest indices, and the new node has no Strip behaviour yet, so `below`
    // stops at the first screen or at the node itself. With strips at 0 and 1 and a screen at 2,
    // the new node moves from 3 to 2.
    node.SetSiblingIndex(below);
    return node.AddBehaviour<Strip>(Key{}, layer, tall, std::string(text), std::move(onClick));
}

// Counts the strips at the front of the layer and moves this one to the last of their places, so
// it still lies under the screens.
void Strip::RaiseOverStrips()
{
    Node& parent = _layer->GetNode();
    std::size_t strips = 0;
    while (strips < parent.ChildCount() && parent.ChildAt(strips)->GetBehaviour<Strip>() != nullptr) ++strips;
    const int index = GetNode().SiblingIndex();
    // Of three strips, those at 0 and 1 move to 2, and the one at 2 stays. The test for a negative
    // index has to come before the cast to an unsigned type.
    if (index >= 0 && static_cast<std::size_t>(index) + 1 < strips) GetNode().SetSiblingIndex(strips - 1);
}

Strip* Strip::From(const NodeHandle& handle)
{
    const Node* node = handle.Get();
    return node != nullptr ? node->GetBehaviour<Strip>() : nullptr;
}

void Strip::Awake()
{
    Node& node = GetNode();
    const Vec2 window = _layer->Size();
    node.SetSize({window.x, _height});
    // The origin is the window's centre, so a strip 100 high in a window 1136 high sits at y -518,
    // with its lower edge on the window's.
    node.SetPosition({0.0f, (_height - window.y) * 0.5f});
    // Its own rectangle takes the taps on it, and only those.
    node.AddBehaviour<Image>().color = STRIP_COLOR;
    // Without a callback no button is made, but the image still covers what lies beneath.
    if (_onClick) {
        // Unlike a screen's button, a tap does not close the strip, so the callback stays in
        // _onClick for the next tap.
        node.AddBehaviour<Button>().AddListener([this] {
            // A copy: the callback may close the strip.
            const std::function<void()> call = _onClick;
            call();
        });
    }
    Node& badge = AddBadge(node, Name(), *_layer);
    // In a window 640 wide this is -308; the badge's centre is then at -233, and the text starts
    // at -146 and is 454 wide.
    const float left = -window.x * 0.5f + STRIP_INSET;
    badge.SetPosition({left + BADGE_SIZE.x * 0.5f, 0.0f});
    Node& text = node.CreateChild(Name() + "/Text");
    const float textLeft = left + BADGE_SIZE.x + STRIP_INSET;
    // The floor of zero here, and for the height below, keeps a narrow window or a low strip from
    // giving a negative size.
    const float textWidth = std::max(0.0f, window.x * 0.5f - STRIP_INSET - textLeft);
    text.SetSize({textWidth, std::max(0.0f, _height - 2.0f * STRIP_INSET)});
    text.SetPosition({textLeft + textWidth * 0.5f, 0.0f});
    AddLabel(text, _layer->TextFont(), _text, STRIP_TEXT_SIZE, TEXT_COLOR, TextAnchor::MiddleCenter).bestFit = true;
}

void Strip::Close()
{
    GetNode().DestroyNow();
}

const std::string& Strip::Name() const
{
    return GetNode().Name();
}

NodeHandle Strip::Handle() const
{
    return GetNode().Handle();
}

// A length that is not finite or not above zero becomes one second, so Update can divide by it.
Playback::Playback(float seconds) : _seconds(std::isfinite(seconds) && seconds > 0.0f ? seconds : 1.0f)
{
    SetUpdateEnabled(true);
}

void Playback::Awake()
{
    Node& row = GetNode();
    const Vec2 size = row.Size();
    _block = &row.CreateChild(row.Name() + "/Block");
    _block->SetSize({size.y * 0.5f, size.y * 0.5f});
    _block->AddBehaviour<Image>().color = PANEL_COLOR;
    _bar = &row.CreateChild(row.Name() + "/Progress");
    _bar->SetSize({0.0f, 8.0f});
    _bar->AddBehaviour<Image>().color = BUTTON_COLOR;
}

void Playback::Update(float dt)
{
    // The picture follows from the running time and not from summed frame times, so it does not
    // drift.
    static_cast<void>(dt);
    const Runtime* runtime = GetRuntime();
    if (runtime == nullptr) return;
    // A negative _start means not started yet, so playback counts from the first update that finds
    // a runtime.
    if (_start < 0.0) _start = runtime->RunningTime();
    const double elapsed = runtime->RunningTime() - _start;
    const Vec2 size = GetNode().Size();
    // Half the free width, so the block just reaches both ends: in a row of 512 with a block of 90
    // it moves 211 each way, there and back once a second.
    const float swing = (size.x - _block->Size().x) * 0.5f;
    _block->SetPosition({swing * static_cast<float>(std::sin(elapsed * 2.0 * 3.14159265358979)), 6.0f});
    const float done = std::min(1.0f, static_cast<float>(elapsed) / _seconds);
    _bar->SetSize({size.x * done, 8.0f});
    // Moves the centre as the bar widens, so that its left end stays at the row's: half done in a
    // 512 wide row, it is 256 wide with its centre at -128.
    _bar->SetPosition({(size.x * done - size.x) * 0.5f, (8.0f - size.y) * 0.5f});
}

// Negative seconds count as zero, and such a countdown ends at its first update.
Countdown::Countdown(std::string caption, int seconds, std::function<void()> onZero)
    : _caption(std::move(caption)), _seconds(std::max(0, seconds)), _onZero(std::move(onZero))
{
    SetUpdateEnabled(true);
}

void Countdown::Awake()
{
    // The seconds count from the opening, in the frame that opened the row.
    if (const Runtime* runtime = GetRuntime()) {
        _deadline = runtime->RunningTime() + _seconds;
        _hasDeadline = true;
    }
    Show(_seconds);
}

void Countdown::Start()
{
    // Made outside a runtime's tree: the seconds count from joining one.
    if (!_hasDeadline) _deadline = GetRuntime()->RunningTime() + _seconds;
    _hasDeadline = true;
}

void Countdown::Update(float dt)
{
    static_cast<void>(dt);
    const double left = _deadline - GetRuntime()->RunningTime();
    if (left > TIME_SLACK) {
        // Rounds up, so that 2.4 seconds left read as 3. Taking the slack off first keeps
        // 3.0000001 from showing as 4.
        Show(static_cast<int>(std::ceil(left - TIME_SLACK)));
        return;
    }
    // Stops further updates before anything else, so that the end is reached once.
    SetUpdateEnabled(false);
    Show(0);
    // The row goes first, so that onZero sees the screen without it and may close it.
    const std::function<void()> onZero = std::move(_onZero);
    Node* panel = GetNode().Parent();
    // The row's parent is the panel, and the panel's parent carries the Screen. This is looked up
    // before the row goes; a countdown outside a screen finds none and skips the layout.
    Screen* screen = panel != nullptr && panel->Parent() != nullptr ? panel->Parent()->GetBehaviour<Screen>() : nullptr;
    GetNode().DestroyNow();
    // Closes the gap the row left. It must come before onZero, which may close the screen.
    if (screen != nullptr) screen->Layout();
    if (onZero) onZero();
}

void Countdown::Show(int seconds)
{
    // Updates run every frame, but the label's text is built again only when the number changes.
    if (seconds == _shown) return;
    _shown = seconds;
    if (auto* label = GetNode().GetBehaviour<Label>()) {
        label->text = _caption.empty() ? std::to_string(seconds) : _caption + " " + std::to_string(seconds);
    }
}

// `work` runs from the completion queue, even for zero seconds. The check keeps a reference to
// `runtime`, which must still exist whenever a posted check runs.
void RunAfter(Runtime& runtime, double seconds, std::function<void()> work)
{
    const double due = runtime.RunningTime() + seconds;
    const CompletionQueue::Poster poster = runtime.Completions().GetPoster();
    // Looks again each frame until the time has come; the first look is in the next frame.
    auto check = std::make_shared<std::function<void()>>();
    *check = [&runtime, poster, due, work = std::move(work), weakCheck = std::weak_ptr<std::function<void()>>(check)] {
        if (runtime.RunningTime() + 1e-9 >= due) {
            // Nothing is posted again after this, so the work runs once and the check is then
            // released.
            work();
        } else if (const auto again = weakCheck.lock()) {
            // The posted function holds the strong reference and the check itself only a weak one;
            // a strong one inside it would make it own itself and never be freed.
            poster.Post([again] { (*again)(); });
        }
    };
    poster.Post([check] { (*check)(); });
}

}  // namespace zarnavo::platform::standin
