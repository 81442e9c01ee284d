/*
 * Works out which output rectangles changed between two frames' draw lists. Record clips each op
 * to the output given to StartFrame, hashes it and appends it to _ops; Find matches _ops against
 * _lastOps, gathers the bounds of unmatched and reordered ops in _changes, then merges and grows
 * them. EndFrame swaps the two lists, so Find has to run before it, and StartFrame clears what the
 * swap left in _ops. The span Find returns views _changes and holds until the next Find.
 */
#include "platform/sdl/frame_changes.h"

#include <algorithm>
#include <functional>

namespace zarnavo::platform::sdl {

namespace {

// The copies and fills of a frame that fit without growing the lists.
constexpr std::size_t OPS_RESERVED = 2048;

// Each step depends on the hash so far, so the same values in another order generally hash
// differently. The arithmetic is unsigned and wraps.
std::uint64_t Mix(std::uint64_t hash, std::uint64_t value)
{
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash;
}

std::uint64_t Pair(int high, int low)
{
    // Going through uint32_t keeps a negative low from spreading its sign into the high half:
    // Pair(1, -1) is 0x00000001FFFFFFFF.
    return std::uint64_t{static_cast<std::uint32_t>(high)} << 32 | static_cast<std::uint32_t>(low);
}

}  // namespace

FrameChanges::FrameChanges()
{
    // Room for the machine screen's frames, so that they allocate nothing.
    for (auto* ops : {&_ops, &_lastOps}) ops->reserve(OPS_RESERVED);
    for (auto* keys : {&_newKeys, &_oldKeys}) keys->reserve(OPS_RESERVED);
    _matchOf.reserve(OPS_RESERVED);
    _oldMatched.reserve(OPS_RESERVED);
    _changes.reserve(2 * MAX_CHANGES);
}

void FrameChanges::StartFrame(const Clip& output)
{
    _output = output;
    _ops.clear();
}

void FrameChanges::Record(Op op, const Clip& clip)
{
    op.clip = clip;
    // The overlap of target, clip and output: a target at x 10 of width 20 under a clip of 0 to 15
    // gives 10 to 15.
    op.bounds = {std::max({op.targetX, clip.x0, _output.x0}), std::max({op.targetY, clip.y0, _output.y0}),
                 std::min({op.targetX + op.targetWidth, clip.x1, _output.x1}),
                 std::min({op.targetY + op.targetHeight, clip.y1, _output.y1})};
    // Nothing of it shows.
    if (op.bounds.IsEmpty() || op.sourceWidth < 0 || op.sourceHeight < 0) return;
    // The hash leaves out exact and bounds, which Op's == does compare, so equal hashes alone do
    // not make two ops equal.
    std::uint64_t hash = std::hash<const void*>{}(op.texture);
    for (const std::uint64_t part :
         {op.content, Pair(op.sourceX, op.sourceY), Pair(op.sourceWidth, op.sourceHeight), Pair(op.targetX, op.targetY),
          Pair(op.targetWidth, op.targetHeight), Pair(op.clip.x0, op.clip.y0), Pair(op.clip.x1, op.clip.y1),
          std::uint64_t{op.rgba} << 32 | static_cast<std::uint32_t>(op.blend)}) {
        hash = Mix(hash, part);
    }
    op.hash = hash;
    _ops.push_back(op);
}

std::span<const FrameChanges::Clip> FrameChanges::Find(bool whole)
{
    _changes.clear();
    if (whole) {
        _changes.push_back(_output);
    } else {
        FindChanges();
        SettleChanges();
    }
    return _changes;
}

void FrameChanges::AddChange(const Clip& rect)
{
    // Bounds from the last frame may come from a larger output, so they are cut to this one.
    const Clip cut{std::max(rect.x0, _output.x0), std::max(rect.y0, _output.y0), std::min(rect.x1, _output.x1),
                   std::min(rect.y1, _output.y1)};
    if (cut.IsEmpty()) return;
    for (const Clip& change : _changes) {
        if (change.x0 <= cut.x0 && change.y0 <= cut.y0 && cut.x1 <= change.x1 && cut.y1 <= change.y1) return;
    }
    // Holds the list at 95 entries, inside the reserved room; a further rectangle widens the first
    // one instead.
    if (_changes.size() + 1 >= 2 * MAX_CHANGES) {
        Clip& all = _changes.front();
        all = {std::min(all.x0, cut.x0), std::min(all.y0, cut.y0), std::max(all.x1, cut.x1), std::max(all.y1, cut.y1)};
        return;
    }
    _changes.push_back(cut);
}

void FrameChanges::FindChanges()
{
    // Pairs each of this frame's copies with an equal one of the last frame, equal ones in order.
    const auto keysOf = [](const std::vector<Op>& ops, std::vector<std::pair<std::uint64_t, std::uint32_t>>& keys) {
        keys.clear();
        for (std::size_t i = 0; i < ops.size(); ++i) keys.emplace_back(ops[i].hash, static_cast<std::uint32_t>(i));
        // Pairs sort by hash, then by index, so among equal ops the first of one frame meets the
        // first of the other.
        std::sort(keys.begin(), keys.end());
    };
    keysOf(_ops, _newKeys);
    keysOf(_lastOps, _oldKeys);
    _matchOf.assign(_ops.size(), -1);
    _oldMatched.assign(_lastOps.size(), false);
    // Walks both sorted lists together: new hashes 3, 5, 5 against old 5, 7 skip the 3, pair the
    // first 5 and leave the second unmatched. Ops that share a hash but differ stay unmatched too,
    // which costs a repaint but misses no change.
    for (std::size_t i = 0, j = 0; i < _newKeys.size() && j < _oldKeys.size();) {
        if (_newKeys[i].first < _oldKeys[j].first) {
            ++i;
        } else if (_oldKeys[j].first < _newKeys[i].first) {
            ++j;
        } else {
            const std::uint32_t now = _newKeys[i].second;
            const std::uint32_t before = _oldKeys[j].second;
            if (_ops[now] == _lastOps[before]) {
                _matchOf[now] = static_cast<std::int32_t>(before);
                _oldMatched[before] = true;
            }
            ++i;
            ++j;
        }
    }
    // What went, what came, and what is now drawn before something it followed.
    for (std::size_t j = 0; j < _lastOps.size(); ++j) {
        if (!_oldMatched[j]) AddChange(_lastOps[j].bounds);
    }
    std::int32_t latest = -1;
    for (std::size_t i = 0; i < _ops.size(); ++i) {
        // Matches 0, 2, 1 mean the third op used to come before the second. Repainting its bounds
        // is enough, since only where the two overlap can their order show.
        if (_matchOf[i] < 0 || _matchOf[i] < latest) {
            AddChange(_ops[i].bounds);
        } else {
            latest = _matchOf[i];
        }
    }
}

void FrameChanges::SettleChanges()
{
    const auto overlap = [](const Clip& a, const Clip& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    const auto join = [](Clip& a, const Clip& b) {
        a = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    };
    // A rectangle grown over a stretched op may reach another rectangle or op, so the steps repeat
    // until a pass grows nothing. Op bounds lie inside the output, which limits the growth.
    for (bool grown = true; grown && !_changes.empty();) {
        grown = false;
        // Overlapping rectangles become one, so that no pixel is painted twice.
        for (std::size_t i = 0; i < _changes.size(); ++i) {
            for (std::size_t j = i + 1; j < _changes.size();) {
                if (overlap(_changes[i], _changes[j])) {
                    join(_changes[i], _changes[j]);
                    _changes[j] = _changes.back();
                    _changes.pop_back();
                    // Rectangle i is larger now and may reach ones already passed over, so those
                    // after it are looked at again.
                    j = i + 1;
                } else {
                    ++j;
                }
            }
        }
        if (_changes.size() > MAX_CHANGES) {
            for (std::size_t i = 1; i < _changes.size(); ++i) join(_changes[0], _changes[i]);
            _changes.resize(1);
        }
        // A stretched copy that reaches into a changed rectangle is painted whole within it.
        for (const Op& op : _ops) {
            if (op.exact) continue;
            for (Clip& change : _changes) {
                if (!overlap(op.bounds, change)) continue;
                // An op already inside must not set grown, or the loop would never end.
                if (change.x0 <= op.bounds.x0 && change.y0 <= op.bounds.y0 && op.bounds.x1 <= change.x1 &&
                    op.bounds.y1 <= change.y1) {
                    continue;
                }
                join(change, op.bounds);
                grown = true;
            }
        }
    }
}

}  // namespace zarnavo::platform::sdl
