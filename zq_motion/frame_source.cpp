#include "zq_motion/frame_source.h"

#include "zq_motion/motion_budget.h"

#include <algorithm>
#include <cmath>

namespace zq {

TimerFrameSource::TimerFrameSource(Timers &timers, double framesPerSecond)
    : _timers(timers)
    , _fps(std::isfinite(framesPerSecond) ? std::clamp(framesPerSecond, 1.0, 240.0) : 60.0)
{
}

FrameSource::Id TimerFrameSource::start(std::function<void()> frame)
{
    return _timers.periodic(1.0 / _fps, std::move(frame));
}

void TimerFrameSource::cancel(Id id)
{
    if (id)
        _timers.cancel(id);
}

TimerFrameSource &TimerFrameSource::instance()
{
    static QtTimers timers;
    static TimerFrameSource frames(timers);
    return frames;
}

double nextRestingOffset()
{
    static quint64 count = 0;
    // 263 and 700 share no factor, so the steps visit every phase before repeating.
    return double((count++ * 263) % 700) / 100;
}

MotionServices MotionServices::system()
{
    static SystemClock clock;
    static QtTimers timers;
    return {clock, timers, TimerFrameSource::instance(), MotionBudget::instance()};
}

} // namespace zq
