#pragma once

#include "zq_core/timers.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <map>

namespace zq {

// The process-wide switch of idle motion: awake for 30 s after each wake, paused while the app is
// not seen, and held still in low-power mode. Animated views listen and start or stop their idle
// timers; a notification calls every listener (and emits changed()).
class MotionBudget : public QObject {
    Q_OBJECT
public:
    using ListenerId = quint64;

    static constexpr std::chrono::microseconds idleFrame{83'333}; // 12 frames a second
    static constexpr double kAwakeSeconds = 30;

    explicit MotionBudget(Timers &timers, QObject *parent = nullptr);
    ~MotionBudget() override;

    // The shared budget, on the Qt event loop's timers; made on first use.
    static MotionBudget &instance();

    // Opens a new awake window.
    void wake();
    // The first listener wakes the budget.
    ListenerId addListener(std::function<void()> callback);
    // When the last listener leaves, the window's timer stops; awake keeps its value.
    void removeListener(ListenerId id);
    int listenerCount() const { return int(_listeners.size()); }

    bool paused() const { return _paused; }
    void setPaused(bool paused);
    bool lowPower() const { return _lowPower; }
    void setLowPower(bool lowPower);
    bool awake() const { return _awake; }
    static double idleFrameSeconds() { return idleFrame.count() / 1e6; }

signals:
    void changed();

private:
    // Returns true when it notified.
    bool _wakeAndTell();
    void _notify();
    void _cancelTimer();

    Timers &_timers;
    std::map<ListenerId, std::function<void()>> _listeners;
    ListenerId _nextId = 1;
    Timers::Id _timer = 0;
    bool _paused = false;
    bool _lowPower = false;
    bool _awake = true;
};

} // namespace zq
