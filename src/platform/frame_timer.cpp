#include "platform/frame_timer.h"

#include <algorithm>
#include <cmath>

namespace zarnavo::platform {

namespace {

// Frame times within a few nanoseconds of a step boundary count as on it, so that frames of exactly
// 1/60 s give 200 steps a second despite rounding.
constexpr double STEP_TOLERANCE = 1e-6;

}  // namespace

FrameTimer::FrameTimer(double startTime)
{
    if (!std::isfinite(startTime)) {
        startTime = 0.0;
    }
    _lastTime = startTime;
    _timeBase = startTime;
    _stepBase = startTime;
}

double FrameTimer::Owed(double frameTime) const
{
    return (frameTime - _stepBase) - static_cast<double>(_stepsTaken) * _fixedStep;
}

FrameTimer::Frame FrameTimer::Advance(double frameTime)
{
    if (!std::isfinite(frameTime)) {
        frameTime = _lastTime;
    }
    if (frameTime < _lastTime) {
        // The clock went back: carry on from the new reading as if no time had passed.
        const double shift = _lastTime - frameTime;
        _timeBase -= shift;
        _stepBase -= shift;
    }
    _lastTime = frameTime;

    const double owed = Owed(frameTime);
    if (owed > _maxBacklog) {
        const double dropped = owed - _maxBacklog;
        _timeBase += dropped;
        _stepBase += dropped;
    }

    const auto due = static_cast<std::int64_t>(std::floor((frameTime - _stepBase) / _fixedStep + STEP_TOLERANCE));
    const std::int64_t steps = std::max<std::int64_t>(0, due - _stepsTaken);
    _stepsTaken += steps;

    const double runningTime = std::max(_runningTime, frameTime - _timeBase);
    _frameDt = runningTime - _runningTime;
    _runningTime = runningTime;
    ++_frameCount;
    return {static_cast<int>(steps), _frameDt};
}

void FrameTimer::SetFixedStep(double seconds)
{
    if (!std::isfinite(seconds)) {
        return;
    }
    const double owed = std::max(0.0, Owed(_lastTime));
    _fixedStep = std::clamp(seconds, 1e-4, 0.1);
    _maxBacklog = std::max(_maxBacklog, _fixedStep);
    _stepBase = _lastTime - owed;
    _stepsTaken = 0;
}

void FrameTimer::SetMaxBacklog(double seconds)
{
    if (std::isfinite(seconds)) {
        _maxBacklog = std::clamp(seconds, _fixedStep, 10.0);
    }
}

void FrameTimer::SetTargetFrameRate(int framesPerSecond)
{
    _targetFrameRate = std::clamp(framesPerSecond, 1, 1000);
}

}  // namespace zarnavo::platform
