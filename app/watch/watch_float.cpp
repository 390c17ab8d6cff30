/*
 * Shrinks the app's window into the bottom right corner and later restores the bounds it had, or a
 * centred default.
 */
#include "app/watch/watch_float.h"

#include "app/watch/float_window.h"

namespace zq {

QCoro::Task<void> WatchFloat::set(bool on)
{
    if (!_window)
        co_return;
    FloatWindow &window = *_window;
    if (on) {
        _saved = window.bounds();
        // Lowered before the resize, since the normal minimum of 720 by 520 would not admit 400 by
        // 220.
        window.setMinimumSize(floatingMinimum);
        const QRect area = window.workArea().value_or(window.screenFrame().value_or(QRect(QPoint(0, 0), normalSize)));
        // A work area of 1920 by 1040 at the origin gives the corner (1500, 800).
        const QPoint corner(area.x() + area.width() - inset - floatingSize.width(),
                            area.y() + area.height() - inset - floatingSize.height());
        window.setBounds(QRect(corner, floatingSize));
        window.setPinned(true);
        window.show(false);
        co_return;
    }
    window.setPinned(false);
    window.setMinimumSize(normalMinimum);
    // Saved bounds below the normal minimum are not restored.
    if (_saved && _saved->width() >= normalMinimum.width() && _saved->height() >= normalMinimum.height()) {
        window.setBounds(*_saved);
    } else {
        const QRect screen = window.screenFrame().value_or(window.workArea().value_or(QRect(QPoint(0, 0), normalSize)));
        QRect centred(QPoint(0, 0), normalSize);
        centred.moveCenter(screen.center());
        window.setBounds(centred);
    }
    window.show(true);
}

} // namespace zq
