#include "host/qt_window_manager.h"

#include "platform/x11_window_states.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace zq {

namespace {

class QtWindowManager final : public WindowManager {
public:
    QtWindowManager() : _x11(X11WindowStates::forApplication()) {}

    void attach(QWindow *window) override
    {
        _window = window;
        _widget = nullptr;
        // The host's window is a widget, which owns its flags and geometry: they are set on it.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (window && widget->windowHandle() == window)
                _widget = widget;
    }
    QWindow *window() const override { return _widget ? _widget->windowHandle() : _window.data(); }

    void setTitle(const QString &title) override
    {
        if (_widget)
            _widget->setWindowTitle(title);
    }
    void setMinimumSize(QSize size) override
    {
        _minimum = size;
        if (_widget && !_overlay)
            _widget->setMinimumSize(size);
    }
    QRect bounds() const override { return _widget ? _widget->geometry() : QRect(); }
    void setBounds(const QRect &bounds) override
    {
        if (_widget)
            _widget->setGeometry(bounds);
    }
    bool minimised() const override { return _widget && _widget->isMinimized(); }
    void restore() override
    {
        if (_widget)
            _widget->setWindowState(_widget->windowState() & ~Qt::WindowMinimized);
    }
    void show(bool activate) override
    {
        if (!_widget)
            return;
        _widget->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
        _widget->show();
        if (activate) {
            _widget->raise();
            takeKeyboard();
        }
        if (_x11 && _widget->windowHandle()) {
            _x11->setOverlay(nativeId(), _overlay);
            if (_pinned && !_overlay)
                _x11->setPinned(nativeId(), true);
        }
        applyInput();
    }
    void hide() override
    {
        if (_widget)
            _widget->hide();
    }
    void focus() override
    {
        if (!_widget)
            return;
        if (minimised())
            restore();
        show(true);
    }
    void setOverlay(bool overlay) override
    {
        if (!_widget || overlay == _overlay)
            return;
        _overlay = overlay;
        const bool visible = _widget->isVisible();
        const bool hadKeyboard = _widget->isActiveWindow();
        // Setting the flags hides the window; it is shown again below in its new form.
        if (overlay) {
            _widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
            _widget->setMinimumSize(QSize(0, 0));
        } else {
            _widget->setWindowFlags(_pinned ? Qt::Window | Qt::WindowStaysOnTopHint : Qt::Window);
            _widget->setMinimumSize(_minimum);
            _ignore = false;
            _keep.clear();
        }
        if (_x11 && !overlay && _widget->windowHandle() && _widget->windowHandle()->handle()) {
            _x11->setOverlay(nativeId(), false);
            _x11->takeAllInput(nativeId());
        }
        // The overlay does not take the keyboard from other windows, but keeps it if it had it.
        if (visible)
            show(!overlay || hadKeyboard);
    }
    bool overlay() const override { return _overlay; }
    void setPinned(bool pinned) override
    {
        if (!_widget || pinned == _pinned)
            return;
        _pinned = pinned;
        if (_overlay)
            return;
        const bool visible = _widget->isVisible();
        const bool hadKeyboard = _widget->isActiveWindow();
        // Setting a flag hides the window; it is shown again as it was, with the keyboard if it had it.
        _widget->setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
        if (_x11 && !pinned && _widget->windowHandle() && _widget->windowHandle()->handle())
            _x11->setPinned(nativeId(), false);
        if (visible)
            show(hadKeyboard);
    }
    void setIgnoreMouseEvents(bool ignore, const QList<QRect> &keep) override
    {
        _ignore = ignore;
        _keep = keep;
        applyInput();
    }

private:
    // Asks the window manager for the keyboard. A window made anew for new flags can still be the
    // toolkit's focus window (the old one's loss of the keyboard never arrives once it is gone),
    // while hiding it left the widgets with no active window: asked the usual way, the window
    // would then ask for nothing, and the keyboard it gets would change nothing. So it always asks,
    // and the widgets are told they have the keyboard again where the toolkit holds it so.
    void takeKeyboard()
    {
        QWindow *window = _widget->windowHandle();
        if (!window) {
            _widget->activateWindow();
            return;
        }
        window->requestActivate();
        if (QGuiApplication::focusWindow() == window && QApplication::activeWindow() != _widget)
            QApplication::setActiveWindow(_widget);
    }

    // The widget's own id may lag behind a window made again for new flags; its window's does not.
    quint32 nativeId() const { return quint32(_widget->windowHandle()->winId()); }

    void applyInput()
    {
        if (!_x11 || !_widget || !_widget->windowHandle() || !_widget->windowHandle()->handle())
            return;
        const auto id = nativeId();
        if (_ignore)
            _x11->keepInput(id, _keep, _widget->devicePixelRatioF());
        else
            _x11->takeAllInput(id);
    }

    QPointer<QWindow> _window;
    QPointer<QWidget> _widget;
    std::unique_ptr<X11WindowStates> _x11;
    QSize _minimum;
    bool _overlay = false;
    bool _pinned = false;
    bool _ignore = false;
    QList<QRect> _keep;
};

} // namespace

std::unique_ptr<WindowManager> makeWindowManager()
{
    return std::make_unique<QtWindowManager>();
}

} // namespace zq
