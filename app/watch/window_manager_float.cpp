/*
 * Passes the floating switch's requests on to the desktop's window manager and screens, doing
 * nothing or answering with no value when one is missing.
 */
#include "app/watch/window_manager_float.h"

#include "platform/screen_information.h"
#include "platform/window_manager.h"

namespace zq {

std::optional<QRect> WindowManagerFloat::bounds() const
{
    // An invalid rectangle counts as unknown, so WatchFloat saves no bounds and later centres the
    // window.
    if (!_manager || !_manager->bounds().isValid())
        return std::nullopt;
    return _manager->bounds();
}

void WindowManagerFloat::setBounds(const QRect &bounds)
{
    if (_manager)
        _manager->setBounds(bounds);
}

void WindowManagerFloat::setMinimumSize(QSize size)
{
    if (_manager)
        _manager->setMinimumSize(size);
}

void WindowManagerFloat::setPinned(bool pinned)
{
    if (_manager)
        _manager->setPinned(pinned);
}

void WindowManagerFloat::show(bool focus)
{
    if (!_manager)
        return;
    // Floating shows the window without asking for focus; only the return to normal size takes it.
    if (focus)
        _manager->focus();
    else
        _manager->show(false);
}

std::optional<QRect> WindowManagerFloat::workArea() const
{
    // No value here makes WatchFloat try its next fallback.
    if (!_screens || !_screens->primaryVisible().isValid())
        return std::nullopt;
    return _screens->primaryVisible();
}

std::optional<QRect> WindowManagerFloat::screenFrame() const
{
    if (!_screens || !_screens->primaryFrame().isValid())
        return std::nullopt;
    return _screens->primaryFrame();
}

} // namespace zq
