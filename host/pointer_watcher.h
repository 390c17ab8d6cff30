#pragma once

#include <QPoint>
#include <QTimer>

#include <functional>
#include <memory>

namespace zq {

// Reports pointer movement anywhere on the desktop while it exists.
class PointerWatcher {
public:
    virtual ~PointerWatcher() = default;
};

using PointerWatcherFactory = std::function<std::unique_ptr<PointerWatcher>(std::function<void()> onMoved)>;

// X11 gives no global motion events to an ordinary client, so the cursor is polled at a rate
// above the throttle's, and only a change of position counts as movement.
class CursorPollWatcher final : public PointerWatcher {
public:
    explicit CursorPollWatcher(std::function<void()> onMoved, int intervalMs = 8);

private:
    std::function<void()> _onMoved;
    QPoint _last;
    QTimer _timer;
};

PointerWatcherFactory cursorPollWatcherFactory();

} // namespace zq
