/*
 * Moves one window between its ordinary form and the overlay by way of the window manager, and
 * answers questions about screens, pointer and capture from the other parts. _inNormal tells which
 * form is in use, and _focusedInForm whether the window was activated since that form began. The
 * box saved on leaving the ordinary form is the one showNormal() puts back. Stop functions and
 * waiting calls that touch members may outlast this object, so they look at the shared _alive flag
 * first.
 */
#include "app/shell/window_manager_host.h"

#include "platform/app_host.h"
#include "platform/method_channel.h"
#include "platform/screen_information.h"
#include "platform/ui/app_window.h"
#include "platform/window_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <cmath>

namespace zq {

namespace {

Box boxOf(const QRect &rect)
{
    return Box{double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

QRect rectOf(const Box &box)
{
    // Rounds to the nearest pixel, where a bare cast would cut 99.6 down to 99.
    return QRect(int(std::lround(box.x)), int(std::lround(box.y)), int(std::lround(box.w)), int(std::lround(box.h)));
}

// An answer that is a bool; no answer, no handler and a platform error all count as false.
bool answered(const MethodResult &result)
{
    return result.kind == MethodResult::Kind::value && result.toBool(false);
}

} // namespace

// The window is cast across to its QObject side, which gives null for no window or one that is no
// QObject; activation and minimising are then not seen.
WindowManagerHost::WindowManagerHost(AppWindow *window, WindowManager *manager, ScreenInformation *screens,
                                     BinaryMessenger *messenger, QObject *parent)
    : QObject(parent), _window(window), _widget(dynamic_cast<QObject *>(window)), _manager(manager), _screens(screens)
{
    // Minimising is seen on the window's own state changes, read through its properties.
    if (_widget)
        _widget->installEventFilter(this);
    if (messenger) {
        _pointer = std::make_unique<MethodChannel>(*messenger, QString::fromLatin1(channels::pointer));
        _pointer->setMethodCallHandler([this](const MethodCall &call, const MethodChannel::Respond &respond) {
            if (call.method == QLatin1String("moved")) {
                // A copy: a listener may leave while the others hear of the move.
                const auto listeners = _moveListeners;
                // Each id is looked up again before its call, because an earlier listener in the
                // same round may have stopped it.
                for (const auto &[id, moved] : listeners)
                    if (_moveListeners.count(id))
                        moved();
            }
            respond(MethodResult::none());
        });
        _capture = std::make_unique<MethodChannel>(*messenger, QString::fromLatin1(channels::capture));
    }
}

// Turns the shared flag off for the stop functions and waiting calls that still hold it.
WindowManagerHost::~WindowManagerHost()
{
    *_alive = false;
}

void WindowManagerHost::bringToFront()
{
    if (_window)
        _window->bringToFront();
}

void WindowManagerHost::setWindowHooks(std::function<void()> close, std::function<void()> minimise)
{
    if (_window)
        _window->setCloseRequestHandler(std::move(close));
    _minimise = std::move(minimise);
}

void WindowManagerHost::destroy()
{
    // With the handler gone, a close during the quit no longer reaches the close hook, which could
    // keep the app running.
    if (_window)
        _window->setCloseRequestHandler({});
    if (_window)
        _window->hideWindow();
    QCoreApplication::quit();
}

bool WindowManagerHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _widget && event->type() == QEvent::WindowActivate)
        _focusedInForm = true;
    // A native window made anew has not had the keyboard yet.
    if (watched == _widget && event->type() == QEvent::WinIdChange)
        _focusedInForm = false;
    // This event comes for any change of window state, so the property tells minimising from the
    // rest. Only the ordinary form reports it.
    if (watched == _widget && event->type() == QEvent::WindowStateChange && _widget->property("minimized").toBool()
        && _minimise && _inNormal)
        _minimise();
    // False passes the event on to the widget; the filter only listens.
    return false;
}

bool WindowManagerHost::hasKeyboardNow() const
{
    return _widget && _widget->property("isActiveWindow").toBool();
}

void WindowManagerHost::init()
{
    if (!_manager)
        return;
    // Read before the minimum size, which may grow the window by itself.
    const QRect bounds = _manager->bounds();
    _manager->setTitle(QStringLiteral("Vimbo Zorli"));
    _manager->setMinimumSize(QSize(kMinimumWidth, kMinimumHeight));
    // A window that already has both minimum sizes keeps its place; a smaller one is sized and
    // centred below.
    if (bounds.width() >= kMinimumWidth && bounds.height() >= kMinimumHeight)
        return;
    // Centred on the display that holds the pointer, else the primary one.
    QRect visible = _screens ? _screens->primaryVisible() : QRect();
    if (_screens) {
        if (const std::optional<QPoint> at = _screens->cursor())
            for (const QRect &frame : _screens->visibleFrames())
                if (frame.contains(*at)) {
                    visible = frame;
                    break;
                }
    }
    const QSize size(1100, 760);
    // On a visible area of 1920 by 1050 at 0, 0 the corner is (1920 - 1100) / 2 = 410 and (1050 -
    // 760) / 2 = 145.
    _manager->setBounds(QRect(QPoint(visible.x() + (visible.width() - size.width()) / 2,
                                     visible.y() + (visible.height() - size.height()) / 2),
                              size));
}

void WindowManagerHost::showNormal()
{
    if (!_manager) {
        bringToFront();
        return;
    }
    if (!_inNormal) {
        _focusedInForm = false;
        // Click-through may still be on from the overlay and would keep the ordinary window from
        // taking clicks.
        _manager->setIgnoreMouseEvents(false, {});
        _manager->setOverlay(false);
        _inNormal = true;
    }
    // Unset until the window has once left its ordinary form; it then stays where it is.
    if (_savedBounds)
        _manager->setBounds(rectOf(*_savedBounds));
    _manager->show(true);
    _manager->focus();
}

// Acts only on the way out of the ordinary form. Without the early return, a second showOverlay()
// would save the overlay's own box as the place to go back to. The bounds are read before the
// switch for the same reason.
void WindowManagerHost::_leaveNormal()
{
    if (!_inNormal)
        return;
    _savedBounds = boxOf(_manager->bounds());
    _inNormal = false;
    _focusedInForm = false;
    _manager->setOverlay(true);
}

Box WindowManagerHost::showOverlay(const Box &box)
{
    if (!_manager)
        return box;
    _leaveNormal();
    _manager->setBounds(rectOf(box));
    if (_manager->minimised())
        _manager->restore();
    _manager->show(false);
    // Read back from the manager, as the box it settled on may differ from the one asked for.
    return boxOf(_manager->bounds());
}

void WindowManagerHost::setOverlayBounds(const Box &box)
{
    if (_manager)
        _manager->setBounds(rectOf(box));
}

void WindowManagerHost::hide()
{
    // Once shown again, the window must gain the keyboard anew before losing it counts as the user
    // leaving.
    _focusedInForm = false;
    if (_manager)
        _manager->hide();
}

void WindowManagerHost::focus()
{
    if (!_manager) {
        bringToFront();
        return;
    }
    if (_manager->minimised())
        _manager->restore();
    _manager->focus();
}

std::optional<Box> WindowManagerHost::currentBounds() const
{
    if (!_manager || !_manager->window())
        return std::nullopt;
    return boxOf(_manager->bounds());
}

void WindowManagerHost::setClickThrough(bool on, const QList<QRectF> &keep)
{
    if (!_manager)
        return;
    QList<QRect> rects;
    // Grows each box outward to whole pixels, so no edge of a kept area lets clicks through: 10.4
    // to 20.2 becomes 10 to 21.
    for (const QRectF &r : keep)
        rects.append(r.toAlignedRect());
    _manager->setIgnoreMouseEvents(on, rects);
}

Box WindowManagerHost::screenFrame() const
{
    if (!_screens || _screens->primaryFrame().isEmpty())
        return WindowHost::screenFrame();
    return boxOf(_screens->primaryFrame());
}

Box WindowManagerHost::screenArea() const
{
    const Box frame = screenFrame();
    if (!_screens)
        return frame;
    const QRect visible = _screens->primaryVisible();
    // Place and size fall back separately. A null area gives 0, 0 and the frame's size; an area
    // that is empty but not null keeps its place and takes both sizes from the frame.
    return Box{visible.isNull() ? 0.0 : double(visible.x()), visible.isNull() ? 0.0 : double(visible.y()),
               visible.isEmpty() ? frame.w : double(visible.width()), visible.isEmpty() ? frame.h : double(visible.height())};
}

std::optional<QPointF> WindowManagerHost::cursor() const
{
    if (!_screens)
        return std::nullopt;
    const std::optional<QPoint> at = _screens->cursor();
    return at ? std::optional<QPointF>(QPointF(*at)) : std::nullopt;
}

std::function<void()> WindowManagerHost::watchPointerMoves(std::function<void()> moved)
{
    if (!_pointer)
        return {};
    const int id = _nextListener++;
    // The host is asked for moves only while somebody listens: the first listener turns the watch
    // on, and the last to leave turns it off.
    if (_moveListeners.empty())
        _pointer->invokeMethod(QStringLiteral("watch"), true);
    _moveListeners.emplace(id, std::move(moved));
    // A second call finds no id to erase and does nothing. The flag has to be tested before the
    // erase, because after the host's end the map is gone.
    return [this, id, alive = _alive] {
        if (!*alive || !_moveListeners.erase(id))
            return;
        if (_moveListeners.empty())
            _pointer->invokeMethod(QStringLiteral("watch"), false);
    };
}

void WindowManagerHost::onScreenChanged(std::function<void()> changed)
{
    if (_screens)
        _screens->onChanged(std::move(changed));
}

QCoro::Task<bool> WindowManagerHost::sharingNow()
{
    if (!_capture)
        co_return false;
    const MethodResult result = co_await _capture->call(QStringLiteral("capturing"));
    co_return answered(result);
}

QCoro::Task<bool> WindowManagerHost::excludeFromCapture(bool on)
{
    if (!_capture)
        co_return false;
    // A copy of the pointer, taken before the wait: this object may end meanwhile, and members may
    // be touched only after the flag has been read.
    const auto alive = _alive;
    const MethodResult result = co_await _capture->call(QStringLiteral("setExcluded"), on);
    if (!*alive)
        co_return false;
    if (result.kind == MethodResult::Kind::notImplemented || result.kind == MethodResult::Kind::error)
        co_return false;
    const bool answer = answered(result);
    // A plain false answer to a wish for exclusion is recorded as not excluded, while an error or
    // a missing handler has returned above and leaves the old record.
    _excluded = on && answer;
    co_return answer;
}

} // namespace zq
