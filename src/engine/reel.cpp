#include "engine/reel.h"

#include "engine/item.h"
#include "platform/node.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

namespace zarnavo::engine {

namespace {

// `current` moved towards `target` by at most `maxDelta`, landing on it when it is that close.
float MoveTowards(float current, float target, float maxDelta)
{
    const float difference = target - current;
    if (std::fabs(difference) <= maxDelta) return target;
    return difference > 0.0f ? current + maxDelta : current - maxDelta;
}

// A cell's y moved towards its target by `delta`: it lands on the target when within reach, a
// negative delta moves it away from the target, and a cell on its target stays.
// Both moves and all the tests are worked out and the result picked at the end, without branches, so
// that a loop of it becomes vector code.
// The sign of delta is the same for the whole column, so it is a template argument: with delta at
// 0 or more, a cell on its target (difference 0) is also one within reach, and one test does.
template <bool FORWARD>
float MoveCell(float y, float target, float delta)
{
    const float difference = target - y;
    const float up = y + delta;
    const float down = y - delta;
    const bool lands = FORWARD ? std::fabs(difference) <= delta : difference == 0.0f;
    const float moved = difference > 0.0f ? up : down;
    return lands ? target : moved;
}

constexpr float RowY(int row)
{
    return static_cast<float>(row * Reel::ITEM_HEIGHT);
}

constexpr std::size_t Entry(int k)
{
    return static_cast<std::size_t>(k);
}

constexpr int Wrap(int position)
{
    return (position % STRIP_LENGTH + STRIP_LENGTH) % STRIP_LENGTH;
}

}  // namespace

void ItemRing::PushBack(Item& item, platform::Node& node)
{
    if (_count == CAPACITY) return;
    // Before the ring is full _first is 0.
    for (const std::size_t at : {Entry(_count), Entry(_count) + CAPACITY}) {
        _items[at] = &item;
        _nodes[at] = &node;
    }
    ++_count;
}

void ItemRing::RotateFront()
{
    if (_count != CAPACITY) return;
    _first = _first + 1 == CAPACITY ? 0 : _first + 1;
}

void ItemRing::Clear()
{
    _items = {};
    _nodes = {};
    _first = 0;
    _count = 0;
}

void Reel::InitReel(int j, int i, const Strip& reel, int shift)
{
    _machine = j;
    _index = i;
    UnbindCells();
    for (int k = items.size(); k-- > 0;) items.NodeAt(k)->DestroyNow();
    items.Clear();

    platform::Node& self = GetNode();
    for (int c = 0; c < STRIP_LENGTH; ++c) {
        const int p = Wrap(shift - 1 + c);
        const int code = reel[static_cast<std::size_t>(p)];
        auto cell = _factory.CreateImage(self.Name() + "_" + std::to_string(p), "item_" + std::to_string(code),
                                         {0.0f, 0.0f}, platform::ImageType::Sliced);
        cell->SetScale({CELL_SCALE, CELL_SCALE});
        Item& item = cell->AddBehaviour<Item>(_factory);
        item.SetItem(p, code);
        platform::Node& added = self.AddChild(std::move(cell));
        added.SetPosition({0.0f, RowY(c - 1)});
        items.PushBack(item, added);
    }
    isSpinning = false;
    _stopAt = -1;
    SetFixedUpdateEnabled(false);
}

void Reel::SetCallback(BrokenCallback reelBroken, StoppedCallback reelStopped)
{
    _reelBroken = std::move(reelBroken);
    _reelStopped = std::move(reelStopped);
}

void Reel::SpinReel(float delay)
{
    _stopAt = -1;
    StartSequence(StartReel(delay));
}

void Reel::StopReel(float delay, int index)
{
    StartSequence(BreakReel(delay, Wrap(index)));
}

platform::Sequence Reel::StartReel(float delay)
{
    co_await platform::WaitSeconds(delay);
    // The centre cell of the previous result lets its highlight wind down.
    StopEffect(0);
    isSpinning = true;
    speed = KICK_BACK_SPEED;
    BindCells();
    SetFixedUpdateEnabled(true);
}

void Reel::OnDestroy()
{
    UnbindCells();
}

std::size_t Reel::Slot(int k) const
{
    const std::size_t slot = _bottomSlot + Entry(k);
    return slot >= Entry(ItemRing::CAPACITY) ? slot - Entry(ItemRing::CAPACITY) : slot;
}

void Reel::AimCells()
{
    // Slot s holds entry (s - bottom) mod 30, which heads for the row three below its own: read off
    // a table of two turns, starting where the bottom slot gets entry 0.
    static constexpr std::size_t CELLS = ItemRing::CAPACITY;
    static constexpr std::array<float, 2 * CELLS> ROW_BELOW = [] {
        std::array<float, 2 * CELLS> rows{};
        for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = RowY(static_cast<int>(k % CELLS) - 3);
        return rows;
    }();
    std::copy_n(ROW_BELOW.begin() + static_cast<std::ptrdiff_t>(CELLS - _bottomSlot), CELLS, _targets.begin());
}

void Reel::BindCells()
{
    UnbindCells();
    _heights = {};
    _targets = {};
    _bottomSlot = 0;
    for (int k = 0; k < items.size(); ++k) items.NodeAt(k)->BindY(_heights[Entry(k)]);
    _cellsBound = true;
    AimCells();
}

void Reel::UnbindCells()
{
    if (!_cellsBound) return;
    for (int k = 0; k < items.size(); ++k) items.NodeAt(k)->UnbindY();
    _cellsBound = false;
}

platform::Sequence Reel::BreakReel(float delay, int index)
{
    co_await platform::WaitSeconds(delay);
    _stopAt = index;
    if (_reelBroken && items.size() > 1) {
        // The cells between the one below the centre and the stop: one more than the cells still to
        // travel, or 0 when a full turn is left.
        const int gap = Wrap(index - items[1]->Index());
        const BrokenCallback reelBroken = _reelBroken;
        reelBroken(_machine, gap, _index);
    }
}

void Reel::FixedUpdate(float dt)
{
    if (!isSpinning || items.size() != ItemRing::CAPACITY) return;

    const int d = _stopAt < 0 ? STRIP_LENGTH : Wrap(_stopAt - items[2]->Index());
    if (d == 0) {
        Land();
        return;
    }

    speed = MoveTowards(speed, d <= 2 ? SLOW_SPEED : FULL_SPEED, dt * ACCELERATION);
    MoveCells(dt * speed);

    constexpr int TOP = ItemRing::CAPACITY - 1;
    const std::size_t bottom = Slot(0);
    if (_heights[bottom] <= WRAP_LINE) {
        // The bottom cell goes to the top, a row above the top one; every other cell now heads
        // for the row below its new entry.
        _heights[bottom] = _heights[Slot(TOP)] + RowY(1);
        items.RotateFront();
        _bottomSlot = Slot(1);
        AimCells();
    }
}

void Reel::Land()
{
    UnbindCells();
    for (int k = 0; k < ItemRing::CAPACITY; ++k) items.NodeAt(k)->SetPosition({0.0f, RowY(k - 2)});
    isSpinning = false;
    _stopAt = -1;
    SetFixedUpdateEnabled(false);
    if (_reelStopped) {
        // The game may start the highlight or the next spin from here: the reel is at rest now.
        const StoppedCallback reelStopped = _reelStopped;
        reelStopped(_machine, _index);
    }
}

void Reel::MoveCells(float delta)
{
    // Every cell keeps its own float path, as it would moved on its own; the nodes read it from
    // their slots. The spare slots stay at 0, their target.
    if (delta >= 0.0f) {
        for (std::size_t k = 0; k < COLUMN; ++k) _heights[k] = MoveCell<true>(_heights[k], _targets[k], delta);
    } else {
        for (std::size_t k = 0; k < COLUMN; ++k) _heights[k] = MoveCell<false>(_heights[k], _targets[k], delta);
    }
}

void Reel::RunEffect(int adjust)
{
    if (isSpinning) return;
    if (Item* cell = CellAt(adjust)) cell->RunEffect();
}

void Reel::StopEffect(int adjust)
{
    if (Item* cell = CellAt(adjust)) cell->StopEffect();
}

Item* Reel::CellAt(int adjust) const
{
    const int k = adjust + 2;
    return k >= 0 && k < items.size() ? items[k] : nullptr;
}

}  // namespace zarnavo::engine
