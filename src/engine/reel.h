#pragma once

#include "engine/slot_rules.h"
#include "platform/behaviour.h"
#include "platform/sequence.h"
#include "ui/factory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zarnavo::engine {

class Item;

// The cells of a reel in cyclic strip order, bottom to top: entry k + 1 holds the strip position
// after that of entry k and sits one row above it. Fixed arrays that hold the 30 cells twice over,
// so that the entries from any first one on lie in a row: moving the bottom cell to the top only
// moves the first entry on, never copies and never allocates.
class ItemRing {
public:
    static constexpr int CAPACITY = STRIP_LENGTH;

    int size() const { return _count; }
    bool empty() const { return _count == 0; }
    Item* operator[](int k) const { return _items[Entry(k)]; }
    // The node of entry k, kept beside the cell so that the fixed step moves nodes directly.
    platform::Node* NodeAt(int k) const { return _nodes[Entry(k)]; }

    // Appends a cell at the top while the reel is built; ignored once the ring is full.
    void PushBack(Item& item, platform::Node& node);
    // Makes the bottom cell the top one.
    void RotateFront();
    void Clear();

private:
    std::size_t Entry(int k) const { return _first + static_cast<std::size_t>(k); }

    // Cell i of the full ring at i and i + 30; the entries run from _first (below 30).
    std::array<Item*, 2 * CAPACITY> _items{};
    std::array<platform::Node*, 2 * CAPACITY> _nodes{};
    std::size_t _first = 0;
    int _count = 0;
};

// One reel of a machine: a column of 30 cells, one per strip position, that scrolls downwards while
// the reel spins. Told when to start and where to stop, it kicks back upwards, accelerates to full
// speed, slows over its last two cells and comes to rest with the requested strip position in the
// centre row. It tells the game when a stop has been requested (with the cells still to travel) and
// when it has stopped, and it starts and stops the highlight of its cells on the payline.
//
// The cells of a reel node named "Reel_0_1" are named "Reel_0_1_<strip position>".
// Cells are made once by InitReel and reused by wrapping; the reel moves them on the fixed step,
// which it switches on only while it spins.
class Reel final : public platform::Behaviour {
public:
    static constexpr int ITEM_HEIGHT = 80;
    // The time one cell takes to pass at full speed; the spin cycle counts its delays in it.
    static constexpr float ITEM_TIME = 0.03f;
    static constexpr float FULL_SPEED = 2666.6667f;  // ITEM_HEIGHT / ITEM_TIME
    // Two cells per second, for the last two cells.
    static constexpr float SLOW_SPEED = 160.0f;
    // Twice full speed per second: full speed is reached from rest in 0.5 s.
    static constexpr float ACCELERATION = 5333.3335f;
    // The speed at the start of a spin; a negative speed moves the cells up.
    static constexpr float KICK_BACK_SPEED = -600.0f;
    // A cell at or below this local y moves to the top: three rows below the centre.
    static constexpr float WRAP_LINE = -240.0f;
    static constexpr float CELL_SCALE = 0.95f;

    using BrokenCallback = std::function<void(int machine, int gap, int index)>;
    using StoppedCallback = std::function<void(int machine, int index)>;

    // The cells and their highlights are made by `factory`, which must outlive the reel (the game's
    // lives as long as the game).
    explicit Reel(const ui::Factory& factory) : _factory(factory) {}

    // Builds the 30 cells of machine j's reel i from the strip `reel`, with strip position `shift`
    // in the centre row; the game view calls it once per reel. Calling it again replaces the cells.
    void InitReel(int j, int i, const Strip& reel, int shift);
    // Stores the callbacks for a requested stop and for the stop itself.
    void SetCallback(BrokenCallback reelBroken, StoppedCallback reelStopped);
    // Clears a pending stop position at once and starts the reel after `delay` seconds.
    void SpinReel(float delay);
    // After `delay` seconds, asks the reel to stop at strip position `index` (taken modulo 30).
    void StopReel(float delay, int index);
    // Starts the highlight of the cell `adjust` rows above the centre row; nothing while spinning.
    void RunEffect(int adjust);
    // Asks the cell `adjust` rows above the centre row to stop its highlight, spinning or not.
    void StopEffect(int adjust);

    // Moves the reel by one fixed step; called by the runtime while the reel spins.
    void FixedUpdate(float dt) override;
    // Lets go of the cells' heights, which live in the reel while it spins.
    void OnDestroy() override;

    int Machine() const { return _machine; }
    int ReelIndex() const { return _index; }
    // The strip position the reel is to stop at, or -1 while no stop is requested.
    int StopAt() const { return _stopAt; }

    bool isSpinning = false;
    // Units per second; positive moves the cells down.
    float speed = 0.0f;
    ItemRing items;

private:
    // The start sequence of SpinReel.
    platform::Sequence StartReel(float delay);
    // The stop sequence of StopReel.
    platform::Sequence BreakReel(float delay, int index);
    // The cell `adjust` rows above the centre row of a resting reel, or null when there is none.
    Item* CellAt(int adjust) const;
    // Puts the cells on their rows, at rest, and reports the stop; kept out of the fixed step's
    // own code, which runs on every step.
    [[gnu::noinline]] void Land();
    // Moves every cell by `delta` towards the row below the one it started from, on the heights.
    void MoveCells(float delta);
    // The slot of `_heights` that holds the cell at entry k of `items`.
    std::size_t Slot(int k) const;
    // Sets each cell's target, the row below the one its entry started from, after a wrap.
    void AimCells();
    // Binds every cell's y to its slot of `_heights` (at the start of a spin), or lets them go.
    void BindCells();
    void UnbindCells();

    // The column is moved as a whole number of four-float vector lanes: 30 cells and two spare
    // slots that head for where they are.
    static constexpr std::size_t COLUMN = 32;

    const ui::Factory& _factory;
    std::int32_t _machine = 0;
    std::int32_t _index = 0;
    std::int32_t _stopAt = -1;
    // While the reel spins each cell's y lives here, in a slot of its own that its node is bound to
    // (Node::BindY), so that a step moves one array and writes no node. The slots keep the order of
    // `items` when the spin starts; each wrap moves the bottom one, `_bottomSlot`, to the top.
    // `_targets` holds the row each slot heads for.
    std::array<float, COLUMN> _heights{};
    std::array<float, COLUMN> _targets{};
    std::size_t _bottomSlot = 0;
    bool _cellsBound = false;
    BrokenCallback _reelBroken;
    StoppedCallback _reelStopped;
};

}  // namespace zarnavo::engine
