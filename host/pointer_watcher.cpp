/*
 * Compares the cursor position on each timer tick with the last one seen and calls back on a
 * difference, so several moves between two ticks make one call.
 */
#include "host/pointer_watcher.h"

#include <QCursor>

namespace zq {

CursorPollWatcher::CursorPollWatcher(std::function<void()> onMoved, int intervalMs)
    : _onMoved(std::move(onMoved)), _last(QCursor::pos())
{
    _timer.setInterval(intervalMs);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
        const QPoint now = QCursor::pos();
        if (now != _last) {
            _last = now;
            _onMoved();
        }
    });
    _timer.start();
}

PointerWatcherFactory cursorPollWatcherFactory()
{
    return [](std::function<void()> onMoved) { return std::make_unique<CursorPollWatcher>(std::move(onMoved)); };
}

} // namespace zq
