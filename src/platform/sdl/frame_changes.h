#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

struct SDL_Texture;

namespace zarnavo::platform::sdl {

// What a retained frame has to repaint. The renderer records each frame as the list of its copies
// and fills in drawing order; set against the last frame's list, the copies that came, went or are
// now drawn before one they followed give the rectangles of the output whose pixels may differ.
// Those rectangles are merged where they overlap, and grown to take in every stretched copy they
// touch (cut by a clip, a stretched copy could sample its source differently). Steady frames
// allocate nothing: the lists and the scratch of the matching keep their room.
class FrameChanges {
public:
    // A rectangle of output pixels, x0 to x1 and y0 to y1, ends excluded.
    struct Clip {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
        bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
        friend bool operator==(const Clip&, const Clip&) = default;
    };
    // One copy or fill of a frame into the output, with everything that decides its pixels.
    struct Op {
        SDL_Texture* texture = nullptr;  // null: a fill in `rgba`
        std::uint64_t content = 0;       // which pixels the texture holds (a texture may be made anew
                                         // at the address of one freed)
        int sourceX = 0;
        int sourceY = 0;
        int sourceWidth = 0;
        int sourceHeight = 0;
        int targetX = 0;
        int targetY = 0;
        int targetWidth = 0;
        int targetHeight = 0;
        Clip clip;
        std::uint32_t rgba = 0;  // the fill's colour, or the texture's colour and alpha mod
        int blend = 0;
        bool exact = true;  // lands on the same pixels however it is clipped (not stretched)
        Clip bounds;        // the output pixels it may paint: its target inside the clip
        std::uint64_t hash = 0;
        friend bool operator==(const Op&, const Op&) = default;
    };

    // Beyond this many separate changed rectangles a frame repaints the one rectangle around them all;
    // the changes never hold more than twice as many while they are found.
    static constexpr std::size_t MAX_CHANGES = 48;

    FrameChanges();

    // Starts recording a frame onto an output of these pixels; the last frame's list stays to be set
    // against.
    void StartFrame(const Clip& output);
    // Adds a copy or fill, drawn within `clip`, to this frame's list; one of which nothing shows on
    // the output is left out.
    void Record(Op op, const Clip& clip);
    // Forgets this frame's list (a walk whose copies are not painted).
    void DropFrame() { _ops.clear(); }
    // This frame's copies and fills in drawing order.
    std::span<const Op> Ops() const { return _ops; }
    // Whether the last frame was recorded onto the output this one is: its first fill (the
    // background) covered the same pixels.
    bool HadLastFrameAt(const Clip& output) const { return !_lastOps.empty() && _lastOps.front().bounds == output; }
    // The rectangles of the output to repaint for this frame: the whole output when `whole`, else
    // those whose pixels differ between the last frame's list and this one's (none when nothing
    // changed). They do not overlap.
    std::span<const Clip> Find(bool whole);
    // Keeps this frame's list as the last one, for the next frame to be set against.
    void EndFrame() { std::swap(_ops, _lastOps); }

private:
    void FindChanges();
    void AddChange(const Clip& rect);
    // Merges the changed rectangles that overlap; grows them over the stretched copies they touch.
    void SettleChanges();

    Clip _output;
    // This frame's copies and fills in drawing order, and the last frame's.
    std::vector<Op> _ops;
    std::vector<Op> _lastOps;
    // Scratch of FindChanges, kept so that steady frames allocate nothing.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> _newKeys;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> _oldKeys;
    std::vector<std::int32_t> _matchOf;
    std::vector<bool> _oldMatched;
    std::vector<Clip> _changes;
};

}  // namespace zarnavo::platform::sdl
