#pragma once

namespace zarnavo::platform::desktop {

// Paces the desktop loop to the runtime's frame rate from the monotonic clock: frames are due at
// even intervals, a frame that ran late is followed at once (the schedule holds), and a loop that
// fell more than a frame behind starts a fresh schedule instead of rushing to catch up. It reads no
// clock itself, so tests step it exactly.
class FramePacer {
public:
    // Called after each frame with the clock reading (seconds) and the frame duration wanted;
    // returns how long to wait before the next frame starts, 0 when it is due already.
    double WaitAfterFrame(double now, double frameDuration)
    {
        if (_hasDeadline) {
            _deadline += frameDuration;
        } else {
            _deadline = now + frameDuration;
            _hasDeadline = true;
        }
        if (_deadline < now - frameDuration) _deadline = now;
        return _deadline > now ? _deadline - now : 0.0;
    }

private:
    double _deadline = 0.0;
    bool _hasDeadline = false;
};

}  // namespace zarnavo::platform::desktop
