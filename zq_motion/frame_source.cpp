/*
 * Drives repeated callbacks from periodic timers, either one timer per animated view or one timer
 * shared by many subscribers. The shared kind keeps a registry keyed by timer set and period:
 * subscribing starts a timer when its entry has none, and losing the last subscriber cancels it.
 * The registry, the id counter and the phase counter are plain static state without locks.
 */
#include "zq_motion/frame_source.h"

#include "zq_motion/motion_budget.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {

TimerFrameSource::TimerFrameSource(Timers &timers, double framesPerSecond)
    : _timers(timers)
    , _fps(std::isfinite(framesPerSecond) ? std::clamp(framesPerSecond, 1.0, 240.0) : 60.0)
{
}

FrameSource::Id TimerFrameSource::start(std::function<void()> frame)
{
    // The constructor keeps the rate between 1 and 240, with 60 for a non-finite one, so this
    // division gives a period from about 4 ms to 1 s.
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
    // The first four calls return 0.00, 2.63, 5.26 and 0.89, the last from 789 % 700 = 89.
    static quint64 count = 0;
    // 263 and 700 share no factor, so the steps visit every phase before repeating.
    return double((count++ * 263) % 700) / 100;
}

namespace {

struct Shared {
    Timers::Id timer = 0;
    std::map<SharedTicks::Id, std::function<void()>> subscribers;
};

// Per set of timers and period (in whole microseconds).
std::map<std::pair<Timers *, qint64>, Shared> &registry()
{
    static std::map<std::pair<Timers *, qint64>, Shared> shared;
    return shared;
}

SharedTicks::Id gNextId = 1;

} // namespace

SharedTicks::Id SharedTicks::subscribe(Timers &timers, double period, std::function<void()> tick)
{
    // Rounding lets periods that differ by less than the key's resolution meet: 1.0 / 12 and
    // 0.083333 both become 83333.
    const auto key = std::make_pair(&timers, qint64(std::llround(period * 1e6)));
    Shared &shared = registry()[key];
    const Id id = gNextId++;
    shared.subscribers.emplace(id, std::move(tick));
    if (!shared.timer) {
        // The key is captured instead of a reference to the entry, because unsubscribing can erase
        // the entry between or during ticks.
        shared.timer = timers.periodic(period, [key] {
            auto it = registry().find(key);
            if (it == registry().end())
                return;
            // A tick may subscribe or unsubscribe: call those present now, if still there.
            std::vector<Id> ids;
            ids.reserve(it->second.subscribers.size());
            for (const auto &entry : it->second.subscribers)
                ids.push_back(entry.first);
            for (Id each : ids) {
                auto found = registry().find(key);
                if (found == registry().end())
                    return;
                auto sub = found->second.subscribers.find(each);
                if (sub != found->second.subscribers.end()) {
                    // The copy keeps the function alive if the subscriber unsubscribes itself
                    // while it runs.
                    auto callback = sub->second;
                    callback();
                }
            }
        });
    }
    return id;
}

void SharedTicks::unsubscribe(Timers &timers, Id id)
{
    auto &all = registry();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->first.first != &timers || !it->second.subscribers.erase(id))
            continue;
        if (it->second.subscribers.empty()) {
            timers.cancel(it->second.timer);
            all.erase(it);
        }
        return;
    }
}

int SharedTicks::subscribers(Timers &timers)
{
    int n = 0;
    for (const auto &[key, shared] : registry())
        if (key.first == &timers)
            n += int(shared.subscribers.size());
    return n;
}

MotionServices MotionServices::system()
{
    static SystemClock clock;
    static QtTimers timers;
    return {clock, timers, TimerFrameSource::instance(), MotionBudget::instance()};
}

} // namespace zq
