#pragma once

#include <cstdint>

namespace zarnavo::platform {

// The frame clock of the runtime: given the clock reading at the start of each frame, it says how
// long the frame lasted and how many fixed steps to run. The fixed steps come from an accumulator of
// owed time; the time owed is capped, and whatever a long stall adds beyond the cap is dropped, from
// the fixed steps, from the frame's duration and from the running time alike, so a stall shows as
// one frame of at most the cap and never snowballs. It reads no clock itself, so tests step it
// exactly.
class FrameTimer {
public:
    static constexpr double FIXED_STEP = 0.005;
    static constexpr double MAX_BACKLOG = 0.25;
    static constexpr int TARGET_FRAME_RATE = 60;

    struct Frame {
        int fixedSteps = 0;
        double dt = 0.0;
    };

    // startTime: the clock reading the first frame is measured from.
    explicit FrameTimer(double startTime = 0.0);

    // Called by the runtime once per frame with the clock reading (seconds) at the start of the
    // frame. A reading that is not a finite number, or lies before the previous one, counts as no
    // time passing.
    Frame Advance(double frameTime);

    // The sum of the frames' durations so far: the time that waits and delays are measured in.
    double RunningTime() const { return _runningTime; }
    // The duration of the current (last advanced) frame.
    double FrameDt() const { return _frameDt; }
    // Frames advanced so far; the first frame is 1.
    std::uint64_t FrameCount() const { return _frameCount; }

    double FixedStep() const { return _fixedStep; }
    // Changes the fixed step (kept within 0.1 ms .. 0.1 s); time already owed carries over.
    void SetFixedStep(double seconds);
    double MaxBacklog() const { return _maxBacklog; }
    // Changes the cap on owed time (at least one fixed step, at most 10 s).
    void SetMaxBacklog(double seconds);

    // The frame rate the desktop backend paces its loop to (1 .. 1000); headless runs step it exactly.
    int TargetFrameRate() const { return _targetFrameRate; }
    void SetTargetFrameRate(int framesPerSecond);
    double TargetFrameDuration() const { return 1.0 / _targetFrameRate; }

private:
    double Owed(double frameTime) const;

    double _lastTime;
    double _timeBase;  // running time = frame time - _timeBase
    double _stepBase;  // the fixed steps are counted from here
    std::int64_t _stepsTaken = 0;
    double _runningTime = 0.0;
    double _frameDt = 0.0;
    double _fixedStep = FIXED_STEP;
    double _maxBacklog = MAX_BACKLOG;
    int _targetFrameRate = TARGET_FRAME_RATE;
    std::uint64_t _frameCount = 0;
};

}  // namespace zarnavo::platform
